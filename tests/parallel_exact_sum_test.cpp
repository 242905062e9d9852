// The exact sums of the run: one rounding of the exact value, whatever the
// order and the grouping of the terms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "driver/exact_sum.hpp"

namespace gridelle {
namespace {

double sum_of(const std::vector<double>& terms) {
  ExactSum s;
  for (const double t : terms) s.add(t);
  return s.value();
}

TEST(ExactSum, RoundsTheExactValueOnce) {
  const double tiny = std::ldexp(1.0, -53);  // half an ulp of 1
  struct Case {
    std::vector<double> terms;
    double want;
  };
  const std::vector<Case> cases = {
      {{}, 0.0},
      {{1e100, 1.0, -1e100}, 1.0},
      {{1.0, tiny}, 1.0},                                     // a tie goes to the even value
      {{1.0 + 2 * tiny, tiny}, 1.0 + 4 * tiny},               // ... upward here
      {{1.0, tiny, std::ldexp(1.0, -106)}, 1.0 + 2 * tiny},   // just above the tie
      {{1.0, tiny, -std::ldexp(1.0, -106)}, 1.0},             // just below it
      {{-0.0}, 0.0},
      {{std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::denorm_min()},
       2 * std::numeric_limits<double>::denorm_min()},
  };
  for (const Case& c : cases) EXPECT_EQ(sum_of(c.terms), c.want);
  EXPECT_FALSE(std::signbit(sum_of({-0.0, 0.0, -0.0})));
  // The exact value of 0.1 + 0.2 + 0.3 - 0.6 (each term as a double), where
  // the plain sum gives 2^-54.
  EXPECT_EQ(sum_of({0.1, 0.2, 0.3, -0.6}), std::ldexp(1.0, -55));
}

TEST(ExactSum, OrderAndGroupingDoNotMatter) {
  // Terms m * 2^e with |m| < 2^40 and e in -35..35: their exact sum fits in a
  // 128-bit integer of units 2^-35, whose conversion to double rounds once.
  std::mt19937_64 g(5);
  std::uniform_int_distribution<std::int64_t> mantissa(-(std::int64_t{1} << 40), std::int64_t{1} << 40);
  std::uniform_int_distribution<int> exponent(-35, 35);
  std::vector<double> terms(2000);
  __int128 exact = 0;
  for (double& t : terms) {
    const std::int64_t m = mantissa(g);
    const int e = exponent(g);
    t = std::ldexp(static_cast<double>(m), e);
    exact += static_cast<__int128>(m) << (e + 35);
  }
  const double want = std::ldexp(static_cast<double>(exact), -35);
  EXPECT_EQ(sum_of(terms), want);

  for (int trial = 0; trial < 5; ++trial) {
    std::shuffle(terms.begin(), terms.end(), g);
    EXPECT_EQ(sum_of(terms), want);
    // In four groups, added together, one group rebuilt from its stored form.
    std::vector<ExactSum> parts(4);
    for (std::size_t i = 0; i < terms.size(); ++i) parts[(i * 7 + trial) % 4].add(terms[i]);
    parts[1] = ExactSum::from_parts(parts[1].partials(), parts[1].has_special(), parts[1].special());
    ExactSum total;
    for (const ExactSum& p : parts) total.add(p);
    EXPECT_EQ(total.value(), want);
    EXPECT_LE(total.partials().size(), 40u);
  }
}

TEST(ExactSum, NotFiniteTermsGiveTheirOwnSum) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(sum_of({1.0, inf, 2.0}), inf);
  EXPECT_TRUE(std::isnan(sum_of({inf, -inf})));
  EXPECT_TRUE(std::isnan(sum_of({1.0, std::nan("")})));
  // Beyond the largest double.
  const double big = std::numeric_limits<double>::max();
  EXPECT_EQ(sum_of({big, big}), inf);
}

}  // namespace
}  // namespace gridelle
