// Genepop data files written from small hand-made samples, compared byte for
// byte with the expected text: the formatter onto a string, the whole file
// (name, replacement, failures) on disk.
#include "output/genepop.hpp"
#include "support/config_codes.hpp"
#include "support/placed_sample.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/fatal.hpp"
#include "statistics/sample_genotypes.hpp"
#include "support/test_paths.hpp"

namespace gridelle {
namespace {

namespace fs = std::filesystem;

// `demes` sampled demes at the given (x, y), `per_deme` individuals each;
// states[l - 1][g - 1] is gene g at locus l.
struct Sample : testing::PlacedSample {
  Sample(bool diploid, const std::vector<std::pair<int, int>>& demes, int per_deme,
         const std::vector<std::vector<int>>& states)
      : PlacedSample(diploid, demes, per_deme, states) {
    s.genepop_base_name = "simul_";
    s.model_mut = model_of_digit('1');
    s.data_set_count = 5;
    s.dim_sample1 = static_cast<int>(demes.size());
    s.dim_sample2 = 1;
    s.EdgeEffect = edge_of_number(0);
    s.phase[0].phase_lattice_x = 10;
    s.phase[0].phase_lattice_y = 12;
    s.mutation_rate = 0.0005;
    rc.rep = 3;
    ds.mrca_mean = 123.5;
    ds.mrca_max = 4567;
  }

  // What the formatter writes, which must run to the end.
  std::string text() {
    std::ostringstream file;
    EXPECT_TRUE(write_genepop(file, s, rc, ds));
    return file.str();
  }
};

TEST(GenepopWriter, DiploidFileByteForByte) {
  // Two demes of three individuals, two loci.
  Sample d(true, {{12, 7}, {14, 7}}, 3,
           {{7, 42, 999, 0, 12, 107, 1, 2, 3, 4, 5, 6},
            {10, 99, 100, 9, 500, 500, 11, 22, 33, 44, 55, 66}});
  d.s.txt_extension = true;
  EXPECT_EQ(d.text(),
            "simul_3.txt sous SMM;  comments:  ; nbre de repetition=5 ; nbre de genes= 12 ; "
            "nbre de locus= 2 ; 2 x 1 individus diploides  evolving at G=0 on a 10 x 12 torus; "
            "Tx de mutation=0.000500 ; repetition:3; Mrca Moy= 123.500000; MRCA MAX= 4567\n"
            "locus1\n"
            "locus2\n"
            "pop \n"
            "12 7, 007042 010099 \n"
            "12 7, 999000 100009 \n"
            "12 7, 012107 500500 \n"
            "pop \n"
            "14 7, 001002 011022 \n"
            "14 7, 003004 033044 \n"
            "14 7, 005006 055066 \n");
  EXPECT_EQ(d.out.str(), "");
}

// Genepop_Names=unique names each individual after its deme and its number
// in the deme, as the VCF samples are; the layout after the name is the
// same, and the title names the file with its own extension.
TEST(GenepopWriter, UniqueNamesAndTheirOwnExtension) {
  Sample d(true, {{12, 7}, {14, 7}}, 2, {{7, 42, 999, 0, 12, 107, 1, 2}});
  d.s.genepop_unique_names = true;
  d.s.genepop_extension = ".gen";
  const std::string text = d.text();
  EXPECT_TRUE(text.starts_with("simul_3.gen sous SMM;")) << text;
  EXPECT_TRUE(text.ends_with("locus1\n"
                             "pop \n"
                             "x12y7i1, 007042 \n"
                             "x12y7i2, 999000 \n"
                             "pop \n"
                             "x14y7i1, 012107 \n"
                             "x14y7i2, 001002 \n"))
      << text;
}

TEST(GenepopWriter, HaploidFileByteForByte) {
  Sample h(false, {{1, 1}, {3, 5}}, 2, {{7, 42, 999, 5}});
  h.s.genepop_base_name = "hap_";
  h.s.model_mut = model_of_digit('2');
  h.s.EdgeEffect = edge_of_number(3);  // names no boundary
  h.s.n_locus = 1;
  h.rc.rep = 1;
  h.ds.mrca_mean = 0;
  h.ds.mrca_max = 3;
  EXPECT_EQ(h.text(),
            "hap_1 sous IAM;  comments:  ; nbre de repetition=5 ; nbre de genes=  4 ; "
            "nbre de locus= 1 ; 2 x 1 individus haploides ; Tx de mutation=0.000500 ; "
            "repetition:1; Mrca Moy= 0.000000; MRCA MAX=    3\n"
            "locus1\n"
            "pop \n"
            "1 1, 007 \n"
            "1 1, 042 \n"
            "pop \n"
            "3 5, 999 \n"
            "3 5, 005 \n");
}

TEST(GenepopWriter, TitleLineVariants) {
  struct Case {
    char model;
    int edge;
    bool specific;
    std::string expected_piece;
  };
  const std::vector<Case> cases{
      {'3', 1, false, " sous KAM; "},
      {'4', 1, false, " evolving at G=0 on a 10 x 12 lattice with absorbing boundaries; Tx"},
      {'5', 2, false, " sous GSM; "},
      {'1', 2, false, " evolving at G=0 on a 10 x 12 lattice with reflecting boundaries; Tx"},
      {'1', 0, true, "; nbre de locus= 1 ; 9 individus diploides  evolving"},
  };
  for (const Case& c : cases) {
    Sample d(true, {{1, 1}}, 1, {{1, 2}});
    d.s.model_mut = model_of_digit(c.model);
    d.s.EdgeEffect = edge_of_number(c.edge);
    d.s.specific_sample_design = c.specific;
    d.s.Spec_SampleSize = 9;
    const std::string text = d.text();
    EXPECT_NE(text.find(c.expected_piece), std::string::npos) << text;
  }
}

TEST(GenepopWriter, StateAbove999StopsWithFourLinesAndLeavesNoFile) {
  const std::string message =
      "An allelic state has been found to be larger than 999,\n"
      "Gridelle can not write Genepop files with more than 3 digits\n"
      "Choose a lower mutation rate or a mutation model with bounds,\n"
      "\nand start the program again....\n";
  const std::string header =
      "simul_3 sous SMM;  comments:  ; nbre de repetition=5 ; nbre de genes=  4 ; "
      "nbre de locus= 1 ; 2 x 1 individus diploides  evolving at G=0 on a 10 x 12 torus; "
      "Tx de mutation=0.000500 ; repetition:3; Mrca Moy= 123.500000; MRCA MAX= 4567\n"
      "locus1\n"
      "pop \n"
      "1 1, 005006 \n";
  struct Case {
    std::vector<int> states;
    std::string tail;  // what follows the header on disk
  };
  for (const Case& c : {Case{{5, 6, 1000, 8}, "pop \n2 1,"},     // first gene of individual 2
                        Case{{5, 6, 8, 1000}, "pop \n2 1, 008"}}) {  // second gene
    Sample d(true, {{1, 1}, {2, 1}}, 1, {c.states});
    std::ostringstream file;
    EXPECT_FALSE(write_genepop(file, d.s, d.rc, d.ds));
    EXPECT_EQ(file.str(), header + c.tail);

    const fs::path dir = testing::scratch_dir("genepop_stop");
    try {
      write_data_set_file(DataSetFile::Genepop, d.con, d.s, d.rc, d.ds, dir);
      FAIL() << "no stop";
    } catch (const FatalError& e) {
      EXPECT_EQ(e.status(), -1);
    }
    EXPECT_EQ(d.out.str(), message);
    // The part written is removed with its temporary: no file cut short.
    EXPECT_TRUE(fs::is_empty(dir)) << "simul_3 or its temporary is left";
  }
}

TEST(GenepopWriter, NegativeStatesAreWrittenInTheirThreeCharacters) {
  Sample h(false, {{1, 1}}, 1, {{-3}});
  const std::string text = h.text();
  EXPECT_NE(text.find("pop \n1 1, 00-3 \n"), std::string::npos) << text;
}

// The file of data set rc.rep, with and without the extension, replacing an
// earlier longer file; and a file that cannot be opened.
TEST(GenepopWriter, FileNameReplacementAndAFileThatCannotBeOpened) {
  const fs::path dir = testing::scratch_dir("genepop_files");
  Sample h(false, {{1, 1}, {3, 5}}, 2, {{7, 42, 999, 5}});
  write_data_set_file(DataSetFile::Genepop, h.con, h.s, h.rc, h.ds, dir);
  EXPECT_EQ(testing::read_file(dir / "simul_3"), h.text());
  h.s.txt_extension = true;
  testing::write_file(dir / "simul_3.txt", std::string(5000, 'x'));
  write_data_set_file(DataSetFile::Genepop, h.con, h.s, h.rc, h.ds, dir);
  EXPECT_EQ(testing::read_file(dir / "simul_3.txt"), h.text());
  EXPECT_EQ(h.out.str(), "");

  h.s.genepop_base_name = "no_such_directory/simul_";
  h.s.txt_extension = false;
  try {
    write_data_set_file(DataSetFile::Genepop, h.con, h.s, h.rc, h.ds, dir);
    FAIL() << "no stop";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.status(), 1);
  }
  EXPECT_EQ(h.out.str(),
            "entete fichiers cannot open file: " + (dir / "no_such_directory/simul_3").string() +
                "\n");
}

TEST(GenepopWriter, ZeroStateWarningOnceAtTheLastDataSet) {
  struct Case {
    char model;
    int kmin, initial_state, rep;
    bool genepop, printed;
  };
  for (const Case c : {Case{'1', 0, 0, 5, true, true}, Case{'1', 0, 0, 4, true, false},
                       Case{'1', 1, 0, 5, true, false}, Case{'1', 0, 0, 5, false, false},
                       Case{'2', 0, 0, 5, true, false}, Case{'3', 0, 0, 5, true, true},
                       Case{'3', 0, 4, 5, true, false}, Case{'5', 0, 3, 5, true, true}}) {
    Sample d(true, {{1, 1}}, 1, {{1, 2}});
    d.s.model_mut = model_of_digit(c.model);
    d.s.Kmin = c.kmin;
    d.s.fixed_mrca_state = c.initial_state;
    d.s.genepop_output = c.genepop;
    d.rc.rep = c.rep;
    EXPECT_EQ(genepop_zero_state_warning(d.con, d.s, d.rc), c.printed) << c.model << " " << c.kmin;
    if (c.printed) {
      EXPECT_EQ(d.out.str().rfind("\n!! ", 0), 0u);
      EXPECT_NE(d.out.str().find("000"), std::string::npos);
      EXPECT_EQ(d.out.str().substr(d.out.str().size() - 4), " !!\n");
    } else {
      EXPECT_EQ(d.out.str(), "");
    }
  }
  // The writer gives it itself, at the last data set only.
  const fs::path dir = testing::scratch_dir("genepop_warning");
  Sample d(true, {{1, 1}}, 1, {{0, 2}});
  d.s.Kmin = 0;
  for (int rep = 1; rep <= d.s.data_set_count; ++rep) {
    d.rc.rep = rep;
    write_data_set_file(DataSetFile::Genepop, d.con, d.s, d.rc, d.ds, dir);
    EXPECT_EQ(d.out.str().empty(), rep < d.s.data_set_count) << "data set " << rep;
  }
  const std::string warning = d.out.str();
  d.out.str("");
  genepop_zero_state_warning(d.con, d.s, d.rc);
  EXPECT_EQ(d.out.str(), warning);
  EXPECT_NE(testing::read_file(dir / "simul_5").find("1 1, 000002 \n"), std::string::npos);
}

// The genotypes the statistics read are those of the file: individuals in
// file order named by their deme, one population per "pop" block, the loci's
// names, and each gene's state (000 being missing in both).
TEST(GenepopWriter, SampleGenotypesHoldWhatTheFileHolds) {
  for (const bool diploid : {true, false}) {
    const int p = diploid ? 2 : 1;
    std::vector<int> l1, l2;
    for (int g = 1; g <= 6 * p; ++g) {
      l1.push_back(g == 3 ? 0 : 100 + g);
      l2.push_back(200 + 3 * g);
    }
    Sample d(diploid, {{12, 7}, {14, 7}, {3, 9}}, 2, {l1, l2});
    const SampleGenotypes sg = simulated_sample(d.s, d.rc, d.ds);
    EXPECT_EQ(sg.ploidy, p);
    EXPECT_EQ(sg.locus_names, (std::vector<std::string>{"locus1", "locus2"}));
    ASSERT_EQ(sg.individuals.size(), 6u);
    const int want[6][3] = {{12, 7, 1}, {12, 7, 1}, {14, 7, 2}, {14, 7, 2}, {3, 9, 3}, {3, 9, 3}};
    for (std::size_t i = 0; i < 6; ++i) {
      EXPECT_EQ(sg.individuals[i].x, want[i][0]);
      EXPECT_EQ(sg.individuals[i].y, want[i][1]);
      EXPECT_EQ(sg.individuals[i].population, want[i][2]);
    }
    EXPECT_EQ(sg.all_loci(), (std::vector<std::vector<int>>{l1, l2}));
    // The same count of "pop" lines in the file.
    const std::string text = d.text();
    std::size_t pops = 0;
    for (std::size_t at = text.find("pop \n"); at != std::string::npos; at = text.find("pop \n", at + 1))
      ++pops;
    EXPECT_EQ(pops, 3u);
  }
}

}  // namespace
}  // namespace gridelle
