#include "dispersal/dispersal_report.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <ios>
#include <sstream>
#include <string>
#include <vector>

#include "support/config_codes.hpp"

namespace gridelle {
namespace {

using LD = long double;

// Expected run-summary blocks, one per kind of block. Their numbers were
// derived independently of this program (double-precision evaluation of the
// report's formulas, six significant digits).
const char* const k_b =
    R"(axial Dispersal proba : 0.3
axial sigma2 (no edges): 0.3
axial kurtosis (no edges): 0.333333
D sigma2 (no edges): 6
expected slope : 0.0833333(1D) or 0.0265258 (2D).

If kurtosis appears wrong there may be many reasons
It may be because the dispersal distribution is not
computed with enough precision.
)";

const char* const k_a =
    R"(axial Dispersal proba : 0
axial sigma2 (no edges): 0.333333
axial kurtosis (no edges): 1.66533e-16
D sigma2 (no edges): 6.66667
expected slope : 0.075(1D) or 0.0238732 (2D).

If kurtosis appears wrong there may be many reasons
It may be because the dispersal distribution is not
computed with enough precision.
)";

const char* const k_one =
    R"(axial Dispersal proba (Pareto param M): 0.666667
Pareto param n: NA
axial sigma2 (no edges): 0.666667
axial kurtosis (no edges): -1.5
D sigma2 (no edges): 13.3333
expected slope : 0.0375(1D) or 0.0119366 (2D).

If kurtosis appears wrong there may be many reasons
It may be because the dispersal distribution is not
computed with enough precision.
)";

const char* const k_P =
    R"(axial Dispersal proba (Pareto param M): 0.25
Pareto param n: 2.2
axial sigma2 (no edges): 1.29553
axial kurtosis (no edges): 23.6507
D sigma2 (no edges): 20.7285
expected slope : 0.0241213(1D) or 0.00767806 (2D).

If kurtosis appears wrong there may be many reasons
It may be because the dispersal distribution is not
computed with enough precision.
)";

const char* const k_two =
    R"(axial Dispersal proba (Pareto param M): 0.599985
Pareto param n: 3.79809
axial sigma2 (no edges): 0.999975
axial kurtosis (no edges): 46.3062
D sigma2 (no edges): 19.9995
expected slope : 0.0250006(1D) or 0.00795795 (2D).

If kurtosis appears wrong there may be many reasons
It may be because the dispersal distribution is not
computed with enough precision.
)";

const char* const k_f_2d =
    R"(immigration rates in the different demes:
0.416667 0.473118 0.473118 0.416667 
0.456897 0.509455 0.509455 0.456897 
0.416667 0.473118 0.473118 0.416667 

Dispersal proba: 0.4
half axial Dispersal distribution: 
0 0.6
1 0.114286
2 0.0571429
3 0.0285714
checksum of axial distribution: 1
effective (2D) 2N_h m parameter accounting for absorbing boundaries as in Brevane: 10.1891
Geometric param: 0.5
axial sigma2 (no edges): 2.4
D sigma2 (no edges): 30.5673
expected slope: 0.0163573(1D) or 0.00520671 (2D).
axial Dispersal proba (Pareto param M): 0.4
Pareto param n: 0.5
axial sigma2 (no edges): 1.2
axial kurtosis (no edges): 1.64286
D sigma2 (no edges): 12
expected slope : 0.0416667(1D) or 0.0132629 (2D).

If kurtosis appears wrong there may be many reasons
It may be because the dispersal distribution is not
computed with enough precision.
)";

const char* const k_g_simple_1d =
    R"(UNCORRECTED immigration rates in the different demes:
0.5 0.576324 0.595238 0.576324 0.5 
Dispersal proba (if 2D: NOT axial !): 0.5
Geometric param: 0.6
axial sigma2 (no edges): 5
D_h sigma2 : 100
Neighborhood : 200(1D) or 628.319 (2D).

1D dispersal distribution and checksum:
0 0.5 0.5
1 0.11489 0.729779
2 0.0689338 0.867647
3 0.0413603 0.950368
4 0.0248162 1
)";

const char* const k_g_simple_2d =
    R"(UNCORRECTED immigration rates in the different demes:
0.416667 0.473118 0.473118 0.416667 
0.456897 0.509455 0.509455 0.456897 
0.416667 0.473118 0.473118 0.416667 

Dispersal proba (if 2D: NOT axial !): 0.4
Geometric param: 0.5
axial sigma2 (no edges): 2.4
D_h sigma2 : 24
Neighborhood : 48(1D) or 150.796 (2D).

1D dispersal distribution and checksum:
0 0.6 0.6
1 0.114286 0.828571
2 0.0571429 0.942857
3 0.0285714 1
)";

const char* const k_g_wo_1d =
    R"(UNCORRECTED immigration rates in the different demes:
0.175829 0.253373 0.276836 0.276836 0.253373 0.175829 
maximal immigration rate before correction: 0.276836
immigration rates in the different demes:
0.192794 
0.275322 
0.3 
0.3 
0.275322 
0.192794 

Dispersal proba (if 2D: NOT axial !): 0.3
Geometric param: 0.4
effective (2D) 2N_h m parameter accounting for edge effects: 4.8
D_h sigma2 : 9.33333
Neighborhood : 18.6667(1D) or 58.6431 (2D).

marginal terms and checksum 
x=y=0:  0.7 0.7
x=1: 0.101351 0.902703
x=2: 0.0405405 0.983784
x=3: 0.0162162 1.01622
x=4: 0.00648649 1.02919
x=5: 0.00259459 1.03438
)";

const char* const k_g_wo_2d =
    R"(UNCORRECTED immigration rates in the different demes:
0.378489 0.443167 0.378489 
0.458672 0.516956 0.458672 
0.458672 0.516956 0.458672 
0.378489 0.443167 0.378489 

maximal immigration rate before correction: 0.516956
immigration rates in the different demes:
0.460494 0.527297 0.460494 
0.542876 0.6 0.542876 
0.542876 0.6 0.542876 
0.460494 0.527297 0.460494 

Dispersal proba (if 2D: NOT axial !): 0.6
Geometric param: 0.3
effective (2D) 2N_h m parameter accounting for edge effects: 14.4
D_h sigma2 : 11.2365
Neighborhood : 22.473(1D) or 70.601 (2D).

marginal terms and checksum 
x=y=0:  0.4 0.4
 x=0,y<>0 :0.226896 0.626896
x=1: 0.0680688 0.763033
x=2: 0.0204206 0.803875
x=3: 0.00612619 0.816127
)";

const char* const k_S_sichel =
    R"(non charfunc fraction: 0
Sichel mixture:
gamma=-2.2
xi=1.3
omega=0.7
axial sigma2 (no edges): 0.328616
D sigma2 (no edges): 3.28616
expected slope: 0.152153(1D) or 0.0484319 (2D).
)";

const char* const k_S_invgamma =
    R"(non charfunc fraction: 0
Inverse Gamma mixture: 
gamma=-3
kappa (i.e. lim (omega xi))= 2
axial sigma2 (no edges): 0.5
D sigma2 (no edges): 5
expected slope: 0.1(1D) or 0.031831 (2D).
)";


struct CaptureConsole {
  std::ostringstream out;
  std::ostringstream err;
  std::istringstream in;
  Console con{out, err, in, false};
};

// ---- Axial tables of the kernels, as the builds define them ----

// w(k) = (1/k)^n, p(k) = M w(k) / (2 Z), each p(k) rounded to double.
std::vector<LD> pareto(double M, double n, int d) {
  std::vector<LD> m(d + 1, 0.0L);
  LD Z = 0;
  for (int i = 1; i <= d; ++i) Z += std::pow(1.0 / i, n);
  m[0] = 1 - M;
  for (int k = 1; k <= d; ++k) m[k] = static_cast<double>(M * std::pow(1.0 / k, n) / (2 * Z));
  return m;
}

// Codes '5' and '8': entries 3k, 3k+1, 3k+2 hold p(k); dx_max = 3d.
std::vector<LD> pareto_step3(double m0, double n, int d) {
  const std::vector<LD> p = pareto(1 - m0, n, d);
  std::vector<LD> m(3 * d + 3, 0.0L);
  m[0] = m[1] = m[2] = m0;
  for (int k = 1; k <= d; ++k) m[3 * k] = m[3 * k + 1] = m[3 * k + 2] = p[k];
  return m;
}

// Code '0': 0.7, 0.06, 0.03, then a Pareto tail of mass 0.12 from 3 on.
std::vector<LD> code0(int dx_max) {
  std::vector<LD> m(dx_max + 1, 0.0L);
  m[0] = 0.7;
  m[1] = 0.06;
  m[2] = 0.03;
  const LD c = 0.3L - 2 * static_cast<LD>(0.06) - 2 * static_cast<LD>(0.03);
  LD Z = 0;
  for (int i = 3; i <= dx_max; ++i) Z += std::pow(1.0 / i, 2.51829);
  for (int k = 3; k <= dx_max; ++k) m[k] = c * std::pow(1.0 / k, 2.51829) / (2 * Z);
  return m;
}

// Code 'g' without "1DProductWithoutm0".
std::vector<LD> geometric(double M, double g, int dx_max) {
  std::vector<LD> m(dx_max + 1, 0.0L);
  m[0] = 1 - M;
  LD Z = 0;
  for (int i = 1; i <= dx_max; ++i) Z += std::pow(g, i - 1);
  for (int k = 1; k <= dx_max; ++k) m[k] = (1 - m[0]) * std::pow(g, k - 1) / (2 * Z);
  return m;
}

// Code 'g' with "1DProductWithoutm0": the shape g^j / (2Z - 1), and the same
// multiplied by the edge-correction factor F.
std::vector<LD> geometric_shape(double g, int dx_max) {
  std::vector<LD> m(dx_max + 1, 0.0L);
  LD Z = 0;
  for (int i = 0; i <= dx_max; ++i) Z += std::pow(static_cast<LD>(g), i);
  for (int j = 0; j <= dx_max; ++j) m[j] = std::pow(static_cast<LD>(g), j) / (2 * Z - 1);
  return m;
}

std::vector<LD> edge_corrected(const std::vector<LD>& shape, double M, double g, int lattice_x, int lattice_y,
                               int dx_max) {
  const double no_move_probability = 1 - M;
  const bool two_d = !lattice_is_one_dimensional(lattice_y, 1);
  const double h = geometric_edge_h(no_move_probability, g, two_d);
  const ImmigrationRates r =
      geometric_uncorrected_rates(shape, dx_max, lattice_x, lattice_y, 1, no_move_probability, g);
  double F = h * (1 - 1 / r.r_max) / (1 - 1 / M);
  if (two_d) F = std::sqrt(F);
  std::vector<LD> m = shape;
  for (LD& v : m) v *= F;
  return m;
}

// Code 'f': weights g^k over the whole lattice (L = max size - 1), stored up
// to dx_max.
std::vector<LD> lattice_geometric(double M, double g, int lattice_x, int lattice_y, int dx_max) {
  const int L = std::max(lattice_x, lattice_y) - 1;
  std::vector<LD> m(dx_max + 1, 0.0L);
  m[0] = 1 - M;
  LD Z = 0;
  for (int j = 1; j <= L; ++j) Z += std::pow(static_cast<LD>(g), j);
  for (int k = 1; k <= std::min(L, dx_max); ++k) m[k] = (M / 2) * std::pow(static_cast<LD>(g), k) / Z;
  return m;
}

DispersalReportInput input(char code, const std::vector<LD>& axial_kernel, int dx_max, int lattice_x,
                           int lattice_y, int D) {
  DispersalReportInput in;
  in.dispersal_kernel = kernel_of_code(code);
  in.axial_kernel = axial_kernel;
  in.dx_max = dx_max;
  in.lattice_x = lattice_x;
  in.lattice_y = lattice_y;
  in.void_period = 1;
  in.D = D;
  compute_dispersal_moments(kernel_of_code(code), axial_kernel, dx_max, in.moments);
  return in;
}

std::string summary(const DispersalReportInput& in) {
  CaptureConsole c;
  std::ostringstream os;
  write_dispersal_summary(c.con, os, in);
  EXPECT_EQ(c.out.str() + c.err.str(), "");
  return os.str();
}

// ---- Run-summary blocks ----

TEST(DispersalReportBlocks, CommonBlockOfTheFixedAndParametricCodes) {
  {
    const std::vector<LD> m{0.7L, 0.15L};
    DispersalReportInput in = input('b', m, 1, 10, 10, 20);
    in.emigration_rate = 0.3;
    EXPECT_EQ(summary(in), k_b);
  }
  {
    // Kurtosis in long double of the double-valued table (2/3, 1/6): the
    // exact value 0 is missed by the rounding of 1/6.
    const std::vector<LD> m{2.0 / 3.0, 1.0 / 6.0};
    EXPECT_EQ(summary(input('a', m, 1, 10, 10, 20)), k_a);
  }
  {
    // Code '1' has no Pareto parameters: its emigration rate 2/3 and NA.
    const std::vector<LD> m{1.0 / 3.0, 1.0 / 3.0};
    EXPECT_EQ(summary(input('1', m, 1, 10, 10, 20)), k_one);
  }
  {
    const std::vector<LD> m = pareto(0.25, 2.2, 10);
    DispersalReportInput in = input('P', m, 10, 10, 10, 16);
    in.emigration_rate = 0.25;
    in.Pareto_Shape = 2.2;
    EXPECT_EQ(summary(in), k_P);
  }
  {
    // Built-in '2' with total_disp: M = 0.599985, n = 3.79809435, and
    // D sigma2 = float(20 sig).
    const std::vector<LD> m = pareto(0.599985, 3.79809435, 49);
    const DispersalReportInput in = input('2', m, 49, 10, 10, 20);
    EXPECT_EQ(summary(in), k_two);
    std::ostringstream ds;
    ds << "D sigma2 (no edges): " << static_cast<float>(in.moments.sig * 20) << "\n";
    EXPECT_NE(summary(in).find(ds.str()), std::string::npos);
  }
}

TEST(DispersalReportBlocks, LatticeWideGeometric) {
  // 3 x 4 lattice, range 5: L = 3, entries 4 and 5 are 0.
  const std::vector<LD> m = lattice_geometric(0.4, 0.5, 3, 4, 5);
  DispersalReportInput in = input('f', m, 5, 3, 4, 10);
  in.emigration_rate = 0.4;
  in.GeoG = 0.5;
  EXPECT_EQ(summary(in), k_f_2d);
}

TEST(DispersalReportBlocks, GeometricInBothTwoDispFormsOnLinesAndPlanes) {
  {
    const std::vector<LD> m = geometric(0.5, 0.6, 4);
    DispersalReportInput in = input('g', m, 4, 5, 1, 20);
    in.emigration_rate = 0.5;
    in.GeoG = 0.6;
    const std::string text = summary(in);
    EXPECT_EQ(text, k_g_simple_1d);
    // One-dimensional: the rates share one line, the next line follows a line end.
    EXPECT_NE(text.find(" \nDispersal proba (if 2D: NOT axial !): "), std::string::npos);
  }
  {
    const std::vector<LD> m = geometric(0.4, 0.5, 3);
    DispersalReportInput in = input('g', m, 3, 3, 4, 10);
    in.emigration_rate = 0.4;
    in.GeoG = 0.5;
    EXPECT_EQ(summary(in), k_g_simple_2d);
  }
  struct Case {
    double M, g;
    int lattice_x, lattice_y, dx_max, D;
    const char* expected;
  };
  const Case without_m0[] = {
      {0.3, 0.4, 6, 1, 5, 8, k_g_wo_1d},
      {0.6, 0.3, 4, 3, 3, 12, k_g_wo_2d},
  };
  for (const Case& t : without_m0) {
    const std::vector<LD> shape = geometric_shape(t.g, t.dx_max);
    const std::vector<LD> m = edge_corrected(shape, t.M, t.g, t.lattice_x, t.lattice_y, t.dx_max);
    DispersalReportInput in = input('g', m, t.dx_max, t.lattice_x, t.lattice_y, t.D);
    in.emigration_rate = t.M;
    in.GeoG = t.g;
    in.without_m0 = true;
    in.no_move_probability = 1 - t.M;
    const ImmigrationRates before = geometric_uncorrected_rates(shape, t.dx_max, t.lattice_x, t.lattice_y, 1,
                                                                in.no_move_probability, t.g);
    in.uncorrected_rates = before.rate;
    in.r_max = before.r_max;
    EXPECT_EQ(summary(in), t.expected);
  }
}

TEST(DispersalReportBlocks, SichelAndInverseGammaMixtures) {
  const std::vector<LD> m(11, 0.0L);  // not read by the block
  DispersalReportInput in = input('S', m, 10, 10, 10, 10);
  in.Sichel_Gamma = -2.2;
  in.Sichel_Xi = 1.3;
  in.Sichel_Omega = 0.7;
  EXPECT_EQ(summary(in), k_S_sichel);
  in.Sichel_Gamma = -3;
  in.Sichel_Xi = 2;
  in.Sichel_Omega = -1;
  EXPECT_EQ(summary(in), k_S_invgamma);
}

TEST(DispersalReportBlocks, WritesInDefaultFormattingAndRestoresTheStream) {
  CaptureConsole c;
  std::ostringstream os;
  os << std::fixed;
  os.precision(2);
  const std::vector<LD> m{0.7L, 0.15L};
  DispersalReportInput in = input('b', m, 1, 10, 10, 20);
  in.emigration_rate = 0.3;
  write_dispersal_summary(c.con, os, in);
  EXPECT_EQ(os.str(), k_b);
  EXPECT_TRUE(os.flags() & std::ios_base::fixed);
  EXPECT_EQ(os.precision(), 2);
}

TEST(DispersalReportBlocks, ShortTablesAreRefused) {
  CaptureConsole c;
  std::ostringstream os;
  const std::vector<LD> shape = geometric_shape(0.5, 2);
  DispersalReportInput in = input('g', shape, 2, 3, 3, 10);
  in.without_m0 = true;  // but no uncorrected rates given
  EXPECT_THROW(write_dispersal_summary(c.con, os, in), std::invalid_argument);
}

// ---- Moments and the console line ----

TEST(DispersalMoments, BuiltInKernelsWithTotalRange) {
  struct Case {
    char code;
    std::vector<LD> axial_kernel;
    int dx_max;
    double sig, kurt;
  };
  const Case cases[] = {
      {'0', code0(15), 15, 4.0000, 15.027},
      {'2', pareto(0.599985, 3.79809435, 49), 49, 0.99998, 46.306},
      {'3', pareto(0.6, 1.246085, 48), 48, 100.00, 7.9913},
      {'6', pareto(0.719326, 2.0334337244, 48), 48, 19.609, 36.558},
      {'7', pareto(0.702504, 2.313010658, 49), 49, 10.042, 62.237},
      {'9', pareto(0.700013, 2.74376568, 48), 48, 4.0000, 94.770},
      {'5', pareto_step3(0.913378, 4.43153111547, 16), 48, 1.0000, 46.305},
      {'8', pareto_step3(0.678842, 4.1598694692, 16), 48, 4.0000, 15.000},
  };
  for (const Case& t : cases) {
    DispersalMoments m;
    compute_dispersal_moments(kernel_of_code(t.code), t.axial_kernel, t.dx_max, m);
    EXPECT_NEAR(static_cast<double>(m.sig) / t.sig, 1.0, 6e-5) << t.code;
    EXPECT_NEAR(static_cast<double>(m.kurt) / t.kurt, 1.0, 6e-5) << t.code;
    if (t.code != '5' && t.code != '8') {
      EXPECT_NEAR(static_cast<double>(m.checksum), 1.0, 1e-15) << t.code;
    }
  }
}

TEST(DispersalMoments, CodeBAndTheStepThreeCodes) {
  // 'b' with M = 0.3: checksum 1, sig = K4 = 0.3, kurt = 0.3/0.09 - 3.
  DispersalMoments m;
  const std::vector<LD> b{1 - 0.3, 0.3 / 2};
  compute_dispersal_moments(kernel_of_code('b'), b, 1, m);
  EXPECT_NEAR(static_cast<double>(m.checksum), 1.0, 1e-18);
  EXPECT_NEAR(static_cast<double>(m.sig), 0.3, 1e-17);
  EXPECT_NEAR(static_cast<double>(m.kurt), 0.3 / 0.09 - 3, 1e-14);

  // '5' and '8' skip the distances between multiples of 3 and keep the
  // checksum of the previous build.
  std::vector<LD> t(7, 0.0L);
  t[0] = 0.5;
  t[1] = t[2] = 0.25;  // would change every moment if counted
  t[3] = 0.2;
  t[6] = 0.05;
  m.checksum = 0.75L;
  compute_dispersal_moments(kernel_of_code('5'), t, 6, m);
  EXPECT_EQ(m.checksum, 0.75L);
  const LD sig = 2 * 9 * 0.2L + 2 * 36 * 0.05L;
  const LD k4 = 2 * 81 * 0.2L + 2 * 1296 * 0.05L;
  EXPECT_NEAR(static_cast<double>(m.sig), static_cast<double>(sig), 1e-15);
  EXPECT_NEAR(static_cast<double>(m.kurt), static_cast<double>(k4 / (sig * sig) - 3), 1e-13);
  // Any other code counts every distance and recomputes the checksum.
  compute_dispersal_moments(kernel_of_code('4'), t, 6, m);
  EXPECT_NEAR(static_cast<double>(m.checksum), 0.5 + 2 * (0.25 + 0.25 + 0.2 + 0.05), 1e-15);
}

TEST(DispersalMoments, ConsoleLine) {
  CaptureConsole c;
  DispersalMoments m;  // first build of a '5' kernel: checksum still 0
  compute_dispersal_moments(kernel_of_code('5'), pareto_step3(0.913378, 4.43153111547, 16), 48, m);
  write_dispersal_console_line(c.con, kernel_of_code('5'), m);
  std::ostringstream expected;
  expected << "\nmodel_mig: 5; checksum: 0; sigma2: " << m.sig << "; kurtosis: " << m.kurt;
  EXPECT_EQ(c.out.str(), expected.str());
  EXPECT_EQ(c.out.str().substr(0, 36), "\nmodel_mig: 5; checksum: 0; sigma2: ");

  CaptureConsole d;
  const std::vector<LD> b{0.7L, 0.15L};
  compute_dispersal_moments(kernel_of_code('b'), b, 1, m);
  write_dispersal_console_line(d.con, kernel_of_code('b'), m);
  EXPECT_EQ(d.out.str(), "\nmodel_mig: b; checksum: 1; sigma2: 0.3; kurtosis: 0.333333");
}

// ---- Immigration rates ----

TEST(ImmigrationRates, SumsOverTheOtherDemes) {
  // 1D, 4 demes, range 2: distance 3 contributes nothing.
  const std::vector<LD> m{0.5L, 0.2L, 0.05L};
  const std::vector<double> s1 = deme_immigration_sums(m, 2, 4, 1, false);
  ASSERT_EQ(s1.size(), 4u);
  EXPECT_DOUBLE_EQ(s1[0], 0.2 + 0.05);
  EXPECT_DOUBLE_EQ(s1[1], 0.2 + 0.2 + 0.05);
  EXPECT_DOUBLE_EQ(s1[3], s1[0]);
  // 2D, 2 x 3: deme (0, 0) sees (0,1) (0,2) (1,0) (1,1) (1,2).
  const std::vector<double> s2 = deme_immigration_sums(m, 2, 2, 3, true);
  ASSERT_EQ(s2.size(), 6u);
  EXPECT_NEAR(s2[0], 0.5 * 0.2 + 0.5 * 0.05 + 0.2 * 0.5 + 0.2 * 0.2 + 0.2 * 0.05, 1e-16);
  EXPECT_NEAR(s2[1], 2 * 0.5 * 0.2 + 0.2 * 0.5 + 2 * 0.2 * 0.2, 1e-16);
  EXPECT_TRUE(lattice_is_one_dimensional(1, 1));
  EXPECT_TRUE(lattice_is_one_dimensional(5, 3));
  EXPECT_FALSE(lattice_is_one_dimensional(6, 3));
}

}  // namespace
}  // namespace gridelle
