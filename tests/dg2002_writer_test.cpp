// DG2002-format files written from hand-made samples, compared byte for byte:
// the counts and their layout onto a string, the whole file (name, layout of
// the model, replacement, failure) on disk.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/fatal.hpp"
#include "mutation/mutation.hpp"
#include "output/dg2002.hpp"
#include "support/config_codes.hpp"
#include "support/test_paths.hpp"

namespace gridelle {
namespace {

using testing::read_file;
using testing::scratch_dir;

// One single-locus data set: the sample layout, its genes' deme coordinates
// and states, and a console that records what is printed.
struct Sample {
  std::ostringstream out, err;
  std::istringstream in;
  Console con{out, err, in, false};
  Settings s;
  RunCounters counters;
  DataSetTables data;
  NodeTable node_table;

  Sample(char model, bool diploid, int kmin, int kmax) {
    s.dg2002_base_name = "simul_dg";
    s.model_mut = model_of_digit(model);
    s.is_diploid = diploid;
    s.ploidy = diploid ? 2 : 1;
    s.n_locus = 1;
    s.Kmin = kmin;
    s.Kmax = kmax;
    data.Kmin = kmin;  // the data set's state range, which the writers count over
    data.Kmax = kmax;
    s.data_set_count = 1;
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
  }

  // States of the genes 1.. in order, given as runs of (state, copies).
  void states(const std::vector<std::pair<int, int>>& runs) {
    int g = 1;
    for (auto [state, copies] : runs)
      for (int i = 0; i < copies; ++i) node_table(g++, 1).allele = state;
    store_sampled_states(data, node_table, 1);
    ASSERT_EQ(g - 1, counters.n_genes);
  }

  // What the formatter of the run's model writes.
  std::string text() {
    std::ostringstream file;
    const Dg2002Counts t = dg2002_counts(con, s, counters, data);
    if (dg2002_count_vector_layout(s))
      write_dg2002_count_vectors(file, s, t);
    else
      write_dg2002_size_based(file, s, t);
    return file.str();
  }

  // The whole file, opened in `dir` and read back.
  std::string write(const std::filesystem::path& dir) {
    write_data_set_file(DataSetFile::Dg2002, con, s, counters, data, dir);
    return read_file(dir / dg2002_file_name(s, counters.rep));
  }
};

// Two demes of 10 diploids: states 5 and 6 in the first, 6 and 8 in the
// second (7 is never seen), under the bounds of each case.
TEST(Dg2002Writer, SizeBasedLayoutNumbersStatesFromTheSmallestSeen) {
  struct Case {
    char model;
    int kmin, kmax;
    bool all_states;
    const char* expected;
  };
  const Case cases[] = {
      {'1', 1, 20, false, "20 20\npop\n0 8\n1 12\npop\n1 5\n3 15\n"},
      {'1', 1, 20, true, "20 20\npop\n0 8\n1 12\n2 0\n3 0\npop\n0 0\n1 5\n2 0\n3 15\n"},
      // State 5 lies below the bounds: not counted, 6 becomes allele 0.
      {'4', 6, 20, false, "20 20\npop\n0 12\npop\n0 5\n2 15\n"},
      // State 8 lies above the bounds.
      {'5', 1, 7, true, "20 20\npop\n0 8\n1 12\npop\n0 0\n1 5\n"},
  };
  for (const Case& c : cases) {
    Sample d(c.model, true, c.kmin, c.kmax);
    d.s.AllStates = c.all_states;
    d.regular(2, 1, 1, 1, 1, 10);
    d.states({{5, 8}, {6, 12}, {6, 5}, {8, 15}});
    EXPECT_EQ(d.text(), c.expected)
        << c.model << " " << c.kmin << ".." << c.kmax << " all " << c.all_states;
    EXPECT_EQ(d.out.str(), "");
  }
}

// KAM and IAM: one line of counts per population over Kmin..Kmax.
TEST(Dg2002Writer, CountVectorLayoutListsCountsOverTheStateRange) {
  struct Case {
    char model;
    int kmin, kmax;
    bool all_states;
    std::vector<std::pair<int, int>> pop1, pop2;  // runs of (state, copies), 8 genes each
    const char* expected;
  };
  const std::vector<Case> cases = {
      // Counts 3, 0, 5, 0: the last count is 0, so a space stands before ";".
      {'3', 1, 4, false, {{1, 3}, {3, 5}}, {{4, 8}}, "3 5 ;\n8;\n"},
      {'3', 1, 4, true, {{1, 3}, {3, 5}}, {{4, 8}}, "3 0 5 0;\n0 0 0 8;\n"},
      // A population with no state in the range writes a bare ";".
      {'3', 1, 2, false, {{2, 6}, {1, 2}}, {{5, 8}}, "2 6;\n;\n"},
      {'3', 1, 2, true, {{2, 6}, {1, 2}}, {{5, 8}}, "2 6;\n0 0;\n"},
      // IAM: the range is the data set's own, here 3..9 (state index s - 2).
      {'2', 3, 9, false, {{3, 1}, {9, 7}}, {{5, 4}, {6, 4}}, "1 7;\n4 4 ;\n"},
      {'2', 3, 9, true, {{3, 1}, {9, 7}}, {{5, 4}, {6, 4}}, "1 0 0 0 0 0 7;\n0 0 4 4 0 0 0;\n"},
  };
  for (const Case& c : cases) {
    Sample d(c.model, false, c.kmin, c.kmax);
    d.s.AllStates = c.all_states;
    d.regular(1, 2, 1, 1, 1, 8);
    std::vector<std::pair<int, int>> runs = c.pop1;
    runs.insert(runs.end(), c.pop2.begin(), c.pop2.end());
    d.states(runs);
    EXPECT_EQ(d.text(), c.expected)
        << c.model << " " << c.kmin << ".." << c.kmax << " all " << c.all_states;
  }
}

// A 2 x 2 sample with void nodes (x and y in {2, 4}): genes come column by
// column, populations are numbered row by row.
TEST(Dg2002Writer, RegularSampleWithVoidNodesNumbersPopulationsAlongX) {
  Sample kam('3', false, 1, 4);
  kam.s.AllStates = true;
  kam.regular(2, 2, 2, 2, 2, 1);
  kam.states({{1, 1}, {2, 1}, {3, 1}, {4, 1}});  // demes (2,2) (2,4) (4,2) (4,4)
  EXPECT_EQ(kam.text(), "1 0 0 0;\n0 0 1 0;\n0 1 0 0;\n0 0 0 1;\n");

  Sample smm('1', true, 1, 30);
  smm.regular(2, 3, 3, 6, 3, 1);  // x in {3, 6}, y in {6, 9, 12}
  smm.states({{10, 2}, {11, 2}, {12, 2}, {13, 2}, {14, 2}, {15, 2}});
  EXPECT_EQ(smm.text(),
            "2 2 2 2 2 2\npop\n0 2\npop\n3 2\npop\n1 2\npop\n4 2\npop\n2 2\npop\n5 2\n");
}

TEST(Dg2002Writer, SpecificDesignTakesPopulationsInListOrder) {
  Sample d('1', true, 1, 10);
  d.specific({{9, 9}, {1, 5}, {1, 5}}, 1);  // two entries at the same node stay two populations
  d.states({{2, 2}, {3, 1}, {5, 1}, {5, 2}});
  EXPECT_EQ(d.text(), "2 2 2\npop\n0 2\npop\n1 1\n3 1\npop\n3 2\n");
}

TEST(Dg2002Writer, FileNameReplacementAndTheLayoutOfTheModel) {
  Sample d('1', false, 1, 10);
  d.regular(1, 1, 1, 1, 1, 2);
  d.states({{4, 2}});
  d.counters.rep = 3;
  const auto dir = scratch_dir("dg2002_names");
  d.write(dir);
  d.s.txt_extension = true;
  testing::write_file(dir / "simul_dg3.txt", std::string(3000, 'x'));
  EXPECT_EQ(d.write(dir), "2\npop\n0 2\n");
  EXPECT_EQ(read_file(dir / "simul_dg3"), "2\npop\n0 2\n");

  // Under KAM the file holds the count-vector layout.
  Sample kam('3', false, 1, 4);
  kam.regular(1, 1, 1, 1, 1, 2);
  kam.states({{4, 2}});
  EXPECT_EQ(kam.write(dir), "2;\n");
  EXPECT_EQ(kam.write(dir), kam.text());
}

TEST(Dg2002Writer, UnopenableFileStopsTheRunWithStatusOne) {
  for (char model : {'1', '2', '3', '4', '5'}) {
    Sample d(model, true, 1, 10);
    d.regular(1, 1, 1, 1, 1, 1);
    d.states({{1, 2}});
    const auto dir = scratch_dir("dg2002_unopenable") / "missing";
    try {
      write_data_set_file(DataSetFile::Dg2002, d.con, d.s, d.counters, d.data, dir);
      ADD_FAILURE() << "no FatalError under model " << model;
    } catch (const FatalError& e) {
      EXPECT_EQ(e.status(), 1);
    }
    const char* writer = (model == '2' || model == '3') ? "ecriture_fichiers_DG2002KAM()"
                                                        : "ecriture_fichiers_DG2002SMM()";
    EXPECT_EQ(d.out.str(), std::string(writer) + " cannot open file: " +
                               (dir / "simul_dg1").string() + "\n");
  }
}

}  // namespace
}  // namespace gridelle
