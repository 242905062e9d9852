// Theory checks of the statistics on simulated data: genealogies of a single
// panmictic deme drawn by a small coalescent written here (every generation
// each lineage picks one of the deme's gene slots; lineages on the same slot
// merge), infinite-allele mutations dropped on them (a binomial number per
// branch), then the statistics and their files as a run produces them. The
// reported values are compared with exact predictions:
//   within-individual identity  F = (1-mu)^2 c / (1 - (1-mu)^2 (1-c)), c = 1/(2N)
//   mean coalescence time of the two genes of an individual = 2N = N * ploidy
//   Nei's unbiased gene diversity = 1 - F
//   Fis = 0 when the sample is spread over several lattice nodes of what is,
//   for the genealogy, one panmictic deme.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "random/mtrand.hpp"
#include "statistics_fixture.hpp"
#include "support/config_codes.hpp"

namespace gridelle::testing {
namespace {

// Genealogy of genes 1..n_genes of one locus in a population of `slots`
// genes, with IAM states. Returns the generation of the MRCA.
int simulate_locus(StatsFixture& f, int locus, MTRand& rng, int slots, double mu) {
  const int n = f.rc.n_genes;
  std::vector<int> lineages;
  for (int g = 1; g <= n; ++g) lineages.push_back(g);
  std::vector<int> occupant(static_cast<std::size_t>(slots) + 1, 0);
  std::vector<int> stamp(static_cast<std::size_t>(slots) + 1, 0);
  std::vector<bool> merged(static_cast<std::size_t>(slots) + 1, false);
  int next = n + 1;
  int gen = 0;
  while (lineages.size() > 1) {
    ++gen;
    std::vector<int> after;
    std::vector<std::size_t> where(static_cast<std::size_t>(slots) + 1, 0);
    for (int x : lineages) {
      int slot = static_cast<int>(rng.rand_double() * slots) + 1;
      if (slot > slots) slot = slots;
      const std::size_t si = static_cast<std::size_t>(slot);
      if (stamp[si] != gen) {
        stamp[si] = gen;
        occupant[si] = x;
        merged[si] = false;
        where[si] = after.size();
        after.push_back(x);
      } else if (!merged[si]) {
        const int node = next++;
        f.link(locus, node, occupant[si]);
        f.link(locus, node, x);
        f.node_table(node, locus).generation = gen;
        occupant[si] = node;
        merged[si] = true;
        after[where[si]] = node;
      } else {
        f.link(locus, occupant[si], x);
      }
    }
    lineages.swap(after);
  }
  // Infinite alleles from the MRCA down: a branch of L generations carries a
  // binomial(L, mu) number of mutations, each a new state.
  const int mrca = lineages.front();
  f.node_table(mrca, locus).allele = 1;
  int counter = 1;
  for (int i = mrca; i > n; --i) {
    const NodeRecord& parent = f.node_table(i, locus);
    for (int k = 1; k <= parent.child_count; ++k) {
      NodeRecord& child = f.node_table(parent.desc(k), locus);
      int n_mut = 0;
      for (int t = child.generation; t < parent.generation; ++t)
        if (rng.rand_double() < mu) ++n_mut;
      counter += n_mut;
      child.allele = n_mut > 0 ? counter : parent.allele;
    }
  }
  return gen;
}

struct RunResult {
  std::string various;
  std::vector<double> Qind_mean, coa_mean, fis_mean;  // per data set
  double HexpNei_se = 0;
};

RunResult simulate_run(StatsFixture& f, std::uint32_t seed, int slots, double mu) {
  MTRand rng(seed);
  RunResult res;
  f.start_run();
  for (int rep = 1; rep <= f.s.data_set_count; ++rep) {
    f.start_dataset(rep);
    int kmax = 0, kmin = 1 << 30;
    for (int l = 1; l <= f.s.n_locus; ++l) {
      const int mrca = simulate_locus(f, l, rng, slots, mu);
      std::vector<int> states;
      for (int g = 1; g <= f.rc.n_genes; ++g) states.push_back(f.node_table(g, l).allele);
      f.set_states(l, states);
      for (int a : states) {
        kmax = std::max(kmax, a);
        kmin = std::min(kmin, a);
      }
      f.accept_locus(l, mrca);
    }
    f.ds.Kmax = kmax;  // what the pipeline does after the loci under IAM
    f.ds.Kmin = kmin;
    f.end_dataset();
    res.Qind_mean.push_back(f.st.Qind_mean);
    res.coa_mean.push_back(f.st.coa_time_mean);
    res.fis_mean.push_back(f.st.fis_mean);
  }
  res.various = read_file("Various_Statistics.txt");
  res.HexpNei_se = f.fig[RunSum::HexpNei_sq];
  return res;
}

double reported(const std::string& text, const std::string& label) {
  const std::size_t at = text.find(label);
  EXPECT_NE(at, std::string::npos) << label;
  if (at == std::string::npos) return NAN;
  return std::stod(text.substr(at + label.size()));
}

// Standard error of the mean of per-data-set values.
double standard_error(const std::vector<double>& v) {
  double m = 0, m2 = 0;
  for (double x : v) m += x;
  m /= static_cast<double>(v.size());
  for (double x : v) m2 += (x - m) * (x - m);
  return std::sqrt(m2 / static_cast<double>(v.size() - 1) / static_cast<double>(v.size()));
}

StatsFixture iam_run(const Layout& L, int N, double mu) {
  StatsFixture f(L);
  f.s.model_mut = model_of_digit('2');
  f.s.mutation_rate = mu;
  f.s.phase[0].deme_size = N;
  f.s.want_HexpNei = true;
  f.s.iterative_statistics = true;
  return f;
}

TEST(StatisticsTheory, SingleDemeIdentityAndCoalescenceTime) {
  InScratchDir dir("statistics_theory_single_deme");
  // One deme of N = 10 diploid individuals (20 gene slots), 5 sampled.
  const int N = 10;
  const double mu = 0.01;
  Layout L;
  L.sampled_per_deme = 5;
  L.n_locus = 20;
  L.data_set_count = 200;
  StatsFixture f = iam_run(L, N, mu);
  const RunResult r = simulate_run(f, 20240611u, 2 * N, mu);

  const double c = 1.0 / (2 * N);
  const double a = (1 - mu) * (1 - mu);
  const double F = a * c / (1 - a * (1 - c));

  const double q0 = reported(r.various, "Mean within-individual identity prob. (Q0) = ");
  EXPECT_NEAR(q0, F, 4 * standard_error(r.Qind_mean));
  const double coa = reported(r.various, "Mean intra-individual coalescence time = ");
  EXPECT_NEAR(coa, N * 2.0, 4 * standard_error(r.coa_mean));
  // Nei's unbiased diversity, against the standard error the run reports.
  const double hexp_nei =
      reported(r.various, "Mean genetic diversity (Nei Expected Heterozygosity) and SE = ");
  EXPECT_NEAR(hexp_nei, 1 - F, 4 * r.HexpNei_se);
  // With a single sampled deme there is no between-deme identity (Qpop 0),
  // so each data set's Fis is its mean within-individual identity.
  EXPECT_NEAR(f.fig[RunSum::fis], f.run.value(RunSum::Qind), 1e-12);
}

TEST(StatisticsTheory, PanmicticDemeSampledOnFourNodesHasFisZero) {
  InScratchDir dir("statistics_theory_fis");
  // 40 gene slots shared by four sampling nodes (x = 1..4) of two diploid
  // individuals each: every gene draws its parent among all 40, so genes of
  // one individual are no more alike than genes of different nodes.
  const int N = 20;
  const double mu = 0.005;
  Layout L;
  L.dim_sample1 = 4;
  L.phase_lattice_x0 = 4;
  L.sampled_per_deme = 2;
  L.n_locus = 20;
  L.data_set_count = 200;
  StatsFixture f = iam_run(L, N, mu);
  const RunResult r = simulate_run(f, 777u, 2 * N, mu);

  const double fis = reported(r.various, "Mean Fis = ");
  EXPECT_NEAR(fis, 0, 4 * standard_error(r.fis_mean));
  EXPECT_NEAR(fis, f.fig[RunSum::fis], 1e-8);
  const double c = 1.0 / (2 * N);
  const double a = (1 - mu) * (1 - mu);
  const double F = a * c / (1 - a * (1 - c));
  EXPECT_NEAR(reported(r.various, "Mean within-individual identity prob. (Q0) = "), F,
              4 * standard_error(r.Qind_mean));
}

}  // namespace
}  // namespace gridelle::testing
