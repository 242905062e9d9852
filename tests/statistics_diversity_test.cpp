// Per-locus diversity statistics on hand-made data sets: gene diversity,
// variance of allele size, M, heterozygosity and Fis, DeltaH, the run means
// and standard errors, the model expectations and the stops of DeltaH.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/fatal.hpp"
#include "statistics_fixture.hpp"
#include "support/config_codes.hpp"

namespace gridelle::testing {
namespace {

std::vector<int> repeat(std::vector<std::pair<int, int>> runs) {
  std::vector<int> v;
  for (auto [state, count] : runs) v.insert(v.end(), static_cast<std::size_t>(count), state);
  return v;
}

// One haploid deme of n genes, one locus, one data set.
StatsFixture one_locus(const std::vector<int>& states, int Kmin, int Kmax) {
  Layout L;
  L.diploid = false;
  L.sampled_per_deme = static_cast<int>(states.size());
  StatsFixture f(L);
  f.s.want_HexpNei = true;
  f.s.want_Var = true;
  f.s.Kmin = Kmin;
  f.s.Kmax = Kmax;
  return f;
}

struct LocusCase {
  const char* name;
  std::vector<int> states;
  int Kmin, Kmax;
  double HexpNei, Var, M;
};

TEST(StatisticsDiversity, PerLocusDiversityCases) {
  const std::vector<LocusCase> cases = {
      {"monomorphic", repeat({{4, 10}}), 1, 10, 0, 0, 1},
      // 200/199 x (0.5 x 0.5 + 0.5 x 0.5); mean 4, mean square 17.
      {"two alleles at one half among 200 genes", repeat({{3, 100}, {5, 100}}), 1, 10,
       200.0 / 199 * 0.5, (17.0 - 16.0) * 200 / 199, 2.0 / 3},
      // Negative states are counted: frequencies 1/2, 1/2; mean -1/2, mean
      // square 13/2; range -3..2.
      {"negative states", {-3, -3, 2, 2}, -5, 5, 4.0 / 3 * 0.5, (6.5 - 0.25) * 4 / 3, 2.0 / 6},
      // IAM: the driver has raised Kmax above the settings' value to the
      // largest state; frequencies 1/4, 1/4, 1/2.
      {"IAM states above the settings bound", {1, 120, 250, 250}, 1, 250,
       4.0 / 3 * (0.1875 + 0.1875 + 0.25), (34850.25 - 155.25 * 155.25) * 4 / 3, 3.0 / 250},
      // A state outside Kmin..Kmax is not counted in the frequencies.
      {"state beyond the bounds", {1, 1, 2, 7}, 1, 3, 4.0 / 3 * (0.25 + 0.1875),
       (13.75 - 2.75 * 2.75) * 4 / 3, 3.0 / 7},
  };
  for (const LocusCase& c : cases) {
    SCOPED_TRACE(c.name);
    StatsFixture f = one_locus(c.states, c.Kmin, c.Kmax);
    f.start_run();
    f.start_dataset(1);
    f.set_states(1, c.states);
    f.identity();
    f.diversity();
    EXPECT_DOUBLE_EQ(f.st.HexpNei[1], c.HexpNei);
    EXPECT_DOUBLE_EQ(f.st.Var[1], c.Var);
    EXPECT_DOUBLE_EQ(f.st.M[1], c.M);
    EXPECT_DOUBLE_EQ(f.st.HexpNei_mean, c.HexpNei);
    EXPECT_DOUBLE_EQ(f.fig[RunSum::HexpNei], c.HexpNei);
  }
}

// Two demes (x = 1, 2) of one diploid individual, absorbing lattice: genes
// 1, 2 in deme 1 and 3, 4 in deme 2, so Qpop is the identity of the four
// between-deme pairs.
StatsFixture two_demes(int n_locus, int data_set_count, bool diploid = true) {
  Layout L;
  L.dim_sample1 = 2;
  L.phase_lattice_x0 = 2;
  L.diploid = diploid;
  L.sampled_per_deme = diploid ? 1 : 2;
  L.n_locus = n_locus;
  L.data_set_count = data_set_count;
  return StatsFixture(L);
}

void run_dataset(StatsFixture& f, int rep, const std::vector<std::vector<int>>& loci) {
  f.start_dataset(rep);
  for (std::size_t l = 0; l < loci.size(); ++l) f.set_states(static_cast<int>(l) + 1, loci[l]);
  f.identity();
  f.diversity();
}

TEST(StatisticsDiversity, FisPerLocusPerDataSetAndOverTheRun) {
  StatsFixture f = two_demes(2, 2);
  f.start_run();
  // Locus 1: 1 2 | 1 2: two heterozygotes, Qpop 2/4, Fis (0 - .5)/(1 - .5) = -1.
  // Locus 2: 1 1 | 2 2: two homozygotes, Qpop 0, Fis 1.
  run_dataset(f, 1, {{1, 2, 1, 2}, {1, 1, 2, 2}});
  EXPECT_DOUBLE_EQ(f.st.hetero[1], 1);
  EXPECT_DOUBLE_EQ(f.st.hetero[2], 0);
  EXPECT_DOUBLE_EQ(f.st.fis[1], -1);
  EXPECT_DOUBLE_EQ(f.st.fis[2], 1);
  // The data set's Fis is the ratio of the summed numerators and
  // denominators, not the mean of the loci's Fis (0).
  EXPECT_DOUBLE_EQ(f.st.fis_mean, 0.5 / 1.5);
  EXPECT_DOUBLE_EQ(f.st.Qpop_mean, 0.25);
  EXPECT_DOUBLE_EQ(f.st.hetero_mean, 0.5);

  // Locus 1 all identical: Qpop 1, Fis 0 and nothing added to the ratio;
  // locus 2 as before.
  run_dataset(f, 2, {{1, 1, 1, 1}, {1, 1, 2, 2}});
  EXPECT_DOUBLE_EQ(f.st.fis[1], 0);
  EXPECT_DOUBLE_EQ(f.st.fis_mean, 1);
  EXPECT_DOUBLE_EQ(f.fig[RunSum::fis], (1.0 / 3 + 1) / 2);
  EXPECT_DOUBLE_EQ(f.fig[RunSum::fis_numer] / f.fig[RunSum::fis_denom], 0.75 / 1.25);
  EXPECT_DOUBLE_EQ(f.fig[RunSum::Qpop], (0.25 + 0.5) / 2);
  EXPECT_DOUBLE_EQ(f.fig[RunSum::hetero], (0.5 + 0) / 2);
}

TEST(StatisticsDiversity, QpopOneEverywhereGivesFisZero) {
  StatsFixture f = two_demes(2, 1);
  f.start_run();
  run_dataset(f, 1, {{3, 3, 3, 3}, {4, 4, 4, 4}});
  EXPECT_DOUBLE_EQ(f.st.fis[1], 0);
  EXPECT_DOUBLE_EQ(f.st.fis[2], 0);
  EXPECT_DOUBLE_EQ(f.st.fis_mean, 0);
  EXPECT_DOUBLE_EQ(f.fig[RunSum::fis], 0);
  EXPECT_DOUBLE_EQ(f.fig[RunSum::Qpop], 1);
}

TEST(StatisticsDiversity, HaploidRunHasNoHeterozygosityNorFis) {
  StatsFixture f = two_demes(1, 1, false);
  f.start_run();
  run_dataset(f, 1, {{1, 2, 1, 1}});  // between-deme pairs: 2 of 4 identical
  EXPECT_DOUBLE_EQ(f.st.hetero[1], 0);
  EXPECT_DOUBLE_EQ(f.st.fis[1], 0);
  EXPECT_DOUBLE_EQ(f.fig[RunSum::fis], 0);
  EXPECT_DOUBLE_EQ(f.fig[RunSum::fis_denom], 0);
  EXPECT_DOUBLE_EQ(f.fig[RunSum::Qpop], 0.5);
  EXPECT_EQ(f.out.str().find("Qind"), std::string::npos);
  EXPECT_EQ(f.out.str().find("Fis"), std::string::npos);
}

TEST(StatisticsDiversity, StandardErrorsOverTheRun) {
  // Two data sets of two loci: HexpNei 2/3, 2/3 then 0, 5/6 (N = 4).
  StatsFixture f = two_demes(2, 2);
  f.s.want_HexpNei = true;
  f.s.want_Var = true;
  f.start_run();
  run_dataset(f, 1, {{1, 2, 1, 2}, {3, 3, 4, 4}});
  run_dataset(f, 2, {{2, 2, 2, 2}, {1, 3, 3, 5}});
  const double mean = (2.0 / 3 + (0 + 5.0 / 6) / 2) / 2;
  const double sq = 4.0 / 9 + 4.0 / 9 + 0 + 25.0 / 36;
  EXPECT_NEAR(f.fig[RunSum::HexpNei], mean, 1e-15);
  EXPECT_NEAR(f.fig[RunSum::HexpNei_sq], std::sqrt(sq / 3 - mean * mean) / 2, 1e-15);
  // M: 2/2, 2/2, then 1/1 and 3/5.
  const double m_mean = (1 + 0.8) / 2;
  EXPECT_NEAR(f.fig[RunSum::M], m_mean, 1e-15);
  EXPECT_NEAR(f.fig[RunSum::M_sq], std::sqrt(3.36 / 3 - m_mean * m_mean) / 2, 1e-15);

  // One data set of one locus: N - 1 = 0 and the standard errors are not
  // finite (and nothing stops).
  StatsFixture g = two_demes(1, 1);
  g.s.want_HexpNei = true;
  g.s.want_Var = true;
  g.start_run();
  run_dataset(g, 1, {{1, 2, 1, 2}});
  EXPECT_FALSE(std::isfinite(g.fig[RunSum::HexpNei_sq]));
  EXPECT_FALSE(std::isfinite(g.fig[RunSum::Var_sq]));
  EXPECT_FALSE(std::isfinite(g.fig[RunSum::M_sq]));
  EXPECT_DOUBLE_EQ(g.fig[RunSum::HexpNei], 4.0 / 3 * 0.5);
}

TEST(StatisticsDiversity, TheoreticalExpectationsByModel) {
  const double inf = std::numeric_limits<double>::infinity();
  const double theta = 4 * 10 * 0.001;  // deme_size0 10, mu 0.001
  const struct {
    char model;
    double Hexp, Vexp;
  } cases[] = {
      {'1', 1 - 1 / std::sqrt(1.08), 2 * 10 * 0.001},
      {'2', theta / (theta + 1), inf},
      // KAM with Kmin 1, Kmax 10: K = 9.
      {'3', 1 - (theta / 8 + 1) / (theta * 9 / 8 + 1), 0.001 * 10 * 9 * 8 * 10 / 6},
      {'4', inf, inf},
      {'5', inf, inf},
      // DNA: the infinite-alleles figure for the rate of 100 sites.
      {'7', 100 * theta / (100 * theta + 1), inf},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    StatsFixture f = two_demes(1, 1);
    f.s.model_mut = model_of_digit(c.model);
    f.s.mutation_rate = 0.001;
    f.s.seq_length = 100;
    f.start_run();
    run_dataset(f, 1, {{1, 2, 1, 2}});
    EXPECT_DOUBLE_EQ(f.fig.Hexp, c.Hexp);
    EXPECT_DOUBLE_EQ(f.fig.Vexp, c.Vexp);
  }
}

TEST(StatisticsDiversity, DeltaHSubtractsTheTabulatedDiversity) {
  // 60 genes with 5 alleles (12 copies each) under GSM.
  std::vector<int> states = repeat({{1, 12}, {2, 12}, {3, 12}, {4, 12}, {5, 12}});
  StatsFixture f = one_locus(states, 1, 10);
  f.s.want_DeltaH = true;
  f.s.model_mut = model_of_digit('5');
  f.start_run();
  f.start_dataset(1);
  f.set_states(1, states);
  f.identity();
  f.diversity();
  const double hexp_nei = 60.0 / 59 * (5 * 0.2 * 0.8);
  EXPECT_DOUBLE_EQ(f.st.HexpNei[1], hexp_nei);
  EXPECT_DOUBLE_EQ(f.st.DeltaH[1], hexp_nei - 0.6211678);
  EXPECT_DOUBLE_EQ(f.fig[RunSum::DeltaH], hexp_nei - 0.6211678);

  // 200 genes with 2 alleles.
  std::vector<int> s200 = repeat({{3, 100}, {5, 100}});
  StatsFixture g = one_locus(s200, 1, 10);
  g.s.want_DeltaH = true;
  g.s.model_mut = model_of_digit('5');
  g.start_run();
  g.start_dataset(1);
  g.set_states(1, s200);
  g.identity();
  g.diversity();
  EXPECT_DOUBLE_EQ(g.st.DeltaH[1], 200.0 / 199 * 0.5 - 0.19149255);
}

TEST(StatisticsDiversity, ExpectedDiversityTablesAsTabulated) {
  EXPECT_EQ(Hexp_GSMs100.size(), 156u);
  EXPECT_EQ(Hexp_GSMs30.size(), 61u);
  for (int a : {0, 1, 155}) EXPECT_EQ(Hexp_GSMs100[static_cast<std::size_t>(a)], 0) << a;
  for (int a : {0, 1, 60}) EXPECT_EQ(Hexp_GSMs30[static_cast<std::size_t>(a)], 0) << a;
  EXPECT_EQ(Hexp_GSMs100[2], 0.19149255);
  EXPECT_EQ(Hexp_GSMs100[47], 0.9661398);
  EXPECT_EQ(Hexp_GSMs100[148], 0.98772143);  // as tabulated, below its neighbours
  EXPECT_EQ(Hexp_GSMs100[154], 0.99215);
  EXPECT_EQ(Hexp_GSMs30[5], 0.6211678);
  EXPECT_EQ(Hexp_GSMs30[59], 0.98277778);
  EXPECT_EQ(hexp_gsm_table_limit(200), 155);
  EXPECT_EQ(hexp_gsm_table_limit(60), 60);
  EXPECT_EQ(hexp_gsm_table_limit(61), -1);
}

TEST(StatisticsDiversity, DeltaHStopsWithStatusOne) {
  const std::vector<int> s60 = repeat({{1, 30}, {2, 30}});
  std::vector<int> s200_many;  // 160 alleles among 200 genes
  for (int i = 0; i < 200; ++i) s200_many.push_back(i < 160 ? i + 1 : 1);
  const struct {
    const char* message;
    std::vector<int> states;
    char model;
    int max_allele;
  } cases[] = {
      {"wrong mutation model to calculate DeltaH; program finished", s60, '1', 10},
      {"Too many alleles in the sample to calculate DeltaH; program finished", s60, '5', 1},
      // More alleles than the table for 200 genes holds, whatever max_allele.
      {"Too many alleles in the sample to calculate DeltaH; program finished", s200_many, '5',
       1000},
      {"Can not calculate DeltaH with this sample size; program finished", {1, 2, 1, 2}, '5', 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    StatsFixture f = one_locus(c.states, 1, 200);
    f.s.want_DeltaH = true;
    f.s.model_mut = model_of_digit(c.model);
    f.s.max_allele = c.max_allele;
    f.start_run();
    f.start_dataset(1);
    f.set_states(1, c.states);
    f.identity();
    try {
      f.diversity();
      ADD_FAILURE() << "no fatal error";
    } catch (const FatalError& e) {
      EXPECT_EQ(e.status(), 1);
    }
    EXPECT_EQ(f.out.str(), c.message);
  }
}

}  // namespace
}  // namespace gridelle::testing
