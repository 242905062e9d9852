// Theory checks of the mutation passes in one deme of N diploid individuals
// (2N genes): the statistics of many independent loci against the exact
// predictions of the discrete-generation model. The genealogies come from a
// minimal coalescent written here: each generation every lineage draws its
// parent slot floor(U * 2N) + 1, and lineages with the same slot merge.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "genealogy/genealogy.hpp"
#include "genealogy_fixture.hpp"
#include "mutation/mutation.hpp"
#include "support/test_scale.hpp"
#include "support/config_codes.hpp"

namespace gridelle {
namespace {

class OneDeme {
 public:
  OneDeme(int n_diploids, int n_genes) : two_n_(2 * n_diploids), n_genes_(n_genes) {
    s_.n_locus = 1;
    rc_.n_genes = n_genes;
    rc_.locus = 1;
    node_table_.allocate(con_, n_genes, 1);
    for (auto* v : {&ds_.allele_count, &ds_.allele_max, &ds_.allele_min}) v->assign(3, 0);
    owner_gen_.assign(static_cast<std::size_t>(two_n_ + 2), 0);
    owner_pos_.assign(static_cast<std::size_t>(two_n_ + 2), 0);
  }

  Settings& settings() { return s_; }

  // Simulates one genealogy, then the mutation pass; returns the states of
  // the sampled genes.
  const std::vector<int>& locus(MTRand& rng, double mu) {
    const int top = genealogy(rng);
    ms_.mu = mu;
    mutation_pass(con_, s_, rc_, ds_, node_table_, top, rng, ms_);
    states_.clear();
    for (int g = 1; g <= n_genes_; ++g) states_.push_back(node_table_(g, 1).allele);
    return states_;
  }

 private:
  int genealogy(MTRand& rng) {
    node_table_.reset_locus(n_genes_, 1);
    lineages_.clear();
    for (int g = 1; g <= n_genes_; ++g) lineages_.push_back(g);
    std::fill(owner_gen_.begin(), owner_gen_.end(), 0);
    int existing = n_genes_;
    int gen = 0;
    while (lineages_.size() > 1) {
      ++gen;
      next_.clear();
      for (int node : lineages_) {
        const auto slot = static_cast<std::size_t>(std::floor(static_cast<double>(rng.rand()) * two_n_) + 1);
        if (owner_gen_[slot] != gen) {
          owner_gen_[slot] = gen;
          owner_pos_[slot] = next_.size();
          next_.push_back(node);
          continue;
        }
        int& owner = next_[owner_pos_[slot]];
        if (owner <= n_genes_ || node_table_(owner, 1).generation != gen) {
          const int c = ++existing;
          node_table_(c, 1).generation = gen;
          node_table_(c, 1).add_child(owner);
          owner = c;
        }
        node_table_(owner, 1).add_child(node);
      }
      lineages_.swap(next_);
    }
    return existing;  // the MRCA is the last node created
  }

  std::ostringstream out_, err_;
  std::istringstream in_;
  Console con_{out_, err_, in_, false};
  Settings s_;
  RunCounters rc_;
  DataSetTables ds_;
  NodeTable node_table_;
  MutationState ms_;
  int two_n_;
  int n_genes_;
  std::vector<int> lineages_, next_, states_;
  std::vector<int> owner_gen_;
  std::vector<std::size_t> owner_pos_;
};

struct MeanAndSe {
  double sum = 0, sum2 = 0;
  int n = 0;
  void add(double x) {
    sum += x;
    sum2 += x * x;
    ++n;
  }
  double mean() const { return sum / n; }
  double se() const { return std::sqrt((sum2 / n - mean() * mean()) / (n - 1)); }
};

// Under IAM two genes carry the same state exactly when no mutation occurred
// on either lineage since their common ancestor: with c = 1/(2N),
// Q = (1 - mu)^2 c / (1 - (1 - mu)^2 (1 - c)).
TEST(MutationTheory, IamIdentityOfTwoGenesInOneDeme) {
  const int n_diploids = 50, n_genes = 10, loci = 6000;
  const double mu = 0.005;
  OneDeme deme(n_diploids, n_genes);
  deme.settings().model_mut = MutationModel::IAM;
  MTRand rng(20240601);
  MeanAndSe identity;
  for (int l = 0; l < loci; ++l) {
    const std::vector<int>& a = deme.locus(rng, mu);
    int same = 0, pairs = 0;
    for (int i = 0; i < n_genes; ++i)
      for (int j = i + 1; j < n_genes; ++j) {
        same += a[i] == a[j];
        ++pairs;
      }
    identity.add(static_cast<double>(same) / pairs);
  }
  const double c = 1.0 / (2 * n_diploids);
  const double keep = (1 - mu) * (1 - mu);
  const double expected = keep * c / (1 - keep * (1 - c));
  EXPECT_NEAR(identity.mean(), expected, 4 * identity.se())
      << "expected " << expected << ", se " << identity.se();
}

// Under a stepwise model without refused steps, two genes differ by the sum
// of the steps on both lineages since their ancestor: E[(Xi - Xj)^2] =
// 2 mu E[T] E[k^2] with E[T] = 2N, so the unbiased sample variance of allele
// size has expectation 2 N mu E[k^2] (2 N mu under SMM). For a geometric step
// of variance v and mean m, E[k^2] = v + m^2.
TEST(MutationTheory, StepwiseVarianceOfAlleleSizeInOneDeme) {
  struct Model {
    char code;
    double pSMM, var_geom;
  };
  const int n_diploids = 50, n_genes = 12, loci = 5000;
  const double mu = 0.005;
  for (const Model m : {Model{'1', 0, 0}, Model{'4', 0.7, 2.0}, Model{'5', 0, 1.0}}) {
    OneDeme deme(n_diploids, n_genes);
    Settings& s = deme.settings();
    s.model_mut = model_of_digit(m.code);
    s.Kmin = 1;
    s.Kmax = 100000;
    s.fixed_mrca_state = 50000;
    s.pSMM = m.pSMM;
    s.var_geom_TPM = s.var_geom_GSM = m.var_geom;
    const double mean_step = (std::sqrt(4 * m.var_geom + 1) + 1) / 2;
    const double geom_k2 = m.var_geom + mean_step * mean_step;
    const double k2 = m.code == '1' ? 1 : m.code == '4' ? m.pSMM + (1 - m.pSMM) * geom_k2 : geom_k2;
    MTRand rng(77);
    MeanAndSe variance;
    for (int l = 0; l < loci; ++l) {
      const std::vector<int>& a = deme.locus(rng, mu);
      double sum = 0, sum2 = 0;
      for (int x : a) {
        ASSERT_GT(x, s.Kmin);  // no step was refused
        ASSERT_LT(x, s.Kmax);
        sum += x - s.fixed_mrca_state;
        sum2 += static_cast<double>(x - s.fixed_mrca_state) * (x - s.fixed_mrca_state);
      }
      variance.add((sum2 - sum * sum / n_genes) / (n_genes - 1));
    }
    const double expected = 2 * n_diploids * mu * k2;
    EXPECT_NEAR(variance.mean(), expected, 4 * variance.se())
        << "model " << m.code << ": expected " << expected << ", se " << variance.se();
  }
}

// Under SNP the one mutation falls on a branch with probability proportional
// to its length, so the number k of sampled genes carrying the derived state
// follows E[length of branches subtending k genes] / E[total length]: in the
// coalescent limit P(k) = (1/k) / (1 + 1/2 + ... + 1/(n-1)), k = 1..n-1.
// The discrete generations of a deme of 2N genes change the chance that the
// j lineages present merge in one generation from C(j,2)/(2N) by a relative
// amount below C(n,2)/(2N); with n = 10 and 2N = 4000 that is under 1.2%,
// below the relative SE of every class over 2000 loci (3% for k = 1, 11%
// for k = 9), so the check sees the model, not the correction.
TEST(MutationTheory, SnpDerivedAlleleSpectrumInOneDeme) {
  const int n_diploids = 2000, n_genes = 10, loci = 2000;
  OneDeme deme(n_diploids, n_genes);
  Settings& s = deme.settings();
  s.model_mut = MutationModel::SNP;
  s.Kmin = 1;
  s.Kmax = 2;
  MTRand rng(2027);
  std::vector<int> count(static_cast<std::size_t>(n_genes), 0);
  for (int l = 0; l < loci; ++l) {
    int derived = 0;
    for (int x : deme.locus(rng, 0)) {
      ASSERT_TRUE(x == 1 || x == 2) << x;
      derived += x == 2 ? 1 : 0;
    }
    ASSERT_GE(derived, 1);  // the mutation is below the MRCA and above a gene
    ASSERT_LE(derived, n_genes - 1);
    ++count[static_cast<std::size_t>(derived)];
  }
  double harmonic = 0;
  for (int k = 1; k < n_genes; ++k) harmonic += 1.0 / k;
  for (int k = 1; k < n_genes; ++k) {
    const double p = 1.0 / k / harmonic;
    const double se = std::sqrt(p * (1 - p) / loci);
    EXPECT_NEAR(static_cast<double>(count[static_cast<std::size_t>(k)]) / loci, p, 4 * se) << "k = " << k;
  }
}

// Under DNA two genes differ at every site of their locus (each mutation
// falls at a new site on one of the two branches of length T), so the
// number of differences has mean 2 * mu * L * E[T]. Two genes of one deme
// of a ring or a torus coalesce after E[T] = (number of demes) x (genes per
// deme) generations exactly: their difference is a symmetric random walk
// whose stationary law is uniform, so the walk returns to the same deme
// every D generations on average, and each return merges them with
// probability 1 / (N x ploidy), the genes of a deme among which each
// lineage picks its parent.
TEST(MutationTheory, DnaDifferencesOfTwoGenesOfOneDemeOnARingAndATorus) {
  struct Case {
    int X, Y, N, ploidy;
    char code;
  };
  // Ring of 10 demes of 3 diploids (60 genes), torus of 4 x 4 demes of 4
  // haploids (64 genes).
  const Case cases[] = {{10, 1, 3, 2, 'b'}, {4, 4, 4, 1, 'P'}};
  const int loci = testing::scaled(20000);
  const int L = 500;
  const double mu = 3e-5;  // 2 mu L E[T] near 2 differences
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.X) + " x " + std::to_string(c.Y));
    Settings s = testing::one_phase(c.X, c.Y, c.N, c.code, 0);
    s.ploidy = c.ploidy;
    s.is_diploid = c.ploidy == 2;
    s.sampled_per_deme = c.ploidy == 2 ? 1 : 2;  // two genes
    s.phase[0].emigration_rate = 0.4;
    s.phase[0].DX_max = 2;
    s.model_mut = MutationModel::DNA;
    s.seq_length = L;
    s.mutation_rate = mu;
    s.Kmin = 1;
    s.Kmax = 2;
    testing::World w(s, 2031);
    for (auto* v : {&w.ds.allele_count, &w.ds.allele_max, &w.ds.allele_min}) v->assign(3, 0);
    MutationState ms;
    double sum = 0, sum2 = 0;
    for (int l = 0; l < loci; ++l) {
      w.new_locus(1);
      simulate_genealogy(w.ctx());
      ms.mu = locus_rate(w.s, w.rng);
      mutation_pass(w.con, w.s, w.counters, w.ds, w.node_table, w.lin.highest_node, w.rng, ms);
      const double k = static_cast<double>(w.ds.dna.sites(1).size());
      // The two genes carry one haplotype without a difference, two with one.
      ASSERT_EQ(w.node_table(2, 1).allele, k > 0 ? 2 : 1);
      sum += k;
      sum2 += k * k;
    }
    const double mean = sum / loci;
    const double se = std::sqrt((sum2 - loci * mean * mean) / (loci - 1) / loci);
    const double expect = 2 * mu * L * c.X * c.Y * c.N * c.ploidy;
    EXPECT_NEAR(mean, expect, 4 * se) << "mean " << mean << " se " << se;
  }
}

}  // namespace
}  // namespace gridelle
