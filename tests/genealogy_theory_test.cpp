// The simulator against coalescent theory: mean coalescence times of two
// genes over many independent loci, within four standard errors.
// Run on their own with --gtest_filter='GenealogyTheory*' (or ctest -R Theory).
#include <gtest/gtest.h>

#include <cmath>

#include "genealogy/genealogy.hpp"
#include "genealogy_fixture.hpp"

namespace gridelle {
namespace {

using testing::World;

struct Moments {
  double mean = 0;
  double se = 0;
};

// Mean MRCA generation of the sample over `loci` independent loci.
Moments mrca_moments(World& w, int loci) {
  double sum = 0, sum2 = 0;
  for (int l = 0; l < loci; ++l) {
    w.new_locus(1);
    const double t = simulate_genealogy(w.ctx());
    sum += t;
    sum2 += t * t;
  }
  Moments m;
  m.mean = sum / loci;
  const double var = (sum2 - loci * m.mean * m.mean) / (loci - 1);
  m.se = std::sqrt(var / loci);
  return m;
}

TEST(GenealogyTheory, MrcaOfTwoGenesInOneDemeIsNTimesPloidy) {
  // One deme of N diploid individuals: two genes pick the same parent gene
  // with probability 1/(2N) per generation, so the MRCA generation is
  // geometric with mean 2N.
  for (int N : {1, 10, 25}) {
    Settings s = testing::one_phase(1, 1, N, 'b');
    s.ploidy = 2;
    s.is_diploid = true;
    s.sampled_per_deme = 1;  // one individual: two genes
    World w(s, 4242 + static_cast<std::uint32_t>(N));
    const Moments m = mrca_moments(w, 4000);
    EXPECT_NEAR(m.mean, 2.0 * N, 4 * m.se) << "N = " << N << " mean " << m.mean << " se " << m.se;
  }
  // Haploid: mean N.
  Settings h = testing::one_phase(1, 1, 30, 'b');
  h.sampled_per_deme = 2;
  World w(h, 99);
  const Moments m = mrca_moments(w, 4000);
  EXPECT_NEAR(m.mean, 30.0, 4 * m.se) << m.mean << " se " << m.se;
}

TEST(GenealogyTheory, TwoGenesOfOneDemeOnATorusCoalesceInTheTotalPopulationSize) {
  // On a torus the difference of two lineages is a symmetric random walk
  // whose stationary law is uniform, so two genes sampled in one deme meet
  // after n / P(same deme) visits: the mean coalescence time is the number
  // of genes of the whole lattice, n * N * ploidy, whatever the kernel.
  struct Case {
    int X, Y, N;
    char code;
  };
  const Case cases[] = {{3, 3, 2, 'b'}, {5, 1, 3, '1'}, {4, 4, 1, 'P'}};
  for (const Case& c : cases) {
    Settings s = testing::one_phase(c.X, c.Y, c.N, c.code, 0);
    s.ploidy = 2;
    s.is_diploid = true;
    s.sampled_per_deme = 1;
    s.phase[0].emigration_rate = 0.4;
    s.phase[0].DX_max = 2;
    World w(s, 77);
    const Moments m = mrca_moments(w, 3000);
    const double expect = 2.0 * c.N * c.X * c.Y;
    EXPECT_NEAR(m.mean, expect, 4 * m.se) << c.code << " mean " << m.mean << " se " << m.se;
  }
}

}  // namespace
}  // namespace gridelle
