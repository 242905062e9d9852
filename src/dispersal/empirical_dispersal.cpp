/*
 * Turns per-move displacement counts into relative frequencies and moments, first for each data
 * set and then for the whole run. Run tables are set up once. After a data set is simulated, its
 * counts are added to the run sums and its moments computed, and only then may its counters be
 * released. A last call computes the same moments from the run sums. Both levels write to the same
 * statistics and frequency fields, so a result must be read before the next computation replaces
 * it.
 */
#include "dispersal/empirical_dispersal.hpp"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace gridelle {

void EmpiricalDispersal::start_run(Console& con, int largest_side, int max_lattice_x, int max_lattice_y) {
  G = largest_side;
  dim1 = max_lattice_x;
  dim2 = max_lattice_y;
  // Rows 0..2G hold displacements -G..G; the loops here never read the last row. Widening G first
  // keeps the doubling out of int arithmetic.
  const std::ptrdiff_t rows = 2 * static_cast<std::ptrdiff_t>(G) + 2;
  allocate(con, effective_over_run, rows, alloc_msg::imatrix2);
  allocate(con, effective_frequencies, rows, alloc_msg::dmatrix2);
  effectiveImmigration_over_run.allocate(con, max_lattice_x + 1, max_lattice_y + 1, alloc_msg::imatrix1,
                                         alloc_msg::imatrix2);
  allEffectiveMoves_over_run.allocate(con, max_lattice_x + 1, max_lattice_y + 1, alloc_msg::imatrix1,
                                      alloc_msg::imatrix2);
  moves_over_run_x = 0;
  moves_over_run_y = 0;
}

// Must follow realised_dispersal_statistics: once `effective` is empty, the shape check there
// throws. The run sums are left untouched.
void EmpiricalDispersal::end_data_set() {
  effective.clear();
  effective.shrink_to_fit();
  effectiveImmigration.release();
  allEffectiveMoves.release();
}

namespace {

using Counts = std::vector<std::array<std::uint64_t, 4>>;

// Guards the unchecked indexing in the loops up to row 2G. For the run computation `counts` is
// effective_over_run itself, so only G and the frequency table are really tested.
void require_same_shape(const EmpiricalDispersal& ed, const Counts& counts) {
  // start_run and start_data_set size the tables alike; a mismatch means one
  // of them was not called for this run.
  if (counts.size() != 2 * static_cast<std::size_t>(ed.G) + 2 ||
      ed.effective_over_run.size() != counts.size() || ed.effective_frequencies.size() != counts.size())
    throw std::logic_error("realised dispersal tables not set up for this run");
}

// The moments of one set of counts c_x(j), c_y(j), j = 0..2G, with totals
// nx and ny. Every sum is rounded to double after each addition, in the
// order of j.
void moments(EmpiricalDispersal& ed, const Counts& c, std::uint64_t nx, std::uint64_t ny) {
  const int G = ed.G;
  double mx = 0, sx = 0, kx = 0, skx = 0, hmx = 0;
  double my = 0, sy = 0, ky = 0, sky = 0, hmy = 0;
  // Moments here are taken about zero, not about the mean. With counts 1, 2, 1 at d = -1, 0, 1,
  // the frequencies are 0.25, 0.5, 0.25, so mx = 0, sx = 0.5 and hmx = 0.5.
  for (int j = 0; j <= 2 * G; ++j) {
    const auto u = static_cast<std::size_t>(j);
    const int d = j - G;
    const double dd = static_cast<double>(d);
    const double fx = static_cast<double>(c[u][1]) / static_cast<double>(nx);
    const double fy = static_cast<double>(c[u][2]) / static_cast<double>(ny);
    ed.effective_frequencies[u][1] = fx;
    ed.effective_frequencies[u][2] = fy;
    mx += d * fx;
    sx += (d * d) * fx;
    kx += std::pow(dd, 4) * fx;
    skx += std::pow(dd, 3) * fx;
    hmx += std::abs(d) * fx;
    my += d * fy;
    sy += (d * d) * fy;
    ky += std::pow(dd, 4) * fy;
    sky += std::pow(dd, 3) * fy;
    hmy += std::abs(d) * fy;
  }
  // A second pass is needed because moments of |d| are centred on hmx and hmy, known only once the
  // first loop ends. In the example above each |d| is 0.5 from hmx, giving hsx = 0.25.
  double hsx = 0, hkx = 0, hskx = 0;
  double hsy = 0, hky = 0, hsky = 0;
  for (int j = 0; j <= 2 * G; ++j) {
    const auto u = static_cast<std::size_t>(j);
    const double fx = ed.effective_frequencies[u][1];
    const double fy = ed.effective_frequencies[u][2];
    const double ex = std::abs(j - G) - hmx;
    const double ey = std::abs(j - G) - hmy;
    hsx += (ex * ex) * fx;
    hkx += std::pow(ex, 4) * fx;
    hskx += std::pow(ex, 3) * fx;
    hsy += (ey * ey) * fy;
    hky += std::pow(ey, 4) * fy;
    hsky += std::pow(ey, 3) * fy;
  }
  ed.mean_dispx = mx;
  ed.sig_dispx = sx;
  ed.mean_abs_dispx = hmx;
  ed.sig_abs_dispx = hsx;
  // sx is zero when no counted move changed x; the ratios would then divide by zero, so they are
  // set to 0. In the example kx = 0.5, so the kurtosis is 0.5 / 0.25 - 3 = -1.
  if (sx != 0) {
    ed.kurtosis_dispx = kx / (sx * sx) - 3;
    ed.skew_dispx = skx / sx;
    ed.kurtosis_abs_dispx = hkx / (hsx * hsx) - 3;
    ed.skew_abs_dispx = hskx / hsx;
  } else {
    ed.kurtosis_dispx = ed.skew_dispx = ed.kurtosis_abs_dispx = ed.skew_abs_dispx = 0;
  }
  ed.mean_dispy = my;
  ed.sig_dispy = sy;
  ed.mean_abs_dispy = hmy;
  ed.sig_abs_dispy = hsy;
  if (sy != 0) {
    ed.kurtosis_dispy = ky / (sy * sy) - 3;
    ed.skew_dispy = sky / sy;
    ed.kurtosis_abs_dispy = hky / (hsy * hsy) - 3;
    ed.skew_abs_dispy = hsky / hsy;
  } else {
    ed.kurtosis_dispy = ed.skew_dispy = ed.kurtosis_abs_dispy = ed.skew_abs_dispy = 0;
  }
}

}  // namespace

// Call once per data set, since each call adds the counts to the run sums again.
void realised_dispersal_statistics(EmpiricalDispersal& ed) {
  require_same_shape(ed, ed.effective);
  std::uint64_t nx = 0;
  std::uint64_t ny = 0;
  for (std::size_t j = 0; j <= 2 * static_cast<std::size_t>(ed.G); ++j) {
    ed.effective_over_run[j][1] += ed.effective[j][1];
    ed.effective_over_run[j][2] += ed.effective[j][2];
    nx += ed.effective[j][1];
    ny += ed.effective[j][2];
  }
  // Deme coordinates start at 1, so row and column 0 of the matrices are skipped.
  for (int x = 1; x <= ed.dim1; ++x) {
    for (int y = 1; y <= ed.dim2; ++y) {
      const auto ux = static_cast<std::size_t>(x);
      const auto uy = static_cast<std::size_t>(y);
      ed.effectiveImmigration_over_run[ux][uy] += ed.effectiveImmigration[ux][uy];
      ed.allEffectiveMoves_over_run[ux][uy] += ed.allEffectiveMoves[ux][uy];
    }
  }
  moments(ed, ed.effective, nx, ny);
}

void run_realised_dispersal_statistics(EmpiricalDispersal& ed) {
  require_same_shape(ed, ed.effective_over_run);
  for (std::size_t j = 0; j <= 2 * static_cast<std::size_t>(ed.G); ++j) {
    // The totals grow from the zero set by start_run, so a second call in the same run would count
    // every move twice and halve the frequencies.
    ed.moves_over_run_x += ed.effective_over_run[j][1];
    ed.moves_over_run_y += ed.effective_over_run[j][2];
  }
  moments(ed, ed.effective_over_run, ed.moves_over_run_x, ed.moves_over_run_y);
}

}  // namespace gridelle
