#pragma once
// The dispersal distributions of the current build: the axial distribution
// `axial_kernel`, the axial cumulative tables of the constant route, the per-origin
// tables of the density-weighted route, the rebuild flags and the moments
// the dispersal report prints.
#include <cstddef>
#include <cstdint>
#include <climits>
#include <string_view>
#include <vector>

#include "settings/config_types.hpp"

namespace gridelle {

// Per-origin tables of the density-weighted route.
//
// Slots: one cumulative table per origin slot pair (sx, sy), sx = 1..K,
// sy = 1..L, over the displacements ordered dy ascending and, within one dy,
// dx ascending. Cell c = (dy + dy_max) * nx + (dx + dx_max) holds R(c)/denom,
// the running weight up to and including c over the origin's total weight.
// An absorbed displacement (destination off an absorbing lattice) adds no
// weight, so its cell repeats the value before it: its interval is empty,
// which is what the table's 0.0 entry means. Storing the running value
// instead of 0.0 keeps every slot non-decreasing, so a draw is a binary
// search (`entry` gives the 0.0 back).
//
// AxisTables: on a lattice with void nodes and non-circular edges the node
// sizes are d on the multiples of the period and 0 elsewhere, a product of
// one factor per axis, so every origin's weights are the product of an x
// factor and a y factor. Each coordinate x = 1..lattice_x gets its own
// cumulative x factor (and each y its own y factor); a draw reads the two
// tables of its origin, so a deme near an edge sees its own truncated kernel.
struct OriginTables {
  enum class Kind { None, Slots, AxisTables };
  Kind kind = Kind::None;
  bool filled = false;  // filled for the current build

  int dx_max = 0, dy_max = 0;
  int nx = 0, ny = 0;  // 2*dx_max + 1, 2*dy_max + 1

  // Slots.
  int K = 0, L = 0;
  std::vector<int> slot_x;  // slot of coordinate x (index 0..max_lattice_x+1)
  std::vector<int> slot_y;
  std::vector<double> cells;           // K * L * nx * ny
  std::vector<double> denom_of_slot;   // K * L
  // Compact copy of the slots for the draws (empty when a slot decreases
  // somewhere or is too long): of each slot only cell 0 and the cells whose
  // value exceeds the one before, in order; a cell left out repeats the value
  // before it, so it is never the first cell above a uniform. Slot s holds
  // entries compact_begin[s] .. compact_begin[s + 1] - 1 (s = (sx - 1) * L +
  // sy - 1): the value and the cell. Its guide, entries s * (guide_buckets
  // + 1) + b, gives the first entry whose value exceeds b / guide_buckets.
  std::vector<std::int32_t> compact_begin;
  std::vector<double> compact_value;
  std::vector<std::uint16_t> compact_cell;
  int guide_buckets = 0;
  std::vector<std::uint16_t> guide;
  // Finer buckets over u for slots of many cells, entries s * (direct_buckets
  // + 1) + b: the cell every u of bucket b (b <= u * direct_buckets < b + 1)
  // draws from slot s when no entry of the slot lies inside the bucket,
  // kDirectMixed otherwise (and for u = 1). None (0) for small slots.
  static constexpr std::uint16_t kDirectMixed = 0xFFFF;
  // A slot table has kDirectBuckets direct buckets or none.
  static constexpr int kDirectBuckets = 4096;
  int direct_buckets = 0;
  // The direct entries hold the move itself, (dx + dx_max) | (dy + dy_max)
  // << 8, rather than the cell (slots of at most 255 x 255 cells).
  bool direct_moves = false;
  std::vector<std::uint16_t> direct;
  // The direct entries of the slot of origin (x, y) start at direct_x[x] +
  // direct_y[y]: (slot_x[x] - 1) * L * (direct_buckets + 1) and (slot_y[y]
  // - 1) * (direct_buckets + 1), -1 for a coordinate without a slot (the
  // origin then has none). Empty without direct buckets.
  std::vector<std::int64_t> direct_x, direct_y;
  // c / nx as (c * nx_inverse) >> 64 (exact for every 32-bit c), set with
  // the guide.
  std::uint64_t nx_inverse = 0;

  // AxisTables.
  int X = 0, Y = 0;
  std::vector<double> axis_x;  // X rows of nx running sums (row x - 1)
  std::vector<double> axis_y;  // Y rows of ny running sums (row y - 1)
  int deme_size = 0;           // node size of the occupied nodes
  int period = 1;              // void period

  // Destinations of one origin along x and y while a table is filled (-1:
  // off an absorbing lattice).
  std::vector<int> dest_x;
  std::vector<int> dest_y;

  std::size_t cells_per_slot() const {
    return static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
  }
  std::size_t slot_offset(int sx, int sy) const {
    return (static_cast<std::size_t>(sx - 1) * static_cast<std::size_t>(L) +
            static_cast<std::size_t>(sy - 1)) *
           cells_per_slot();
  }
  const double* slot(int sx, int sy) const { return cells.data() + slot_offset(sx, sy); }
  double* slot(int sx, int sy) { return cells.data() + slot_offset(sx, sy); }
};

// The axial distribution of one build, kept for the run's HTML report.
struct BuiltDistribution {
  int phase = 0;
  KernelCode code = KernelCode::Builtin0;
  std::vector<double> axial_kernel;  // distances 0..dx_max
  double sig = 0;
  double kurt = 0;
};

// The one-axis draw of the constant route on the generator's word r rather
// than on the float uniform u(r) = U(r) rounded to float. u(r) never
// decreases as r grows, so each comparison of u(r) with an entry F of an
// axial table, "F < u" or "u < F", changes its answer once along r: it is
// "r >= lo" or "r < hi" for integer thresholds found when the table is
// filled. The draw then compares 32-bit words only, and gives the answer
// of every comparison of the float draw. `guide` (when the table never
// decreases) starts the search near the answer: entry b is the first move
// whose interval can hold a word with top bits b.
struct AxisDraw {
  int dmax = -1;                // -1: not built
  bool sorted = false;          // hi never decreases: the guide is valid
  int guide_shift = 32;         // bucket of r: r >> guide_shift
  std::uint64_t lo_zero = 1;    // "0 < u" is "r >= lo_zero"
  std::vector<std::uint64_t> hi;  // "u < F(d)" is "r < hi[dmax + d]"; then 2^32
  std::vector<std::uint64_t> lo;  // "F(d) < u" is "r >= lo[dmax + d]"
  std::vector<std::int32_t> guide;
  // Finer buckets holding the move itself when no threshold falls inside
  // the bucket (every word of it gives that move), kMixed otherwise; empty
  // when the table decreases somewhere or its moves do not fit.
  static constexpr std::int16_t kMixed = INT16_MIN;
  int direct_shift = 32;
  std::vector<std::int16_t> direct;
  std::vector<long double> source;  // the table the thresholds were found for
  // Whether the table never decreases (from F(-dmax) >= 0) and the move 0
  // has mass (F(0) - F(-1) > 0, in the table's long double), and whether
  // the table has any (F(dmax) > 0).
  bool zero_has_mass = false;
  bool has_mass = false;
};

struct DispersalState {
  // Range of a move: dx_min = -dx_max, dy_min = -dy_max.
  int dx_min = 0, dx_max = 0, dy_min = 0, dy_max = 0;
  // Axial distribution, entries 0..size-1 (distances 0..dx_max used).
  std::vector<long double> axial_kernel;
  double no_move_probability = 0;  // "1DProductWithoutm0": probability of no move at all
  // Axial cumulative tables, entry d_max + k for k = -d_max..d_max.
  std::vector<long double> axial_cumulative_x;
  std::vector<long double> axial_cumulative_y;
  // The same tables as word thresholds, for the draws (filled with them).
  AxisDraw draw_x;
  AxisDraw draw_y;
  OriginTables origin_tables;

  int kernel_built = 0;         // 1 once the current phase's distribution is built
  int axial_tables_filled = 0;  // 1 once axial_cumulative_x/axial_cumulative_y are filled for the build

  // Normalising sum and moments of the build, printed by the dispersal
  // report. A phase start puts norm, sig and kurt back to 0; the checksum
  // stays, since codes '5' and '8' do not compute it and report the value
  // of the previous build.
  long double norm = 0;
  long double checksum = 0;
  long double sig = 0;
  long double kurt = 0;

  // Code 'g' with "1DProductWithoutm0": the edge correction of the last
  // build, which the dispersal report prints.
  int g_D = 0;               // 1 or 2: dimension of the lattice
  double g_h = 0;
  double g_rmax = 0;         // largest uncorrected immigration rate
  double g_F = 0;            // factor applied to axial_kernel
  // Uncorrected immigration rates (geometric_uncorrected_rates): 1D deme i
  // at [i], 2D deme (x, y) at [x * lattice_y + y] (0-based coordinates).
  std::vector<double> g_uncorrected_rates;

  // When set, every build of the first locus of the first data set is kept
  // in `builds` (the HTML report draws them).
  bool record_builds = false;
  std::vector<BuiltDistribution> builds;
};

}  // namespace gridelle
