#pragma once
// A report of a plausible run, built without simulating: a 20 x 20 lattice
// with one diploid individual per deme, a geometric kernel at sampling time
// and a Pareto kernel further back, identity decaying with ln distance at the
// expected slope, realised dispersal close to the kernel, a few unvisited
// demes. Shared by the page tests and the browser test.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

#include "output/html_report.hpp"

namespace gridelle::testing {

// Small deterministic noise in [-1, 1].
struct SampleNoise {
  std::uint32_t state = 12345u;
  double next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / static_cast<double>(1u << 23) - 1.0;
  }
};

inline void fill_moments(HtmlReportPhase& ph, double genes_per_deme) {
  double s2 = 0, s4 = 0;
  for (std::size_t k = 1; k < ph.axial_kernel.size(); ++k) {
    const double kk = static_cast<double>(k);
    s2 += 2 * kk * kk * ph.axial_kernel[k];
    s4 += 2 * kk * kk * kk * kk * ph.axial_kernel[k];
  }
  ph.sigma2 = s2;
  ph.kurtosis = s4 / (s2 * s2) - 3;
  ph.genes_per_deme = genes_per_deme;
  ph.neighbourhood = 6.283185307179586 * genes_per_deme * s2;
}

inline HtmlReportData sample_report_data() {
  SampleNoise noise;
  HtmlReportData d;
  d.title = "GridelleSettings.txt, run simul_";
  d.settings = {{"Lattice", "20 x 20, absorbing boundaries"},
                {"Individuals per deme", "1 (diploid)"},
                {"Sample", "10 x 10 demes from (6, 6), step 1"},
                {"Mutation model", "SMM, mu = 0.0005"},
                {"Dispersal, phase 0", "g: Mig = 0.3, GeoG = 0.3"},
                {"Dispersal, phase 1 (from generation 200)", "2: Pareto, n = 3.798"},
                {"Seeds", "67144630"}};
  d.model_summary = "Lattice 20 x 20; 1 individual per node\nSMM, mu=0.0005; 20 loci\n";
  d.data_sets = 20;
  d.loci = 20;
  d.elapsed_seconds = 7.84;
  d.mrca_mean = 2816.4;
  d.mrca_max = 11734;
  d.lattice_2d = true;
  d.record.version = "Gridelle version 1.2 (Release build)";
  d.record.has_seed = true;
  d.record.seed = 67144630;
  d.record.seed_source = "the last number of Random_Seeds, modulo 2^32";
  d.record.phases = {{0, 0, 20, 20, 1, "", "g, geometric kernel",
                      {{"Total_Emigration_Rate0", 0.3}, {"Geometric_Shape0", 0.3}, {"disp_max0", 20}}},
                     {1, 200, 20, 20, 1, "", "P, Pareto kernel",
                      {{"Total_Emigration_Rate1", 0.599985}, {"Pareto_Shape1", 3.79809435}, {"disp_max1", 49}}}};
  d.record.phases_note = "Not reached by any genealogy: phase 2 (from generation 20000).";
  d.statistics.q0 = 0.452;
  d.statistics.q1 = 0.2871;
  d.statistics.q1_last = 9;
  d.statistics.fis = 0.2315;
  d.statistics.fis_ratio = 0.2309;

  // Phase 0: geometric kernel, M = 0.3, g = 0.3, dx_max = 20.
  HtmlReportPhase p0;
  p0.phase = 0;
  p0.label = "geometric (g), M = 0.3, g = 0.3";
  {
    const int dx = 20;
    const double M = 0.3, g = 0.3;
    double Z = 0;
    for (int i = 1; i <= dx; ++i) Z += std::pow(g, i - 1);
    p0.axial_kernel.push_back(1 - M);
    for (int k = 1; k <= dx; ++k) p0.axial_kernel.push_back(M * std::pow(g, k - 1) / (2 * Z));
  }
  fill_moments(p0, 2);
  // Phase 1: truncated Pareto, M = 0.599985, n = 3.79809435, d = 49.
  HtmlReportPhase p1;
  p1.phase = 1;
  p1.label = "Pareto (2), M = 0.6, n = 3.798";
  {
    const int dx = 49;
    const double M = 0.599985, n = 3.79809435;
    double Z = 0;
    for (int i = 1; i <= dx; ++i) Z += std::pow(1.0 / i, n);
    p1.axial_kernel.push_back(1 - M);
    for (int k = 1; k <= dx; ++k) p1.axial_kernel.push_back(M * std::pow(1.0 / k, n) / (2 * Z));
  }
  fill_moments(p1, 2);
  d.phases = {p0, p1};

  // Identity by distance: (Q0 - Qr)/(1 - Q0) = c + b ln r with b = 1/(2 pi D sigma2).
  const double b = 1 / (6.283185307179586 * 2 * p0.sigma2);
  const double q0 = 0.452;
  for (int r = 0; r <= 12; ++r) {
    const double q = r == 0 ? q0 : q0 - (1 - q0) * (0.31 + b * std::log(r)) + 0.006 * noise.next();
    d.ibd.distance.push_back(r);
    d.ibd.qr_mean.push_back(q);
    d.ibd.qr_se.push_back(0.011 + 0.002 * noise.next() + 0.0004 * r);
  }
  d.ibd.expected_slope = b;

  // Realised dispersal: the kernel thinned by the absorbing edges.
  const int G = 20;
  std::vector<double> fx(2 * G + 1), fy(2 * G + 1);
  double sx = 0, sy = 0;
  for (int j = 0; j <= 2 * G; ++j) {
    const int a = std::abs(j - G);
    const double k = p0.axial_kernel[static_cast<std::size_t>(a)];
    fx[static_cast<std::size_t>(j)] = k * (1 - a / 24.0) * (1 + 0.03 * noise.next());
    fy[static_cast<std::size_t>(j)] = k * (1 - a / 24.0) * (1 + 0.03 * noise.next());
    sx += fx[static_cast<std::size_t>(j)];
    sy += fy[static_cast<std::size_t>(j)];
  }
  for (int j = 0; j <= 2 * G; ++j) {
    fx[static_cast<std::size_t>(j)] /= sx;
    fy[static_cast<std::size_t>(j)] /= sy;
  }
  d.realised.freq_x = fx;
  d.realised.freq_y = fy;
  d.realised.immigration.assign(20, std::vector<double>(20));
  for (int x = 1; x <= 20; ++x)
    for (int y = 1; y <= 20; ++y) {
      const int edge = std::min({x - 1, 20 - x, y - 1, 20 - y});
      const double rate = 0.51 - 0.07 * std::exp(-edge) + 0.012 * noise.next();
      d.realised.immigration[static_cast<std::size_t>(x - 1)][static_cast<std::size_t>(y - 1)] = rate;
    }
  for (auto [x, y] : {std::pair{1, 1}, {20, 1}, {1, 20}, {20, 20}, {2, 20}})
    d.realised.immigration[static_cast<std::size_t>(x - 1)][static_cast<std::size_t>(y - 1)] =
        std::numeric_limits<double>::quiet_NaN();

  d.loci_stats.scope = "all 20 data sets";
  for (int l = 0; l < 400; ++l) {
    d.loci_stats.allele_counts.push_back(std::round(9 + 4 * noise.next()));
    d.loci_stats.heterozygosity.push_back(0.68 + 0.16 * noise.next());
    d.loci_stats.size_variance.push_back(6 + 5 * noise.next());
  }
  // The data sets one by one; data set 7 is out of line.
  HtmlReportSpread q0s{"q0", "Q0 (within-individual identity)", {}}, fis{"fis", "Fis", {}};
  for (int k = 1; k <= 20; ++k) {
    q0s.values.push_back(0.452 + 0.03 * noise.next() + (k == 7 ? 0.12 : 0));
    fis.values.push_back(0.2315 + 0.02 * noise.next());
  }
  d.spreads = {q0s, fis};

  // The exact expectation beside the simulated identity.
  for (int r = 0; r <= 12; ++r)
    d.ibd.expected_qr.push_back(r == 0 ? q0 : q0 - (1 - q0) * (0.30 + b * std::log(r)));

  // The lattice of phase 0: a zone of 3 individuals per deme in x 1-5, a
  // void node every other node inside it, the sample of 10 x 10 demes.
  d.design.lattice_x = 20;
  d.design.lattice_y = 20;
  d.design.edge = EdgeRule::AbsorbingRedraw;
  d.design.size_source = "Ind_Per_Pop0 = 1; zone x 1-5, y 1-20: 3 per deme, a deme every 2 nodes";
  d.design.deme_size.assign(20, std::vector<int>(20, 1));
  d.design.in_zone.assign(20, std::vector<bool>(20, false));
  for (int x = 1; x <= 5; ++x)
    for (int y = 1; y <= 20; ++y) {
      d.design.in_zone[static_cast<std::size_t>(x - 1)][static_cast<std::size_t>(y - 1)] = true;
      d.design.deme_size[static_cast<std::size_t>(x - 1)][static_cast<std::size_t>(y - 1)] =
          x % 2 == 0 && y % 2 == 0 ? 3 : 0;
    }
  for (int c = 0; c < 10; ++c)
    for (int r = 0; r < 10; ++r) d.design.sampled.push_back({6 + c, 6 + r, c * 10 + r + 1});

  // The history: phase 0 to generation 200, then phase 1 with a logistic
  // change of deme size up to the oldest ancestor.
  HtmlReportEpoch e0, e1;
  e0.phase = 0;
  e0.start = 0;
  e0.end = 200;
  e0.lattice_x = e0.lattice_y = 20;
  e0.kernel = "g, geometric kernel";
  e0.sigma2 = p0.sigma2;
  e0.size = {{0, 1}, {200, 1}};
  e1.phase = 1;
  e1.start = 200;
  e1.lattice_x = e1.lattice_y = 20;
  e1.kernel = "P, Pareto kernel";
  e1.sigma2 = p1.sigma2;
  for (int i = 0; i <= 40; ++i) {
    const double g = 200 * std::pow(11734.0 / 200, i / 40.0);
    e1.size.push_back({g, std::floor(40 / (39 * std::exp(-0.002 * (g - 200)) + 1))});
  }
  d.history = {e0, e1};
  return d;
}

}  // namespace gridelle::testing
