#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "dispersal/kernels.hpp"
#include "genealogy/genealogy.hpp"
#include "genealogy_fixture.hpp"
#include "support/config_codes.hpp"

namespace gridelle {
namespace {

struct Built {
  Settings s;
  LatticeState lat;
  DispersalState d;
};

Built build(char code, int X, int Y, bool total_disp, double emigration_rate = 0.5, double GeoG = 0.5,
            int DX_max = 3, double shape = 2.0, const char* twoD = "Simple1DProduct") {
  Built b;
  b.s = testing::one_phase(X, Y, 10, code);
  b.s.total_disp = total_disp;
  b.s.twoD_disp = two_d_of_name(twoD);
  b.lat.cur.dispersal_kernel = kernel_of_code(code);
  b.lat.cur.lattice_x = X;
  b.lat.cur.lattice_y = Y;
  b.lat.cur.void_period = 1;
  b.lat.cur.emigration_rate = emigration_rate;
  b.lat.cur.GeoG = GeoG;
  b.lat.cur.DX_max = DX_max;
  b.lat.cur.Pareto_Shape = shape;
  // Code 'S': an inverse-gamma mixture.
  b.lat.cur.Sichel_Gamma = -2;
  b.lat.cur.Sichel_Xi = 1.5;
  b.lat.cur.Sichel_Omega = -1;
  RunCounters counters;
  Console con(std::cout, std::cerr, std::cin, false);
  std::ostringstream sp;
  build_and_report_dispersal(b.s, counters, b.lat, b.d, con, sp);
  EXPECT_TRUE(counters.dispersal_summary_written);
  return b;
}

long double sum_axial(const DispersalState& d) {
  long double t = d.axial_kernel[0];
  for (int k = 1; k <= d.dx_max; ++k) t += 2 * d.axial_kernel[k];
  return t;
}

// Independent evaluation of the truncated Pareto form.
double pareto_p(double M, double n, int d, int k) {
  long double Z = 0;
  for (int i = 1; i <= d; ++i) Z += std::pow(1.0 / i, n);
  return static_cast<double>(static_cast<long double>(M) * std::pow(1.0 / k, n) / (2 * Z));
}

TEST(DispersalKernels, BuiltInMomentsWithTotalRange) {
  struct Case {
    char code;
    double sig, kurt;
  };
  const Case cases[] = {{'0', 4.0000, 15.027}, {'2', 0.99998, 46.306}, {'3', 100.00, 7.9913},
                        {'6', 19.609, 36.558}, {'7', 10.042, 62.237}, {'9', 4.0000, 94.770},
                        {'5', 1.0000, 46.305}, {'8', 4.0000, 15.000}};
  for (const Case& c : cases) {
    const Built b = build(c.code, 10, 10, true);
    EXPECT_NEAR(static_cast<double>(b.d.sig), c.sig, 5e-5 * c.sig) << c.code;
    EXPECT_NEAR(static_cast<double>(b.d.kurt), c.kurt, 5e-5 * c.kurt) << c.code;
    if (c.code != '5' && c.code != '8') {
      EXPECT_NEAR(static_cast<double>(b.d.checksum), 1.0, 1e-12) << c.code;
    } else {
      EXPECT_EQ(b.d.checksum, 0.0L) << c.code;  // not computed in that build
    }
  }
}

TEST(DispersalKernels, RangesOfEveryCode) {
  struct Case {
    char code;
    bool total;
    int X, Y;
    int dx, dy;
    std::size_t entries;
  };
  const Case cases[] = {
      {'0', true, 10, 10, 15, 15, 16}, {'0', false, 10, 4, 9, 3, 10},
      {'1', false, 10, 10, 1, 1, 2},   {'a', true, 10, 10, 1, 1, 2},   {'b', false, 1, 1, 1, 1, 2},
      {'2', true, 10, 10, 49, 49, 50}, {'7', false, 12, 30, 11, 11, 12},
      {'3', true, 5, 5, 48, 48, 49},   {'6', true, 5, 1, 48, 48, 49},  {'9', false, 20, 1, 19, 0, 20},
      {'4', true, 10, 10, 48, 48, 50}, {'4', false, 10, 10, 18, 9, 20},
      {'5', true, 10, 10, 48, 48, 51}, {'8', false, 10, 40, 27, 27, 30},
      {'P', true, 10, 10, 3, 3, 4},    {'P', false, 1, 10, 0, 0, 1},   {'g', false, 10, 6, 9, 5, 10},
      {'f', true, 10, 10, 3, 3, 4},    {'S', false, 10, 6, 10, 6, 11},
  };
  for (const Case& c : cases) {
    const Built b = build(c.code, c.X, c.Y, c.total);
    EXPECT_EQ(b.d.dx_max, c.dx) << c.code << c.total;
    EXPECT_EQ(b.d.dy_max, c.dy) << c.code << c.total;
    EXPECT_EQ(b.d.dx_min, -c.dx);
    EXPECT_EQ(b.d.dy_min, -c.dy);
    if (c.code != '0') {
      EXPECT_EQ(b.d.axial_kernel.size(), c.entries) << c.code;
    }
    EXPECT_EQ(b.d.axial_cumulative_x.size(), static_cast<std::size_t>(2 * c.dx + 2));
    EXPECT_EQ(b.d.axial_cumulative_y.size(), static_cast<std::size_t>(2 * c.dy + 2));
    EXPECT_EQ(b.d.kernel_built, 1);
  }
}

TEST(DispersalKernels, ParetoCodesFollowTheTruncatedForm) {
  struct Case {
    char code;
    double no_move, M, n;
  };
  const Case cases[] = {{'2', 0.400015, 0.599985, 3.79809435}, {'3', 0.4, 0.6, 1.246085},
                        {'6', 0.280674, 0.719326, 2.0334337244}, {'7', 0.297496, 0.702504, 2.313010658},
                        {'9', 0.299987, 0.700013, 2.74376568}};
  for (const Case& c : cases) {
    const Built b = build(c.code, 10, 10, true);
    EXPECT_EQ(b.d.axial_kernel[0], static_cast<long double>(c.no_move));
    for (int k = 1; k <= b.d.dx_max; ++k)
      ASSERT_EQ(b.d.axial_kernel[k], static_cast<long double>(pareto_p(c.M, c.n, b.d.dx_max, k)))
          << c.code << k;
  }
  // 'P' with the settings' rate and shape.
  const Built p = build('P', 10, 10, true, 0.3, 1.7, 6, 1.7);
  EXPECT_EQ(p.d.axial_kernel[0], 1.0L - 0.3);
  for (int k = 1; k <= 6; ++k)
    EXPECT_EQ(p.d.axial_kernel[k], static_cast<long double>(pareto_p(0.3, 1.7, 6, k)));
  // A lattice one node wide with the lattice range: only P(0) = 1 - M.
  const Built one = build('P', 1, 10, false, 0.3, 0.5, 6, 1.7);
  ASSERT_EQ(one.d.axial_kernel.size(), 1u);
  EXPECT_EQ(one.d.axial_kernel[0], 1.0L - 0.3);
  const Built two = build('2', 1, 10, false);
  ASSERT_EQ(two.d.axial_kernel.size(), 1u);
  EXPECT_EQ(two.d.axial_kernel[0], static_cast<long double>(0.400015));
}

TEST(DispersalKernels, SteppedCodesRepeatEachEntry) {
  // Code '4' on a 10 x 10 lattice with the lattice range: d = 9, dx_max = 18,
  // 20 entries, entries 18 and 19 both p(9).
  const Built b4 = build('4', 10, 10, false);
  ASSERT_EQ(b4.d.axial_kernel.size(), 20u);
  EXPECT_EQ(b4.d.dx_max, 18);
  EXPECT_EQ(b4.d.axial_kernel[0], static_cast<long double>(0.824095));
  EXPECT_EQ(b4.d.axial_kernel[1], static_cast<long double>(0.824095));
  const double p9 = pareto_p(1.0 - 0.824095, 4.1078739681, 9, 9);
  EXPECT_EQ(b4.d.axial_kernel[18], static_cast<long double>(p9));
  EXPECT_EQ(b4.d.axial_kernel[19], static_cast<long double>(p9));
  for (int k = 1; k <= 9; ++k) EXPECT_EQ(b4.d.axial_kernel[2 * k], b4.d.axial_kernel[2 * k + 1]);
  // Code '5': triplets.
  const Built b5 = build('5', 10, 10, true);
  ASSERT_EQ(b5.d.axial_kernel.size(), 51u);
  for (int j = 0; j < 3; ++j) EXPECT_EQ(b5.d.axial_kernel[j], static_cast<long double>(0.913378));
  for (int k = 1; k <= 16; ++k) {
    const double p = pareto_p(1.0 - 0.913378, 4.43153111547, 16, k);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(b5.d.axial_kernel[3 * k + j], static_cast<long double>(p)) << k;
  }
  // Over the multiples of the step the entries form a distribution.
  long double t = b5.d.axial_kernel[0];
  for (int k = 3; k <= 48; k += 3) t += 2 * b5.d.axial_kernel[k];
  EXPECT_NEAR(static_cast<double>(t), 1.0, 1e-12);
}

TEST(DispersalKernels, NearestNeighbourAndGeometricCodes) {
  // '1' and 'a' ignore total_disp and every rate setting.
  for (bool total : {true, false}) {
    const Built one = build('1', 10, 10, total, 0.9);
    EXPECT_EQ(one.d.axial_kernel[0], static_cast<long double>(1.0 / 3.0));
    EXPECT_EQ(one.d.axial_kernel[1], static_cast<long double>(1.0 / 3.0));
    const Built a = build('a', 10, 10, total, 0.9);
    EXPECT_EQ(a.d.axial_kernel[0], static_cast<long double>(2.0 / 3.0));
    EXPECT_EQ(a.d.axial_kernel[1], static_cast<long double>(1.0 / 6.0));
  }
  // 'b' with emigration_rate 0.3: checksum 1, sig 0.3, K4 0.3.
  const Built b = build('b', 10, 10, true, 0.3);
  EXPECT_NEAR(static_cast<double>(b.d.checksum), 1.0, 1e-15);
  EXPECT_NEAR(static_cast<double>(b.d.sig), 0.3, 1e-15);
  EXPECT_NEAR(static_cast<double>(b.d.kurt), 0.3 / 0.09 - 3, 1e-12);
  // '0': 0.7, 0.06, 0.03 and a Pareto tail of mass 0.12.
  const Built z = build('0', 10, 10, true);
  EXPECT_EQ(z.d.axial_kernel[0], static_cast<long double>(0.7));
  EXPECT_EQ(z.d.axial_kernel[1], static_cast<long double>(0.06));
  EXPECT_EQ(z.d.axial_kernel[2], static_cast<long double>(0.03));
  long double tail = 0;
  for (int k = 3; k <= 15; ++k) tail += z.d.axial_kernel[k];
  EXPECT_NEAR(static_cast<double>(tail), 0.06, 1e-15);
  EXPECT_LT(z.d.axial_kernel[4], z.d.axial_kernel[3]);
  // 'g', g != 1: 1 - M, then a geometric series of total M/2 per side.
  const Built g = build('g', 10, 10, true, 0.4, 0.6, 5);
  EXPECT_EQ(g.d.axial_kernel[0], 1.0L - 0.4);
  long double Z = 0;
  for (int i = 1; i <= 5; ++i) Z += std::pow(0.6, i - 1);
  for (int k = 1; k <= 5; ++k)
    EXPECT_EQ(g.d.axial_kernel[k], (1 - g.d.axial_kernel[0]) * std::pow(0.6, k - 1) / (2 * Z));
  EXPECT_NEAR(static_cast<double>(sum_axial(g.d)), 1.0, 1e-15);
  // 'g' with g = 1: M/(2 dx_max) for every distance.
  const Built g1 = build('g', 10, 10, true, 0.4, 1.0, 4);
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(g1.d.axial_kernel[k], static_cast<long double>(0.4) / 8);
  EXPECT_NEAR(static_cast<double>(sum_axial(g1.d)), 1.0, 1e-15);
  // 'f': lattice-wide normalisation; weights beyond dx_max count in Z.
  const Built f = build('f', 10, 10, true, 0.4, 0.5, 3);
  long double Zf = 0;
  for (int j = 1; j <= 9; ++j) Zf += std::pow(0.5, j);
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(f.d.axial_kernel[k], (0.4 / 2) * std::pow(0.5, k) / Zf);
  EXPECT_LT(sum_axial(f.d), 1.0L);
  const Built f2 = build('f', 4, 3, true, 0.4, 0.5, 6);  // L = 3 < dx_max
  for (int k = 4; k <= 6; ++k) EXPECT_EQ(f2.d.axial_kernel[k], 0.0L);
  EXPECT_NEAR(static_cast<double>(sum_axial(f2.d)), 1.0, 1e-15);
}

TEST(DispersalKernels, GeometricWithoutNullMoveIsCorrectedForTheEdges) {
  for (int Y : {1, 6}) {
    const double M = 0.4, g = 0.5;
    const int X = 8, dxm = 4;
    const Built b = build('g', X, Y, true, M, g, dxm, 2.0, "1DProductWithoutm0");
    EXPECT_EQ(b.d.no_move_probability, 1 - M);
    // The uncorrected shape: g^j / (2Z - 1), a distribution.
    long double Z = 0;
    for (int i = 0; i <= dxm; ++i) Z += std::pow(g, i);
    std::vector<long double> shape(dxm + 1);
    for (int j = 0; j <= dxm; ++j) shape[j] = std::pow(g, j) / (2 * Z - 1);
    long double t = shape[0];
    for (int j = 1; j <= dxm; ++j) t += 2 * shape[j];
    EXPECT_NEAR(static_cast<double>(t), 1.0, 1e-15);
    // The correction, computed here the long way.
    const int D = Y == 1 ? 1 : 2;
    const double h = D == 1 ? (1 - b.d.no_move_probability) * (1 + g) / (2 * g)
                            : (1 - b.d.no_move_probability) * (1 + g) * (1 + g) / (4 * g);
    double rmax = 0;
    for (int x = 0; x < X; ++x)
      for (int y = 0; y < (D == 1 ? 1 : Y); ++y) {
        double S = 0;
        for (int xp = 0; xp < X; ++xp)
          for (int yp = 0; yp < (D == 1 ? 1 : Y); ++yp) {
            if (xp == x && yp == y) continue;
            const int ax = std::abs(x - xp), ay = std::abs(y - yp);
            if (ax > dxm || ay > dxm) continue;
            S = static_cast<double>(S + (D == 1 ? shape[ax] : shape[ax] * shape[ay]));
          }
        rmax = std::max(rmax, S * h / (h * S + b.d.no_move_probability));
      }
    EXPECT_EQ(b.d.g_rmax, rmax);
    double F = h * (1 - 1 / rmax) / (1 - 1 / M);
    if (D == 2) F = std::sqrt(F);
    EXPECT_EQ(b.d.g_F, F);
    EXPECT_EQ(b.d.g_D, D);
    for (int j = 0; j <= dxm; ++j) EXPECT_EQ(b.d.axial_kernel[j], shape[j] * F);
    EXPECT_NEAR(static_cast<double>(sum_axial(b.d)), F, 1e-14);
    EXPECT_EQ(b.d.g_uncorrected_rates.size(), static_cast<std::size_t>(D == 1 ? X : X * Y));
  }
}

TEST(DispersalKernels, BuildsOnlyWhenKernelBuiltIsClear) {
  Built b = build('b', 10, 10, true, 0.3);
  b.lat.cur.emigration_rate = 0.6;
  RunCounters counters;
  Console con(std::cout, std::cerr, std::cin, false);
  std::ostringstream sp;
  build_and_report_dispersal(b.s, counters, b.lat, b.d, con, sp);
  EXPECT_EQ(b.d.axial_kernel[1], static_cast<long double>(0.3) / 2);  // not rebuilt
  EXPECT_TRUE(counters.dispersal_summary_written);
  b.d.kernel_built = 0;
  build_and_report_dispersal(b.s, counters, b.lat, b.d, con, sp);
  EXPECT_EQ(b.d.axial_kernel[1], static_cast<long double>(0.6) / 2);
}

}  // namespace
}  // namespace gridelle
