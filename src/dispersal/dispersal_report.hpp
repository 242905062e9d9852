#pragma once
// Moments of the axial dispersal distribution and the dispersal report: one
// status line on the console at each build of the first locus of the first
// data set, and a block in the run summary "simul_pars.txt" at the first
// build of the run. Numbers are written in the stream's default formatting
// (six significant digits, general notation); values said to be floats are
// converted to single precision before they are written.
//
// build_phase_kernel builds and gives the moments; its caller (build_and_report_dispersal)
// writes the report:
//   if (rep == 1 && locus == 1) write_dispersal_console_line(con, dispersal_kernel, moments);
//   if (!dispersal_summary_written) write_dispersal_summary(con, run_summary, input);
// `moments` lives with the dispersal state across builds: codes '5' and '8'
// report the checksum of the previous build. For code 'S' the summary opens
// with the range line (write_sichel_range_line) of the build.
#include <iosfwd>
#include <span>
#include <vector>

#include "common/console.hpp"
#include "settings/config_types.hpp"

namespace gridelle {

// Moments of axial_kernel[0 .. dx_max] for model code `dispersal_kernel`, by the rule of
// its row (DispersalMoments, kernel_table.hpp). Codes '5' and '8' count only
// the distances that are multiples of 3 and leave m.checksum as it was (the
// caller's value from the previous build); every other code recomputes all
// three.
void compute_dispersal_moments(KernelCode dispersal_kernel, std::span<const long double> axial_kernel,
                               int dx_max, DispersalMoments& m);

// The console status line: cursor to (0, 10), a line end, then
// "model_mig: c; checksum: ..; sigma2: ..; kurtosis: .." and a flush.
void write_dispersal_console_line(Console& con, KernelCode dispersal_kernel, const DispersalMoments& m);

// The line "(dx_max,dy_max)=(a,b)" that opens the run-summary block of code
// 'S' (written by build_sichel_axial_kernel right after the tables are allocated).
void write_sichel_range_line(std::ostream& os, int dx_max, int dy_max);

// Everything the run-summary block prints or derives its lines from, with
// the kernel's parameters of the current phase (M of 'P', 'b', 'g', 'f', g
// of 'g', 'f', n of 'P', the three of 'S').
struct DispersalReportInput : KernelParameters {
  KernelCode dispersal_kernel = KernelCode::Builtin0;
  DispersalMoments moments;  // sig and kurt of this build (common block)

  int lattice_x = 0;  // current lattice
  int lattice_y = 0;
  int void_period = 1;
  int dx_max = 0;             // final range of the build

  int D = 0;  // deme_size0 * ploidy, genes per deme at sampling time

  // Code 'g': twoD_disp is "1DProductWithoutm0" (the same test build_phase_kernel uses),
  // and then no_move_probability = 1 - M.
  bool without_m0 = false;
  double no_move_probability = 0;

  // The axial distribution as built, entries 0 .. dx_max.
  std::span<const long double> axial_kernel;
  // Code 'g' with without_m0: the uncorrected immigration rates of the demes
  // and their maximum r_max, as the edge correction used them
  // (geometric_uncorrected_rates of the table before the correction), so
  // that the r_max printed is the one the correction factor was made from.
  // One rate per deme, indexed as deme_immigration_sums. Not read otherwise.
  std::span<const double> uncorrected_rates;
  double r_max = 0;
};

// Writes the run-summary block of the build described by `in`, the one its
// kernel's row names: the lines of codes 'S', 'g', 'f' and the common block
// of every other code. `con`
// receives the warnings of the Bessel function used for the closed-form
// variance of 'S'. Throws std::invalid_argument when a table it needs is
// shorter than dx_max + 1.
void write_dispersal_summary(Console& con, std::ostream& run_summary, const DispersalReportInput& in);

// --- Immigration rates of the finite lattice (geometric models) ---

// The lattice counts as one-dimensional when lattice_y / void_period < 2 (integer
// division).
bool lattice_is_one_dimensional(int lattice_y, int void_period);

// For every deme the sum S of the axial weights of all other demes of the
// current lattice. One-dimensional: deme i of 0 .. lattice_x-1, S = sum over
// j != i of axial_kernel[|i-j|]. Two-dimensional: deme (x, y), index x*lattice_y + y,
// S = sum over (x', y') != (x, y) of axial_kernel[|x-x'|] axial_kernel[|y-y'|], x' outer,
// y' inner. Distances beyond dx_max contribute nothing; S is accumulated in
// double.
std::vector<double> deme_immigration_sums(std::span<const long double> axial_kernel, int dx_max,
                                          int lattice_x, int lattice_y, bool two_dimensional);
// The same into `sums`, reusing its capacity.
void deme_immigration_sums(std::span<const long double> axial_kernel, int dx_max, int lattice_x,
                           int lattice_y, bool two_dimensional, std::vector<double>& sums);

// h of the edge correction of code 'g' with "1DProductWithoutm0":
// (1 - no_move_probability)(1 + g)/(2g) in one dimension, (1 - no_move_probability)(1 + g)^2/(4g) in two.
double geometric_edge_h(double no_move_probability, double g, bool two_dimensional);

// The uncorrected immigration rates S h / (h S + no_move_probability) of code 'g' with
// "1DProductWithoutm0" (S from the uncorrected table) and their maximum
// r_max (starting from 0): the values build_phase_kernel uses for the correction factor.
struct ImmigrationRates {
  std::vector<double> rate;  // indexed as deme_immigration_sums
  double r_max = 0;
};
ImmigrationRates geometric_uncorrected_rates(std::span<const long double> uncorrected_axial_kernel,
                                             int dx_max, int lattice_x, int lattice_y, int void_period,
                                             double no_move_probability, double g);
// The same into `rate` (reusing its capacity, so a rebuild of the same
// lattice allocates nothing); returns r_max.
double geometric_uncorrected_rates(std::span<const long double> uncorrected_axial_kernel, int dx_max,
                                   int lattice_x, int lattice_y, int void_period, double no_move_probability,
                                   double g, std::vector<double>& rate);

}  // namespace gridelle
