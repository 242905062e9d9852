// build_phase_kernel with its report: which builds write the console status line and the
// run-summary block, the checksum kept across builds, code 'S' built by the
// Sichel mixture, the edge correction of 'g' printed as it was applied, and
// genealogies that draw their moves from the Sichel table.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "dispersal/dispersal_report.hpp"
#include "dispersal/kernels.hpp"
#include "genealogy/genealogy.hpp"
#include "genealogy_fixture.hpp"
#include "support/config_codes.hpp"

namespace gridelle {
namespace {

using LD = long double;

// One build_phase_kernel caller: settings, the current phase and the dispersal state, with
// captured console and run summary.
struct Builder {
  Settings s;
  LatticeState lat;
  DispersalState d;
  RunCounters counters;
  std::ostringstream out, err, run_summary;
  std::istringstream in;
  Console con{out, err, in, false};

  Builder(int X, int Y, const char* twoD = "Simple1DProduct") {
    s = testing::one_phase(X, Y, 5, 'b');
    s.ploidy = 2;
    s.twoD_disp = two_d_of_name(twoD);
    counters.rep = 1;
    counters.locus = 1;
    lat.cur.lattice_x = X;
    lat.cur.lattice_y = Y;
    lat.cur.void_period = 1;
    lat.cur.emigration_rate = 0.4;
    lat.cur.GeoG = 0.5;
    lat.cur.DX_max = 4;
    lat.cur.Pareto_Shape = 2.0;
  }
  // A phase start with model `code`, then build_phase_kernel.
  void build(char code) {
    lat.cur.dispersal_kernel = kernel_of_code(code);
    d.kernel_built = 0;
    d.sig = d.kurt = d.norm = 0;
    release_distributions(d);
    build_and_report_dispersal(s, counters, lat, d, con, run_summary);
  }
};

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

template <class T>
std::string fmt(T v) {
  std::ostringstream os;
  os << v;
  return os.str();
}

TEST(DispersalBuildPhaseKernel, StatusLineAtEveryBuildOfTheFirstLocusSummaryOncePerRun) {
  Builder b(10, 10);
  b.build('b');
  EXPECT_EQ(b.out.str(), "\nmodel_mig: b; checksum: 1; sigma2: 0.4; kurtosis: " +
                             fmt(static_cast<LD>(0.4L / (0.4L * 0.4L) - 3)));
  const std::string first_summary = b.run_summary.str();
  EXPECT_EQ(first_summary.rfind("axial Dispersal proba : 0.4\n", 0), 0u);
  EXPECT_TRUE(b.counters.dispersal_summary_written);
  // A later phase of the same locus with another code: a new status line,
  // no new summary lines.
  b.build('2');
  EXPECT_EQ(count(b.out.str(), "\nmodel_mig: "), 2);
  EXPECT_NE(b.out.str().find("\nmodel_mig: 2; checksum: 1; sigma2: " + fmt(b.d.sig) + "; kurtosis: "),
            std::string::npos);
  EXPECT_NEAR(static_cast<double>(b.d.sig), 0.99998, 1e-5);
  EXPECT_EQ(b.run_summary.str(), first_summary);
  // Builds of later loci or data sets write nothing at all.
  for (auto [rep, locus] : {std::pair{1, 2}, std::pair{2, 1}}) {
    b.counters.rep = rep;
    b.counters.locus = locus;
    const std::string before = b.out.str();
    b.build('P');
    EXPECT_EQ(b.out.str(), before);
    EXPECT_EQ(b.run_summary.str(), first_summary);
  }
  // A call that builds nothing (kernel_built set) writes nothing either.
  b.counters.rep = b.counters.locus = 1;
  const std::string before = b.out.str();
  build_and_report_dispersal(b.s, b.counters, b.lat, b.d, b.con, b.run_summary);
  EXPECT_EQ(b.out.str(), before);
}

TEST(DispersalBuildPhaseKernel, SummaryOfTheFirstBuildIsTheBlockOfItsCode) {
  // The summary written by build_phase_kernel is the report of the state it built.
  for (char code : {'0', '1', '2', '4', '5', 'a', 'b', 'P', 'f', 'g'}) {
    Builder b(6, 4);
    b.build(code);
    std::ostringstream expected;
    Console quiet(b.err, b.err, b.in, false);
    write_dispersal_summary(quiet, expected, dispersal_report_input(b.s, b.lat.cur, b.d));
    EXPECT_EQ(b.run_summary.str(), expected.str()) << code;
    EXPECT_FALSE(b.run_summary.str().empty()) << code;
  }
  // D is the number of genes per deme at sampling time: deme_size0 * ploidy.
  Builder b(6, 4);
  b.s.phase[0].deme_size = 7;
  b.build('b');
  EXPECT_EQ(dispersal_report_input(b.s, b.lat.cur, b.d).D, 14);
  EXPECT_NE(b.run_summary.str().find("D sigma2 (no edges): " + fmt(static_cast<float>(0.4L * 14)) + "\n"),
            std::string::npos);
}

TEST(DispersalBuildPhaseKernel, StepThreeCodesShowThePreviousChecksum) {
  Builder b(10, 10);
  b.build('5');
  EXPECT_EQ(b.out.str().rfind("\nmodel_mig: 5; checksum: 0; sigma2: ", 0), 0u);
  b.build('a');
  const LD checksum_a = b.d.checksum;
  b.build('8');
  // The checksum of the 'a' build.
  EXPECT_EQ(b.d.checksum, checksum_a);
  const std::string tail = b.out.str().substr(b.out.str().rfind("\nmodel_mig: "));
  EXPECT_EQ(tail.rfind("\nmodel_mig: 8; checksum: 1; sigma2: " + fmt(b.d.sig) + "; ", 0), 0u) << tail;
}

TEST(DispersalBuildPhaseKernel, SichelBuildFillsAxialKernelAndWritesItsBlock) {
  Builder b(10, 10);
  b.s.EdgeEffect = edge_of_number(1);  // grid of 100 * dx_max
  b.lat.cur.Sichel_Gamma = -1.5;
  b.lat.cur.Sichel_Xi = 2;
  b.lat.cur.Sichel_Omega = 0.8;
  b.build('S');
  ASSERT_EQ(b.d.dx_max, 4);
  LD total = b.d.axial_kernel[0];
  for (int k = 1; k <= 4; ++k) {
    EXPECT_GT(b.d.axial_kernel[k], 0.0L);
    EXPECT_LT(b.d.axial_kernel[k], b.d.axial_kernel[k - 1]);
    total += 2 * b.d.axial_kernel[k];
  }
  EXPECT_NEAR(static_cast<double>(total), 1.0, 1e-15);
  EXPECT_GT(b.d.norm, 0.0L);  // the normalising sum of the transform
  EXPECT_NEAR(static_cast<double>(b.d.checksum), 1.0, 1e-15);
  const std::string sp = b.run_summary.str();
  EXPECT_EQ(sp.rfind("(dx_max,dy_max)=(4,4)\nnon charfunc fraction: 0\nSichel mixture:\ngamma=-1.5\n", 0), 0u)
      << sp;
  // 2 * K_{1/2}(0.8) / K_{3/2}(0.8) = 2 * 0.8 / 1.8.
  EXPECT_NE(sp.find("axial sigma2 (no edges): " + fmt(2 * 0.8 / 1.8) + "\n"), std::string::npos) << sp;
  EXPECT_EQ(count(sp, "\n"), 9);
  EXPECT_EQ(b.out.str().rfind("\nmodel_mig: S; checksum: 1; sigma2: " + fmt(b.d.sig), 0), 0u);
  // A second build (the run summary written): neither the range line nor
  // the block again, but the status line.
  b.lat.cur.Sichel_Omega = -1;
  b.build('S');
  EXPECT_EQ(b.run_summary.str(), sp);
  EXPECT_EQ(count(b.out.str(), "\nmodel_mig: S; "), 2);
}

// build_phase_kernel builds and writes nothing: what the report shows comes back to the
// caller, for every code, the Sichel range included.
TEST(DispersalBuildPhaseKernel, BuildWritesNothingAndGivesTheReportsData) {
  for (char code : {'b', 'S'}) {
    Builder b(10, 10);
    b.s.EdgeEffect = edge_of_number(1);
    b.lat.cur.Sichel_Gamma = -1.5;
    b.lat.cur.Sichel_Xi = 2;
    b.lat.cur.Sichel_Omega = 0.8;
    b.lat.cur.dispersal_kernel = kernel_of_code(code);
    b.d.kernel_built = 0;
    const DispersalBuild built = build_phase_kernel(b.s, b.lat, b.d, b.con);
    EXPECT_EQ(b.out.str() + b.err.str(), "") << code;
    ASSERT_TRUE(built.built) << code;
    EXPECT_EQ(built.code, kernel_of_code(code));
    EXPECT_EQ(built.moments.sig, b.d.sig) << code;
    EXPECT_EQ(built.moments.kurt, b.d.kurt) << code;
    EXPECT_EQ(built.moments.checksum, b.d.checksum) << code;
    EXPECT_EQ(built.sichel_range.has_value(), code == 'S');
    if (built.sichel_range) {
      EXPECT_EQ(built.sichel_range->dx_max, b.d.dx_max);
      EXPECT_EQ(built.sichel_range->dy_max, b.d.dy_max);
    }
    // Built already: nothing to build, nothing to report.
    EXPECT_FALSE(build_phase_kernel(b.s, b.lat, b.d, b.con).built) << code;
    EXPECT_FALSE(b.counters.dispersal_summary_written);
  }
}

TEST(DispersalBuildPhaseKernel, GeometricEdgeCorrectionIsPrintedAsApplied) {
  for (int Y : {1, 5}) {
    Builder b(7, Y, "1DProductWithoutm0");
    b.lat.cur.emigration_rate = 0.45;
    b.lat.cur.GeoG = 0.55;
    b.build('g');
    const std::string sp = b.run_summary.str();
    // r_max as the correction used it.
    EXPECT_NE(sp.find("maximal immigration rate before correction: " + fmt(b.d.g_rmax) + "\n"),
              std::string::npos)
        << sp;
    double F = b.d.g_h * (1 - 1 / b.d.g_rmax) / (1 - 1 / 0.45);
    if (Y > 1) F = std::sqrt(F);
    EXPECT_EQ(b.d.g_F, F);
    // The uncorrected rates listed are the ones r_max is the largest of.
    std::string rates;
    for (int x = 0; x < 7; ++x) {
      for (int y = 0; y < (Y > 1 ? Y : 1); ++y)
        rates += fmt(b.d.g_uncorrected_rates[static_cast<std::size_t>(x * (Y > 1 ? Y : 1) + y)]) + " ";
      if (Y > 1) rates += "\n";
    }
    EXPECT_EQ(sp.rfind("UNCORRECTED immigration rates in the different demes:\n" + rates + "\n", 0), 0u)
        << sp;
    double largest = 0;
    for (double r : b.d.g_uncorrected_rates) largest = std::max(largest, r);
    EXPECT_EQ(largest, b.d.g_rmax);
  }
}

// ---- Genealogies drawing from the Sichel table ----

Settings sichel_torus(int void_period) {
  Settings s = testing::one_phase(9, 9, 4, 'S', 0);
  for (auto& ph : s.phase) {
    ph.Sichel_Gamma = -1.5;
    ph.Sichel_Xi = 2;
    ph.Sichel_Omega = 0.8;
    ph.DX_max = 4;
    ph.void_period = void_period;
  }
  s.dim_sample1 = 3;
  s.dim_sample2 = 3;
  s.sample_spacing = 3;
  s.xmin_sample = 3;  // occupied nodes: multiples of the void period
  s.ymin_sample = 3;
  s.sampled_per_deme = 2;
  return s;
}

TEST(DispersalBuildPhaseKernel, SichelMovesOnATorusFollowTheBuiltTable) {
  testing::World w(sichel_torus(1));
  start_locus(w.ctx());
  run_generation(w.ctx());
  const DispersalState& d = w.disp;
  ASSERT_EQ(d.dx_max, 4);
  ASSERT_EQ(d.axial_tables_filled, 1);
  // The axial cumulative table is the one of the transform.
  LD F = 0;
  for (int k = -4; k <= 4; ++k) {
    F += d.axial_kernel[static_cast<std::size_t>(std::abs(k))];
    EXPECT_NEAR(static_cast<double>(d.axial_cumulative_x[static_cast<std::size_t>(k + 4)]),
                static_cast<double>(F), 1e-15)
        << k;
  }
  // One-axis draws follow axial_kernel (within four standard errors).
  const int n = 40000;
  std::vector<int> hits(9, 0);
  for (int i = 0; i < n; ++i) ++hits[static_cast<std::size_t>(axial_move_x(w.ctx()) + 4)];
  for (int k = -4; k <= 4; ++k) {
    const double p = static_cast<double>(d.axial_kernel[static_cast<std::size_t>(std::abs(k))]);
    const double se = std::sqrt(n * p * (1 - p));
    EXPECT_NEAR(hits[static_cast<std::size_t>(k + 4)], n * p, 4 * se + 1) << k;
  }
}

// Runs generations until one lineage remains, at most `cap` of them.
int mrca_within(testing::World& w, int cap) {
  start_locus(w.ctx());
  while (w.lin.lineage_count > 1 && w.gen.currentGeneration < cap) run_generation(w.ctx());
  return w.lin.lineage_count == 1 ? w.gen.currentGeneration : -1;
}

TEST(DispersalBuildPhaseKernel, SichelGenealogiesEndOnBothRoutes) {
  // Constant route (homogeneous torus) and density-weighted route (void
  // nodes every 3rd node): the sample spans nine demes, so a genealogy ends
  // only if lineages move.
  for (int void_period : {1, 3}) {
    testing::World w(sichel_torus(void_period));
    for (int locus = 1; locus <= 3; ++locus) {
      w.new_locus(locus);
      const int g = mrca_within(w, 2000000);
      EXPECT_GT(g, 0) << "vide " << void_period << " locus " << locus;
    }
  }
}

// Theory check. On a torus every kernel here is symmetric, so the chain of
// the displacement between two lineages has the uniform law as its
// stationary law, and two genes sampled in one deme coalesce after n K
// generations on average (n occupied demes of K genes each), whatever the
// kernel; without any move they would coalesce after K.
TEST(DispersalTheory, TwoGenesOfOneDemeCoalesceAfterNKGenerationsOnATorus) {
  struct Case {
    const char* what;
    char code;
    const char* twoD;
    double gamma, xi, omega;
    int void_period;
  };
  const Case cases[] = {
      {"Sichel", 'S', "Simple1DProduct", -1.5, 2, 0.8, 1},
      {"inverse gamma", 'S', "Simple1DProduct", -2.5, 3, -1, 1},
      {"inverse gamma, void nodes", 'S', "Simple1DProduct", -2.5, 3, -1, 2},
      {"geometric", 'g', "Simple1DProduct", 0, 0, 0, 1},
      {"geometric without m0", 'g', "1DProductWithoutm0", 0, 0, 0, 1},
  };
  const int X = 6, K = 2, loci = 3000;
  for (const Case& c : cases) {
    Settings s = testing::one_phase(X, X, K, c.code, 0);
    s.twoD_disp = two_d_of_name(c.twoD);
    s.n_locus = loci;
    for (auto& ph : s.phase) {
      ph.Sichel_Gamma = c.gamma;
      ph.Sichel_Xi = c.xi;
      ph.Sichel_Omega = c.omega;
      ph.DX_max = 3;
      ph.emigration_rate = 0.4;
      ph.GeoG = 0.5;
      ph.void_period = c.void_period;
    }
    s.xmin_sample = s.ymin_sample = c.void_period;  // an occupied node
    s.sampled_per_deme = 2;                         // two haploid genes
    testing::World w(s, 2024);
    w.out.setstate(std::ios_base::badbit);  // no "aleat=" lines
    double sum = 0, sum2 = 0;
    for (int locus = 1; locus <= loci; ++locus) {
      w.new_locus(locus);
      const double g = simulate_genealogy(w.ctx());
      sum += g;
      sum2 += g * g;
    }
    const double mean = sum / loci;
    const double se = std::sqrt((sum2 / loci - mean * mean) / loci);
    const int n = (X / c.void_period) * (X / c.void_period);
    EXPECT_NEAR(mean, n * K, 4 * se) << c.what << " (standard error " << se << ")";
  }
}

}  // namespace
}  // namespace gridelle
