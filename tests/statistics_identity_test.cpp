// Identity in state by distance class, within individuals and between sampled
// demes, and within-individual coalescence times, on data sets small enough
// to count by hand.
#include <gtest/gtest.h>

#include <vector>

#include "common/fatal.hpp"
#include "statistics_fixture.hpp"
#include "support/config_codes.hpp"

namespace gridelle::testing {
namespace {

// States of a 10 x 1 sample with one diploid individual per deme: the two
// genes of deme x (x = 1..10) are genes 2x-1 and 2x.
std::vector<int> per_deme(const std::vector<int>& first, const std::vector<int>& second) {
  std::vector<int> v;
  for (std::size_t i = 0; i < first.size(); ++i) {
    v.push_back(first[i]);
    v.push_back(second[i]);
  }
  return v;
}

struct LineCase {
  const char* name;
  int EdgeEffect;
  // Expected Q1 of the three loci for classes 0..10.
  std::vector<double> q_all_equal, q_heterozygous, q_step;
};

TEST(StatisticsIdentity, LineOfTenDemesClassesByHand) {
  // Locus 1: every gene in state 5. Locus 2: first gene of each individual in
  // state 1, second in 2 (all heterozygous). Locus 3: demes 1..3 in state 1,
  // demes 4..10 in state 2. Each pair of demes holds 4 gene pairs, all
  // identical or all not, so the class ratios are ratios of deme pairs: on the
  // circle a pair d steps apart also counts in class 10 - d (once when d = 5),
  // and same-deme pairs also count in class 10.
  const std::vector<LineCase> cases = {
      {"circular", 0,
       {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
       {0, .5, .5, .5, .5, .5, .5, .5, .5, .5, 0},
       {1, .8, .6, .4, .4, .4, .4, .4, .6, .8, 1}},
      {"absorbing", 1,
       {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0},
       {0, .5, .5, .5, .5, .5, .5, .5, .5, .5, 0},
       {1, 8.0 / 9, 6.0 / 8, 4.0 / 7, 3.0 / 6, 2.0 / 5, 1.0 / 4, 0, 0, 0, 0}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    Layout L;
    L.dim_sample1 = 10;
    L.phase_lattice_x0 = 10;
    L.EdgeEffect = c.EdgeEffect;
    L.n_locus = 3;
    L.data_set_count = 2;
    StatsFixture f(L);
    f.start_run();
    f.start_dataset(1);
    f.set_states(1, std::vector<int>(20, 5));
    f.set_states(2, per_deme(std::vector<int>(10, 1), std::vector<int>(10, 2)));
    const std::vector<int> step = {1, 1, 1, 2, 2, 2, 2, 2, 2, 2};
    f.set_states(3, per_deme(step, step));
    f.identity();

    const std::vector<const std::vector<double>*> q = {&c.q_all_equal, &c.q_heterozygous,
                                                       &c.q_step};
    for (int l = 1; l <= 3; ++l)
      for (int r = 0; r <= 10; ++r)
        EXPECT_DOUBLE_EQ(f.st.Q1[l][r], (*q[l - 1])[r]) << "locus " << l << " class " << r;
    for (int r = 0; r <= 10; ++r) {
      const double expected_mean = c.q_all_equal[r] / 3 + c.q_heterozygous[r] / 3 + c.q_step[r] / 3;
      EXPECT_DOUBLE_EQ(f.st.Q1_mean[r], expected_mean) << r;
      EXPECT_DOUBLE_EQ(f.run.Q1[r].value(), expected_mean / 2) << r;
    }
    EXPECT_DOUBLE_EQ(f.st.Qind2[1], 1);
    EXPECT_DOUBLE_EQ(f.st.Qind2[2], 0);
    EXPECT_DOUBLE_EQ(f.st.Qind2[3], 1);
    EXPECT_DOUBLE_EQ(f.st.Qind_mean, 1.0 / 3 + 0.0 / 3 + 1.0 / 3);
    EXPECT_DOUBLE_EQ(f.run.value(RunSum::Qind), f.st.Qind_mean / 2);
  }
}

TEST(StatisticsIdentity, ColumnClassesAndTheirWrappedCount) {
  // A column of three demes (y = 1, 2, 3) of one haploid gene each, on a
  // circular 1 x 4 lattice, states A A B: pairs (2,1) one step, identical;
  // (3,1) two steps (also two steps the other way: counted once); (3,2) one
  // step. The one-step pairs also count in class 3.
  {
    Layout L;
    L.dim_sample2 = 3;
    L.diploid = false;
    L.phase_lattice_y0 = 4;
    L.EdgeEffect = 0;
    StatsFixture f(L);
    f.start_run();
    f.start_dataset(1);
    f.set_states(1, {7, 7, 8});
    f.identity();
    EXPECT_DOUBLE_EQ(f.st.Q1[1][0], 0);
    EXPECT_DOUBLE_EQ(f.st.Q1[1][1], 0.5);
    EXPECT_DOUBLE_EQ(f.st.Q1[1][2], 0);
    EXPECT_DOUBLE_EQ(f.st.Q1[1][3], 0.5);
    EXPECT_DOUBLE_EQ(f.run.value(RunSum::Qind), 0);  // haploid: no within-individual identity
  }
  // A lattice much longer along y than any other extent: the same-deme pairs
  // also count in class phase_lattice_y0 / sample_spacing_y = 12, beyond
  // max(dim_sample1, dim_sample2, phase_lattice_x0) + 1, which the tables must hold.
  {
    Layout L;
    L.dim_sample2 = 2;
    L.sampled_per_deme = 2;
    L.diploid = false;
    L.phase_lattice_x0 = 3;
    L.phase_lattice_y0 = 12;
    L.EdgeEffect = 0;
    StatsFixture f(L);
    f.start_run();
    EXPECT_GE(f.run.Q1.size(), 13u);  // the run sums hold every class too
    f.start_dataset(1);
    f.set_states(1, {1, 1, 1, 2});
    f.identity();
    EXPECT_DOUBLE_EQ(f.st.Q1[1][0], 0.5);  // (2,1) identical, (4,3) not
    EXPECT_DOUBLE_EQ(f.st.Q1[1][1], 0.5);  // (3,1) (3,2) identical, (4,1) (4,2) not
    EXPECT_DOUBLE_EQ(f.st.Q1[1][2], 0);
  }
}

TEST(StatisticsIdentity, WithinIndividualPairsAreTheTwoGenesOfOneIndividual) {
  // Two diploid individuals in one deme, genes (1,2) and (3,4): states 1 1 2 2
  // are two homozygotes (Q0 = 1) while only 2 of the 6 same-deme pairs are
  // identical.
  Layout L;
  L.sampled_per_deme = 2;
  L.n_locus = 2;
  StatsFixture f(L);
  f.start_run();
  f.start_dataset(1);
  f.set_states(1, {1, 1, 2, 2});
  f.set_states(2, {1, 2, 1, 2});
  f.identity();
  EXPECT_DOUBLE_EQ(f.st.Qind2[1], 1);
  EXPECT_DOUBLE_EQ(f.st.Q1[1][0], 2.0 / 6);
  EXPECT_DOUBLE_EQ(f.st.Qind2[2], 0);
  EXPECT_DOUBLE_EQ(f.st.Q1[2][0], 2.0 / 6);
  EXPECT_DOUBLE_EQ(f.run.value(RunSum::Qind), 0.5);
}

TEST(StatisticsIdentity, CoalescenceTimesOfIndividuals) {
  // Locus 1: individual 1 meets at generation 1 (right before sampling),
  // individual 2 at 9. Locus 2: 7 and 9. Sum 26 over 4 individuals: the mean
  // 6.5 is a real quotient.
  Layout L;
  L.sampled_per_deme = 2;
  L.n_locus = 2;
  L.data_set_count = 2;
  StatsFixture f(L);
  f.start_run();
  f.start_dataset(1);
  f.set_pair_genealogy(1, {1, 9}, 12);
  f.rc.locus = 1;
  within_individual_coalescence(f.con, f.st, f.s, f.rc, f.node_table);
  EXPECT_EQ(f.st.coa_time_sum, 10);
  EXPECT_EQ(f.st.coa_individuals, 2);
  EXPECT_DOUBLE_EQ(f.st.coa_time_mean, 0);  // not the last locus yet

  // Locus 2: genes 1 and 3 meet first, then 2 and 4; both individuals' genes
  // meet only in the MRCA.
  f.link(2, 5, 1);
  f.link(2, 5, 3);
  f.node_table(5, 2).generation = 2;
  f.link(2, 6, 2);
  f.link(2, 6, 4);
  f.node_table(6, 2).generation = 3;
  f.link(2, 7, 5);
  f.link(2, 7, 6);
  f.node_table(7, 2).generation = 8;
  f.rc.locus = 2;
  within_individual_coalescence(f.con, f.st, f.s, f.rc, f.node_table);
  EXPECT_EQ(f.st.coa_time_sum, 26);
  EXPECT_EQ(f.st.coa_individuals, 4);
  EXPECT_DOUBLE_EQ(f.st.coa_time_mean, 6.5);
  add_coalescence_to_run(f.st, f.s, f.run);
  EXPECT_DOUBLE_EQ(f.run.value(RunSum::coa), 3.25);
  EXPECT_EQ(f.out.str(), "");
}

TEST(StatisticsIdentity, MissingCommonAncestorStopsTheRun) {
  Layout L;
  StatsFixture f(L);
  f.start_run();
  f.start_dataset(1);
  // Two roots: gene 1 under node 3, gene 2 under node 4.
  f.link(1, 3, 1);
  f.link(1, 4, 2);
  f.rc.locus = 1;
  try {
    within_individual_coalescence(f.con, f.st, f.s, f.rc, f.node_table);
    FAIL() << "no fatal error";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.status(), -1);
  }
  EXPECT_EQ(f.out.str(),
            "\n\n !!probleme de calcul de temps de coa intra individu au locus: 1\n"
            "1 2\n"
            "3 4\n");

  // An ancestor chain that loops cannot hang the search.
  StatsFixture g(L);
  g.start_run();
  g.start_dataset(1);
  g.link(1, 3, 1);
  g.node_table(3, 1).parent_node = 3;
  g.link(1, 4, 2);
  g.rc.locus = 1;
  EXPECT_THROW(within_individual_coalescence(g.con, g.st, g.s, g.rc, g.node_table), FatalError);
}

TEST(StatisticsIdentity, DemePairMatrixAndItsFile) {
  // Two sampled demes at x = 2 and x = 4 (step 2) of a 4 x 1 lattice, one
  // diploid individual each: genes 1, 2 in deme 0 and 3, 4 in deme 1. Cells
  // with pairs: (0,0) the pair (2,1); (1,0) four pairs; (1,1) the pair (4,3).
  Layout L;
  L.dim_sample1 = 2;
  L.phase_lattice_x0 = 4;
  L.sample_spacing = 2;
  L.xmin = 2;
  L.n_locus = 2;
  L.data_set_count = 2;
  StatsFixture f(L);
  f.s.Prob_Id_Matrix = true;
  f.start_run();

  f.start_dataset(1);
  f.set_states(1, {1, 1, 1, 2});  // cells (0,0) 1, (1,0) 2/4, (1,1) 0
  f.set_states(2, {2, 2, 2, 2});  // every cell 1
  identity_matrix_probabilities(f.con, f.st, f.s, f.rc, f.ds);
  add_identity_matrix_to_run(f.st, f.s, f.run);
  EXPECT_DOUBLE_EQ(f.st.QMatrix[0](0, 0, 0, 0), 1);
  EXPECT_DOUBLE_EQ(f.st.QMatrix[0](1, 0, 0, 0), 0.5);
  EXPECT_DOUBLE_EQ(f.st.QMatrix[0](1, 0, 1, 0), 0);
  EXPECT_DOUBLE_EQ(f.st.QMatrix[0](0, 0, 1, 0), -1);  // no pair: the first deme comes first
  EXPECT_DOUBLE_EQ(f.st.QMatrix_mean(1, 0, 0, 0), 0.75);
  EXPECT_DOUBLE_EQ(f.st.QMatrix_mean(0, 0, 1, 0), -1);

  f.start_dataset(2);
  f.set_states(1, {3, 3, 3, 3});
  f.set_states(2, {3, 3, 3, 3});
  identity_matrix_probabilities(f.con, f.st, f.s, f.rc, f.ds);
  add_identity_matrix_to_run(f.st, f.s, f.run);
  EXPECT_DOUBLE_EQ(f.run.QMatrix[f.st.QMatrix_mean.index(0, 0, 1, 0)].value(), -1);

  InScratchDir dir("statistics_matrix_file");
  f.end_run();
  EXPECT_EQ(read_file("Matrix_ProbId.txt"),
            "2 1 2 1 1\n"
            "4 1 2 1 0.875\n"
            "4 1 4 1 0.75\n");
  EXPECT_EQ(f.out.str(), "\n");
}

}  // namespace
}  // namespace gridelle::testing
