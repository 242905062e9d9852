#include "dispersal/cumulative.hpp"

#include <algorithm>

#include "common/fatal.hpp"
#include "lattice/boundary.hpp"
#include "random/mtrand.hpp"

namespace gridelle {

void fill_axial_cumulative(const std::vector<long double>& axial_kernel, int dmax,
                           std::vector<long double>& cum) {
  double total = 0;
  for (int i = -dmax; i <= dmax; ++i)
    total = static_cast<double>(total + axial_kernel[static_cast<std::size_t>(i < 0 ? -i : i)]);
  double S = 0;
  for (int k = -dmax; k <= dmax; ++k) {
    S = static_cast<double>(S + axial_kernel[static_cast<std::size_t>(k < 0 ? -k : k)]);
    cum[static_cast<std::size_t>(dmax + k)] = static_cast<long double>(S) / static_cast<long double>(total);
  }
}

void fill_axial_tables(const PhaseValues& cur, TwoDMode mode, DispersalState& d) {
  fill_axial_cumulative(d.axial_kernel, d.dx_max, d.axial_cumulative_x);
  const bool two_d = cur.void_period != 0 && cur.lattice_y / cur.void_period >= 2;
  if (two_d && (mode == TwoDMode::Simple1DProduct || mode == TwoDMode::ProductWithoutM0))
    fill_axial_cumulative(d.axial_kernel, d.dy_max, d.axial_cumulative_y);
  // The y table is drawn from also when it was not refilled (whatever it
  // holds), so both get their thresholds.
  if (d.axial_cumulative_x.size() >= static_cast<std::size_t>(2 * d.dx_max + 1))
    build_axis_draw(d.axial_cumulative_x.data(), d.dx_max, d.draw_x);
  if (d.axial_cumulative_y.size() >= static_cast<std::size_t>(2 * d.dy_max + 1))
    build_axis_draw(d.axial_cumulative_y.data(), d.dy_max, d.draw_y);
}

namespace {

// The float uniform of word r exactly as the draw forms it: the extended
// product rounded to float, then widened back for the comparison.
long double float_uniform(std::uint64_t r) {
  return static_cast<float>(static_cast<long double>(static_cast<std::uint32_t>(r)) *
                            static_cast<long double>(MTRand::kUnit));
}

// The smallest r in 0..2^32 for which pred(r) holds, pred false then true
// along r (2^32: never).
template <class Pred>
std::uint64_t first_word(Pred pred) {
  std::uint64_t a = 0, b = std::uint64_t{1} << 32;  // pred(b) taken as true
  while (a < b) {
    const std::uint64_t m = a + (b - a) / 2;
    if (pred(m))
      b = m;
    else
      a = m + 1;
  }
  return a;
}

// "F < u(r)" holds from r = lo on; "u(r) < F" holds below r = hi.
std::uint64_t lo_threshold(long double F) {
  return first_word([F](std::uint64_t r) { return F < float_uniform(r); });
}
std::uint64_t hi_threshold(long double F) {
  return first_word([F](std::uint64_t r) { return !(float_uniform(r) < F); });
}

bool same_table(const std::vector<long double>& a, const long double* b, int n) {
  if (a.size() != static_cast<std::size_t>(n)) return false;
  for (int i = 0; i < n; ++i)
    if (!(a[static_cast<std::size_t>(i)] == b[i])) return false;  // NaN: never the same
  return true;
}

}  // namespace

int axis_draw_buckets(int n) {
  int b = 16;
  while (b < 2 * n && b < (1 << 16)) b *= 2;
  return b;
}

int axis_draw_direct_buckets(int n) {
  // About 32 buckets per entry: a word falls in a bucket holding a threshold
  // with probability below (2n + 1) / buckets, about 1/16. Moves beyond the
  // 16-bit range, or tables too long for 2^14 buckets, have none.
  if (n > 32767 || 32 * n > (1 << 14) * 4) return 0;
  // Short tables get 4096 buckets all the same (8 KB): a word then falls in
  // a bucket holding a threshold once in several hundred draws.
  int b = 4096;
  while (b < 32 * n && b < (1 << 14)) b *= 2;
  return b;
}

void reserve_axis_draw(int dmax, AxisDraw& out) {
  const std::size_t n = static_cast<std::size_t>(2 * std::max(dmax, 0) + 1);
  out.hi.reserve(n + 1);
  out.lo.reserve(n);
  out.source.reserve(n);
  out.guide.reserve(static_cast<std::size_t>(axis_draw_buckets(static_cast<int>(n))) + 1);
  out.direct.reserve(static_cast<std::size_t>(axis_draw_direct_buckets(static_cast<int>(n))));
}

void build_axis_draw(const long double* cum, int dmax, AxisDraw& out) {
  const int n = 2 * dmax + 1;
  if (out.dmax == dmax && same_table(out.source, cum, n)) return;
  out.dmax = dmax;
  out.source.assign(cum, cum + n);
  bool rising = !(cum[0] < 0);
  for (int i = 1; i < n && rising; ++i) rising = cum[i] >= cum[i - 1];
  out.zero_has_mass = rising && cum[dmax] - (dmax >= 1 ? cum[dmax - 1] : 0.0L) > 0;
  out.has_mass = cum[2 * dmax] > 0;
  out.hi.resize(static_cast<std::size_t>(n) + 1);
  out.hi[static_cast<std::size_t>(n)] = std::uint64_t{1} << 32;  // above every word
  out.lo.resize(static_cast<std::size_t>(n));
  out.lo_zero = lo_threshold(0.0L);
  out.sorted = true;
  for (int i = 0; i < n; ++i) {
    out.hi[static_cast<std::size_t>(i)] = hi_threshold(cum[i]);
    out.lo[static_cast<std::size_t>(i)] = lo_threshold(cum[i]);
    if (i > 0 && out.hi[static_cast<std::size_t>(i)] < out.hi[static_cast<std::size_t>(i - 1)]) out.sorted = false;
  }
  const int buckets = axis_draw_buckets(n);
  int bits = 0;
  while ((1 << bits) < buckets) ++bits;
  out.guide_shift = 32 - bits;
  out.guide.resize(static_cast<std::size_t>(buckets));
  out.direct.clear();
  if (!out.sorted) return;
  // Entry b: the first move whose "u < F" holds for the lowest word of
  // bucket b (a later word of the bucket can only have a later answer).
  int i = 0;
  for (int b = 0; b < buckets; ++b) {
    const std::uint64_t first = static_cast<std::uint64_t>(b) << out.guide_shift;
    while (i < n && !(first < out.hi[static_cast<std::size_t>(i)])) ++i;
    out.guide[static_cast<std::size_t>(b)] = i;
  }
  // Direct buckets: the move of the lowest word of the bucket, unless a
  // threshold lies inside it (after its lowest word), where the answer of a
  // comparison can change within the bucket.
  const int direct = axis_draw_direct_buckets(n);
  if (direct == 0 || dmax > 32767) return;
  int dbits = 0;
  while ((1 << dbits) < direct) ++dbits;
  out.direct_shift = 32 - dbits;
  out.direct.resize(static_cast<std::size_t>(direct));
  for (int b = 0; b < direct; ++b)
    out.direct[static_cast<std::size_t>(b)] = static_cast<std::int16_t>(
        axis_draw_search(out, static_cast<std::uint32_t>(static_cast<std::uint64_t>(b) << out.direct_shift)));
  const std::uint64_t inside = (std::uint64_t{1} << out.direct_shift) - 1;
  auto mark = [&](std::uint64_t t) {
    if (t < (std::uint64_t{1} << 32) && (t & inside) != 0)
      out.direct[static_cast<std::size_t>(t >> out.direct_shift)] = AxisDraw::kMixed;
  };
  mark(out.lo_zero);
  for (int k = 0; k < n; ++k) {
    mark(out.hi[static_cast<std::size_t>(k)]);
    mark(out.lo[static_cast<std::size_t>(k)]);
  }
}

int axis_move(const long double* cum, int dmax, float u) {
  const long double v = u;
  // Most of the mass of the usual kernels is on the move 0: test it first.
  const long double below0 = dmax >= 1 ? cum[dmax - 1] : 0.0L;
  if (below0 < v && v < cum[dmax]) return 0;
  const long double* end = cum + 2 * dmax + 1;
  const long double* hit = std::upper_bound(cum, end, v);  // first F(d) > u
  if (hit == end) return 0;
  const long double lo = hit == cum ? 0.0L : hit[-1];
  if (!(lo < v)) return 0;  // u is a boundary value: no interval holds it
  return static_cast<int>(hit - cum) - dmax;
}

int axis_move_ordered(const long double* cum, int dmax, float u) {
  const long double v = u;
  auto F = [&](int d) { return d < -dmax ? 0.0L : cum[dmax + d]; };
  if (F(-1) < v && v < F(0)) return 0;
  for (int d = 1; d <= dmax; ++d)
    if (F(d - 1) < v && v < F(d)) return d;
  for (int d = -1; d >= -dmax; --d)
    if (F(d - 1) < v && v < F(d)) return d;
  return 0;
}

int cell_of(const double* t, int n, double u) {
  const double* hit = std::upper_bound(t, t + n, u);
  if (hit == t + n) return -1;
  const double lo = hit == t ? 0.0 : hit[-1];
  if (!(lo < u)) return -1;
  return static_cast<int>(hit - t);
}

int table_destination(EdgeRule edge, int x, int dx, int n) {
  const int c = x + dx;
  switch (edge_traits(edge).off_lattice) {
    case OffLatticeMove::MappedBack: return boundary_destination(edge, c, n);
    case OffLatticeMove::DrawnAgain: return (c >= 1 && c <= n) ? c : -1;
    case OffLatticeMove::Stays: return (c >= 1 && c <= n) ? c : x;
  }
  return boundary_destination(edge, c, n);  // not reached
}

namespace {

bool axis_factored(const Settings& s, int lattice_x, int lattice_y) {
  const int big = lattice_x > lattice_y ? lattice_x : lattice_y;
  return !edge_traits(s.EdgeEffect).periodic && s.origin_slot_period < big;
}

// Sets the kind and sizes of the tables for a lattice and a range.
void plan(const Settings& s, int lattice_x, int lattice_y, int dx_max, int dy_max, OriginTables& t) {
  t.dx_max = dx_max;
  t.dy_max = dy_max;
  t.nx = 2 * dx_max + 1;
  t.ny = 2 * dy_max + 1;
  if (axis_factored(s, lattice_x, lattice_y)) {
    t.kind = OriginTables::Kind::AxisTables;
    t.X = lattice_x;
    t.Y = lattice_y;
    t.K = t.L = 0;
  } else {
    t.kind = OriginTables::Kind::Slots;
    const int big = lattice_x > lattice_y ? lattice_x : lattice_y;
    if (s.origin_slot_period < big) {
      t.K = t.L = s.origin_slot_period;
    } else {
      t.K = lattice_x;
      t.L = lattice_y;
    }
    t.X = lattice_x;
    t.Y = lattice_y;
  }
}

std::size_t slot_table_size(const OriginTables& t) {
  return static_cast<std::size_t>(t.K) * static_cast<std::size_t>(t.L) * t.cells_per_slot();
}

void fill_destinations(const Settings& s, const LatticeState& lat, DispersalState& d, int x, int y) {
  OriginTables& t = d.origin_tables;
  const auto edge = s.EdgeEffect;
  for (int i = 0; i < t.nx; ++i)
    t.dest_x[static_cast<std::size_t>(i)] = table_destination(edge, x, i - d.dx_max, lat.cur.lattice_x);
  for (int j = 0; j < t.ny; ++j)
    t.dest_y[static_cast<std::size_t>(j)] = table_destination(edge, y, j - d.dy_max, lat.cur.lattice_y);
}

// w(dx, dy) for the destinations of the current origin; false when absorbed.
inline bool weight(const LatticeState& lat, const DispersalState& d, int i, int j, long double& w) {
  const int xd = d.origin_tables.dest_x[static_cast<std::size_t>(i)];
  const int yd = d.origin_tables.dest_y[static_cast<std::size_t>(j)];
  if (xd < 0 || yd < 0) return false;
  const int adx = i - d.dx_max < 0 ? d.dx_max - i : i - d.dx_max;
  const int ady = j - d.dy_max < 0 ? d.dy_max - j : j - d.dy_max;
  w = static_cast<long double>(lat.deme_sizes[static_cast<std::size_t>(xd)][static_cast<std::size_t>(yd)]) *
      d.axial_kernel[static_cast<std::size_t>(adx)] * d.axial_kernel[static_cast<std::size_t>(ady)];
  return true;
}

void fill_axis(EdgeRule edge, const std::vector<long double>& axial_kernel, int dmax, int n, int period,
               std::vector<double>& out) {
  const int w = 2 * dmax + 1;
  out.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(w), 0.0);
  for (int x = 1; x <= n; ++x) {
    double A = 0;
    double* row = out.data() + static_cast<std::size_t>(x - 1) * static_cast<std::size_t>(w);
    for (int i = 0; i < w; ++i) {
      const int dx = i - dmax;
      const int xd = table_destination(edge, x, dx, n);
      if (xd >= 1 && period != 0 && xd % period == 0)
        A = static_cast<double>(A + axial_kernel[static_cast<std::size_t>(dx < 0 ? -dx : dx)]);
      row[i] = A;
    }
  }
}

}  // namespace

void reserve_origin_tables(const Settings& s, int lattice_x, int lattice_y, int dx_max, int dy_max,
                           OriginTables& t) {
  OriginTables p;
  plan(s, lattice_x, lattice_y, dx_max, dy_max, p);
  if (p.kind == OriginTables::Kind::Slots) {
    t.cells.reserve(slot_table_size(p));
    t.denom_of_slot.reserve(static_cast<std::size_t>(p.K) * static_cast<std::size_t>(p.L));
  } else {
    t.axis_x.reserve(static_cast<std::size_t>(p.X) * static_cast<std::size_t>(p.nx));
    t.axis_y.reserve(static_cast<std::size_t>(p.Y) * static_cast<std::size_t>(p.ny));
  }
  if (p.kind == OriginTables::Kind::Slots) {
    // The compact copy holds at most every cell.
    const std::size_t slots = static_cast<std::size_t>(p.K) * static_cast<std::size_t>(p.L);
    t.compact_begin.reserve(slots + 1);
    t.compact_value.reserve(slot_table_size(p));
    t.compact_cell.reserve(slot_table_size(p));
    t.guide.reserve(slots * static_cast<std::size_t>(slot_guide_buckets(p.cells_per_slot()) + 1));
    t.direct.reserve(slots * static_cast<std::size_t>(slot_direct_buckets(p.cells_per_slot()) + 1));
  }
  t.dest_x.reserve(static_cast<std::size_t>(p.nx));
  t.dest_y.reserve(static_cast<std::size_t>(p.ny));
  const int big = std::max({s.max_lattice_x, s.max_lattice_y, lattice_x, lattice_y});
  t.slot_x.reserve(static_cast<std::size_t>(big) + 2);
  t.slot_y.reserve(static_cast<std::size_t>(big) + 2);
  if (p.kind == OriginTables::Kind::Slots) {
    t.direct_x.reserve(static_cast<std::size_t>(big) + 2);
    t.direct_y.reserve(static_cast<std::size_t>(big) + 2);
  }
}

double origin_weight_sum(const Settings& s, const LatticeState& lat, DispersalState& d, int x, int y) {
  fill_destinations(s, lat, d, x, y);
  double denom = 0;
  long double w;
  for (int j = 0; j < d.origin_tables.ny; ++j)
    for (int i = 0; i < d.origin_tables.nx; ++i)
      if (weight(lat, d, i, j, w)) denom = static_cast<double>(denom + w);
  return denom;
}

void fill_origin_table(const Settings& s, const LatticeState& lat, DispersalState& d, int x, int y,
                       double denom, double* out, Console& con) {
  fill_destinations(s, lat, d, x, y);
  double R = 0;
  long double w;
  std::size_t c = 0;
  for (int j = 0; j < d.origin_tables.ny; ++j)
    for (int i = 0; i < d.origin_tables.nx; ++i, ++c) {
      if (weight(lat, d, i, j, w)) R = static_cast<double>(R + w);
      if (denom != 0) {
        out[c] = R / denom;
      } else if (R == 0) {
        out[c] = 0;
      } else {
        con.errorf("probleme : denom=0,numer=%f \n\tthe program must terminate", R);
        fatal(1, "per-origin dispersal table with no weight");
      }
    }
}

void fill_origin_tables(const Settings& s, const LatticeState& lat, DispersalState& d, Console& con) {
  OriginTables& t = d.origin_tables;
  plan(s, lat.cur.lattice_x, lat.cur.lattice_y, d.dx_max, d.dy_max, t);
  t.dest_x.assign(static_cast<std::size_t>(t.nx), 0);
  t.dest_y.assign(static_cast<std::size_t>(t.ny), 0);
  if (t.kind == OriginTables::Kind::AxisTables) {
    build_slot_guide(t);  // none: clears the compact copy
    t.period = lat.cur.void_period;
    t.deme_size = lat.cur.deme_size;
    fill_axis(s.EdgeEffect, d.axial_kernel, d.dx_max, t.X, t.period, t.axis_x);
    fill_axis(s.EdgeEffect, d.axial_kernel, d.dy_max, t.Y, t.period, t.axis_y);
    t.filled = true;
    return;
  }
  // new_disdis: one table per slot pair.
  t.cells.assign(slot_table_size(t), 0.0);
  t.denom_of_slot.assign(static_cast<std::size_t>(t.K) * static_cast<std::size_t>(t.L), 0.0);
  const int big = std::max({s.max_lattice_x, s.max_lattice_y, t.X, t.Y});
  t.slot_x.assign(static_cast<std::size_t>(big) + 2, 0);
  t.slot_y.assign(static_cast<std::size_t>(big) + 2, 0);
  for (int v = 1; v <= big; ++v) {
    const int k = origin_slot(v, s.origin_slot_period, s.max_lattice_x, s.max_lattice_y);
    t.slot_x[static_cast<std::size_t>(v)] = k >= 1 && k <= t.K ? k : 0;
    t.slot_y[static_cast<std::size_t>(v)] = k >= 1 && k <= t.L ? k : 0;
  }
  for (int sx = 1; sx <= t.K; ++sx)
    for (int sy = 1; sy <= t.L; ++sy) {
      const double denom = origin_weight_sum(s, lat, d, sx, sy);
      t.denom_of_slot[static_cast<std::size_t>((sx - 1) * t.L + (sy - 1))] = denom;
      fill_origin_table(s, lat, d, sx, sy, denom, t.slot(sx, sy), con);
    }
  build_slot_guide(t);
  t.filled = true;
}

int slot_guide_buckets(std::size_t entries) {
  std::size_t b = 16;
  while (2 * b < entries && b < (std::size_t{1} << 15)) b *= 2;
  return static_cast<int>(b);
}

int slot_direct_buckets(std::size_t cells) {
  // Slots of many cells (long-range kernels): most of the mass lies in the
  // few cells near the origin, whose intervals are wider than a bucket.
  // A power of two (SlotDrawView::move_word).
  return cells >= 1024 ? OriginTables::kDirectBuckets : 0;
}

void build_slot_guide(OriginTables& t) {
  t.compact_begin.clear();
  t.compact_value.clear();
  t.compact_cell.clear();
  t.guide.clear();
  t.guide_buckets = 0;
  t.direct.clear();
  t.direct_x.clear();
  t.direct_y.clear();
  t.direct_buckets = 0;
  t.direct_moves = false;
  if (t.kind != OriginTables::Kind::Slots || t.K < 1 || t.L < 1) return;
  const std::size_t n = t.cells_per_slot();
  if (n > 65535) return;  // cells beyond the 16-bit entries: binary search
  for (std::size_t i = 1; i < t.cells.size(); ++i)
    if (i % n != 0 && !(t.cells[i - 1] <= t.cells[i])) return;  // decreasing, or NaN
  const std::size_t slots = static_cast<std::size_t>(t.K) * static_cast<std::size_t>(t.L);
  // Entries of every slot, and the longest one (which sets the buckets).
  std::size_t longest = 0;
  t.compact_begin.push_back(0);
  for (std::size_t s = 0; s < slots; ++s) {
    const double* cells = t.cells.data() + s * n;
    for (std::size_t c = 0; c < n; ++c)
      if (c == 0 || cells[c - 1] < cells[c]) {
        t.compact_value.push_back(cells[c]);
        t.compact_cell.push_back(static_cast<std::uint16_t>(c));
      }
    t.compact_begin.push_back(static_cast<std::int32_t>(t.compact_value.size()));
    longest = std::max(longest, static_cast<std::size_t>(t.compact_begin[s + 1] - t.compact_begin[s]));
  }
  const int B = slot_guide_buckets(longest);
  t.guide.resize(slots * static_cast<std::size_t>(B + 1));
  for (std::size_t s = 0; s < slots; ++s) {
    const double* val = t.compact_value.data() + t.compact_begin[s];
    const std::size_t m = static_cast<std::size_t>(t.compact_begin[s + 1] - t.compact_begin[s]);
    std::uint16_t* g = t.guide.data() + s * static_cast<std::size_t>(B + 1);
    std::size_t k = 0;
    for (int b = 0; b <= B; ++b) {
      const double edge = static_cast<double>(b) / B;  // exact
      while (k < m && !(edge < val[k])) ++k;
      g[b] = static_cast<std::uint16_t>(k);
    }
  }
  t.nx_inverse = ~std::uint64_t{0} / static_cast<std::uint64_t>(t.nx) + 1;
  t.guide_buckets = B;
  // Direct buckets: bucket b holds the u in [b / D, (b + 1) / D). Entry k
  // is drawn there for every u when val[k - 1] < b / D (so "lo < u") and
  // (b + 1) / D <= val[k] (so "u < val[k]", and no earlier entry stops the
  // search); u = 1 (b = D) is left to the search.
  const int D = slot_direct_buckets(n);
  if (D == 0) return;
  t.direct.assign(slots * static_cast<std::size_t>(D + 1), OriginTables::kDirectMixed);
  const bool moves = t.nx <= 255 && t.ny <= 255;  // a move then never reads 0xFFFF
  const auto entry = [&](std::uint16_t cell) {
    return moves ? static_cast<std::uint16_t>(cell % t.nx | (cell / t.nx) << 8) : cell;
  };
  for (std::size_t s = 0; s < slots; ++s) {
    const std::size_t begin = static_cast<std::size_t>(t.compact_begin[s]);
    const double* val = t.compact_value.data() + begin;
    const std::size_t m = static_cast<std::size_t>(t.compact_begin[s + 1]) - begin;
    std::uint16_t* dir = t.direct.data() + s * static_cast<std::size_t>(D + 1);
    std::size_t k = 0;
    for (int b = 0; b < D; ++b) {
      const double lo_edge = static_cast<double>(b) / D;  // exact
      const double hi_edge = static_cast<double>(b + 1) / D;
      while (k < m && !(lo_edge < val[k])) ++k;  // the first entry above the bucket's start
      if (k == m) break;
      const double below = k == 0 ? 0.0 : val[k - 1];
      if (below < lo_edge && hi_edge <= val[k]) dir[b] = entry(t.compact_cell[begin + k]);
    }
  }
  const auto row = static_cast<std::int64_t>(D) + 1;
  for (const int sx : t.slot_x) t.direct_x.push_back(sx == 0 ? -1 : (sx - 1) * static_cast<std::int64_t>(t.L) * row);
  for (const int sy : t.slot_y) t.direct_y.push_back(sy == 0 ? -1 : (sy - 1) * row);
  t.direct_buckets = D;
  t.direct_moves = moves;
}

void origin_table_move_axes(const OriginTables& t, int x0, int y0, double u, int& dx, int& dy) {
  dx = 0;
  dy = 0;
  if (t.kind != OriginTables::Kind::AxisTables) return;
  if (x0 < 1 || x0 > t.X || y0 < 1 || y0 > t.Y || t.deme_size == 0) return;
  // The weight of (dx, dy) is a(dx)*b(dy): in the order dy then dx the
  // cumulative weight is B(dy-1)*A + b(dy)*A(dx). Find the row dy of u*B,
  // then the cell of the remainder within the row.
  const double* a = t.axis_x.data() + static_cast<std::size_t>(x0 - 1) * static_cast<std::size_t>(t.nx);
  const double* b = t.axis_y.data() + static_cast<std::size_t>(y0 - 1) * static_cast<std::size_t>(t.ny);
  const double A = a[t.nx - 1];
  const double B = b[t.ny - 1];
  if (A == 0 || B == 0) return;
  const double v = u * B;
  const int j = cell_of(b, t.ny, v);
  if (j < 0) return;
  const double lo = j == 0 ? 0.0 : b[j - 1];
  const double r = (v - lo) / (b[j] - lo) * A;
  const int i = cell_of(a, t.nx, r);
  if (i < 0) return;
  dx = i - t.dx_max;
  dy = j - t.dy_max;
}

double origin_table_entry(const Settings& s, const LatticeState& lat, const DispersalState& d, int sx, int sy,
                          int dx, int dy) {
  const OriginTables& t = d.origin_tables;
  if (edge_traits(s.EdgeEffect).off_lattice == OffLatticeMove::DrawnAgain &&
      (table_destination(s.EdgeEffect, sx, dx, lat.cur.lattice_x) < 0 ||
       table_destination(s.EdgeEffect, sy, dy, lat.cur.lattice_y) < 0))
    return 0.0;
  return t.slot(sx, sy)[static_cast<std::size_t>((dy + t.dy_max) * t.nx + (dx + t.dx_max))];
}

}  // namespace gridelle
