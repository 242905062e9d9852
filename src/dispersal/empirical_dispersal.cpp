#include "dispersal/empirical_dispersal.hpp"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace gridelle {

void EmpiricalDispersal::start_run(Console& con, int grande_dim, int dim_reseau1,
                                   int dim_reseau2) {
  G = grande_dim;
  dim1 = dim_reseau1;
  dim2 = dim_reseau2;
  const std::ptrdiff_t rows = 2 * static_cast<std::ptrdiff_t>(G) + 2;
  allocate(con, effective_moy, rows, alloc_msg::imatrix2);
  allocate(con, deffective, rows, alloc_msg::dmatrix2);
  effectiveImmigration_moy.allocate(con, dim_reseau1 + 1, dim_reseau2 + 1, alloc_msg::imatrix1,
                                    alloc_msg::imatrix2);
  cumulEffectiveImmigration_moy.allocate(con, dim_reseau1 + 1, dim_reseau2 + 1,
                                         alloc_msg::imatrix1, alloc_msg::imatrix2);
  cum_moyx = 0;
  cum_moyy = 0;
}

void EmpiricalDispersal::end_data_set() {
  effective.clear();
  effective.shrink_to_fit();
  effectiveImmigration.release();
  cumulEffectiveImmigration.release();
}

namespace {

using Counts = std::vector<std::array<std::uint64_t, 4>>;

void require_same_shape(const EmpiricalDispersal& ed, const Counts& counts) {
  // start_run and start_data_set size the tables alike; a mismatch means one
  // of them was not called for this run.
  if (counts.size() != 2 * static_cast<std::size_t>(ed.G) + 2 ||
      ed.effective_moy.size() != counts.size() || ed.deffective.size() != counts.size())
    throw std::logic_error("realised dispersal tables not set up for this run");
}

// The moments of one set of counts c_x(j), c_y(j), j = 0..2G, with totals
// nx and ny. Every sum is rounded to double after each addition, in the
// order of j.
void moments(EmpiricalDispersal& ed, const Counts& c, std::uint64_t nx, std::uint64_t ny) {
  const int G = ed.G;
  double mx = 0, sx = 0, kx = 0, skx = 0, hmx = 0;
  double my = 0, sy = 0, ky = 0, sky = 0, hmy = 0;
  for (int j = 0; j <= 2 * G; ++j) {
    const auto u = static_cast<std::size_t>(j);
    const int d = j - G;
    const double dd = static_cast<double>(d);
    const double fx = static_cast<double>(c[u][1]) / static_cast<double>(nx);
    const double fy = static_cast<double>(c[u][2]) / static_cast<double>(ny);
    ed.deffective[u][1] = fx;
    ed.deffective[u][2] = fy;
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
  double hsx = 0, hkx = 0, hskx = 0;
  double hsy = 0, hky = 0, hsky = 0;
  for (int j = 0; j <= 2 * G; ++j) {
    const auto u = static_cast<std::size_t>(j);
    const double fx = ed.deffective[u][1];
    const double fy = ed.deffective[u][2];
    const double ex = std::abs(j - G) - hmx;
    const double ey = std::abs(j - G) - hmy;
    hsx += (ex * ex) * fx;
    hkx += std::pow(ex, 4) * fx;
    hskx += std::pow(ex, 3) * fx;
    hsy += (ey * ey) * fy;
    hky += std::pow(ey, 4) * fy;
    hsky += std::pow(ey, 3) * fy;
  }
  ed.moy_dispx = mx;
  ed.sig_dispx = sx;
  ed.moy_demidispx = hmx;
  ed.sig_demidispx = hsx;
  if (sx != 0) {
    ed.kurto_dispx = kx / (sx * sx) - 3;
    ed.skew_dispx = skx / sx;
    ed.kurto_demidispx = hkx / (hsx * hsx) - 3;
    ed.skew_demidispx = hskx / hsx;
  } else {
    ed.kurto_dispx = ed.skew_dispx = ed.kurto_demidispx = ed.skew_demidispx = 0;
  }
  ed.moy_dispy = my;
  ed.sig_dispy = sy;
  ed.moy_demidispy = hmy;
  ed.sig_demidispy = hsy;
  if (sy != 0) {
    ed.kurto_dispy = ky / (sy * sy) - 3;
    ed.skew_dispy = sky / sy;
    ed.kurto_demidispy = hky / (hsy * hsy) - 3;
    ed.skew_demidispy = hsky / hsy;
  } else {
    ed.kurto_dispy = ed.skew_dispy = ed.kurto_demidispy = ed.skew_demidispy = 0;
  }
}

}  // namespace

void calcul_stat_disp(EmpiricalDispersal& ed) {
  require_same_shape(ed, ed.effective);
  std::uint64_t nx = 0;
  std::uint64_t ny = 0;
  for (std::size_t j = 0; j <= 2 * static_cast<std::size_t>(ed.G); ++j) {
    ed.effective_moy[j][1] += ed.effective[j][1];
    ed.effective_moy[j][2] += ed.effective[j][2];
    nx += ed.effective[j][1];
    ny += ed.effective[j][2];
  }
  for (int x = 1; x <= ed.dim1; ++x) {
    for (int y = 1; y <= ed.dim2; ++y) {
      const auto ux = static_cast<std::size_t>(x);
      const auto uy = static_cast<std::size_t>(y);
      ed.effectiveImmigration_moy[ux][uy] += ed.effectiveImmigration[ux][uy];
      ed.cumulEffectiveImmigration_moy[ux][uy] += ed.cumulEffectiveImmigration[ux][uy];
    }
  }
  moments(ed, ed.effective, nx, ny);
}

void calcul_stat_disp_moy(EmpiricalDispersal& ed) {
  require_same_shape(ed, ed.effective_moy);
  for (std::size_t j = 0; j <= 2 * static_cast<std::size_t>(ed.G); ++j) {
    ed.cum_moyx += ed.effective_moy[j][1];
    ed.cum_moyy += ed.effective_moy[j][2];
  }
  moments(ed, ed.effective_moy, ed.cum_moyx, ed.cum_moyy);
}

}  // namespace gridelle
