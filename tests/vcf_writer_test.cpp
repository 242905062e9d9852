// VCF files of SNP and DNA data sets written from small hand-made samples, compared
// byte for byte with the expected text, and the sample file beside them.
#include "output/vcf.hpp"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "output/output_files.hpp"
#include "support/config_codes.hpp"
#include "support/placed_sample.hpp"

namespace gridelle {
namespace {

// Sampled demes at the given (x, y), `per_deme` individuals each;
// states[l - 1][g - 1] is gene g at locus l (1 or 2).
struct Sample : testing::PlacedSample {
  Sample(bool diploid, const std::vector<std::pair<int, int>>& demes, int per_deme,
         const std::vector<std::vector<int>>& states)
      : PlacedSample(diploid, demes, per_deme, states) {
    s.genepop_base_name = "rad_";
    s.SettingsFilename = "RadSettings.txt";
    s.Seeds = 4294967296LL + 77;  // written modulo 2^32
    s.model_mut = MutationModel::SNP;
    rc.rep = 2;
  }

  std::string vcf() {
    std::ostringstream f;
    write_vcf(f, s, rc, ds, node_table);
    return f.str();
  }
  std::string samples() {
    std::ostringstream f;
    write_vcf_samples(f, s, rc, ds);
    return f.str();
  }
};

// The file after its first two lines (the format, and the source with the
// program's version).
std::string after_source(const std::string& vcf) {
  EXPECT_EQ(vcf.rfind("##fileformat=VCFv4.2\n##source=Gridelle ", 0), 0u) << vcf;
  const std::size_t second = vcf.find('\n', vcf.find('\n') + 1);
  return second == std::string::npos ? "" : vcf.substr(second + 1);
}

const std::string kHeaderStart =
    "##gridelleSettingsFile=RadSettings.txt\n##gridelleRandomSeed=77\n##gridelleDataSet=2\n"
    "##gridelleMutationModel=SNP\n";

TEST(VcfWriter, DiploidFileAndSamplesByteForByte) {
  // Two demes of two diploids, two loci.
  Sample d(true, {{3, 5}, {7, 5}}, 2, {{1, 2, 1, 1, 2, 2, 1, 1}, {1, 1, 2, 1, 1, 1, 1, 2}});
  EXPECT_EQ(after_source(d.vcf()), kHeaderStart +
                         "##contig=<ID=locus1,length=1>\n##contig=<ID=locus2,length=1>\n"
                         "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
                         "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tx3y5i1\tx3y5i2\tx7y5i1\tx7y5i2\n"
                         "locus1\t1\tlocus1_1\tA\tC\t.\tPASS\t.\tGT\t0|1\t0|0\t1|1\t0|0\n"
                         "locus2\t1\tlocus2_1\tC\tG\t.\tPASS\t.\tGT\t0|0\t1|0\t0|0\t0|1\n");
  EXPECT_EQ(d.samples(),
            "sample\tdeme_x\tdeme_y\tgenepop_population\n"
            "x3y5i1\t3\t5\t1\nx3y5i2\t3\t5\t1\nx7y5i1\t7\t5\t2\nx7y5i2\t7\t5\t2\n");
}

TEST(VcfWriter, DnaWritesOneRecordPerSiteInPositionOrderAndNoneForALocusWithoutSites) {
  // One deme of two diploids, three loci of 50 sites. Locus 1: node 5 over
  // genes 1 and 3, node 6 over node 5 and gene 4, node 7 (MRCA) over node 6
  // and gene 2; a site at 40 under node 5, at 7 under gene 2, at 12 under
  // node 6. Locus 2 has no site; locus 3 one site under gene 4.
  Sample d(true, {{2, 4}}, 2, {{1, 2, 1, 3}, {1, 1, 1, 1}, {1, 1, 1, 2}});
  d.s.model_mut = MutationModel::DNA;
  d.s.seq_length = 50;
  auto join = [&](int locus, int node, std::vector<int> children) {
    for (int c : children) d.node_table(node, locus).add_child(c);
  };
  join(1, 5, {1, 3});
  join(1, 6, {5, 4});
  join(1, 7, {6, 2});
  join(3, 5, {1, 2});
  join(3, 6, {5, 3});
  join(3, 7, {6, 4});
  d.ds.dna.start(3, 50);
  d.ds.dna.begin_locus(1);
  d.ds.dna.add(1, 40, 5);
  d.ds.dna.add(1, 7, 2);
  d.ds.dna.add(1, 12, 6);
  d.ds.dna.end_locus(1);
  d.ds.dna.begin_locus(3);
  d.ds.dna.add(3, 33, 4);
  d.ds.dna.end_locus(3);
  const std::string v = d.vcf();
  EXPECT_NE(v.find("##gridelleMutationModel=DNA\n##contig=<ID=locus1,length=50>\n"
                   "##contig=<ID=locus2,length=50>\n##contig=<ID=locus3,length=50>\n"),
            std::string::npos)
      << v;
  const std::string records = v.substr(v.find("x2y4i2\n") + 7);
  EXPECT_EQ(records, std::string("locus1\t7\tlocus1_7\t") + vcf_ref(1, 7) + '\t' + vcf_alt(1, 7) +
                         "\t.\tPASS\t.\tGT\t0|1\t0|0\n"
                         "locus1\t12\tlocus1_12\t" + vcf_ref(1, 12) + '\t' + vcf_alt(1, 12) +
                         "\t.\tPASS\t.\tGT\t1|0\t1|1\n"
                         "locus1\t40\tlocus1_40\t" + vcf_ref(1, 40) + '\t' + vcf_alt(1, 40) +
                         "\t.\tPASS\t.\tGT\t1|0\t1|0\n"
                         "locus3\t33\tlocus3_33\t" + vcf_ref(3, 33) + '\t' + vcf_alt(3, 33) +
                         "\t.\tPASS\t.\tGT\t0|0\t0|1\n");
}

TEST(VcfWriter, HaploidGenotypesAndUniqueNamesWhenANodeIsSampledTwice) {
  Sample h(false, {{1, 1}, {1, 1}}, 2, {{2, 1, 1, 2}});
  const std::string v = h.vcf();
  EXPECT_NE(v.find("\tFORMAT\tx1y1i1\tx1y1i2\tx1y1i3\tx1y1i4\n"), std::string::npos) << v;
  EXPECT_NE(v.find("locus1\t1\tlocus1_1\tA\tC\t.\tPASS\t.\tGT\t1\t0\t0\t1\n"), std::string::npos) << v;
  EXPECT_NE(h.samples().find("x1y1i3\t1\t1\t2\n"), std::string::npos);
}

TEST(VcfWriter, RefAndAltAreDistinctNucleotidesFixedByTheSite) {
  std::set<std::pair<char, char>> pairs;
  for (int l = 1; l <= 48; ++l) {
    const char ref = vcf_ref(l, 1), alt = vcf_alt(l, 1);
    EXPECT_NE(std::string("ACGT").find(ref), std::string::npos);
    EXPECT_NE(std::string("ACGT").find(alt), std::string::npos);
    EXPECT_NE(ref, alt) << "locus " << l;
    EXPECT_EQ(ref, vcf_ref(l, 1));  // no draw: the same every time
    pairs.insert({ref, alt});
  }
  EXPECT_EQ(pairs.size(), 12u);  // every ordered pair of distinct nucleotides occurs
}

TEST(VcfWriter, FileNamesFollowTheGenepopNameWithoutTheTxtExtension) {
  Settings s;
  s.genepop_base_name = "rad_";
  s.txt_extension = true;
  EXPECT_EQ(genepop_file_name(s, 3), "rad_3.txt");
  EXPECT_EQ(vcf_file_name(s, 3), "rad_3.vcf");
  EXPECT_EQ(vcf_samples_file_name(s, 3), "rad_3.samples.tsv");
}

}  // namespace
}  // namespace gridelle
