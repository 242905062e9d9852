#pragma once
// The axial dispersal distributions selected by a one-character model code,
// and `forw`, which builds the distribution of the current phase.
#include <cstddef>
#include <ostream>
#include <vector>

#include "common/console.hpp"
#include "common/run_counters.hpp"
#include "dispersal/dispersal_state.hpp"
#include "lattice/lattice.hpp"
#include "settings/settings.hpp"

namespace gridelle {

// Range of a model code on a lattice, as forw sets it: the final dx_max (for
// '4', '5', '8' the multiplied one), dy_max and the number of migra entries.
struct DispersalRange {
  bool known = false;  // a code forw can build (every code of the table, 'S' included)
  int dx_max = 0;
  int dy_max = 0;
  std::size_t migra_size = 0;
};
DispersalRange dispersal_range(char code, bool total_disp, int DX_max, int dimRes1, int dimRes2);

// The truncated Pareto form: w(k) = pow(1/k, n), Z = sum w(1..d) in long
// double, p(k) = M*w(k)/(2Z) rounded to double, stored at migra[stride*k]
// .. migra[stride*k + stride - 1] for k = 1..d. Returns Z.
long double fill_pareto(std::vector<long double>& migra, double M, double n, int d, int stride);

// Fills migra (sized from the range) for the code of `cur` and sets
// dx_max/dy_max, migra0 and the values of the report. Writes nothing.
// Code 'S' is left to the Sichel mixture (migra stays 0 here).
void build_migra(const Settings& s, const PhaseValues& cur, DispersalState& d);

// Moments of the current migra: checksum (not for '5' and '8'), sig, kurt.
void compute_moments(char code, DispersalState& d);

// Sum of migra[|x - x'|]*migra[|y - y'|] over every other deme of a
// dimRes1 x dimRes2 lattice (1D: dimension 1, over x' only), accumulated in
// double in the order x' then y'; distances beyond dx_max add nothing.
// The immigration rates of the 'g' and 'f' reports are made from it.
double immigration_sum(const DispersalState& d, int dim, int dimRes1, int dimRes2, int x, int y);

// Builds the distribution of the current phase when deja is 0 (range,
// tables, migra, moments; the dispersal report the first time), and sets
// simulparsWrittenBool at the end of every call.
void forw(const Settings& s, RunCounters& counters, const LatticeState& lat, DispersalState& d,
          Console& con, std::ostream& simulpars);

// Drops the current distributions before a rebuild. The tables keep their
// capacity, so a rebuild of the same or a smaller size allocates nothing.
void release_distributions(DispersalState& d);

}  // namespace gridelle
