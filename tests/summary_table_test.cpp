// The summary statistics of the reference table: they agree with the
// identity-by-distance and diversity statistics where both print the same
// quantity, missing genes are left out locus by locus, F_ST takes its known
// values, distances are taken the short way round a torus, and the bootstrap
// depends on the seed and the data set alone.
#include "statistics/summary_table.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "random/mtrand.hpp"
#include "statistics/sample_genotypes.hpp"
#include "statistics_fixture.hpp"

namespace gridelle::testing {
namespace {

// The cell of column `name`.
std::string cell(const SummaryOptions& o, const std::vector<std::string>& row, const std::string& name) {
  const std::vector<std::string> names = summary_column_names(o);
  EXPECT_EQ(names.size(), row.size());
  for (std::size_t i = 0; i < names.size() && i < row.size(); ++i)
    if (names[i] == name) return row[i];
  ADD_FAILURE() << "no column " << name;
  return "";
}

double number(const std::string& c) { return c == "NaN" ? std::nan("") : std::stod(c); }

struct AgreementCase {
  const char* name;
  Layout layout;
};

TEST(SummaryTable, AgreesWithTheIterativeIdentityAndDiversityStatistics) {
  // Random states on regular samples; what both compute is printed alike.
  std::vector<AgreementCase> cases;
  {
    Layout l;  // 2D torus, sample spacing 2, two diploids per deme
    l.dim_sample1 = 3, l.dim_sample2 = 2, l.sampled_per_deme = 2, l.phase_lattice_x0 = 8,
    l.phase_lattice_y0 = 6;
    l.sample_spacing = 2, l.EdgeEffect = 0, l.n_locus = 4;
    cases.push_back({"torus", l});
  }
  {
    Layout l;  // 2D reflecting lattice
    l.dim_sample1 = 4, l.dim_sample2 = 3, l.sampled_per_deme = 1, l.phase_lattice_x0 = 5,
    l.phase_lattice_y0 = 5;
    l.EdgeEffect = 2, l.n_locus = 3;
    cases.push_back({"reflecting", l});
  }
  {
    Layout l;  // haploid ring
    l.dim_sample1 = 6, l.dim_sample2 = 1, l.sampled_per_deme = 3, l.diploid = false, l.phase_lattice_x0 = 9;
    l.phase_lattice_y0 = 1, l.EdgeEffect = 0, l.n_locus = 5;
    cases.push_back({"ring", l});
  }
  MTRand rng(2024);
  for (const AgreementCase& c : cases) {
    SCOPED_TRACE(c.name);
    StatsFixture f(c.layout);
    f.s.want_HexpNei = true;
    f.s.want_Var = true;
    f.start_dataset(1);
    for (int l = 1; l <= f.s.n_locus; ++l) {
      std::vector<int> states;
      for (int g = 0; g < f.rc.n_genes; ++g) states.push_back(1 + static_cast<int>(rng.next_word() % 4));
      f.set_states(l, states);
    }
    f.identity();
    hetero_fis_data_set(f.con, f.st, f.s, f.rc, f.ds);

    const SummaryOptions o = summary_options(f.s);
    const SampleGenotypes g = simulated_sample(f.s, f.rc, f.ds);
    const std::vector<std::string> row = summary_row(g, o, 1, 1);
    ASSERT_EQ(row.size(), summary_column_names(o).size());
    EXPECT_EQ(cell(o, row, "He"), table_cell(f.st.HexpNei_mean));
    EXPECT_EQ(cell(o, row, "Var"), table_cell(f.st.Var_mean));
    EXPECT_EQ(cell(o, row, "M"), table_cell(f.st.M_mean));
    if (c.layout.diploid) {
      EXPECT_EQ(cell(o, row, "Ho"), table_cell(f.st.hetero_mean));
    }
    int defined = 0;
    for (int r = 0; r <= o.identity_classes; ++r) {
      const std::string q = cell(o, row, "Qr" + std::to_string(r));
      // A class without pairs is undefined here and 0 there.
      if (q == "NaN") {
        EXPECT_EQ(f.st.Q1_mean[static_cast<std::size_t>(r)], 0.0) << r;
      } else {
        ++defined;
        EXPECT_EQ(q, table_cell(f.st.Q1_mean[static_cast<std::size_t>(r)])) << r;
      }
    }
    EXPECT_GE(defined, 3);
  }
}

// A diploid sample of the given demes (one population each) and genotypes
// genotypes[locus][individual] = {gene 1, gene 2}.
SampleGenotypes diploids(const std::vector<SampledIndividual>& who,
                         const std::vector<std::vector<std::array<int, 2>>>& genotypes) {
  SampleGenotypes g;
  g.ploidy = 2;
  g.individuals = who;
  for (std::size_t l = 0; l < genotypes.size(); ++l) {
    g.locus_names.push_back(std::to_string(l + 1));
    std::vector<int> a;
    for (const auto& gt : genotypes[l]) a.insert(a.end(), gt.begin(), gt.end());
    g.add_locus(a);
  }
  return g;
}

TEST(SummaryTable, MissingGenesAreLeftOutLocusByLocus) {
  // Locus 1: 12, 11, and 02 (one gene missing): Ho over the two typed
  // individuals 1/2; genes 1,2,1,1,2 give He = 5/4 (2 * 0.6 * 0.4) = 0.6,
  // Var = 0.3, M = 1. Locus 2 wholly missing adds nothing.
  SummaryOptions o;
  o.groups = std::vector<std::string>{"diversity"};
  o.allele_sizes = true;
  const SampleGenotypes g =
      diploids({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, {{{1, 2}, {1, 1}, {0, 2}}, {{0, 0}, {0, 0}, {0, 0}}});
  const std::vector<std::string> row = summary_row(g, o, 1, 1);
  EXPECT_DOUBLE_EQ(number(cell(o, row, "Ho")), 0.5);
  EXPECT_DOUBLE_EQ(number(cell(o, row, "He")), 0.6);
  EXPECT_DOUBLE_EQ(number(cell(o, row, "Alleles")), 2);
  EXPECT_NEAR(number(cell(o, row, "Fis")), 1 - 0.5 / 0.6, 1e-9);
  EXPECT_DOUBLE_EQ(number(cell(o, row, "Var")), 0.3);
  EXPECT_DOUBLE_EQ(number(cell(o, row, "M")), 1);
  // A monomorphic sample has no Fis.
  const SampleGenotypes mono = diploids({{1, 1, 1}, {1, 1, 1}}, {{{3, 3}, {3, 3}}});
  EXPECT_EQ(cell(o, summary_row(mono, o, 1, 1), "Fis"), "NaN");
}

TEST(SummaryTable, FstOfIdenticalAndOfFixedSamples) {
  SummaryOptions o;
  o.groups = std::vector<std::string>{"fst"};
  // Two demes with the same genotypes. Locus 1 (all 12): a = 0, b = -1/2,
  // c = 1; locus 2 (33 and 44): a = -1/2, b = 1, c = 0 (by hand from Weir &
  // Cockerham's components, n = 2 per deme); theta = -1/2 / 1.
  const SampleGenotypes same = diploids({{1, 1, 1}, {1, 1, 1}, {2, 1, 2}, {2, 1, 2}},
                                        {{{1, 2}, {1, 2}, {1, 2}, {1, 2}}, {{3, 3}, {4, 4}, {3, 3}, {4, 4}}});
  EXPECT_NEAR(number(summary_row(same, o, 1, 1)[0]), -0.5, 1e-12);
  // Fixed differences: theta = 1, diploid and haploid.
  const SampleGenotypes fixed = diploids({{1, 1, 1}, {1, 1, 1}, {2, 1, 2}, {2, 1, 2}},
                                         {{{1, 1}, {1, 1}, {2, 2}, {2, 2}}});
  EXPECT_NEAR(number(summary_row(fixed, o, 1, 1)[0]), 1.0, 1e-12);
  SampleGenotypes haploid;
  haploid.ploidy = 1;
  haploid.individuals = {{1, 1, 1}, {1, 1, 1}, {2, 1, 2}, {2, 1, 2}};
  haploid.set_loci({{5, 5, 7, 7}});
  o.ploidy = 1;
  EXPECT_NEAR(number(summary_row(haploid, o, 1, 1)[0]), 1.0, 1e-12);
  // One deme: undefined.
  haploid.individuals = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
  EXPECT_EQ(summary_row(haploid, o, 1, 1)[0], "NaN");
}

// Ten demes on a ring of ten, demes 1 and 9 among them; random genotypes.
SampleGenotypes ring_sample(MTRand& rng, int loci, int per_deme, const std::vector<int>& xs) {
  SampleGenotypes g;
  g.ploidy = 2;
  int pop = 0;
  for (const int x : xs) {
    ++pop;
    for (int i = 0; i < per_deme; ++i) g.individuals.push_back({x, 1, pop});
  }
  std::vector<std::vector<int>> states(static_cast<std::size_t>(loci));
  for (std::vector<int>& a : states)
    for (std::size_t k = 0; k < 2 * g.individuals.size(); ++k)
      a.push_back(1 + static_cast<int>(rng.next_word() % 3));
  g.set_loci(states);
  return g;
}

// Enough individuals and loci that the regression between individuals goes
// through the loci in several blocks: each pair's sums must still be those
// of every locus in order, as the pair-by-pair route (taken when a locus is
// missing everywhere) computes them; and a sample read in place from a
// genotype matrix gives the row of the same states held by the sample.
TEST(SummaryTable, LociInBlocksAndSamplesReadInPlace) {
  MTRand rng(29);
  const SampleGenotypes g = ring_sample(rng, 300, 30, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  SummaryOptions o;
  o.two_d = false;
  o.lattice_x = 10;
  o.lattice_y = 1;
  o.circular = true;
  o.bootstrap = 0;
  SampleGenotypes extra = g;
  extra.add_locus(std::vector<int>(static_cast<std::size_t>(g.gene_count()), 0));
  for (const bool e_hat : {false, true}) {
    const Regression r = e_hat ? individual_e_regression(g, o, 1, 1) : individual_regression(g, o, 1, 1);
    const Regression re = e_hat ? individual_e_regression(extra, o, 1, 1) : individual_regression(extra, o, 1, 1);
    ASSERT_TRUE(r.defined) << e_hat;
    EXPECT_EQ(r.pairs, re.pairs) << e_hat;
    EXPECT_EQ(r.slope, re.slope) << e_hat;
    EXPECT_EQ(r.intercept, re.intercept) << e_hat;
    EXPECT_EQ(r.y, re.y) << e_hat;
  }
  const std::vector<std::vector<int>> loci = g.all_loci();
  GenotypeMatrix m;
  m.start(g.gene_count(), static_cast<int>(loci.size()) + 1, 1);
  for (std::size_t l = 0; l < loci.size(); ++l)
    m.store(static_cast<int>(l) + 1, [&](int k) { return loci[l][static_cast<std::size_t>(k - 1)]; });
  SampleGenotypes in_place;
  in_place.individuals = g.individuals;
  in_place.view(m, static_cast<int>(loci.size()));
  EXPECT_EQ(in_place.all_loci(), loci);
  o.bootstrap = 300;
  o.groups = std::vector<std::string>{"diversity", "identity", "fst", "regression", "ehat"};
  o.identity_classes = 5;
  EXPECT_EQ(summary_row(in_place, o, 3, 2), summary_row(g, o, 3, 2));
}

TEST(SummaryTable, RegressionDistancesAndMinimalDistance) {
  MTRand rng(7);
  const SampleGenotypes g = ring_sample(rng, 6, 3, {1, 2, 9});
  SummaryOptions o;
  o.two_d = false;
  o.lattice_x = 10;
  o.lattice_y = 1;
  o.bootstrap = 0;
  struct Case {
    bool circular;
    double min_distance;
    int deme_pairs;
    double min_used, max_used;
  };
  // Demes 1, 2, 9: distances 1, 8 (2 round the ring), 7 (3 round the ring).
  for (const Case& c : {Case{true, 1, 3, 1, 3}, Case{false, 1, 3, 1, 8}, Case{false, 2, 2, 7, 8},
                        Case{true, 2.5, 1, 3, 3}}) {
    o.circular = c.circular;
    o.min_distance = c.min_distance;
    const Regression d = deme_regression(g, o, 1, 1);
    const Regression ind = individual_regression(g, o, 1, 1);
    // Individuals of one deme are 0 apart and never used.
    EXPECT_EQ(ind.pairs, 9 * c.deme_pairs);
    EXPECT_EQ(d.pairs, c.deme_pairs);
    if (c.deme_pairs >= 2) {
      EXPECT_TRUE(d.defined);
      EXPECT_DOUBLE_EQ(d.min_used, c.min_used);
      EXPECT_DOUBLE_EQ(d.max_used, c.max_used);
      // 1D: the geographic variable is the distance itself.
      EXPECT_DOUBLE_EQ(*std::min_element(d.x.begin(), d.x.end()), c.min_used);
    } else {
      EXPECT_FALSE(d.defined);
    }
  }
  // 2D: ln(distance), sqrt(dx^2 + dy^2), the short way round each side.
  SampleGenotypes g2 = g;
  g2.individuals = {};
  for (const auto& [x, y, pop] : std::vector<std::array<int, 3>>{{1, 1, 1}, {9, 4, 2}, {4, 1, 3}})
    for (int i = 0; i < 3; ++i) g2.individuals.push_back({x, y, pop});
  o.two_d = true;
  o.circular = true;
  o.lattice_y = 5;
  o.min_distance = 1;
  const Regression d2 = deme_regression(g2, o, 1, 1);
  ASSERT_EQ(d2.x.size(), 3u);
  std::vector<double> x = d2.x;
  std::sort(x.begin(), x.end());
  // (1,1)-(9,4): dx 2, dy 2; (1,1)-(4,1): 3; (9,4)-(4,1): dx 5, dy 2.
  EXPECT_DOUBLE_EQ(x[0], std::log(std::sqrt(8.0)));
  EXPECT_DOUBLE_EQ(x[1], std::log(3.0));
  EXPECT_DOUBLE_EQ(x[2], std::log(std::sqrt(29.0)));
}

TEST(SummaryTable, BootstrapDependsOnTheSeedAndTheDataSetAlone) {
  MTRand rng(11);
  const SampleGenotypes g = ring_sample(rng, 12, 4, {1, 2, 3, 4, 5, 6});
  SummaryOptions o;
  o.two_d = false;
  o.lattice_x = 12;
  o.lattice_y = 1;
  o.circular = true;
  const std::vector<std::string> a = summary_row(g, o, 5, 3);
  EXPECT_EQ(summary_row(g, o, 5, 3), a);
  const std::vector<std::string> other = summary_row(g, o, 5, 4);
  EXPECT_NE(other, a);
  // Only the interval columns change with the data-set number.
  const std::vector<std::string> names = summary_column_names(o);
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i].find("_low") == std::string::npos && names[i].find("_high") == std::string::npos) {
      EXPECT_EQ(a[i], other[i]) << names[i];
    }
  const Regression r = individual_regression(g, o, 5, 3);
  ASSERT_TRUE(r.defined);
  if (r.slope > 0) {
    EXPECT_DOUBLE_EQ(r.dsigma2, 1 / (4 * r.slope));
    if (std::isfinite(r.dsigma2_low) && std::isfinite(r.dsigma2_high)) {
      EXPECT_LE(r.dsigma2_low, r.dsigma2_high);
    }
  }
  // Missing genes take the pair-by-pair route; the estimate stays defined.
  SampleGenotypes holes = g;
  holes.set_state(0, 0, 0);
  holes.set_state(3, 5, 0);
  const Regression rh = individual_regression(holes, o, 5, 3);
  EXPECT_TRUE(rh.defined);
  EXPECT_EQ(rh.pairs, r.pairs);
  // A locus missing everywhere adds nothing: the pair-by-pair route gives
  // the estimate of the summed one.
  SampleGenotypes extra = g;
  extra.add_locus(std::vector<int>(static_cast<std::size_t>(g.gene_count()), 0));
  const Regression re = individual_regression(extra, o, 5, 3);
  EXPECT_DOUBLE_EQ(re.slope, r.slope);
  EXPECT_DOUBLE_EQ(re.intercept, r.intercept);
  EXPECT_EQ(re.pairs, r.pairs);
  // No resample: no interval.
  o.bootstrap = 0;
  const Regression none = deme_regression(g, o, 5, 3);
  EXPECT_TRUE(std::isnan(none.dsigma2_low));
  EXPECT_TRUE(std::isnan(none.dsigma2_high));
}

TEST(SummaryTable, EHatOfThreeIndividualsWorkedByHand) {
  // Diploids at x = 0, 1, 3 of a line of 10 nodes. Locus 1: 1/1, 1/2, 2/2,
  // so Q01 = Q12 = 1/2, Q02 = 0, Qb = 1/3 and e = (Qb - Qij) / (1 - Qb):
  // -1/4 at distance 1, 1/2 at 3, -1/4 at 2; slope 3/8, intercept -3/4.
  // Locus 2: 1/2 everywhere, Qb = Qij = 1/2, adds 1/2 to every denominator
  // and nothing to the numerators: the slope becomes 3/8 * (2/3) / (7/6).
  SampleGenotypes g;
  g.individuals = {{0, 0, 1}, {1, 0, 2}, {3, 0, 3}};
  g.set_loci({{1, 1, 1, 2, 2, 2}});
  SummaryOptions o;
  o.two_d = false;
  o.lattice_x = 10;
  o.lattice_y = 1;
  o.bootstrap = 0;
  const Regression one = individual_e_regression(g, o, 1, 1);
  ASSERT_TRUE(one.defined);
  EXPECT_EQ(one.pairs, 3);
  EXPECT_DOUBLE_EQ(one.slope, 0.375);
  EXPECT_DOUBLE_EQ(one.intercept, -0.75);
  EXPECT_DOUBLE_EQ(one.dsigma2, 1 / (4 * 0.375));
  g.add_locus({1, 2, 1, 2, 1, 2});
  EXPECT_DOUBLE_EQ(individual_e_regression(g, o, 1, 1).slope, 0.375 * (2.0 / 3) / (7.0 / 6));
  // A missing gene of the third individual at locus 2: Qb = 1/2 there from
  // the first pair alone, whose e becomes -1/6 / (7/6); the others keep
  // locus 1 alone. Slope (1/7 + 1/2) / 2.
  g.set_state(1, 5, 0);
  EXPECT_DOUBLE_EQ(individual_e_regression(g, o, 1, 1).slope, (1.0 / 7 + 0.5) / 2);
}

TEST(SummaryTable, EHatColumnsLeaveTheOtherCellsUnchanged) {
  MTRand rng(13);
  const SampleGenotypes g = ring_sample(rng, 12, 4, {1, 2, 3, 4, 5, 6});
  SummaryOptions o;
  o.two_d = false;
  o.lattice_x = 12;
  o.lattice_y = 1;
  o.circular = true;
  const std::vector<std::string> without = summary_row(g, o, 5, 3);
  o.groups = std::vector<std::string>{"diversity", "identity", "fst", "regression", "ehat"};
  const std::vector<std::string> with = summary_row(g, o, 5, 3);
  const std::vector<std::string> names = summary_column_names(o);
  ASSERT_EQ(with.size(), without.size() + 5);
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i].rfind("eind_", 0) != 0) rest.push_back(with[i]);
  EXPECT_EQ(rest, without);
  // Its own bootstrap: defined bounds that differ from a-hat's.
  EXPECT_NE(cell(o, with, "eind_Dsigma2_low"), cell(o, with, "ind_Dsigma2_low"));
  EXPECT_EQ(cell(o, with, "eind_slope"), table_cell(individual_e_regression(g, o, 5, 3).slope));
}

TEST(SummaryTable, ColumnsFollowTheGroupsAndThePloidy) {
  SummaryOptions o;
  o.identity_classes = 2;
  o.allele_sizes = true;
  EXPECT_EQ(table_header({{"mu"}, {}}, o),
            "dataset\tmu\tHo\tHe\tAlleles\tFis\tVar\tM\tQr0\tQr1\tQr2\tFst\tind_slope\tind_intercept\t"
            "ind_Dsigma2\tind_Dsigma2_low\tind_Dsigma2_high\tdeme_slope\tdeme_intercept\tdeme_Dsigma2\t"
            "deme_Dsigma2_low\tdeme_Dsigma2_high\n");
  // e-hat right after the a-hat columns; alone without the regression group.
  o.groups = std::vector<std::string>{"regression", "ehat"};
  EXPECT_EQ(summary_column_names(o),
            (std::vector<std::string>{"ind_slope", "ind_intercept", "ind_Dsigma2", "ind_Dsigma2_low",
                                      "ind_Dsigma2_high", "eind_slope", "eind_intercept", "eind_Dsigma2",
                                      "eind_Dsigma2_low", "eind_Dsigma2_high", "deme_slope", "deme_intercept",
                                      "deme_Dsigma2", "deme_Dsigma2_low", "deme_Dsigma2_high"}));
  o.groups = std::vector<std::string>{"ehat"};
  EXPECT_EQ(summary_column_names(o).size(), 5u);
  EXPECT_EQ(summary_column_names(o)[0], "eind_slope");
  o.groups = std::vector<std::string>{"diversity", "fst", "regression", "ehat"};
  o.ploidy = 1;
  o.allele_sizes = false;
  EXPECT_EQ(summary_column_names(o),
            (std::vector<std::string>{"He", "Alleles", "Fst", "deme_slope", "deme_intercept", "deme_Dsigma2",
                                      "deme_Dsigma2_low", "deme_Dsigma2_high"}));
  EXPECT_EQ(table_line("7", {"0.5", "NA"}, {"1", "NaN"}), "7\t0.5\tNA\t1\tNaN\n");
  EXPECT_EQ(table_cell(0.1), "0.1");
  EXPECT_EQ(table_cell(1.0 / 3), "0.3333333333");
  EXPECT_EQ(table_cell(std::nan("")), "NaN");
  EXPECT_EQ(table_cell(INFINITY), "NaN");
}

}  // namespace
}  // namespace gridelle::testing
