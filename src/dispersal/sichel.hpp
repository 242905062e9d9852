#pragma once
// The Sichel-mixture dispersal kernel (model code 'S'): a normal variance
// mixture whose variance follows a generalised inverse Gaussian law (Sichel
// form, omega >= 0) or, in the limit omega -> 0 with omega*xi -> kappa, an
// inverse-gamma law (omega < 0, xi read as kappa). The axial distribution is
// the inverse discrete Fourier transform of the mixture's characteristic
// function on a grid of the lattice's period (circular lattice) or of 100
// times the range.
#include <array>
#include <iosfwd>
#include <vector>

#include "common/console.hpp"
#include "settings/config_types.hpp"

namespace gridelle {

// The mixture parameters (gamma, xi, omega, f); f is the fraction of the
// distribution outside the characteristic-function part (0 here).
using SichelParams = std::array<long double, 4>;
inline constexpr int kSichelGamma = 0;
inline constexpr int kSichelXi = 1;
inline constexpr int kSichelOmega = 2;
inline constexpr int kSichelFraction = 3;

// phi(theta) of the mixture along one axis; theta in radians. A value that
// is not a number at one of the steps prints "fn_eval (k) in Sichelcharfunc
// is NaN" and ends the run with status -1.
long double Sichelcharfunc(Console& con, long double theta, SichelParams pars);

// Closed-form axial variance of the mixture without edges:
//   omega < 0 (inverse gamma):  -(1 - f) kappa / (2 (gamma + 1)), kappa = xi;
//   omega = 0:                   the same inverse-gamma value;
//   omega > 0 (Sichel):          (1 - f) xi K_{gamma+1}(omega) / K_gamma(omega),
// the Bessel orders taken as absolute values (K_{-nu} = K_nu).
long double sichel_axial_sigma2(Console& con, const SichelParams& pars);

// Range of code 'S': with total_disp, dx_max = dy_max = DX_max; otherwise
// dx_max = lattice_x and dy_max = min(lattice_x, lattice_y).
struct SichelRange {
  int dx_max = 0;
  int dy_max = 0;
};
SichelRange sichel_range(bool total_disp, int DX_max, int lattice_x, int lattice_y);

// What the 'S' build reads: the current phase values and the lattice.
struct SichelBuildInput {
  double Sichel_Gamma = 0;
  double Sichel_Xi = 0;
  double Sichel_Omega = 0;
  int dx_max = 0;       // final range of the build (sichel_range)
  int dy_max = 0;       // only written on the range line
  EdgeRule EdgeEffect = EdgeRule::Circular;  // circular: the grid is the lattice period
  int max_lattice_x = 0;                     // lattice x size (the period of a circular lattice)
};

// The range the run-summary block of a build of code 'S' opens with.
struct SichelRangeLine {
  int dx_max = 0;
  int dy_max = 0;
};

struct SichelBuildResult {
  long double norm = 0;   // Z, the normalising sum of the build
  SichelParams pars{};    // (gamma, xi, omega, f = 0), for the report
  SichelRangeLine range;  // of the build, for the report's range line
};

// Builds the axial distribution of code 'S' into axial_kernel[0 .. dx_max] (axial_kernel
// is enlarged to dx_max + 1 entries when shorter; other entries are left
// alone). Writes no report: the result gives the range of its line
// "(dx_max,dy_max)=(..,..)" (write_sichel_range_line). gamma > 0 prints
// "gamma arg. must be negative" and ends the run with status -1.
SichelBuildResult build_sichel_axial_kernel(Console& con, const SichelBuildInput& in,
                                            std::vector<long double>& axial_kernel);

}  // namespace gridelle
