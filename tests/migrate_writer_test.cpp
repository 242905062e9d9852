// Migrate-format files written from hand-made samples, compared byte for byte:
// the formatter onto a string, the whole file (name, replacement, notice,
// failure) on disk.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/fatal.hpp"
#include "mutation/mutation.hpp"
#include "output/migrate.hpp"
#include "support/config_codes.hpp"
#include "support/test_paths.hpp"

namespace gridelle {
namespace {

using testing::read_file;
using testing::scratch_dir;

// One data set: the settings of a sample, its genes' deme coordinates and
// their states, and a console that records what is printed.
struct Sample {
  std::ostringstream out, err;
  std::istringstream in;
  Console con{out, err, in, false};
  Settings s;
  RunCounters counters;
  DataSetTables data;
  NodeTable node_table;

  Sample(bool diploid, int n_locus) {
    s.migrate_base_name = "simul_m";
    s.is_diploid = diploid;
    s.ploidy = diploid ? 2 : 1;
    s.n_locus = n_locus;
    s.model_mut = model_of_digit('1');
    s.mutation_rate = 0.0005;
    s.data_set_count = 1;
    s.phase[0].phase_lattice_x = 10;
    s.phase[0].phase_lattice_y = 20;
    counters.rep = 1;
  }

  // A regular sample: columns x outermost, rows y, then individuals.
  void regular(int dim1, int dim2, int xmin, int ymin, int step, int deme_size) {
    s.dim_sample1 = dim1;
    s.dim_sample2 = dim2;
    s.xmin_sample = xmin;
    s.ymin_sample = ymin;
    s.sample_spacing = s.sample_spacing_x = s.sample_spacing_y = step;
    s.sampled_per_deme = deme_size;
    std::vector<std::pair<int, int>> demes;
    for (int c = 0; c < dim1; ++c)
      for (int r = 0; r < dim2; ++r) demes.push_back({xmin + c * step, ymin + r * step});
    place(demes);
  }

  // A specific sample design: the listed demes in order.
  void specific(const std::vector<std::pair<int, int>>& demes, int deme_size) {
    s.specific_sample_design = true;
    s.Spec_SampleSize = static_cast<int>(demes.size());
    s.sampled_per_deme = deme_size;
    place(demes);
  }

  void place(const std::vector<std::pair<int, int>>& demes) {
    counters.n_genes = static_cast<int>(demes.size()) * s.sampled_per_deme * s.ploidy;
    data.sample_positions.assign(static_cast<std::size_t>(counters.n_genes) + 2, Coord{});
    int g = 1;
    for (auto [x, y] : demes)
      for (int i = 0; i < s.sampled_per_deme * s.ploidy; ++i) data.sample_positions[g++].set(x, y);
    node_table.allocate(con, counters.n_genes, s.n_locus);
    data.genotypes.start(counters.n_genes, s.n_locus, 1);
    data.letters.start(counters.n_genes, s.n_locus, 1);
  }

  // States of genes 1.. at one locus.
  void states(int locus, const std::vector<int>& values) {
    int g = 1;
    for (int v : values) node_table(g++, locus).allele = v;
    store_sampled_states(data, node_table, locus);
    ASSERT_EQ(g - 1, counters.n_genes);
  }

  // Letter codes as the IAM and KAM passes give them.
  void letters_from_states() {
    for (int l = 1; l <= s.n_locus; ++l)
      for (int g = 1; g <= counters.n_genes; ++g) {
        const int a = node_table(g, l).allele;
        node_table(g, l).letter_code = a <= 26 ? 'a' + a - 1 : '0' + a - 27;
      }
    for (int l = 1; l <= s.n_locus; ++l) store_sampled_states(data, node_table, l);
  }

  // What the formatter writes.
  std::string text() {
    std::ostringstream file;
    write_migrate(file, s, counters, data);
    return file.str();
  }

  // The whole file, opened in `dir` and read back.
  std::string write(const std::filesystem::path& dir) {
    write_data_set_file(DataSetFile::Migrate, con, s, counters, data, dir);
    return read_file(dir / migrate_file_name(s, counters.rep));
  }
};

TEST(MigrateWriter, TwoDiploidDemesGetPopulationLinesAndConsecutiveLabels) {
  Sample m(true, 2);
  m.s.txt_extension = true;
  m.counters.rep = 3;
  m.regular(2, 1, 3, 12, 2, 3);
  m.states(1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  m.states(2, {21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 132});
  const auto dir = scratch_dir("migrate_two_demes");
  testing::write_file(dir / "simul_m3.txt", std::string(5000, 'x'));  // replaced, not appended to

  EXPECT_EQ(m.write(dir),
            "2 2 . simul_m3.txt sous SMM; ; 2 x 1 individus diploides  evoluant a G=0 sur tore "
            "de 10 x 20; Tx de mutation=0.000500 \n"
            "3 pop312\n"
            "001     , 1.2 21.22\n"
            "002     , 3.4 23.24\n"
            "003     , 5.6 25.26\n"
            "3 pop512\n"
            "004     , 7.8 27.28\n"
            "005     , 9.10 29.30\n"
            "006     , 11.12 31.132\n");
  EXPECT_EQ(m.out.str(), "");
}

TEST(MigrateWriter, HaploidGenesShareLabelsInPairs) {
  Sample m(false, 1);
  m.s.model_mut = model_of_digit('2');
  m.s.mutation_rate = 0.01;
  m.s.phase[0].phase_lattice_x = 1;
  m.s.phase[0].phase_lattice_y = 1;
  m.regular(1, 1, 1, 1, 1, 4);
  m.states(1, {12, 7, 12, 9});
  const auto dir = scratch_dir("migrate_haploid");
  EXPECT_EQ(m.write(dir),
            "1 1 . simul_m1 sous IAM; ; 1 x 1 individus haploides  evoluant a G=0 sur tore de 1 x "
            "1; Tx de mutation=0.010000 \n"
            "4 pop11\n"
            "001     , 12.\n"
            "001     , 7.\n"
            "002     , 12.\n"
            "002     , 9.\n");
  EXPECT_TRUE(std::filesystem::exists(dir / "simul_m1"));
}

TEST(MigrateWriter, LetterCodesUnderIamAndKam) {
  struct Case {
    char model;
    bool diploid;
    std::vector<int> states;
    std::string body;
  };
  const std::vector<Case> cases = {
      // KAM: 1 and 26 are the first and last letters, 27 and 36 the digits 0 and 9.
      {'3', true, {1, 26, 27, 36}, "001     , a.z\n002     , 0.9\n"},
      {'2', false, {2, 28, 3, 35}, "001     , b.\n001     , 1.\n002     , c.\n002     , 8.\n"},
  };
  for (const Case& c : cases) {
    Sample m(c.diploid, 1);
    m.s.model_mut = model_of_digit(c.model);
    m.s.migrate_letters = true;
    m.regular(1, 1, 2, 5, 1, c.diploid ? 2 : 4);
    m.states(1, c.states);
    m.letters_from_states();
    const std::string text = m.write(scratch_dir("migrate_letters"));
    const std::string body = text.substr(text.find('\n') + 1);
    EXPECT_EQ(body, std::string(c.diploid ? "2" : "4") + " pop25\n" + c.body) << c.model;
    EXPECT_EQ(m.out.str(), "") << c.model;
  }
}

TEST(MigrateWriter, VoidSampleNodesStillGiveOneBlockPerSampledDeme) {
  Sample m(false, 1);
  m.regular(4, 4, 2, 2, 2, 1);
  m.states(1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  std::string expected =
      "16 1 . simul_m1 sous SMM; ; 4 x 4 individus haploides  evoluant a G=0 sur tore de 10 x "
      "20; Tx de mutation=0.000500 \n";
  const char* demes[] = {"22", "24", "26", "28", "42", "44", "46", "48",
                         "62", "64", "66", "68", "82", "84", "86", "88"};
  for (int i = 0; i < 16; ++i)
    expected += std::string("1 pop") + demes[i] + "\n" + format("%.3d     , %d.\n", (i + 2) / 2, i + 1);
  EXPECT_EQ(m.text(), expected);
}

TEST(MigrateWriter, SpecificSampleDesignCountsListedDemes) {
  Sample m(true, 1);
  m.s.model_mut = model_of_digit('5');
  m.specific({{7, 1}, {2, 9}, {4, 4}}, 1);
  m.states(1, {10, 11, 12, 13, 14, 15});
  EXPECT_EQ(m.text(),
            "3 1 . simul_m1 sous GSM; ; 3 individus diploides  evoluant a G=0 sur tore de 10 x "
            "20; Tx de mutation=0.000500 \n"
            "1 pop71\n001     , 10.11\n"
            "1 pop29\n002     , 12.13\n"
            "1 pop44\n003     , 14.15\n");
}

TEST(MigrateWriter, TitleNamesTheModelAndAlwaysTheTorus) {
  struct Case {
    char model;
    int edge;
    const char* phrase;
  };
  const Case cases[] = {{'1', 0, " sous SMM; "}, {'2', 1, " sous IAM; "}, {'3', 2, " sous KAM; "},
                        {'4', 3, " sous TPM; "}, {'5', 1, " sous GSM; "}};
  for (const Case& c : cases) {
    Sample m(true, 3);
    m.s.model_mut = model_of_digit(c.model);
    m.s.EdgeEffect = edge_of_number(c.edge);
    m.s.mutation_rate = 1e-7;
    m.s.phase[0].phase_lattice_x = 51;
    m.s.phase[0].phase_lattice_y = 1;
    m.regular(5, 1, 1, 1, 10, 2);
    for (int l = 1; l <= 3; ++l) m.states(l, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    const std::string text = m.text();
    EXPECT_EQ(text.substr(0, text.find('\n') + 1),
              std::string("5 3 . simul_m1") + c.phrase +
                  "; 5 x 1 individus diploides  evoluant a G=0 sur tore de 51 x 1; Tx de "
                  "mutation=0.000000 \n")
        << c.model << " " << c.edge;
  }
}

TEST(MigrateWriter, LettersUnderStepwiseModelsFallBackToNumbersWithOneNotice) {
  for (char model : {'1', '4', '5'}) {
    Sample m(true, 1);
    m.s.model_mut = model_of_digit(model);
    m.s.migrate_letters = true;
    m.s.data_set_count = 3;
    m.regular(1, 1, 1, 1, 1, 1);
    m.states(1, {104, 96});
    const auto dir = scratch_dir("migrate_letter_fallback");
    for (int rep = 1; rep <= 3; ++rep) {
      m.counters.rep = rep;
      const std::string text = m.write(dir);
      EXPECT_EQ(text.substr(text.find('\n') + 1), "1 pop11\n001     , 104.96\n");
      if (rep < 3) {
        EXPECT_EQ(m.out.str(), "") << "notice before the last data set";
      }
    }
    EXPECT_EQ(m.out.str(),
              "\n!! Migrate_Letter=true is only possible under the IAM and KAM mutation models: "
              "allelic states are written as numbers in the Migrate files !!\n")
        << model;
  }
}

TEST(MigrateWriter, UnopenableFileStopsTheRunWithStatusOne) {
  Sample m(true, 1);
  m.regular(1, 1, 1, 1, 1, 1);
  m.states(1, {1, 2});
  const auto dir = scratch_dir("migrate_unopenable") / "missing";
  try {
    write_data_set_file(DataSetFile::Migrate, m.con, m.s, m.counters, m.data, dir);
    FAIL() << "no FatalError";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.status(), 1);
  }
  EXPECT_EQ(m.out.str(), "entete fichiers cannot open file: " + (dir / "simul_m1").string() + "\n");
}

}  // namespace
}  // namespace gridelle
