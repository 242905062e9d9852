#include "dispersal/sichel.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "common/fatal.hpp"
#include "dispersal/dispersal_report.hpp"
#include "support/config_codes.hpp"

namespace gridelle {
namespace {

using LD = long double;

struct CaptureConsole {
  std::ostringstream out;
  std::ostringstream err;
  std::istringstream in;
  Console con{out, err, in, false};
};

SichelParams params(LD gamma, LD xi, LD omega) { return {gamma, xi, omega, 0.0L}; }

// ---- Characteristic function ----

TEST(Sichelcharfunc, HalfIntegerOrdersMatchTheirElementaryForms) {
  // With |gamma| = 1/2 or 3/2 the Bessel functions are elementary:
  //   Sichel,  gamma = -1/2:  exp(-omega (b - 1));
  //   Sichel,  gamma = -3/2:  exp(-omega (b - 1)) (omega b + 1) / (omega + 1);
  //   inverse gamma, gamma = -1/2: exp(-z);  gamma = -3/2: (1 + z) exp(-z).
  CaptureConsole c;
  for (LD theta : {0.05L, 0.4L, 1.3L, 2.2L, 3.1L}) {
    for (LD xi : {0.1L, 1.0L, 7.5L}) {
      for (LD omega : {0.2L, 1.0L, 30.0L}) {
        const LD b = std::sqrt(1 + 2 * xi * (1 - std::cos(theta)) / omega);
        const LD e = std::exp(-omega * (b - 1));
        EXPECT_NEAR(static_cast<double>(Sichelcharfunc(c.con, theta, params(-0.5L, xi, omega))),
                    static_cast<double>(e), 1e-14);
        EXPECT_NEAR(static_cast<double>(Sichelcharfunc(c.con, theta, params(-1.5L, xi, omega))),
                    static_cast<double>(e * (omega * b + 1) / (omega + 1)), 1e-14);
      }
    }
  }
  // Inverse gamma: the Gamma function is a five-term series, so the value is
  // the exact form times a constant factor close to 1 (the series' error),
  // the same for every theta and xi.
  for (LD gamma : {-0.5L, -1.5L}) {
    LD factor = 0;
    for (LD theta : {0.05L, 0.4L, 1.3L, 2.2L, 3.1L}) {
      for (LD xi : {0.1L, 1.0L, 7.5L}) {
        const LD z = std::sqrt(2 * xi * (1 - std::cos(theta)));
        const LD exact = gamma == -0.5L ? std::exp(-z) : (1 + z) * std::exp(-z);
        const LD ratio = Sichelcharfunc(c.con, theta, params(gamma, xi, -1)) / exact;
        if (factor == 0) factor = ratio;
        EXPECT_NEAR(static_cast<double>(ratio), static_cast<double>(factor), 1e-14);
      }
    }
    EXPECT_NEAR(static_cast<double>(factor), 1.0, 1e-7);
  }
  EXPECT_EQ(c.out.str() + c.err.str(), "");
}

TEST(Sichelcharfunc, EdgeCases) {
  CaptureConsole c;
  // Inverse gamma at theta = 0: exactly 1, even where a Bessel evaluation
  // would fail (xi = 0 gives z = 0 at every other theta).
  EXPECT_EQ(Sichelcharfunc(c.con, 0, params(-2.5L, 0, -1)), 1.0L);
  EXPECT_EQ(Sichelcharfunc(c.con, 0, params(-2.5L, 3, -0.5L)), 1.0L);
  // Inverse gamma with gamma = 0: Gamma(0) is infinite, phi = 0 off theta = 0.
  for (LD theta : {0.01L, 1.0L, 3.14L}) EXPECT_EQ(Sichelcharfunc(c.con, theta, params(0, 2, -1)), 0.0L);
  // Sichel with xi = 0: no dispersal, phi = 1 everywhere.
  for (LD theta : {0.0L, 0.7L, 3.14L}) EXPECT_EQ(Sichelcharfunc(c.con, theta, params(-2.2L, 0, 1.5L)), 1.0L);
  // Sichel at theta = 0 is 1 too.
  EXPECT_EQ(Sichelcharfunc(c.con, 0, params(-2.2L, 4, 1.5L)), 1.0L);
  EXPECT_EQ(c.out.str() + c.err.str(), "");
}

TEST(Sichelcharfunc, ValuesThatAreNotNumbersStopTheRun) {
  const LD inf = std::numeric_limits<LD>::infinity();
  struct Case {
    LD theta;
    SichelParams pars;
    const char* message;
  };
  const Case cases[] = {
      // Inverse gamma: z not a number (xi < 0); z = 0 (xi = 0) gives
      // infinity / infinity; Gamma(-gamma) not a number (gamma > 0).
      {1, params(-1.5L, -1, -1), "fn_eval (1) in Sichelcharfunc is NaN"},
      {1, params(-1.5L, 0, -1), "fn_eval (2) in Sichelcharfunc is NaN"},
      {1, params(0.5L, 1, -1), "fn_eval (3) in Sichelcharfunc is NaN"},
      // Sichel: omega = 0 makes b * omega not a number; b infinite gives
      // 0 / 0; omega infinite gives K(omega) = 0 in the denominator; an
      // infinite quotient times a vanishing exponential.
      {1, params(-1.5L, 1, 0), "fn_eval (1) in Sichelcharfunc is NaN"},
      {1, params(-2, 1e4930L, 1e-10L), "fn_eval (2) in Sichelcharfunc is NaN"},
      {1, params(-1.5L, 1, inf), "fn_eval (3) in Sichelcharfunc is NaN"},
      {3.14159L, params(-3, 1e4900L, 1), "fn_eval (4) in Sichelcharfunc is NaN"},
  };
  for (const Case& t : cases) {
    CaptureConsole c;
    try {
      Sichelcharfunc(c.con, t.theta, t.pars);
      ADD_FAILURE() << "no stop for " << t.message;
    } catch (const FatalError& e) {
      EXPECT_EQ(e.status(), -1);
    }
    EXPECT_EQ(c.out.str(), t.message);
  }
}

// ---- Closed-form variance ----

TEST(SichelSigma2, ClosedFormAndItsInverseGammaLimit) {
  CaptureConsole c;
  // gamma = -3/2: K_{1/2}/K_{3/2} = omega / (omega + 1).
  for (LD omega : {0.1L, 1.0L, 12.0L}) {
    EXPECT_NEAR(static_cast<double>(sichel_axial_sigma2(c.con, params(-1.5L, 2, omega))),
                static_cast<double>(2 * omega / (omega + 1)), 1e-15);
  }
  // Inverse gamma: -kappa / (2 (gamma + 1)); omega = 0 takes the same value.
  EXPECT_NEAR(static_cast<double>(sichel_axial_sigma2(c.con, params(-3, 2, -1))), 0.5, 1e-18);
  EXPECT_NEAR(static_cast<double>(sichel_axial_sigma2(c.con, params(-3, 2, 0))), 0.5, 1e-18);
  // omega -> 0 with omega * xi = kappa fixed tends to the inverse-gamma value.
  for (LD gamma : {-1.5L, -2.3L, -3.0L, -6.5L}) {
    const LD kappa = 1.7L;
    const double limit = static_cast<double>(-kappa / (2 * (gamma + 1)));
    double previous_gap = std::numeric_limits<double>::infinity();
    for (LD omega : {1e-1L, 1e-2L, 1e-3L, 1e-4L, 1e-5L, 1e-6L}) {
      const double s2 = static_cast<double>(sichel_axial_sigma2(c.con, params(gamma, kappa / omega, omega)));
      const double gap = std::fabs(s2 / limit - 1);
      EXPECT_LT(gap, previous_gap) << "gamma " << static_cast<double>(gamma);
      previous_gap = gap;
    }
    EXPECT_LT(previous_gap, 1e-5) << "gamma " << static_cast<double>(gamma);
  }
  EXPECT_EQ(c.out.str() + c.err.str(), "");
}

// ---- Axial distribution of code 'S' ----

SichelBuildInput circular(double gamma, double xi, double omega, int max_lattice_x, int dx_max) {
  SichelBuildInput in;
  in.Sichel_Gamma = gamma;
  in.Sichel_Xi = xi;
  in.Sichel_Omega = omega;
  in.dx_max = dx_max;
  in.dy_max = dx_max;
  in.EdgeEffect = edge_of_number(0);
  in.max_lattice_x = max_lattice_x;
  return in;
}

// The inverse transform summed over every grid frequency 0 .. N-1, without
// pairing, normalised as the build does.
std::vector<LD> full_inverse_transform(Console& con, const SichelParams& pars, int N, int dx_max) {
  std::vector<LD> v(dx_max + 1);
  const LD two_pi = 2 * std::numbers::pi_v<LD>;
  for (int k = 0; k <= dx_max; ++k) {
    LD s = 0;
    for (int m = 0; m < N; ++m) {
      s += Sichelcharfunc(con, two_pi * m / N, pars) * std::cos(two_pi * m * k / N);
    }
    v[k] = s / N;
  }
  LD Z = v[0];
  for (int k = 1; k <= dx_max; ++k) Z += 2 * v[k];
  for (LD& x : v) x /= Z;
  return v;
}

LD total_mass(const std::vector<LD>& axial_kernel, int dx_max) {
  LD s = axial_kernel[0];
  for (int k = 1; k <= dx_max; ++k) s += 2 * axial_kernel[k];
  return s;
}

TEST(SichelKernel, CircularGridUsesEveryFrequency) {
  // A narrow kernel keeps phi large up to theta = pi, so a dropped or
  // doubled frequency shows at once.
  struct Case {
    double gamma, xi, omega;
    int N;
  };
  const Case cases[] = {
      {-1.5, 0.2, 1.0, 11},   // odd lattice: frequencies 1..5 all paired
      {-2.5, 0.5, -1, 9},     // inverse gamma, odd
      {-1.5, 0.2, 1.0, 12},   // even lattice: the unpaired frequency N/2
      {-0.8, 1.5, 0.3, 10},
  };
  for (const Case& t : cases) {
    CaptureConsole c;
    // lattice_x = max_lattice_x = N with total_disp false: dx_max = N.
    const SichelRange r = sichel_range(false, 0, t.N, t.N);
    ASSERT_EQ(r.dx_max, t.N);
    std::vector<LD> axial_kernel;
    const SichelBuildResult res =
        build_sichel_axial_kernel(c.con, circular(t.gamma, t.xi, t.omega, t.N, r.dx_max), axial_kernel);
    ASSERT_EQ(axial_kernel.size(), static_cast<std::size_t>(t.N + 1));
    const std::vector<LD> ref = full_inverse_transform(c.con, res.pars, t.N, t.N);
    for (int k = 0; k <= t.N; ++k) {
      EXPECT_NEAR(static_cast<double>(axial_kernel[k]), static_cast<double>(ref[k]), 1e-15)
          << "N=" << t.N << " k=" << k;
      // Periodic with the lattice, symmetric about N/2.
      EXPECT_NEAR(static_cast<double>(axial_kernel[k]), static_cast<double>(axial_kernel[t.N - k]), 1e-15);
    }
    EXPECT_NEAR(static_cast<double>(axial_kernel[t.N]), static_cast<double>(axial_kernel[0]), 1e-15);
    EXPECT_NEAR(static_cast<double>(total_mass(axial_kernel, r.dx_max)), 1.0, 1e-17);
    EXPECT_GT(res.norm, 0.0L);
    EXPECT_EQ(c.out.str() + c.err.str(), "");
  }
}

TEST(SichelKernel, NumericalVarianceAgreesWithTheClosedForm) {
  // Absorbing lattice: grid of 100 dx_max, no aliasing to speak of.
  struct Case {
    double gamma, xi, omega;
    int dx_max;
    double tolerance;
  };
  // The inverse-gamma form carries the small constant error of its Gamma
  // series on every frequency but 0, which shifts the variance slightly.
  const Case cases[] = {
      {-1.5, 2.0, 1.0, 40, 1e-10},  // sigma2 = 1
      {-2.5, 3.0, 0.5, 50, 1e-10},
      {-0.3, 1.0, 4.0, 40, 1e-10},
      {-5.0, 8.0, -1, 60, 1e-5},    // inverse gamma: sigma2 = 8 / 8 = 1, tails k^-11
  };
  for (const Case& t : cases) {
    CaptureConsole c;
    SichelBuildInput in = circular(t.gamma, t.xi, t.omega, 0, t.dx_max);
    in.EdgeEffect = edge_of_number(1);
    std::vector<LD> axial_kernel;
    const SichelBuildResult res = build_sichel_axial_kernel(c.con, in, axial_kernel);
    EXPECT_NEAR(static_cast<double>(total_mass(axial_kernel, t.dx_max)), 1.0, 1e-17);
    DispersalMoments m;
    compute_dispersal_moments(kernel_of_code('S'), axial_kernel, t.dx_max, m);
    const double closed = static_cast<double>(sichel_axial_sigma2(c.con, res.pars));
    EXPECT_NEAR(static_cast<double>(m.sig) / closed, 1.0, t.tolerance)
        << t.gamma << " " << t.xi << " " << t.omega;
    EXPECT_NEAR(static_cast<double>(m.checksum), 1.0, 1e-17);
    for (int k = 0; k <= t.dx_max; ++k) EXPECT_GE(axial_kernel[k], -1e-15L);
    EXPECT_EQ(c.out.str() + c.err.str(), "");
  }
}

TEST(SichelKernel, DegenerateMixtures) {
  CaptureConsole c;
  {
    // Inverse gamma with gamma = 0: phi vanishes off 0, the distribution is
    // uniform over the range.
    std::vector<LD> axial_kernel;
    build_sichel_axial_kernel(c.con, circular(0, 2, -1, 9, 4), axial_kernel);
    for (int k = 0; k <= 4; ++k) EXPECT_NEAR(static_cast<double>(axial_kernel[k]), 1.0 / 9, 1e-17);
    SichelBuildInput in = circular(0, 2, -1, 0, 5);
    in.EdgeEffect = edge_of_number(2);
    build_sichel_axial_kernel(c.con, in, axial_kernel);
    for (int k = 0; k <= 5; ++k) EXPECT_NEAR(static_cast<double>(axial_kernel[k]), 1.0 / 11, 1e-17);
  }
  {
    // Sichel with xi = 0: nobody moves.
    std::vector<LD> axial_kernel;
    SichelBuildInput in = circular(-1.2, 0, 2.0, 0, 6);
    in.EdgeEffect = edge_of_number(1);
    build_sichel_axial_kernel(c.con, in, axial_kernel);
    EXPECT_NEAR(static_cast<double>(axial_kernel[0]), 1.0, 1e-15);
    for (int k = 1; k <= 6; ++k) EXPECT_NEAR(static_cast<double>(axial_kernel[k]), 0.0, 1e-15);
  }
  EXPECT_EQ(c.out.str() + c.err.str(), "");
}

TEST(SichelKernel, RangeLineAndPositiveGamma) {
  {
    CaptureConsole c;
    std::ostringstream summary;
    std::vector<LD> axial_kernel(3, 0.0L);
    SichelBuildInput in = circular(-1.5, 1, 1, 15, 7);
    in.dy_max = 3;
    // The build writes no report; its result gives the range line's values.
    const SichelBuildResult res = build_sichel_axial_kernel(c.con, in, axial_kernel);
    write_sichel_range_line(summary, res.range.dx_max, res.range.dy_max);
    EXPECT_EQ(summary.str(), "(dx_max,dy_max)=(7,3)\n");
    EXPECT_EQ(axial_kernel.size(), 8u);
  }
  {
    CaptureConsole c;
    std::vector<LD> axial_kernel;
    SichelBuildInput in = circular(0.25, 1, 1, 15, 7);
    in.dy_max = 3;
    try {
      build_sichel_axial_kernel(c.con, in, axial_kernel);
      ADD_FAILURE() << "gamma > 0 accepted";
    } catch (const FatalError& e) {
      EXPECT_EQ(e.status(), -1);
    }
    EXPECT_EQ(c.out.str(), "gamma arg. must be negative");
  }
}

TEST(SichelKernel, RangeByTotalDisp) {
  EXPECT_EQ(sichel_range(true, 30, 10, 4).dx_max, 30);
  EXPECT_EQ(sichel_range(true, 30, 10, 4).dy_max, 30);
  EXPECT_EQ(sichel_range(false, 30, 10, 4).dx_max, 10);
  EXPECT_EQ(sichel_range(false, 30, 10, 4).dy_max, 4);
  EXPECT_EQ(sichel_range(false, 30, 5, 40).dy_max, 5);
}

}  // namespace
}  // namespace gridelle
