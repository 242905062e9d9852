#pragma once
// Cumulative tables the moves are drawn from: the axial tables axial_cumulative_x and
// axial_cumulative_y of the constant route, the per-origin tables of the
// density-weighted route, and the searches that turn a uniform into a move.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "common/console.hpp"
#include "dispersal/dispersal_state.hpp"
#include "lattice/lattice.hpp"
#include "random/mtrand.hpp"
#include "settings/config_types.hpp"
#include "settings/settings.hpp"

namespace gridelle {

// cum[dmax + k], k = -dmax..dmax: the running sum of axial_kernel[|i|] over
// i = -dmax..k, each partial sum rounded to double, over the total, in long
// double. Entry 2*dmax is 1.
void fill_axial_cumulative(const std::vector<long double>& axial_kernel, int dmax,
                           std::vector<long double>& cum);
// Fills axial_cumulative_x, and axial_cumulative_y when the lattice is two-dimensional
// (lattice_y/void_period >= 2) and the mode reads it.
void fill_axial_tables(const PhaseValues& cur, TwoDMode mode, DispersalState& d);

// One-axis move for the single-precision uniform u: the d in -dmax..dmax
// with F(d-1) < u < F(d), F(d) = cum[dmax + d], F(-dmax-1) = 0. A u that
// lies in no interval (on a boundary value, or at or above the last one)
// gives the move 0. Binary search; the same move as the ordered search.
int axis_move(const long double* cum, int dmax, float u);
// The ordered search: move 0 first, then 1, 2, ... up, then -1, -2, ...
// down (the reference of the binary search).
int axis_move_ordered(const long double* cum, int dmax, float u);

// Thresholds and guide of `out` for the axial table cum[0..2*dmax] (an
// AxisDraw); rebuilt only when the table differs from the one it was built
// for. Allocates only beyond the capacity reserved by reserve_axis_draw.
void build_axis_draw(const long double* cum, int dmax, AxisDraw& out);
void reserve_axis_draw(int dmax, AxisDraw& out);
// Number of guide buckets for a table of n = 2*dmax + 1 entries.
int axis_draw_buckets(int n);

// The direct buckets of an axial draw, taken once for a loop (see
// SlotDrawView): the move of word r, or the search when its bucket is mixed.
struct AxisDrawView {
  const std::int16_t* direct;  // null: none
  int shift;
  const AxisDraw* table;
  explicit AxisDrawView(const AxisDraw& t)
      : direct(t.direct.empty() ? nullptr : t.direct.data()), shift(t.direct_shift), table(&t) {}
  __attribute__((always_inline)) int move(std::uint32_t r) const;
  // move() for a view known to have direct buckets, whose shift is known to
  // be Shift (0: not known, the view's own).
  template <int Shift>
  __attribute__((always_inline)) int move_direct_with(std::uint32_t r) const;
  // move_direct_with<Shift> of the word whose MTRand::next_word_high() is h
  // (Shift at least MTRand::kHighBits: the bucket reads only the bits h
  // shares with the word).
  template <int Shift>
  __attribute__((always_inline)) int move_direct_high(std::uint32_t h) const;
};

// Whether two axial draws give the same move for every word: they were
// built from the same table (a loop drawing along both axes then reads one
// set of buckets, half the cache lines).
inline bool same_axis_draw(const AxisDraw& a, const AxisDraw& b) { return a.dmax == b.dmax && a.source == b.source; }

// Number of direct buckets for a table of n entries (0: none).
int axis_draw_direct_buckets(int n);

// axis_move(cum, dmax, u(r)) for the word r, u(r) = the uniform of r rounded
// to float, from the thresholds of a table built by build_axis_draw.
int axis_draw_search(const AxisDraw& t, std::uint32_t r);
inline int axis_draw_move(const AxisDraw& t, std::uint32_t r) {
  if (!t.direct.empty()) {
    const int m = t.direct[static_cast<std::size_t>(r >> t.direct_shift)];
    if (m != AxisDraw::kMixed) return m;
  }
  return axis_draw_search(t, r);
}
inline int AxisDrawView::move(std::uint32_t r) const {
  if (direct != nullptr) {
    const int m = direct[r >> shift];
    if (m != AxisDraw::kMixed) return m;
  }
  return axis_draw_search(*table, r);
}
template <int Shift>
inline int AxisDrawView::move_direct_with(std::uint32_t r) const {
  const int m = direct[r >> (Shift != 0 ? Shift : shift)];
  return m != AxisDraw::kMixed ? m : axis_draw_search(*table, r);
}
template <int Shift>
inline int AxisDrawView::move_direct_high(std::uint32_t h) const {
  static_assert(Shift >= MTRand::kHighBits, "the bucket must not read the bits the last tempering step sets");
  const int m = direct[h >> Shift];
  return m != AxisDraw::kMixed ? m : axis_draw_search(*table, MTRand::finish_word(h));
}
inline int axis_draw_search(const AxisDraw& t, std::uint32_t r) {
  const int dmax = t.dmax;
  const int n = 2 * dmax + 1;
  const std::uint64_t* hi = t.hi.data();
  const std::uint64_t* lo = t.lo.data();
  const std::uint64_t w = r;
  int i;
  if (t.sorted) {
    // The first entry with u < F: from the guide entry of r's bucket (hi[n]
    // is 2^32, above every word, and stops the search). Buckets hold one
    // entry at most but for tables with close entries: one step without a
    // branch, then the rare longer search.
    i = t.guide[static_cast<std::size_t>(r >> t.guide_shift)];
    i += w >= hi[i];
    while (w >= hi[i]) ++i;
  } else {
    // The steps of axis_move, comparison for comparison.
    const std::uint64_t below0 = dmax >= 1 ? lo[dmax - 1] : t.lo_zero;
    if (w >= below0 && w < hi[dmax]) return 0;
    i = static_cast<int>(std::upper_bound(hi, hi + n, w) - hi);
  }
  if (i == n) return 0;
  const std::uint64_t low = i == 0 ? t.lo_zero : lo[i - 1];
  if (!(w >= low)) return 0;
  return i - dmax;
}

// Index of the cell of a non-decreasing table t[0..n-1] whose interval
// (t[c-1], t[c]) holds u strictly (t[-1] = 0), or -1 when u lies in none.
int cell_of(const double* t, int n, double u);

// Destination coordinate of origin x moved by dx along an axis of size n
// while a per-origin table is built, or -1 when the displacement is
// absorbed. Circular: wrapped once; reflecting: reflected until inside;
// absorbing: off the lattice is absorbed; Absorbing2: a coordinate that
// would leave the lattice stays at x (the no-move term takes its weight).
int table_destination(EdgeRule edge, int x, int dx, int n);

// Sizes the per-origin tables of the current build (new_disdis) and fills
// every origin the genealogy can draw from (origin_weight_sum and fill_origin_table per slot).
void fill_origin_tables(const Settings& s, const LatticeState& lat, DispersalState& d, Console& con);

// The weight sum `denom` of origin (x, y) (origin_weight_sum), and its table (fill_origin_table)
// into out[0..nx*ny-1]. Returns denom.
double origin_weight_sum(const Settings& s, const LatticeState& lat, DispersalState& d, int x, int y);
void fill_origin_table(const Settings& s, const LatticeState& lat, DispersalState& d, int x, int y,
                       double denom, double* out, Console& con);

// Draws the move of origin (x0, y0) for the double uniform u from the
// per-origin tables; (0, 0) when u lies in no interval.
void origin_table_move_axes(const OriginTables& t, int x0, int y0, double u, int& dx, int& dy);
// The fields a run of per-origin draws reads, taken once: a loop over the
// lineages keeps them in registers (its stores of ints could otherwise be
// stores into the table's own int fields, and force them to be read again).
// Valid while the table is not refilled; only for slots with a guide.
struct SlotDrawView {
  const int* slot_x;
  const int* slot_y;
  std::size_t n_slot_x, n_slot_y;
  const std::int32_t* compact_begin;
  const double* compact_value;
  const std::uint16_t* compact_cell;
  const std::uint16_t* guide;
  const std::uint16_t* direct;
  const std::int64_t* direct_x;
  const std::int64_t* direct_y;
  std::size_t L;
  int B;
  int D;
  int direct_shift;        // 32 - log2(D)
  std::uint32_t low_mask;  // the low direct_shift bits
  // direct_shift and low_mask of a table with direct buckets (they number
  // OriginTables::kDirectBuckets): the draws that need direct buckets read these.
  static constexpr int kDirectShift =
      33 - std::bit_width(static_cast<unsigned>(OriginTables::kDirectBuckets));
  static constexpr std::uint32_t kDirectLowMask = (std::uint32_t{1} << kDirectShift) - 1;
  bool direct_moves;
  int nx, dx_max, dy_max;
  std::uint64_t nx_inverse;

  static bool usable(const OriginTables& t) {
    return t.kind == OriginTables::Kind::Slots && t.guide_buckets > 0;
  }
  explicit SlotDrawView(const OriginTables& t)
      : slot_x(t.slot_x.data()),
        slot_y(t.slot_y.data()),
        n_slot_x(t.slot_x.size()),
        n_slot_y(t.slot_y.size()),
        compact_begin(t.compact_begin.data()),
        compact_value(t.compact_value.data()),
        compact_cell(t.compact_cell.data()),
        guide(t.guide.data()),
        direct(t.direct.data()),
        direct_x(t.direct_x.data()),
        direct_y(t.direct_y.data()),
        L(static_cast<std::size_t>(t.L)),
        B(t.guide_buckets),
        D(t.direct_buckets),
        direct_shift(32 - std::bit_width(static_cast<unsigned>(std::max(t.direct_buckets, 1))) + 1),
        low_mask(static_cast<std::uint32_t>((std::uint64_t{1} << direct_shift) - 1)),
        direct_moves(t.direct_moves),
        nx(t.nx),
        dx_max(t.dx_max),
        dy_max(t.dy_max),
        nx_inverse(t.nx_inverse) {}

  // The move of cell c of a slot.
  void cell_move(int c, int& dx, int& dy) const {
    // c / nx by the inverse: for 32-bit c and nx >= 2, floor(c * (floor((2^64
    // - 1) / nx) + 1) / 2^64) is the quotient (the inverse of 1 would be 2^64).
    const int row = nx == 1 ? c
                            : static_cast<int>((static_cast<unsigned __int128>(nx_inverse) *
                                                static_cast<std::uint32_t>(c)) >> 64);
    dx = c - row * nx - dx_max;
    dy = row - dy_max;
  }

  // The move of direct entry e (not kDirectMixed). HoldsMoves: the entries
  // are known to hold moves (direct_moves).
  template <bool HoldsMoves = false>
  void direct_move(std::uint16_t e, int& dx, int& dy) const {
    if (HoldsMoves || direct_moves) {
      dx = (e & 0xFF) - dx_max;
      dy = (e >> 8) - dy_max;
    } else {
      cell_move(e, dx, dy);
    }
  }

  // The slot of origin (x0, y0), (sx - 1) * L + sy - 1, in s; false when
  // the origin has none.
  bool slot_index(int x0, int y0, std::size_t& s) const {
    const int sx = x0 >= 0 && static_cast<std::size_t>(x0) < n_slot_x ? slot_x[x0] : 0;
    const int sy = y0 >= 0 && static_cast<std::size_t>(y0) < n_slot_y ? slot_y[y0] : 0;
    if (sx == 0 || sy == 0) return false;
    s = static_cast<std::size_t>(sx - 1) * L + static_cast<std::size_t>(sy - 1);
    return true;
  }
  // The move of direct bucket b of slot s into dx, dy; false when the
  // bucket is mixed.
  bool direct_bucket_move(std::size_t s, std::size_t b, int& dx, int& dy) const {
    const std::uint16_t c = direct[s * static_cast<std::size_t>(D + 1) + b];
    if (c == OriginTables::kDirectMixed) return false;
    direct_move(c, dx, dy);
    return true;
  }

  // origin_table_move for these slots.
  void move(int x0, int y0, double u, int& dx, int& dy) const {
    dx = 0;
    dy = 0;
    std::size_t s;
    if (!slot_index(x0, y0, s) || (D != 0 && direct_bucket_move(s, static_cast<std::size_t>(u * D), dx, dy))) return;
    search(s, u, dx, dy);
  }

  // move() for the uniform of the generator word r (MTRand::uniform_double).
  // With D = 2^b direct buckets, u * D = r * (2^32 + 1) * 2^(b - 64) before
  // u is rounded to double, whose integer part is r >> (32 - b); rounding u
  // (half an ulp, at most 2^-54 below 1) can carry it to the next integer
  // only when the low 32 - b bits of r are all ones (otherwise it lies at
  // least 2^-(32 - b) below), and those words take the route of the double.
  __attribute__((always_inline)) void move_word(int x0, int y0, std::uint32_t r, int& dx, int& dy) const {
    if (D == 0 || (r & low_mask) == low_mask) {
      move(x0, y0, MTRand::uniform_double(r), dx, dy);
      return;
    }
    std::size_t s;
    const bool has_slot = slot_index(x0, y0, s);
    if (has_slot && direct_bucket_move(s, r >> direct_shift, dx, dy)) return;
    dx = 0;
    dy = 0;
    if (has_slot) search(s, MTRand::uniform_double(r), dx, dy);
  }

  // move_word for slots with direct buckets (D != 0) and an origin whose
  // coordinates index slot_x and slot_y: the slot's entries found through
  // direct_x and direct_y. HoldsMoves as for direct_move.
  template <bool HoldsMoves = false>
  __attribute__((always_inline)) void move_word_direct(int x0, int y0, std::uint32_t r, int& dx, int& dy) const {
    const std::int64_t ox = direct_x[x0];
    const std::int64_t oy = direct_y[y0];
    if ((ox | oy) < 0) {
      dx = 0;
      dy = 0;
      return;
    }
    if ((r & kDirectLowMask) != kDirectLowMask) {
      const std::uint16_t c = direct[static_cast<std::size_t>(ox + oy) + (r >> kDirectShift)];
      if (c != OriginTables::kDirectMixed) {
        direct_move<HoldsMoves>(c, dx, dy);
        return;
      }
    }
    move_word(x0, y0, r, dx, dy);
  }

  // The destination of move_word_direct<true> (entries holding moves) along
  // tables of destinations by x0 + dx + dx_max and y0 + dy + dy_max, when
  // the word's direct bucket holds a move; false otherwise (no slot, a
  // mixed bucket, or low bits all set: move_word_direct then finds the move).
  __attribute__((always_inline)) bool direct_destination(int x0, int y0, std::uint32_t r, const int* xdest,
                                                         const int* ydest, int& xf, int& yf) const {
    // The origin in pointer width: every index below needs it so.
    const std::ptrdiff_t x = x0, y = y0;
    const std::int64_t ox = direct_x[x];
    const std::int64_t oy = direct_y[y];
    if ((ox | oy) < 0 || (r & kDirectLowMask) == kDirectLowMask) return false;
    const unsigned c = direct[static_cast<std::size_t>(ox + oy) + (r >> kDirectShift)];
    if (c == OriginTables::kDirectMixed) return false;
    xf = xdest[x + (c & 0xFF)];
    yf = ydest[y + (c >> 8)];
    return true;
  }

  // The cell_of search on the compact copy of slot s: the first entry above
  // u is the cell of the first cell above u, and the entry before it holds
  // the value of the cell before that one. It lies between the guide entries
  // of u's bucket and of the next (u * B is exact and at most B). dx, dy
  // stay as they are when u lies in no interval.
  void search(std::size_t s, double u, int& dx, int& dy) const {
    const std::size_t begin = static_cast<std::size_t>(compact_begin[s]);
    const int m = compact_begin[s + 1] - compact_begin[s];
    const double* val = compact_value + begin;
    const std::uint16_t* g = guide + s * static_cast<std::size_t>(B + 1);
    const int b = static_cast<int>(u * B);
    // The entries of a slot increase strictly: the first one above u.
    const int end = b < B ? g[b + 1] : m;
    const int k = static_cast<int>(std::upper_bound(val + g[b], val + end, u) - val);
    if (k == m) return;
    const double lo = k == 0 ? 0.0 : val[k - 1];
    if (!(lo < u)) return;
    cell_move(compact_cell[begin + static_cast<std::size_t>(k)], dx, dy);
  }
};

// origin_table_move by the literal search of the slot's cells (Literal), or
// through the guide of slots that have one.
template <bool Literal = false>
inline void origin_table_move(const OriginTables& t, int x0, int y0, double u, int& dx, int& dy) {
  if (t.kind != OriginTables::Kind::Slots) {
    origin_table_move_axes(t, x0, y0, u, dx, dy);
    return;
  }
  dx = 0;
  dy = 0;
  const int sx = x0 >= 0 && static_cast<std::size_t>(x0) < t.slot_x.size() ? t.slot_x[static_cast<std::size_t>(x0)] : 0;
  const int sy = y0 >= 0 && static_cast<std::size_t>(y0) < t.slot_y.size() ? t.slot_y[static_cast<std::size_t>(y0)] : 0;
  if (sx == 0 || sy == 0) return;
  if (!Literal && SlotDrawView::usable(t)) {
    SlotDrawView(t).move(x0, y0, u, dx, dy);
    return;
  }
  const int c = cell_of(t.slot(sx, sy), static_cast<int>(t.cells_per_slot()), u);
  if (c < 0) return;
  dx = c % t.nx - t.dx_max;
  dy = c / t.nx - t.dy_max;
}

// Guide buckets for compact slots of at most this many entries, and the
// compact copy and guide of the slots as filled (none when a slot decreases
// somewhere or has more than 65535 cells).
int slot_guide_buckets(std::size_t entries);
// Direct buckets for slots of this many cells (0: none).
int slot_direct_buckets(std::size_t cells);
void build_slot_guide(OriginTables& t);

// Entry (dx, dy) of slot (sx, sy) as the table defines it: 0.0 for an
// absorbed displacement, the cumulative probability otherwise.
double origin_table_entry(const Settings& s, const LatticeState& lat, const DispersalState& d, int sx, int sy,
                          int dx, int dy);

// Capacity for the per-origin tables of a lattice, so that filling them
// later allocates nothing.
void reserve_origin_tables(const Settings& s, int lattice_x, int lattice_y, int dx_max, int dy_max,
                           OriginTables& t);

}  // namespace gridelle
