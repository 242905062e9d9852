// Random variates of the mutation models: the number of uniform draws each
// one takes (it fixes every later simulated value), the method chosen, and
// the moments of the distributions.
#include "mutation/variates.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "random/mtrand.hpp"

namespace gridelle {
namespace {

// Number of 32-bit outputs `used` has consumed since it was seeded with
// `seed`: the next output of `used` is found in a fresh twin.
int draws_since_seed(MTRand& used, std::uint32_t seed) {
  const std::uint32_t next = used.next_word();
  MTRand twin(seed);
  for (int k = 0; k < 10'000'000; ++k)
    if (twin.next_word() == next) return k;
  return -1;
}

struct Moments {
  double mean = 0;
  double var = 0;   // sample variance
  double n = 0;
  double se_mean() const { return std::sqrt(var / n); }
};

Moments moments_of(int count, const std::function<double()>& draw) {
  double sum = 0, sum2 = 0;
  for (int i = 0; i < count; ++i) {
    const double x = draw();
    sum += x;
    sum2 += x * x;
  }
  Moments m;
  m.n = count;
  m.mean = sum / count;
  m.var = (sum2 - count * m.mean * m.mean) / (count - 1);
  return m;
}

TEST(BinomDraws, DirectMethodDrawsOncePerTrialUpTo999) {
  for (int n : {0, 1, 10, 999}) {
    MTRand rng(11);
    const double count = binom(0.0005, n, rng);
    EXPECT_EQ(draws_since_seed(rng, 11), n) << "n = " << n;
    EXPECT_GE(count, 0.0);
    EXPECT_LE(count, n);
  }
}

TEST(BinomDraws, DirectMethodCountsDrawsBelowTheSmallerProbability) {
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    MTRand twin(seed);
    int below_03 = 0, below_02 = 0;
    for (int j = 0; j < 10; ++j) {
      const double u = static_cast<double>(twin.rand());
      below_03 += u < 0.3;
      below_02 += u < 0.2;
    }
    MTRand a(seed);
    EXPECT_EQ(binom(0.7, 10, a), 10 - below_03) << "seed " << seed;  // by complement
    MTRand b(seed);
    EXPECT_EQ(binom(0.2, 10, b), below_02) << "seed " << seed;
  }
}

TEST(BinomDraws, WordThresholdSplitsTheWordsWhereTheDoubleUniformCrossesP) {
  const double unit = MTRand::kUnit;
  std::vector<double> ps{1e-300, 1e-12, 0.0005, 0.2, 0.3, 0.5, 0.999999, unit, 2 * unit, 12345 * unit};
  for (std::uint32_t r : {1u, 7u, 1000u, 123456789u, 2147483648u, 4294967294u}) {
    const double u = MTRand::uniform_double(r);
    ps.push_back(u);
    ps.push_back(std::nextafter(u, 0.0));
    ps.push_back(std::nextafter(u, 2.0));
  }
  for (double p : ps) {
    const std::uint64_t t = words_below(p);
    ASSERT_LE(t, std::uint64_t{1} << 32) << p;
    if (t > 0) {
      EXPECT_LT(MTRand::uniform_double(static_cast<std::uint32_t>(t - 1)), p) << p;
    }
    if (t < (std::uint64_t{1} << 32)) {
      EXPECT_FALSE(MTRand::uniform_double(static_cast<std::uint32_t>(t)) < p) << p;
    }
  }
  EXPECT_EQ(words_below(0.0), 0u);
  EXPECT_EQ(words_below(-1.0), 0u);
  EXPECT_EQ(words_below(std::nan("")), 0u);
  EXPECT_EQ(words_below(1.0), 4294967295u);  // U = 1 only for the last word
}

// The product method's signature: the result j took exactly j + 1 draws and
// is the first j whose running product of uniforms falls below exp(-n p).
bool looks_like_product_method(double pp, int n, std::uint32_t seed) {
  MTRand rng(seed);
  const double count = binom(pp, n, rng);
  const int used = draws_since_seed(rng, seed);
  MTRand twin(seed);
  const double g = std::exp(-n * pp);
  double t = 1;
  int j = 0;
  for (; j <= n; ++j) {
    t *= static_cast<double>(twin.rand());
    if (t < g) break;
  }
  return count == j && used == j + 1;
}

TEST(BinomDraws, ProductMethodFrom1000TrialsWhenTheMeanIsBelowOne) {
  for (std::uint32_t seed = 1; seed <= 30; ++seed) {
    EXPECT_TRUE(looks_like_product_method(0.0005, 1000, seed)) << "seed " << seed;
    EXPECT_TRUE(looks_like_product_method(0.00099, 1000, seed)) << "seed " << seed;
  }
  // A mean of exactly 1 goes to the rejection method: its draws do not follow
  // the product rule for every seed.
  int product_like = 0;
  for (std::uint32_t seed = 1; seed <= 30; ++seed)
    product_like += looks_like_product_method(0.001, 1000, seed);
  EXPECT_LT(product_like, 30);
  // And 999 trials stay with the direct method whatever the mean.
  MTRand rng(5);
  binom(0.5, 999, rng);
  EXPECT_EQ(draws_since_seed(rng, 5), 999);
}

TEST(BinomDraws, RejectionMethodTakesPairsOfDrawsAndStaysInRange) {
  for (std::uint32_t seed = 1; seed <= 30; ++seed) {
    MTRand rng(seed);
    const double count = binom(0.01, 5000, rng);
    EXPECT_EQ(count, std::floor(count));
    EXPECT_GE(count, 0);
    EXPECT_LE(count, 5000);
    EXPECT_GE(draws_since_seed(rng, seed), 2);
  }
}

TEST(BinomDistribution, MeanAndVarianceOfEveryMethod) {
  struct Case {
    double p;
    int n;
  };
  const std::vector<Case> cases{
      {0.1, 50},      // direct
      {0.9, 50},      // direct, by complement
      {0.0003, 2000}, // product, mean 0.6
      {0.01, 5000},   // rejection, mean 50
      {0.99, 2000},   // rejection by complement, mean 1980
      {0.3, 100000},  // rejection, large n
  };
  MTRand rng(2024);
  for (const Case& c : cases) {
    const Moments m = moments_of(100000, [&] { return binom(c.p, c.n, rng); });
    const double mean = c.n * c.p;
    const double var = c.n * c.p * (1 - c.p);
    EXPECT_NEAR(m.mean, mean, 4 * std::sqrt(var / m.n)) << "p " << c.p << " n " << c.n;
    // The sample variance of a near-normal count has a relative standard
    // error of about sqrt(2 / n); the Poisson-like small mean has more.
    EXPECT_NEAR(m.var / var, 1.0, 0.03) << "p " << c.p << " n " << c.n;
  }
}

TEST(Gammln, KnownValues) {
  EXPECT_NEAR(gammln(1.0), 0.0, 1e-8);
  EXPECT_NEAR(gammln(2.0), 0.0, 1e-8);
  EXPECT_NEAR(gammln(11.0), std::log(3628800.0), 1e-8);   // ln 10!
  EXPECT_NEAR(gammln(0.5), 0.5 * std::log(M_PI), 1e-8);    // ln sqrt(pi)
  EXPECT_NEAR(gammln(5001.0), std::lgamma(5001.0), 1e-7);
}

TEST(GeometricStep, VarianceOf036GivesMostlyOnesAtTheFirstAttempt) {
  const double mean = (std::sqrt(2.44) + 1) / 2;  // 1.281
  const double p = 1 / mean;                       // 0.78
  int ones = 0, first_attempt = 0;
  const int calls = 100000;
  for (int i = 0; i < calls; ++i) {
    MTRand rng(static_cast<std::uint32_t>(i));
    const int k = geometric_step(0.36, rng);
    ASSERT_GE(k, 1);
    ones += k == 1;
    first_attempt += draws_since_seed(rng, static_cast<std::uint32_t>(i)) == 1;
  }
  const double se = std::sqrt(p * (1 - p) / calls);
  EXPECT_NEAR(static_cast<double>(ones) / calls, p, 4 * se);
  EXPECT_NEAR(static_cast<double>(first_attempt) / calls, p, 4 * se);
}

TEST(GeometricStep, MeanAndVarianceMatchTheGivenVariance) {
  MTRand rng(99);
  for (double v : {0.36, 1.0, 4.0, 25.0}) {
    const double mean = (std::sqrt(4 * v + 1) + 1) / 2;
    const Moments m = moments_of(200000, [&] { return geometric_step(v, rng); });
    EXPECT_NEAR(m.mean, mean, 4 * std::sqrt(v / m.n)) << "v " << v;
    EXPECT_NEAR(m.var / v, 1.0, 0.04) << "v " << v;
  }
}

// Variance of r = x/2 * (z1^2 + z2^2 + z3^2 + z4^2) when the two deviates of
// each pair are a*cos(2 pi U2) and b*cos(2 pi U1): they are correlated, and
// E[z1^2 z2^2] = (1 + Si(4 pi)/(4 pi))^2 instead of 1.
double gamma_mut_variance(double x) {
  // Si(4 pi) by Simpson's rule.
  const double upper = 4 * M_PI;
  const int steps = 20000;
  const double h = upper / steps;
  auto sinc = [](double t) { return t == 0 ? 1.0 : std::sin(t) / t; };
  double si = sinc(0) + sinc(upper);
  for (int i = 1; i < steps; ++i) si += (i % 2 ? 4 : 2) * sinc(i * h);
  si *= h / 3;
  const double e = 1 + si / upper;
  const double pair_var = 2 + 2 + 2 * (e * e - 1);  // Var(z1^2) = Var(z2^2) = 2
  return 2 * pair_var * x * x / 4;
}

TEST(GammaMut, PositiveWithMean2xAndTheVarianceOfItsCosineDeviates) {
  MTRand rng(7);
  const double x = 0.5 * 0.0005;
  double smallest = 1;
  const Moments m = moments_of(400000, [&] {
    const double r = gamma_mut(x, rng);
    smallest = std::min(smallest, r);
    return r;
  });
  EXPECT_GT(smallest, 0.0);
  EXPECT_NEAR(m.mean, 2 * x, 4 * m.se_mean());
  const double var = gamma_mut_variance(x);  // 9.006 x^2 / 4; a chi-square would give 8 x^2 / 4
  EXPECT_NEAR(m.var / var, 1.0, 0.03);
}

TEST(GammaMut, FourDrawsPerAttempt) {
  MTRand rng(3);
  gamma_mut(1.0, rng);
  EXPECT_EQ(draws_since_seed(rng, 3), 4);
}

}  // namespace
}  // namespace gridelle
