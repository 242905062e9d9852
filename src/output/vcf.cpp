/*
 * Turns one data set into VCF text and a matching tab-separated sample table. The header and the
 * records come from separate calls: the header has to go out first, then the loci in increasing
 * order, as write_vcf does. Column names, genotype fields and sample rows are all produced by the
 * same walk over the genes, from gene 1 in steps of the ploidy, and this shared order is what ties
 * a genotype to its name.
 */
#include "output/vcf.hpp"

#include <cstdint>
#include <map>
#include <utility>

#include "mutation/mutation.hpp"
#include "settings/config_types.hpp"

#ifndef GRIDELLE_VERSION
#define GRIDELLE_VERSION "unknown"
#endif

namespace gridelle {

namespace {

// The order of the letters decides REF and ALT; index 4 is the terminating zero, so indexes must
// stay in 0..3.
constexpr char kNucleotides[] = "ACGT";

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Individual k (0-based) starts at gene 1 + k * ploidy; its Genepop
// population is the sampled deme it belongs to.
int genepop_population(const Settings& s, int first_gene) {
  // With ploidy 2 and 10 individuals per deme a deme holds 20 genes, so first gene 21 gives 20 /
  // 20 + 1 = 2. A product of 0 would divide by zero, so everyone then falls in population 1.
  const int per_deme = s.ploidy * s.sampled_per_deme;
  return per_deme > 0 ? (first_gene - 1) / per_deme + 1 : 1;
}

// The first columns of a record, up to FORMAT.
void record_start(std::string& line, int locus, int pos) {
  line.clear();
  line += "locus";
  line += std::to_string(locus);
  line += '\t';
  line += std::to_string(pos);
  // The variant's ID names its locus and position, so that tools that key
  // variants by ID (PLINK) keep them apart.
  line += "\tlocus";
  line += std::to_string(locus);
  line += '_';
  line += std::to_string(pos);
  line += '\t';
  line += vcf_ref(locus, pos);
  line += '\t';
  line += vcf_alt(locus, pos);
  // No tab at the end: each genotype field brings its own leading tab.
  line += "\t.\tPASS\t.\tGT";
}

}  // namespace

char vcf_ref(int locus, int position) { return kNucleotides[((locus - 1) + (position - 1)) % 4]; }

// The shift from REF is 1, 2 or 3, never a multiple of 4, which keeps ALT different. Locus 6,
// position 3: ref is (5 + 2) % 4 = 3 (T), the shift is 1 + 1 = 2, and (3 + 2) % 4 = 1 gives C.
// Both arguments must be at least 1, or the remainder could be negative.
char vcf_alt(int locus, int position) {
  const int ref = ((locus - 1) + (position - 1)) % 4;
  return kNucleotides[(ref + 1 + ((locus - 1) / 4) % 3) % 4];
}

std::vector<std::string> vcf_sample_names(const Settings& s, const RunCounters& rc, const DataSetTables& ds) {
  std::vector<std::string> names;
  std::map<std::pair<int, int>, int> seen;
  for (int g = 1; g <= rc.n_genes; g += s.ploidy) {
    const Coord& c = ds.sample_positions[at(g)];
    // A position not met before starts at 0 in the map, so its first individual gets number 1.
    // Only the individual's first gene is looked up.
    const int i = ++seen[{c.x(), c.y()}];
    std::string& name = names.emplace_back(1, 'x');
    name += std::to_string(c.x());
    name += 'y';
    name += std::to_string(c.y());
    name += 'i';
    name += std::to_string(i);
  }
  return names;
}

void write_vcf_header(std::ostream& out, const Settings& s, const RunCounters& rc, const DataSetTables& ds) {
  out << "##fileformat=VCFv4.2\n";
  out << "##source=Gridelle " << GRIDELLE_VERSION << '\n';
  out << "##gridelleSettingsFile=" << s.SettingsFilename << '\n';
  // The cast prints a negative seed as its value modulo 2^32, for example -1 as 4294967295.
  out << "##gridelleRandomSeed=" << static_cast<std::uint32_t>(s.Seeds)
      << (s.independent_data_sets ? " (data set generator seeded with this seed and the data set number)" : "")
      << '\n';
  out << "##gridelleDataSet=" << rc.rep << '\n';
  out << "##gridelleMutationModel=" << model_name(s.model_mut) << '\n';
  const bool dna = traits_of(s.model_mut).sequence_sites;
  const int contig_length = dna ? s.seq_length : 1;
  for (int l = 1; l <= s.n_locus; ++l) out << "##contig=<ID=locus" << l << ",length=" << contig_length << ">\n";
  out << "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n";
  out << "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT";
  for (const std::string& n : vcf_sample_names(s, rc, ds)) out << '\t' << n;
  out << '\n';
}

void write_vcf_locus(std::ostream& out, const Settings& s, const RunCounters& rc, const DataSetTables& ds,
                     const NodeTable& node_table, int locus, VcfScratch& scratch) {
  std::string& line = scratch.line;
  const bool diploid = s.is_diploid;
  // The genes' fields of a record, from whether each carries ALT.
  const auto genotypes = [&](auto&& alt) {
    // The step follows s.ploidy but the second allele follows s.is_diploid, so the two settings
    // must agree for g + 1 to be the same individual's other gene.
    for (int g = 1; g <= rc.n_genes; g += s.ploidy) {
      line += '\t';
      line += alt(g) ? '1' : '0';
      if (diploid) {
        line += '|';
        line += alt(g + 1) ? '1' : '0';
      }
    }
    line += '\n';
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
  };
  if (traits_of(s.model_mut).sequence_sites) {
    // One record per site: the genes under the site's mutation carry ALT.
    for (const DnaSite& site : ds.dna.sites(locus)) {
      dna_site_carriers(node_table, locus, site.node, rc.n_genes, scratch.carries, scratch.stack);
      record_start(line, locus, site.position);
      genotypes([&](int g) { return scratch.carries[at(g)] != 0; });
    }
    return;
  }
  const GenotypeMatrix& states = ds.genotypes;
  record_start(line, locus, 1);
  // Only state 2 counts as ALT; whatever else the matrix holds is written 0.
  genotypes([&](int g) { return states(g, locus) == 2; });
}

void write_vcf(std::ostream& out, const Settings& s, const RunCounters& rc, const DataSetTables& ds,
               const NodeTable& node_table) {
  write_vcf_header(out, s, rc, ds);
  VcfScratch scratch;
  // Under sequence models each locus is read back from node_table here, so the table must still
  // hold all of them.
  for (int l = 1; l <= s.n_locus; ++l) write_vcf_locus(out, s, rc, ds, node_table, l, scratch);
}

void write_vcf_samples(std::ostream& out, const Settings& s, const RunCounters& rc, const DataSetTables& ds) {
  out << "sample\tdeme_x\tdeme_y\tgenepop_population\n";
  const std::vector<std::string> names = vcf_sample_names(s, rc, ds);
  std::size_t k = 0;
  for (int g = 1; g <= rc.n_genes; g += s.ploidy, ++k) {
    const Coord& c = ds.sample_positions[at(g)];
    out << names[k] << '\t' << c.x() << '\t' << c.y() << '\t' << genepop_population(s, g) << '\n';
  }
}

}  // namespace gridelle
