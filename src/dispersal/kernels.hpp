#pragma once
// The axial dispersal distributions selected by a one-character model code,
// and `build_phase_kernel`, which builds the distribution of the current phase.
#include <cstddef>
#include <optional>
#include <ostream>
#include <vector>

#include "common/console.hpp"
#include "dispersal/dispersal_report.hpp"
#include "dispersal/dispersal_state.hpp"
#include "dispersal/sichel.hpp"
#include "lattice/lattice.hpp"
#include "settings/run_counters.hpp"
#include "settings/settings.hpp"

namespace gridelle {

// Range of a model code on a lattice, as build_phase_kernel sets it: the final dx_max (for
// '4', '5', '8' the multiplied one), dy_max and the number of axial_kernel entries
// (wide_dispersal_range, from the kernel's row, in an int). A phase without
// a kernel (a code the program has none for) has no range.
struct DispersalRange {
  bool known = false;  // a kernel was given
  int dx_max = 0;
  int dy_max = 0;
  std::size_t axial_kernel_size = 0;
};
DispersalRange dispersal_range(std::optional<KernelCode> code, bool total_disp, int DX_max, int lattice_x,
                               int lattice_y);

// The truncated Pareto form: w(k) = pow(1/k, n), Z = sum w(1..d) in long
// double, p(k) = M*w(k)/(2Z) rounded to double, stored at axial_kernel[stride*k]
// .. axial_kernel[stride*k + stride - 1] for k = 1..d. Returns Z.
long double fill_pareto(std::vector<long double>& axial_kernel, double M, double n, int d, int stride);

// Sets the range, sizes axial_kernel, axial_cumulative_x and axial_cumulative_y and fills axial_kernel for
// the code of `cur` (with no_move_probability and the edge correction of 'g' under
// "1DProductWithoutm0"). Writes nothing. Code 'S' is left to the Sichel
// mixture, which build_phase_kernel runs next (axial_kernel stays 0 here).
void build_axial_kernel(const Settings& s, const PhaseValues& cur, DispersalState& d);

// Moments of the current axial_kernel (compute_dispersal_moments): checksum (not
// for '5' and '8', which keep the checksum of the previous build), sig, kurt.
void compute_moments(KernelCode code, DispersalState& d);

// What the run-summary block of the last build prints, from the settings,
// the current phase values and the state of the build (D = deme_size0 * ploidy;
// for code 'g' with "1DProductWithoutm0" the uncorrected rates and r_max the
// edge correction was made from).
DispersalReportInput dispersal_report_input(const Settings& s, const PhaseValues& cur,
                                            const DispersalState& d);

// What a call of build_phase_kernel built, for its caller to report.
struct DispersalBuild {
  bool built = false;  // kernel_built was 0: the distribution of the phase was built
  KernelCode code = KernelCode::Builtin0;
  DispersalMoments moments;  // checksum, sig and kurt of the build
  // Code 'S': the range of the line "(dx_max,dy_max)=(..,..)" that opens
  // its run-summary block.
  std::optional<SichelRangeLine> sichel_range;
};

// Builds the distribution of the current phase when kernel_built is 0: the range,
// the tables, axial_kernel (code 'S' through the Sichel mixture) and the moments.
// Writes nothing: the caller reports the build (the console line, the
// run-summary block from dispersal_report_input).
DispersalBuild build_phase_kernel(const Settings& s, const LatticeState& lat, DispersalState& d,
                                  Console& con);

// The report page's record of the distribution just built.
BuiltDistribution built_distribution(const LatticeState& lat, const DispersalState& d);

// Drops the current distributions before a rebuild. The tables keep their
// capacity, so a rebuild of the same or a smaller size allocates nothing.
void release_distributions(DispersalState& d);

}  // namespace gridelle
