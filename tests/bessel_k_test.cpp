#include "dispersal/bessel.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <sstream>
#include <vector>

#include "common/fatal.hpp"

namespace gridelle {
namespace {

// A console whose streams the test reads.
struct CaptureConsole {
  std::ostringstream out;
  std::ostringstream err;
  std::istringstream in;
  Console con{out, err, in, false};
};

struct Case {
  double x;
  double nu;
  long double value;
};

// Reference values from an arbitrary-precision evaluation of K_nu(x), one or
// more per branch of the algorithm (x <= 1e-10, the series up to 1, the two
// backward recurrences, large x) and per order regime (alpha below and above
// 1/2, forward recurrence over several orders).
const Case kUnscaled[] = {
    {1e-12, 0, 27.7469526315869606771L},
    {1e-12, 0.3, 7331.24949117306721465L},
    {1e-12, 0.8, 4034899111.58343692996L},
    {1e-12, 2.3, 1.14367498948149250488e+28L},
    {0.25, 0, 1.54150675124830281617L},
    {0.25, 0.6, 2.15865125660567185605L},
    {0.75, 1, 0.949580466962140232178L},
    {0.75, 3.7, 74.6380723309026991689L},
    {1.0, 0, 0.42102443824070834L},
    {1.0, 1, 0.60190723019723457L},
    {2.5, 0, 0.0623475532003661860292L},
    {2.5, 0.2, 0.0627753414101856207493L},
    {4.0, 1.5, 0.0143470307207600667923L},
    {4.0, 6.1, 0.502499021419209258672L},
    {7.0, 0, 0.000424795741869231806852L},
    {7.0, 0.9, 0.000448452486550299689422L},
    {30.0, 12.4, 2.57124150355427490027e-13L},
    {200.0, 0.45, 1.22630109441309615382e-88L},
};

const Case kScaled[] = {
    {0.5, 0.3, 1.60993365915653635867L},
    {3.0, 2.0, 1.23547058479637637827L},
    {1000.0, 0.7, 0.039638026878186408242L},
    {100000.0, 4.25, 0.00396368029539762109187L},
};

TEST(BesselK, MatchesIndependentValuesInEveryBranch) {
  CaptureConsole c;
  for (const Case& t : kUnscaled) {
    const long double v = bessel_k(c.con, t.x, t.nu, 1);
    EXPECT_NEAR(static_cast<double>(v / t.value), 1.0, 5e-14) << "x=" << t.x << " nu=" << t.nu;
  }
  for (const Case& t : kScaled) {
    const long double v = bessel_k(c.con, t.x, t.nu, 2);
    EXPECT_NEAR(static_cast<double>(v / t.value), 1.0, 5e-14) << "x=" << t.x << " nu=" << t.nu;
  }
  EXPECT_EQ(c.err.str(), "");
  EXPECT_EQ(c.out.str(), "");
}

TEST(BesselK, HalfOrdersFollowTheClosedFormAndTheRecurrence) {
  CaptureConsole c;
  for (double x : {3e-11, 0.02, 0.9, 1.7, 3.9, 6.5, 45.0, 600.0}) {
    const long double X = x;
    const long double k05 = std::sqrt(std::numbers::pi_v<long double> / (2 * X)) * std::exp(-X);
    // K_{nu+1} = K_{nu-1} + (2 nu / x) K_nu from K_{-1/2} = K_{1/2}.
    const long double k15 = k05 + (1 / X) * k05;
    const long double k25 = k05 + (3 / X) * k15;
    EXPECT_NEAR(static_cast<double>(bessel_k(c.con, x, 0.5, 1) / k05), 1.0, 2e-14) << x;
    EXPECT_NEAR(static_cast<double>(bessel_k(c.con, x, 1.5, 1) / k15), 1.0, 2e-14) << x;
    EXPECT_NEAR(static_cast<double>(bessel_k(c.con, x, 2.5, 1) / k25), 1.0, 2e-14) << x;
    // A negative order is its absolute value.
    EXPECT_EQ(bessel_k(c.con, x, -2.5, 1), bessel_k(c.con, x, 2.5, 1));
  }
  // Above 1/DBL_EPSILON only the leading term of the scaled function remains.
  const long double big = 1e17L;
  EXPECT_NEAR(static_cast<double>(bessel_k(c.con, big, 3.25, 2) /
                                  std::sqrt(std::numbers::pi_v<long double> / (2 * big))),
              1.0, 1e-15);
  EXPECT_EQ(c.err.str(), "");
}

TEST(BesselK, ScaledFormIsExpTimesUnscaled) {
  CaptureConsole c;
  for (double x : {1e-11, 0.3, 1.0, 2.2, 4.0, 9.0, 150.0}) {
    for (double nu : {0.0, 0.4, 0.7, 3.3}) {
      const long double ratio = bessel_k(c.con, x, nu, 2) /
                                (std::exp(static_cast<long double>(x)) * bessel_k(c.con, x, nu, 1));
      EXPECT_NEAR(static_cast<double>(ratio), 1.0, 2e-14) << x << " " << nu;
    }
  }
}

TEST(BesselK, LimitsOfTheArgument) {
  CaptureConsole c;
  // x = 0: +infinity in both forms; far beyond the unscaled limit: 0, quietly.
  EXPECT_EQ(bessel_k(c.con, 0, 1.3, 1), std::numeric_limits<long double>::infinity());
  EXPECT_EQ(bessel_k(c.con, 0, 0, 2), std::numeric_limits<long double>::infinity());
  EXPECT_EQ(bessel_k(c.con, 800, 2.5, 1), 0.0L);
  EXPECT_EQ(c.err.str(), "");
  EXPECT_EQ(c.out.str(), "");

  // A negative x is reported on the console and gives NaN.
  EXPECT_TRUE(std::isnan(bessel_k(c.con, -1, 0.5, 1)));
  EXPECT_EQ(c.out.str(), "bessel_k's 'x' argument<0: -1");
  EXPECT_EQ(c.err.str(), "");
}

TEST(BesselK, RangeAndPrecisionWarningsGoToTheErrorStream) {
  {
    // High order at tiny x: the last orders are beyond double range.
    CaptureConsole c;
    const long double v = bessel_k(c.con, 1e-300, 5.5, 1);
    EXPECT_GT(v, 0.0L);
    EXPECT_EQ(c.err.str(), "bessel_k(1e-300,nu=5.5): precision lost in result");
  }
  {
    CaptureConsole c;
    bessel_k(c.con, 1e-308, 2.9, 1);
    EXPECT_EQ(c.err.str(),
              "bessel_k(1e-308): ncalc (=-1) != nb (=3); alpha=0.9. Arg. out of range?");
    EXPECT_EQ(c.out.str(), "");
  }
}

TEST(KBessel, ArgumentChecks) {
  std::vector<long double> bk(3, -7.0L);
  long ncalc = 0;
  // Order out of [0, 1), bad scaling flag or no order: nothing computed.
  K_bessel(1.0L, 1.0L, 3, 1, bk, ncalc);
  EXPECT_EQ(ncalc, -2);
  K_bessel(1.0L, 0.2L, 3, 3, bk, ncalc);
  EXPECT_EQ(ncalc, -2);
  K_bessel(1.0L, -0.1L, 3, 1, bk, ncalc);
  EXPECT_EQ(ncalc, -2);
  K_bessel(1.0L, 0.2L, 0, 1, bk, ncalc);
  EXPECT_EQ(ncalc, -2);
  K_bessel(1.0L, 0.2L, -4, 1, bk, ncalc);
  EXPECT_EQ(ncalc, -6);
  for (long double v : bk) EXPECT_EQ(v, -7.0L);

  K_bessel(-2.0L, 0.2L, 3, 2, bk, ncalc);
  EXPECT_EQ(ncalc, 3);
  for (long double v : bk) EXPECT_EQ(v, std::numeric_limits<long double>::infinity());
  K_bessel(705.5L, 0.2L, 3, 1, bk, ncalc);
  EXPECT_EQ(ncalc, 3);
  for (long double v : bk) EXPECT_EQ(v, 0.0L);

  // A full computation fills every order: K_{0.5}, K_{1.5}, K_{2.5} at x = 2.
  K_bessel(2.0L, 0.5L, 3, 2, bk, ncalc);
  EXPECT_EQ(ncalc, 3);
  const long double k05 = std::sqrt(std::numbers::pi_v<long double> / 4);
  EXPECT_NEAR(static_cast<double>(bk[0] / k05), 1.0, 2e-15);
  EXPECT_NEAR(static_cast<double>(bk[1] / (k05 * 1.5L)), 1.0, 2e-15);
  EXPECT_NEAR(static_cast<double>(bk[2] / (k05 * (1 + 1.5L + 0.75L))), 1.0, 2e-15);
}

TEST(Ftrunc, TruncatesTowardZero) {
  EXPECT_EQ(ftrunc(2.75L), 2.0L);
  EXPECT_EQ(ftrunc(-2.75L), -2.0L);
  EXPECT_EQ(ftrunc(-0.5L), 0.0L);
  EXPECT_EQ(ftrunc(7.0L), 7.0L);
}

}  // namespace
}  // namespace gridelle
