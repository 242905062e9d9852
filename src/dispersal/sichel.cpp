#include "dispersal/sichel.hpp"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "common/fatal.hpp"
#include "common/storage.hpp"
#include "dispersal/bessel.hpp"
#include "dispersal/dispersal_report.hpp"

namespace gridelle {
namespace {

using LD = long double;

constexpr double kTwoPi = 6.283185307179586;

[[noreturn]] void nan_stop(Console& con, int step) {
  con.error(format("fn_eval (%d) in Sichelcharfunc is NaN", step));
  fatal(-1, "Sichelcharfunc NaN");
}

// Gamma(-gamma) by the five-term Lanczos series, in double precision.
double lanczos_gamma_of_minus(LD gamma) {
  const double g = static_cast<double>(gamma);
  const double x = -g - 1;
  const double t = x + 5.5;
  const double s = 1 + 76.18009173 / (x + 1) - 86.50532033 / (x + 2) + 24.01409822 / (x + 3) -
                   1.231739516 / (x + 4) + 0.00120858003 / (x + 5);
  const double lnG = std::log(2.50662827465 * s) - (t - (x + 0.5) * std::log(t));
  return std::exp(lnG);
}

}  // namespace

long double Sichelcharfunc(Console& con, long double theta, SichelParams pars) {
  const LD gamma = pars[kSichelGamma];
  const LD xi = pars[kSichelXi];
  const LD omega = pars[kSichelOmega];
  if (omega < 0) {
    // Inverse-gamma mixture, xi read as kappa = lim omega*xi.
    if (theta == 0) return 1;
    const LD z = std::sqrt(2 * xi * (1 - std::cos(theta)));
    const LD K = bessel_k(con, z, std::fabs(gamma), 2);
    if (std::isnan(K)) nan_stop(con, 1);
    const LD r = K * std::exp(-z) / std::pow(z, gamma);
    if (std::isnan(r)) nan_stop(con, 2);
    const double G = lanczos_gamma_of_minus(gamma);
    const LD q = r / G;
    if (std::isnan(q)) nan_stop(con, 3);
    return q * std::pow(2.0L, gamma + 1);
  }
  // Sichel mixture: K_gamma(omega b) / (b^gamma K_gamma(omega)), both Bessel
  // values scaled, the scaling undone by the last factor.
  const LD b = std::sqrt(1 + 2 * xi * (1 - std::cos(theta)) / omega);
  LD v = bessel_k(con, omega * b, std::fabs(gamma), 2);
  if (std::isnan(v)) nan_stop(con, 1);
  v = v / std::pow(b, gamma);
  if (std::isnan(v)) nan_stop(con, 2);
  v = v / bessel_k(con, omega, std::fabs(gamma), 2);
  if (std::isnan(v)) nan_stop(con, 3);
  v = v * std::exp((1 - b) * omega);
  if (std::isnan(v)) nan_stop(con, 4);
  return v;
}

long double sichel_axial_sigma2(Console& con, const SichelParams& pars) {
  const LD gamma = pars[kSichelGamma];
  const LD xi = pars[kSichelXi];
  const LD omega = pars[kSichelOmega];
  const LD f = pars[kSichelFraction];
  if (omega <= 0) return -(1 - f) * xi / (2 * (gamma + 1));
  const LD k1 = bessel_k(con, omega, std::fabs(gamma + 1), 2);
  const LD k0 = bessel_k(con, omega, std::fabs(gamma), 2);
  return (1 - f) * xi * k1 / k0;
}

SichelRange sichel_range(bool total_disp, int DX_max, int lattice_x, int lattice_y) {
  if (total_disp) return {DX_max, DX_max};
  return {lattice_x, std::min(lattice_x, lattice_y)};
}

SichelBuildResult build_sichel_axial_kernel(Console& con, const SichelBuildInput& in,
                                            std::vector<long double>& axial_kernel) {
  SichelBuildResult result;
  result.range = SichelRangeLine{in.dx_max, in.dy_max};
  SichelParams& pars = result.pars;
  pars[kSichelGamma] = in.Sichel_Gamma;
  pars[kSichelXi] = in.Sichel_Xi;
  pars[kSichelOmega] = in.Sichel_Omega;
  pars[kSichelFraction] = 0;
  if (pars[kSichelGamma] > 0) {
    con.error("gamma arg. must be negative");
    fatal(-1, "gamma arg. must be negative");
  }
  const LD f = pars[kSichelFraction];

  // On a circular lattice the transform is periodic with the lattice;
  // otherwise a grid fine enough for the distribution to vanish at its ends.
  const int N = edge_traits(in.EdgeEffect).periodic ? in.max_lattice_x : 100 * in.dx_max;
  std::vector<LD> c;
  allocate(con, c, N, alloc_msg::dvector);
  for (int i = 0; i < N; ++i) c[i] = std::cos(static_cast<LD>(kTwoPi) * i / N);

  const int n = N / 2;
  std::vector<LD> sicheltable;
  allocate(con, sicheltable, n + 1, alloc_msg::dvector);
  for (int j = 0; j <= n; ++j) {
    sicheltable[j] = Sichelcharfunc(con, kTwoPi * j / static_cast<double>(N), pars);
  }

  if (static_cast<int>(axial_kernel.size()) < in.dx_max + 1) axial_kernel.resize(in.dx_max + 1, 0.0L);
  // Frequencies m and N - m are paired; an even grid has the unpaired
  // frequency N/2, whose cosine is +1 or -1.
  const bool even = N % 2 == 0;
  const int m_max = even ? n - 1 : n;
  for (int k = 0; k <= in.dx_max; ++k) {
    LD sum = 0;
    for (int m = 1; m <= m_max; ++m) {
      sum += sicheltable[m] * c[static_cast<long long>(m) * k % N];
    }
    LD A = 1 + 2 * sum;
    if (even) A += sicheltable[n] * c[(k % 2) * (N / 2)];
    LD v = (1 - f) * A / N;
    if (k >= 1) v += f / N;
    axial_kernel[k] = v;
  }
  LD Z = axial_kernel[0];
  for (int k = 1; k <= in.dx_max; ++k) Z += 2 * axial_kernel[k];
  for (int k = 0; k <= in.dx_max; ++k) axial_kernel[k] = axial_kernel[k] / Z;
  result.norm = Z;
  return result;
}

}  // namespace gridelle
