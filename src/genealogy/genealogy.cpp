#include "genealogy/genealogy.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <type_traits>

#include "dispersal/cumulative.hpp"
#include "dispersal/kernels.hpp"
#include "genealogy/mergers.hpp"
#include "genealogy/sample_placement.hpp"
#include "settings/density_matrix.hpp"

namespace gridelle {

void ini_struct_noeud(NodeTable& noeud, int n_genes, int n_locus) { noeud.reset_all(n_genes, n_locus); }
void ini_struct_noeud2(NodeTable& noeud, int n_genes, int locus) { noeud.reset_locus(n_genes, locus); }

namespace {
// The phases a run can reach (phase 0, and those whose start is set) and
// the dispersal range of each (left unknown for the others).
struct ReachedPhases {
  std::array<bool, 4> reached{};
  std::array<DispersalRange, 4> ranges{};
};
ReachedPhases reached_phases(const Settings& s) {
  ReachedPhases out;
  for (int p = 0; p < 4; ++p) {
    const auto i = static_cast<std::size_t>(p);
    out.reached[i] = p == 0 || s.Gn(p) < kNeverGn;
    if (!out.reached[i]) continue;
    const PhaseSettings& ph = s.phase[i];
    out.ranges[i] = dispersal_range(ph.mod, s.total_disp, ph.DX_max, ph.dimRes1G, ph.dimRes2G);
  }
  return out;
}
}  // namespace

void reserve_genealogy_tables(const Settings& s, DispersalState& disp) {
  std::size_t migra = 3, cx = 2, cy = 2, rates = 0;
  int dx_all = 0, dy_all = 0;
  const auto [reached, ranges] = reached_phases(s);
  for (int p = 0; p < 4; ++p) {
    if (!reached[static_cast<std::size_t>(p)]) continue;
    const PhaseSettings& ph = s.phase[static_cast<std::size_t>(p)];
    const DispersalRange& r = ranges[static_cast<std::size_t>(p)];
    if (!r.known) continue;
    migra = std::max(migra, r.migra_size);
    cx = std::max(cx, static_cast<std::size_t>(2 * r.dx_max + 2));
    cy = std::max(cy, static_cast<std::size_t>(2 * r.dy_max + 2));
    rates = std::max(rates, static_cast<std::size_t>(std::max(ph.dimRes1G, 0)) *
                                static_cast<std::size_t>(std::max(ph.dimRes2G, 1)));
    dx_all = std::max(dx_all, r.dx_max);
    dy_all = std::max(dy_all, r.dy_max);
  }
  disp.migra.reserve(migra);
  disp.cum_fixex.reserve(cx);
  disp.cum_fixey.reserve(cy);
  reserve_axis_draw(static_cast<int>(cx / 2), disp.draw_x);
  reserve_axis_draw(static_cast<int>(cy / 2), disp.draw_y);
  disp.g_uncorrected_rates.reserve(rates);
  if (s.fixe_global) return;
  for (int p = 0; p < 4; ++p) {
    const PhaseSettings& ph = s.phase[static_cast<std::size_t>(p)];
    if (!reached[static_cast<std::size_t>(p)] || ph.fixe || !ranges[static_cast<std::size_t>(p)].known)
      continue;
    // With constant dispersal a later locus may draw in this phase from the
    // distribution of another phase: reserve for the largest range.
    const int dx = s.const_disp ? dx_all : ranges[static_cast<std::size_t>(p)].dx_max;
    const int dy = s.const_disp ? dy_all : ranges[static_cast<std::size_t>(p)].dy_max;
    reserve_tabdis(s, ph.dimRes1G, ph.dimRes2G, dx, dy, disp.tabdis);
  }
}

namespace {
// Capacity of the one-lap destination tables for every lattice and range
// the run can reach, so that filling them allocates nothing.
void reserve_lap_maps(const Settings& s, GenealogyState& gen) {
  int X = 1, Y = 1, dx = 0, dy = 0;
  const auto [reached, ranges] = reached_phases(s);
  for (int p = 0; p < 4; ++p) {
    if (!reached[static_cast<std::size_t>(p)]) continue;
    const PhaseSettings& ph = s.phase[static_cast<std::size_t>(p)];
    const DispersalRange& r = ranges[static_cast<std::size_t>(p)];
    X = std::max(X, ph.dimRes1G);
    Y = std::max(Y, ph.dimRes2G);
    if (!r.known) continue;
    dx = std::max(dx, r.dx_max);
    dy = std::max(dy, r.dy_max);
  }
  gen.lap_x.dest.reserve(LapMap::capacity_for(X, dx));
  gen.lap_y.dest.reserve(LapMap::capacity_for(Y, dy));
}
}  // namespace

void start_locus(GenealogyContext& ctx) {
  const Settings& s = ctx.s;
  ctx.gen.currentGeneration = 0;
  ctx.gen.constant_route = nullptr;
  ctx.gen.constant_generations = nullptr;
  ctx.gen.mode = parse_two_d_mode(s.twoD_disp);
  // Every locus starts on the phase-0 lattice, also when phase 1 starts at
  // generation 1 and phase 0 is never installed.
  ctx.lat.cur.dimRes1 = s.phase[0].dimRes1G;
  ctx.lat.cur.dimRes2 = s.phase[0].dimRes2G;
  ctx.lat.cur.translationx = 0;
  ctx.lat.cur.translationy = 0;
  reserve_genealogy_tables(s, ctx.disp);
  reserve_lap_maps(s, ctx.gen);
  const int n = ctx.counters.n_genes;
  if (ctx.gen.merge.max_lineages < n) ctx.gen.merge.allocate(ctx.con, n);
  if (s.Specific_Sample_Designbool)
    ini_tableaux_specifique(s, n, ctx.lin, ctx.dataset);
  else
    ini_tableaux(s, n, ctx.lin, ctx.dataset);
  ctx.lin.nbre_noeud_existant = n;
  ctx.lin.nbre_noeud_restant = n;
}

namespace {

inline std::size_t idx(int i) { return static_cast<std::size_t>(i); }

// Probability mass of the moves lo..hi of an axial table (clipped to its
// range).
long double axis_mass(const std::vector<long double>& cum, int dmax, int lo, int hi) {
  lo = std::max(lo, -dmax);
  hi = std::min(hi, dmax);
  if (lo > hi) return 0;
  const long double below = lo - 1 < -dmax ? 0.0L : cum[idx(dmax + lo - 1)];
  return cum[idx(dmax + hi)] - below;
}

void count(GenealogyContext& ctx, int x0, int y0, int x, int y) {
  if (ctx.s.effective_disp) ctx.emp.count_move(x0, y0, x, y);
}

void copy_positions(LineageTables& lin) {
  for (int k = 1; k <= lin.nbre_noeud_restant; ++k) lin.coord_noeud[idx(k)] = lin.coord_ori[idx(k)];
}

// The X+Y split of one DX draw into (a, b).
void xy_split(GenealogyContext& ctx, int& a, int& b) {
  const int s = std::abs(dispx_fixe(ctx));
  if (s == 0) {
    a = b = 0;
    return;
  }
  if (ctx.lat.cur.dimRes2 == 1) {
    a = s;
  } else {
    const long double u = ctx.alea.rand();
    a = static_cast<int>(std::floor(u * (s + 1)));
  }
  if (a > 0 && ctx.alea.rand_double() > 0.5) a = -a;
  b = s - std::abs(a);
  if (b > 0 && ctx.alea.rand_double() > 0.5) b = -b;
}

// A move that is not (0, 0): along x only on a one-dimensional lattice.
// A table with no mass off the move 0 has no such move: no draw, no move.
void nonzero_pair(GenealogyContext& ctx, int& dx, int& dy) {
  const DispersalState& d = ctx.disp;
  const long double x0mass = axis_mass(d.cum_fixex, d.dx_max, 0, 0);
  if (ctx.lat.cur.dimRes2 == 1) {
    dy = 0;
    if (!(x0mass < 1.0L)) {
      dx = 0;
      return;
    }
    do dx = dispx_fixe(ctx);
    while (dx == 0);
    return;
  }
  const long double y0mass = axis_mass(d.cum_fixey, d.dy_max, 0, 0);
  if (!(x0mass < 1.0L) && !(y0mass < 1.0L)) {
    dx = dy = 0;
    return;
  }
  do {
    dx = dispx_fixe(ctx);
    dy = dispy_fixe(ctx);
  } while (dx == 0 && dy == 0);
}

bool inside(int x, int y, int X, int Y) { return x >= 1 && x <= X && y >= 1 && y <= Y; }

// The move along one axis of size n from x on an absorbing edge that draws
// again (edge 1): drawn, through move(alea), until the destination stays on
// the axis; 0 without a draw when no move of the table does. `reach` tells
// what is known without looking at x: kStays when the table never decreases
// and the move 0 has mass (from any x in 1..n the moves that stay on the
// axis include 0, and a range of such a table holding 0 has at least its
// mass), kInner when only the table's mass is known to be positive (the
// answer for an x at least dmax from both ends), kNone when the table has
// none.
enum class AxisReach { kNone, kInner, kStays };
// For the table an axial draw was built from.
AxisReach axis_reach(const AxisDraw& t) {
  if (t.zero_has_mass) return AxisReach::kStays;
  return t.has_mass ? AxisReach::kInner : AxisReach::kNone;
}
template <class Move>
__attribute__((always_inline)) inline int redrawn_axis_move(int x, int n, int dmax, AxisReach reach,
                                                            const std::vector<long double>& cum, MTRand& alea,
                                                            const Move& move) {
  int dx = 0;
  const bool inner = x - dmax >= 1 && x + dmax <= n;
  const bool stays = reach == AxisReach::kStays && x >= 1 && x <= n;
  if (stays || (inner ? reach != AxisReach::kNone : axis_mass(cum, dmax, 1 - x, n - x) > 0)) {
    do dx = move(alea);
    while (x + dx < 1 || x + dx > n);
  }
  return dx;
}

// Destination of a move along one axis of size n. Circular edge (0) with
// the circular maps, reflecting edge (2) with the reflecting ones: a
// destination one lap away is found without branches, others by the maps
// themselves.
template <class Maps>
struct Destination {
  Destination(int edge, int X, int Y)
      : edge(edge),
        lap(std::is_same_v<Maps, boundary_detail::CircularMaps>
                ? edge == 0 && X <= boundary_detail::kExactWrapMax && Y <= boundary_detail::kExactWrapMax
                : edge == 2 && X >= 2 && Y >= 2) {}
  int operator()(int x, int n) const {
    if (lap) {
      const int r = Maps::one_lap(x, n);
      if (r >= 1 && r <= n) return r;
    }
    return BoundarySlots::destination_with<Maps>(edge, x, n);
  }
  int edge;
  bool lap;
};

// The Absorbing2 destination along one axis of size n: x + dx when it
// stays on the axis, x otherwise.
inline int absorbing2_destination(int x, int dx, int n) {
  return static_cast<unsigned>(x + dx - 1) < static_cast<unsigned>(n) ? x + dx : x;
}

// Destination of the one-lap route: a lineage at (xc, yc) on the lattice
// moved by (dx, dy) that stays within one lap. Absorbing2 (edge 3) keeps
// an axis that would leave the lattice; the other edges take the maps'
// one-lap form (an axis of size 1 holds 1).
template <class Maps>
__attribute__((always_inline)) inline void lap_destination(int edge, int xc, int yc, int dx, int dy, int X, int Y,
                                                           int& xf, int& yf) {
  if (edge == 3) {
    xf = absorbing2_destination(xc, dx, X);
    yf = absorbing2_destination(yc, dy, Y);
  } else {
    xf = LapMap::destination<Maps>(xc + dx, X);
    yf = LapMap::destination<Maps>(yc + dy, Y);
  }
}

// Whether every destination of the fast loop of the constant route is
// one lap of the maps away: an origin inside 1..n moved by at most dmax.
// Circular (edge 0): -n < x <= 2n, the integer wrap being exact there;
// reflecting (edge 2): 2 - n <= x <= 2n - 1. Absorbing edges (1, 3) never
// wrap a destination. On an axis of size 1 every destination of edges 0
// and 2 is 1 (the fast loop writes it so).
bool one_lap_axis(int edge, int n, int dmax) {
  if (n == 1) return true;
  switch (edge) {
    case 0: return n <= boundary_detail::kExactWrapMax && dmax <= n;
    case 2: return dmax <= n - 1;
    case 1:
    case 3: return true;
    default: return false;
  }
}

// The moves of mode "Simple1DProduct" (the common case) with the boundary
// family Maps inlined and the axial draws on words: the steps of the
// general loop of disp_fixe, draw for draw. New positions go straight to
// coord_noeud: a lineage's move reads only its own position.
//
// What the steps of one generation read, taken once.
template <class Maps>
struct SimpleMoves {
  explicit SimpleMoves(GenealogyContext& ctx)
      : ctx(ctx),
        alea(ctx.alea),
        d(ctx.disp),
        edge(ctx.s.EdgeEffect),
        X(ctx.lat.cur.dimRes1),
        Y(ctx.lat.cur.dimRes2),
        tx(ctx.lat.cur.translationx),
        ty(ctx.lat.cur.translationy),
        dxm(ctx.disp.dx_max),
        dym(ctx.disp.dy_max),
        ax(ctx.disp.draw_x),
        ay(ctx.disp.draw_y),
        counting(ctx.s.effective_disp),
        destination(edge, X, Y),
        // Absorbing edge that draws again: whether any move keeps the
        // lineage on the lattice. Away from both ends every move does, and
        // the mass is the last entry of the table.
        // (The general steps run only with the axial draws built for the
        // tables in force.)
        reach_x(edge == 1 ? axis_reach(d.draw_x) : AxisReach::kNone),
        reach_y(edge == 1 && Y != 1 ? axis_reach(d.draw_y) : AxisReach::kNone) {}

  // The general steps for the lineage at c; x0, y0 receive its origin.
  void step(Position& c, int& x0, int& y0) const {
    const int xc = c.x();
    const int yc = c.y();
    x0 = BoundarySlots::origin_with<Maps>(edge, xc, X, tx);
    y0 = BoundarySlots::origin_with<Maps>(edge, yc, Y, ty);
    int xf = x0, yf = y0;
    if (edge == 0 || edge == 2) {
      if (x0 < 1 || x0 > X || y0 < 1 || y0 > Y) {
        ctx.con.printf("\n problem : at generation %ld originex=%d ;  originey=%d ",
                       static_cast<long>(ctx.gen.currentGeneration), x0, y0);
        ctx.con.printf("\n coord_noeud_x=%d ;  coord_noeud_y=%d ", xc, yc);
        ctx.con.flush();
        ctx.con.wait_key();
      }
      const int dx = ax.move(alea.next_word());
      const std::uint32_t ry = alea.next_word();
      const int dy = Y == 1 ? 0 : ay.move(ry);
      xf = destination(x0 + dx, X);
      yf = destination(y0 + dy, Y);
    } else if (edge == 1) {
      xf = x0 + redrawn_axis_move(x0, X, dxm, reach_x, d.cum_fixex, alea,
                                  [this](MTRand& a) { return ax.move(a.next_word()); });
      if (Y == 1)
        alea.next_word();
      else
        yf = y0 + redrawn_axis_move(y0, Y, dym, reach_y, d.cum_fixey, alea,
                                    [this](MTRand& a) { return ay.move(a.next_word()); });
    } else {
      const int dx = ax.move(alea.next_word());
      xf = absorbing2_destination(x0, dx, X);
      const std::uint32_t ry = alea.next_word();
      const int dy = Y == 1 ? 0 : ay.move(ry);
      yf = absorbing2_destination(y0, dy, Y);
    }
    c.set(xf, yf);
    if (counting) ctx.emp.count_move(x0, y0, xf, yf);
  }

  GenealogyContext& ctx;
  MTRand& alea;
  const DispersalState& d;
  int edge, X, Y, tx, ty, dxm, dym;
  AxisDrawView ax, ay;
  bool counting;
  Destination<Maps> destination;
  AxisReach reach_x, reach_y;
};

// The general steps for one lineage, out of line: the rare lineage of the
// fast loop that is not on the lattice.
template <class Maps>
__attribute__((noinline)) void simple_move_out_of_line(GenealogyContext& ctx, Position& c, int& x0, int& y0) {
  SimpleMoves<Maps>(ctx).step(c, x0, y0);
}

// The general steps for every lineage.
template <class Maps>
__attribute__((noinline)) void simple_moves_general(GenealogyContext& ctx) {
  LineageTables& lin = ctx.lin;
  const int n = lin.nbre_noeud_restant;
  Position* const coord = lin.coord_noeud.data();
  int x0 = 0, y0 = 0;
  const SimpleMoves<Maps> moves(ctx);
  for (int k = 1; k <= n; ++k) moves.step(coord[k], x0, y0);
  if (n >= 1) {
    ctx.gen.coord_origine[1] = x0;
    ctx.gen.coord_origine[2] = y0;
  }
}

// Between phase starts (no translation) a lineage's origin is its position
// whenever that lies on the lattice, and on lattices no smaller than the
// kernel's range every destination is one lap away: the loop for edge kind
// Edge takes that route, with the lineage tables in locals, and hands any
// other lineage to the general steps. For the settings simple_route picks
// it for (direct buckets on both axes, one-lap destinations). What the
// loop reads is taken once, and holds until the next phase start.
//
// OneD is the lattice's Y being 1 (the route is picked so). The circular
// and reflecting edges look their destinations up (LapMap). Every
// destination of the loop lies on the lattice, and a new node takes the
// position of the lineages it merges, so after a generation in which no
// lineage took the general steps none will until the next phase start.
//
// Square is a two-dimensional lattice whose axes have the same size, range
// and draw table: the y moves then read the x axis's buckets, destination
// table, size and range, which leaves the loop registers for the rest.
template <class Maps, int Edge, bool OneD, int Shift = 0, bool MayCount = true, bool Square = false>
struct FastMoves {
  static_assert(!(OneD && Square));
  explicit FastMoves(GenealogyContext& ctx)
      : ctx(ctx),
        coord(ctx.lin.coord_noeud.data()),
        d(ctx.disp),
        ax(ctx.disp.draw_x),
        ay(same_axis_draw(ctx.disp.draw_x, ctx.disp.draw_y) ? ctx.disp.draw_x : ctx.disp.draw_y),
        X(ctx.lat.cur.dimRes1),
        Y(OneD ? 1 : ctx.lat.cur.dimRes2),
        dxm(ctx.disp.dx_max),
        dym(ctx.disp.dy_max),
        counting(ctx.s.effective_disp),
        reach_x(Edge == 1 ? axis_reach(ctx.disp.draw_x) : AxisReach::kNone),
        reach_y(Edge == 1 && !OneD ? axis_reach(ctx.disp.draw_y) : AxisReach::kNone) {
    if constexpr (Edge == 0 || Edge == 2) {
      ctx.gen.lap_x.fill<Maps>(X, dxm);
      xmap = ctx.gen.lap_x.at_origin();
      if constexpr (!OneD && !Square) {
        ctx.gen.lap_y.fill<Maps>(Y, dym);
        ymap = ctx.gen.lap_y.at_origin();
      }
    }
  }

  // The y axis's size, range, buckets and destinations.
  int y_size() const { return Square ? X : Y; }
  int y_range() const { return Square ? dxm : dym; }
  AxisReach y_reach() const { return Square ? reach_x : reach_y; }
  const AxisDrawView& y_draw() const { return Square ? ax : ay; }
  const int* y_map() const { return Square ? xmap : ymap; }

  // The moves of one generation; x0, y0 receive the origin of the last
  // lineage (unchanged when there is none). Checked: a lineage may lie off
  // the lattice; returns whether every lineage lay on it. Unchecked: every
  // lineage is known to.
  template <bool Checked>
  __attribute__((always_inline)) bool run(int& x0, int& y0) const {
    const int n = ctx.lin.nbre_noeud_restant;
    MTRand& alea = ctx.alea;
    const auto Xu = static_cast<unsigned>(X);
    const auto Yu = static_cast<unsigned>(y_size());
    bool on = true;
    // Every origin is the lineage's position: the last one is known now.
    if (!Checked && n >= 1) {
      x0 = coord[n].x();
      y0 = OneD ? 1 : coord[n].y();
    }
    for (Position *c_ptr = coord + 1, *const end = coord + n + 1; c_ptr != end; ++c_ptr) {
      Position& c = *c_ptr;
      const int xc = c.x();
      if (Checked &&
          (static_cast<unsigned>(xc - 1) >= Xu || (OneD ? c.y() != 1 : static_cast<unsigned>(c.y() - 1) >= Yu))) {
        int ox = 0, oy = 0;
        simple_move_out_of_line<Maps>(ctx, c, ox, oy);
        x0 = ox;
        y0 = oy;
        on = false;
        continue;
      }
      // On a one-dimensional lattice a lineage on it has y 1, and keeps it.
      const int yc = OneD ? 1 : c.y();
      if (Checked) {
        x0 = xc;
        y0 = yc;
      }
      move_on(c, xc, yc, alea);
    }
    return on;
  }

  // The move of one axis for the next word of alea, and for the word whose
  // high part is h. With a known shift of at least MTRand::kHighBits the
  // bucket needs only the high part, which skips the last step of the
  // tempering (the search of a mixed bucket finishes the word).
  __attribute__((always_inline)) static int axis_move_of(const AxisDrawView& v, MTRand& alea) {
    return axis_move_high(v, alea.next_word_high());
  }
  __attribute__((always_inline)) static int axis_move_high(const AxisDrawView& v, std::uint32_t h) {
    if constexpr (Shift >= MTRand::kHighBits)
      return v.template move_direct_high<Shift>(h);
    else
      return v.template move_direct_with<Shift>(MTRand::finish_word(h));
  }

  // The move of the lineage at c, on the lattice at (xc, yc).
  __attribute__((always_inline)) void move_on(Position& c, int xc, int yc, MTRand& alea) const {
    int xf = xc, yf = yc;
    if constexpr (Edge == 1) {
      xf = xc + redrawn_axis_move(xc, X, dxm, reach_x, d.cum_fixex, alea,
                                  [this](MTRand& a) { return axis_move_of(ax, a); });
      if constexpr (OneD)
        alea.next_word();
      else
        yf = yc + redrawn_axis_move(yc, y_size(), y_range(), y_reach(), d.cum_fixey, alea,
                                    [this](MTRand& a) { return axis_move_of(y_draw(), a); });
    } else if constexpr (!OneD && Edge != 3) {
      // The x destination is stored before the y word is drawn: fewer
      // values then live across the rare calls of the y draw (the
      // generator's reload, a mixed bucket's search), which leaves the loop
      // registers for the rest.
      xf = xmap[std::ptrdiff_t{xc} + axis_move_of(ax, alea)];
      c.x() = xf;
      yf = y_map()[std::ptrdiff_t{yc} + axis_move_of(y_draw(), alea)];
      c.y() = yf;
      if (MayCount && counting) ctx.emp.count_move(xc, yc, xf, yf);
      return;
    } else {
      const int dx = axis_move_of(ax, alea);
      const std::uint32_t ry = alea.next_word_high();
      if constexpr (OneD) {
        yf = 1;
        xf = Edge == 3 ? absorbing2_destination(xc, dx, X) : xmap[std::ptrdiff_t{xc} + dx];
      } else {
        lap_destination<Maps>(Edge, xc, yc, dx, axis_move_high(y_draw(), ry), X, y_size(), xf, yf);
      }
    }
    if constexpr (OneD)
      c.x() = xf;
    else
      c.set(xf, yf);
    if (MayCount && counting) ctx.emp.count_move(xc, yc, xf, yf);
  }

  GenealogyContext& ctx;
  Position* coord;
  const DispersalState& d;
  AxisDrawView ax, ay;
  int X, Y, dxm, dym;
  bool counting;
  AxisReach reach_x, reach_y;
  const int* xmap = nullptr;
  const int* ymap = nullptr;
};

template <class Maps, int Edge, bool OneD>
__attribute__((noinline)) void simple_moves_fast(GenealogyContext& ctx) {
  const PhaseValues& cur = ctx.lat.cur;
  if (cur.translationx != 0 || cur.translationy != 0) {
    simple_moves_general<Maps>(ctx);
    return;
  }
  int x0 = ctx.gen.coord_origine[1], y0 = ctx.gen.coord_origine[2];
  FastMoves<Maps, Edge, OneD>(ctx).template run<true>(x0, y0);
  ctx.gen.coord_origine[1] = x0;
  ctx.gen.coord_origine[2] = y0;
}

// The generations after currentGeneration up to `last`, none of which
// starts a phase, by the fast loop of the moves and the parent slots and
// mergers of the node size in force, with the tables read once: the steps
// of run_generation for each (translations 0, moves, size change, slots and
// mergers), generation for generation. Stops when one lineage remains or
// when the lineages counted at the start of each generation run reach
// `budget`; returns their count.
template <class Maps, int Edge, bool OneD, int Shift, bool Counting, bool Square = false>
__attribute__((noinline)) std::int64_t constant_generations(GenealogyContext& ctx, std::int64_t budget, int last) {
  PhaseValues& cur = ctx.lat.cur;
  cur.translationx = 0;
  cur.translationy = 0;
  const FastMoves<Maps, Edge, OneD, Shift, Counting, Square> moves(ctx);
  LineageTables& lin = ctx.lin;
  MTRand& alea = ctx.alea;
  const int ploidy = ctx.s.ploidy;
  const int locus = ctx.counters.locus;
  int x0 = ctx.gen.coord_origine[1], y0 = ctx.gen.coord_origine[2];
  // Whether a lineage may lie off the lattice (see FastMoves).
  bool checked = true;
  std::int64_t lg = 0;
  while (lin.nbre_noeud_restant > 1 && ctx.gen.currentGeneration < last) {
    if (!checked && lin.nbre_noeud_restant == 2 && ctx.gen.ContSizeChange == 0) {
      // Two lineages on the lattice and a constant node size (the long
      // tail of most genealogies): the same steps without the loops'
      // setup, until they merge (the scan, as the short lists go) or the
      // call ends.
      Position& c1 = lin.coord_noeud[1];
      Position& c2 = lin.coord_noeud[2];
      int* const slots = lin.aleat_noeud.data();
      const int K = cur.dens * ploidy;
      const bool small = parent_slot_small(K);
      while (ctx.gen.currentGeneration < last) {
        lg += 2;
        const int g = ++ctx.gen.currentGeneration;
        x0 = c2.x();
        y0 = OneD ? 1 : c2.y();
        moves.move_on(c1, c1.x(), OneD ? 1 : c1.y(), alea);
        moves.move_on(c2, x0, y0, alea);
        const std::uint32_t r1 = alea.next_word();
        const int s1 = small ? parent_slot_of_small(r1, K) : parent_slot_literal(r1, K);
        const std::uint32_t r2 = alea.next_word();
        const int s2 = small ? parent_slot_of_small(r2, K) : parent_slot_literal(r2, K);
        slots[1] = s1;
        slots[2] = s2;
        if (s1 == s2 && c1 == c2) [[unlikely]] {
          merge_detail::scan_mergers(lin, ctx.noeud, locus, g);
          break;
        }
        if (lg >= budget) break;
      }
      if (lg >= budget) break;
      continue;
    }
    lg += lin.nbre_noeud_restant;
    const int g = ++ctx.gen.currentGeneration;
    if (checked)
      checked = !moves.template run<true>(x0, y0);
    else
      moves.template run<false>(x0, y0);
    if (ctx.gen.ContSizeChange != 0) ComputeDemeSize(ctx.lat, ctx.gen);
    const int K = cur.dens * ploidy;
    if (parent_slot_small(K))
      draw_slots_and_merge(lin, ctx.noeud, locus, g, ctx.gen.merge,
                           [&alea, K](int) { return parent_slot_of_small(alea.next_word(), K); });
    else
      draw_slots_and_merge(lin, ctx.noeud, locus, g, ctx.gen.merge,
                           [&alea, K](int) { return parent_slot_literal(alea.next_word(), K); });
    if (lg >= budget) break;
  }
  ctx.gen.coord_origine[1] = x0;
  ctx.gen.coord_origine[2] = y0;
  return lg;
}

// The multi-generation loop of the fast loop simple_route picked (null for
// the general steps). Tables of up to 128 entries have 4096 direct buckets,
// a shift of 20, which the loop then holds as a constant. Square lattices
// (see FastMoves) have loops of their own when the moves are not counted.
template <class Maps, int Edge, bool OneD, int Shift>
GenerationsRoute generations_route_counting(bool counting, bool square) {
  if (counting) return &constant_generations<Maps, Edge, OneD, Shift, true>;
  if constexpr (!OneD)
    if (square) return &constant_generations<Maps, Edge, OneD, Shift, false, true>;
  return &constant_generations<Maps, Edge, OneD, Shift, false>;
}
template <class Maps, bool OneD, int Shift>
GenerationsRoute generations_route_with(int edge, bool counting, bool square) {
  switch (edge) {
    case 0: return generations_route_counting<Maps, 0, OneD, Shift>(counting, square);
    case 1: return generations_route_counting<Maps, 1, OneD, Shift>(counting, square);
    case 2: return generations_route_counting<Maps, 2, OneD, Shift>(counting, square);
    default: return generations_route_counting<Maps, 3, OneD, Shift>(counting, square);
  }
}
template <class Maps>
GenerationsRoute generations_route(const GenealogyContext& ctx, MoveRoute moves) {
  if (moves == nullptr || moves == &simple_moves_general<Maps>) return nullptr;
  const DispersalState& d = ctx.disp;
  const bool one_d = ctx.lat.cur.dimRes2 == 1;
  const bool shift20 = d.draw_x.direct_shift == 20 && (one_d || d.draw_y.direct_shift == 20);
  const int edge = ctx.s.EdgeEffect;
  const bool counting = ctx.s.effective_disp;
  const bool square = !one_d && ctx.lat.cur.dimRes1 == ctx.lat.cur.dimRes2 && d.dx_max == d.dy_max &&
                      same_axis_draw(d.draw_x, d.draw_y);
  if (one_d)
    return shift20 ? generations_route_with<Maps, true, 20>(edge, counting, false)
                   : generations_route_with<Maps, true, 0>(edge, counting, false);
  return shift20 ? generations_route_with<Maps, false, 20>(edge, counting, square)
                 : generations_route_with<Maps, false, 0>(edge, counting, square);
}

// The loop of the "Simple1DProduct" moves for the current settings, lattice and
// tables: the fast loop of the edge kind in force when its conditions hold,
// the general steps otherwise. The choice holds until the next phase start.
template <class Maps>
MoveRoute simple_route(const GenealogyContext& ctx) {
  const int edge = ctx.s.EdgeEffect;
  const PhaseValues& cur = ctx.lat.cur;
  const DispersalState& d = ctx.disp;
  // The one-lap forms hold for the circular maps on edge 0 and the
  // reflecting ones on edge 2, the edges they are installed for.
  constexpr bool circular = std::is_same_v<Maps, boundary_detail::CircularMaps>;
  const bool maps_match = edge == 0 ? circular : edge == 2 ? !circular : true;
  const bool fast = maps_match && one_lap_axis(edge, cur.dimRes1, d.dx_max) &&
                    one_lap_axis(edge, cur.dimRes2, d.dy_max) && !d.draw_x.direct.empty() &&
                    (cur.dimRes2 == 1 || !d.draw_y.direct.empty());
  if (!fast) return &simple_moves_general<Maps>;
  if (cur.dimRes2 == 1) {
    switch (edge) {
      case 0: return &simple_moves_fast<Maps, 0, true>;
      case 1: return &simple_moves_fast<Maps, 1, true>;
      case 2: return &simple_moves_fast<Maps, 2, true>;
      default: return &simple_moves_fast<Maps, 3, true>;
    }
  }
  switch (edge) {
    case 0: return &simple_moves_fast<Maps, 0, false>;
    case 1: return &simple_moves_fast<Maps, 1, false>;
    case 2: return &simple_moves_fast<Maps, 2, false>;
    default: return &simple_moves_fast<Maps, 3, false>;
  }
}

// one_lap_axis for the density-weighted route, whose destinations on edge 1
// go through the circular maps as on edge 0; the one-lap forms need the
// maps of the edge (edge 3 uses none).
template <class Maps>
bool weighted_one_lap_axis(int edge, int n, int dmax) {
  if (n == 1 || edge == 3) return true;
  if (std::is_same_v<Maps, boundary_detail::CircularMaps> == (edge == 2)) return false;
  return one_lap_axis(edge == 1 ? 0 : edge, n, dmax);
}

// The general steps of the density-weighted route for the lineage at c:
// its origin (translation and maps), the move mover draws from the word r,
// and the destination. x0, y0, dx, dy, xf, yf receive the origin, the move
// and the destination.
template <class Maps, class Mover>
__attribute__((always_inline)) inline void weighted_general_step(const GenealogyContext& ctx, const Mover& mover,
                                                                 const Position& c, std::uint32_t r, int& x0, int& y0,
                                                                 int& dx, int& dy, int& xf, int& yf) {
  const int edge = ctx.s.EdgeEffect;
  const PhaseValues& cur = ctx.lat.cur;
  const int X = cur.dimRes1;
  const int Y = cur.dimRes2;
  x0 = BoundarySlots::origin_with<Maps>(edge, c.x(), X, cur.translationx);
  y0 = BoundarySlots::origin_with<Maps>(edge, c.y(), Y, cur.translationy);
  mover(x0, y0, r, dx, dy);
  if (edge == 3) {
    xf = absorbing2_destination(x0, dx, X);
    yf = absorbing2_destination(y0, dy, Y);
  } else {
    const Destination<Maps> destination(edge, X, Y);
    xf = destination(x0 + dx, X);
    yf = destination(y0 + dy, Y);
  }
}

// The moves of the density-weighted route with the boundary family Maps
// inlined: the steps of the general loop of new_disp, draw for draw (mover
// gets the word of each draw, whose uniform is MTRand::uniform_double).
template <class Maps, class Mover>
void weighted_moves_with(GenealogyContext& ctx, const Mover& mover) {
  const int edge = ctx.s.EdgeEffect;
  const PhaseValues& cur = ctx.lat.cur;
  const DispersalState& d = ctx.disp;
  LineageTables& lin = ctx.lin;
  MTRand& alea = ctx.alea;
  const int X = cur.dimRes1;
  const int Y = cur.dimRes2;
  const int tx = cur.translationx;
  const int ty = cur.translationy;
  const bool counting = ctx.s.effective_disp;
  const int n = lin.nbre_noeud_restant;
  Position* const coord = lin.coord_noeud.data();
  // Between phase starts an origin on the lattice is the lineage's
  // position, and with moves no longer than the lattice the destination is
  // one lap away (as in simple_moves_fast); other lineages take the
  // general steps.
  const int dxm = std::max(d.dx_max, d.tabdis.dx_max);
  const int dym = std::max(d.dy_max, d.tabdis.dy_max);
  const bool fast = tx == 0 && ty == 0 && weighted_one_lap_axis<Maps>(edge, X, dxm) &&
                    weighted_one_lap_axis<Maps>(edge, Y, dym);
  const auto Xu = static_cast<unsigned>(X);
  const auto Yu = static_cast<unsigned>(Y);
  int x0 = 0, y0 = 0, dx = 0, dy = 0;
  for (int k = 1; k <= n; ++k) {
    Position& c = coord[k];
    const int xc = c.x();
    const int yc = c.y();
    int xf, yf;
    if (fast && static_cast<unsigned>(xc - 1) < Xu && static_cast<unsigned>(yc - 1) < Yu) {
      x0 = xc;
      y0 = yc;
      mover(x0, y0, alea.next_word(), dx, dy);
      lap_destination<Maps>(edge, xc, yc, dx, dy, X, Y, xf, yf);
    } else {
      weighted_general_step<Maps>(ctx, mover, c, alea.next_word(), x0, y0, dx, dy, xf, yf);
    }
    c.set(xf, yf);
    if (counting) ctx.emp.count_move(x0, y0, xf, yf);
  }
  if (n >= 1) {
    ctx.gen.coord_origine[1] = x0;
    ctx.gen.coord_origine[2] = y0;
    ctx.gen.dispxx = dx;
    ctx.gen.dispyy = dy;
  }
}

template <class Maps>
void weighted_moves(GenealogyContext& ctx) {
  const TabDis& t = ctx.disp.tabdis;
  if (SlotDrawView::usable(t)) {
    const SlotDrawView view(t);
    weighted_moves_with<Maps>(ctx, [&view](int x0, int y0, std::uint32_t r, int& dx, int& dy) {
      view.move_word(x0, y0, r, dx, dy);
    });
    return;
  }
  weighted_moves_with<Maps>(ctx, [&t](int x0, int y0, std::uint32_t r, int& dx, int& dy) {
    tabdis_move(t, x0, y0, MTRand::uniform_double(r), dx, dy);
  });
}

// The general steps of the density-weighted route for the lineage at c,
// out of line (a lineage off the lattice, or a lattice the one-lap route
// does not fit): origin, move drawn from the word r, destination. x0, y0,
// dx, dy receive the origin and the move.
template <class Maps>
__attribute__((noinline)) void weighted_step_out_of_line(GenealogyContext& ctx, const SlotDrawView& view, Position& c,
                                                         std::uint32_t r, int& x0, int& y0, int& dx, int& dy) {
  int xf, yf;
  weighted_general_step<Maps>(
      ctx, [&view](int ox, int oy, std::uint32_t w, int& mx, int& my) { view.move_word(ox, oy, w, mx, my); }, c, r,
      x0, y0, dx, dy, xf, yf);
  c.set(xf, yf);
  if (ctx.s.effective_disp) ctx.emp.count_move(x0, y0, xf, yf);
}

// Whether the plain instance of WeightedMoves fits the tables t and the
// counting of moves: slots with a guide and direct buckets holding moves,
// moves not counted.
bool weighted_plain_fits(const TabDis& t, bool counting) {
  return SlotDrawView::usable(t) && t.direct_buckets != 0 && t.direct_moves && !counting;
}

// The moves of one generation of the density-weighted route with slots that
// have a guide, as weighted_moves_with draws them, with what they read
// taken once. Between phase starts a lineage on the lattice moves one lap
// at most when the lattice fits the kernel (`fast`); any other takes the
// general steps. Destinations of edges other than Absorbing2 (Lookup) are
// looked up (LapMap). As in FastMoves, after a generation in which every
// lineage took the fast steps none leaves them until the next phase start.
//
// Plain: the slots have direct buckets whose entries hold moves, and the
// moves are not counted (the common case, weighted_plain_fits), which the
// loop then need not test for each lineage.
template <class Maps, bool Lookup, bool Plain>
struct WeightedMoves {
  explicit WeightedMoves(GenealogyContext& ctx)
      : ctx(ctx),
        view(ctx.disp.tabdis),
        coord(ctx.lin.coord_noeud.data()),
        edge(ctx.s.EdgeEffect),
        X(ctx.lat.cur.dimRes1),
        Y(ctx.lat.cur.dimRes2),
        dxm(std::max(ctx.disp.dx_max, ctx.disp.tabdis.dx_max)),
        dym(std::max(ctx.disp.dy_max, ctx.disp.tabdis.dy_max)),
        counting(ctx.s.effective_disp),
        fast(weighted_one_lap_axis<Maps>(edge, X, dxm) && weighted_one_lap_axis<Maps>(edge, Y, dym)) {
    if (Lookup && fast) {
      ctx.gen.lap_x.fill<Maps>(X, dxm);
      ctx.gen.lap_y.fill<Maps>(Y, dym);
      xmap = ctx.gen.lap_x.at_origin();
      ymap = ctx.gen.lap_y.at_origin();
      // The same tables by x + dx + dx_max (dx_max is at most the reach).
      xdest = xmap - view.dx_max;
      ydest = ymap - view.dy_max;
    }
    if (Plain && !weighted_plain_fits(ctx.disp.tabdis, counting))
      throw std::logic_error("WeightedMoves: the plain loop for tables it does not fit");
  }


  // The moves of one generation; x0, y0, dx, dy receive the origin and the
  // move of the last lineage. Checked: a lineage may need the general
  // steps; returns whether none did. Unchecked: none does. Only the last
  // lineage's step gives its origin and move (Out), so the others' need
  // not be kept.
  template <bool Checked>
  __attribute__((always_inline)) bool run(int& x0, int& y0, int& dx, int& dy) const {
    const int n = ctx.lin.nbre_noeud_restant;
    MTRand& alea = ctx.alea;
    bool on = true;
    for (int k = 1; k < n; ++k) step<Checked, false>(coord[k], alea, on, x0, y0, dx, dy);
    if (n >= 1) step<Checked, true>(coord[n], alea, on, x0, y0, dx, dy);
    return on;
  }

  // The move of the lineage at c; Out: x0, y0, dx, dy receive its origin
  // and move (a lineage off the lattice, or on a lattice the fast steps do
  // not fit, always gives them).
  template <bool Checked, bool Out>
  __attribute__((always_inline)) void step(Position& c, MTRand& alea, bool& on, int& x0, int& y0, int& dx,
                                           int& dy) const {
    const int xc = c.x();
    const int yc = c.y();
    const std::uint32_t r = alea.next_word();
    if (Checked && (!fast || static_cast<unsigned>(xc - 1) >= static_cast<unsigned>(X) ||
                    static_cast<unsigned>(yc - 1) >= static_cast<unsigned>(Y))) [[unlikely]] {
      int ox, oy, mx, my;
      weighted_step_out_of_line<Maps>(ctx, view, c, r, ox, oy, mx, my);
      x0 = ox;
      y0 = oy;
      dx = mx;
      dy = my;
      on = false;
      return;
    }
    int xf, yf;
    if constexpr (Plain && Lookup && !Out) {
      // Most words: the destination straight from the direct entry.
      if (view.direct_destination(xc, yc, r, xdest, ydest, xf, yf)) [[likely]] {
        c.set(xf, yf);
        return;
      }
    }
    int mx, my;
    if (Plain || view.D != 0)
      view.move_word_direct<Plain>(xc, yc, r, mx, my);
    else
      view.move_word(xc, yc, r, mx, my);
    if constexpr (Lookup) {
      xf = xmap[xc + mx];
      yf = ymap[yc + my];
    } else {
      lap_destination<Maps>(3, xc, yc, mx, my, X, Y, xf, yf);
    }
    x0 = xc;
    y0 = yc;
    dx = mx;
    dy = my;
    c.set(xf, yf);
    if (!Plain && counting) ctx.emp.count_move(xc, yc, xf, yf);
  }

  GenealogyContext& ctx;
  const SlotDrawView view;
  Position* coord;
  int edge, X, Y, dxm, dym;
  bool counting, fast;
  const int* xmap = nullptr;
  const int* ymap = nullptr;
  const int* xdest = nullptr;
  const int* ydest = nullptr;
};

// The generations after currentGeneration up to `last` (none a phase start)
// of the density-weighted route with slots that have a guide, in one loop:
// the steps of run_generation for each (translations 0, moves, size change,
// the parent slots of each destination's node size and the mergers),
// generation for generation, the moves as WeightedMoves draws them. Lookup:
// the edge is not Absorbing2. Stops and counts as constant_generations.
template <class Maps, bool Lookup, bool Plain>
__attribute__((noinline)) std::int64_t weighted_generations(GenealogyContext& ctx, std::int64_t budget, int last) {
  PhaseValues& cur = ctx.lat.cur;
  cur.translationx = 0;
  cur.translationy = 0;
  const WeightedMoves<Maps, Lookup, Plain> moves(ctx);
  LineageTables& lin = ctx.lin;
  MTRand& alea = ctx.alea;
  const int ploidy = ctx.s.ploidy;
  const int locus = ctx.counters.locus;
  const Position* const coord = lin.coord_noeud.data();
  const Matrix<int>& densite = ctx.lat.densite;
  const int* const dens = densite.rows() > 0 ? densite[0].data() : nullptr;
  const std::size_t dens_cols = densite.cols();
  int x0 = ctx.gen.coord_origine[1], y0 = ctx.gen.coord_origine[2];
  int dx = ctx.gen.dispxx, dy = ctx.gen.dispyy;
  bool checked = true;
  std::int64_t lg = 0;
  while (lin.nbre_noeud_restant > 1 && ctx.gen.currentGeneration < last) {
    lg += lin.nbre_noeud_restant;
    const int g = ++ctx.gen.currentGeneration;
    if (checked)
      checked = !moves.template run<true>(x0, y0, dx, dy);
    else
      moves.template run<false>(x0, y0, dx, dy);
    if (ctx.gen.ContSizeChange != 0) ComputeDemeSize(ctx.lat, ctx.gen);
    draw_slots_and_merge(lin, ctx.noeud, locus, g, ctx.gen.merge, [&](int k) {
      const Position& c = coord[k];
      const int K = dens[static_cast<std::size_t>(c.x()) * dens_cols + static_cast<std::size_t>(c.y())] * ploidy;
      return parent_slot(alea.next_word(), K);
    });
    if (lg >= budget) break;
  }
  ctx.gen.coord_origine[1] = x0;
  ctx.gen.coord_origine[2] = y0;
  ctx.gen.dispxx = dx;
  ctx.gen.dispyy = dy;
  return lg;
}

// The loop of weighted_generations for the tables in force (slots with a
// guide) and the edge kind.
template <class Maps>
GenerationsRoute weighted_generations_route(const GenealogyContext& ctx) {
  const bool lookup = ctx.s.EdgeEffect != 3;
  if (weighted_plain_fits(ctx.disp.tabdis, ctx.s.effective_disp))
    return lookup ? &weighted_generations<Maps, true, true> : &weighted_generations<Maps, false, true>;
  return lookup ? &weighted_generations<Maps, true, false> : &weighted_generations<Maps, false, false>;
}

}  // namespace

// The one-axis moves draw u = U rounded to float and search the axial
// table; the word thresholds of the table (built with it) give the same move
// from the generator's word. A table without thresholds (not built through
// fill_axial_tables) is searched with the float itself.
int dispx_fixe(GenealogyContext& ctx) {
  const std::uint32_t r = ctx.alea.next_word();
  const DispersalState& d = ctx.disp;
  if (d.draw_x.dmax == d.dx_max) return axis_draw_move(d.draw_x, r);
  return axis_move(d.cum_fixex.data(), d.dx_max, MTRand::uniform_float(r));
}

int dispy_fixe(GenealogyContext& ctx) {
  const std::uint32_t r = ctx.alea.next_word();
  if (ctx.lat.cur.dimRes2 == 1) return 0;
  const DispersalState& d = ctx.disp;
  if (d.draw_y.dmax == d.dy_max) return axis_draw_move(d.draw_y, r);
  return axis_move(d.cum_fixey.data(), d.dy_max, MTRand::uniform_float(r));
}

int parent_slot_literal(std::uint32_t r, int K) {
  const long double prod = (static_cast<long double>(r) * static_cast<long double>(MTRand::kUnit)) *
                           static_cast<long double>(K);
  return static_cast<int>(static_cast<float>(prod)) + 1;
}

void dispxy(GenealogyContext& ctx) {
  const double u = ctx.alea.rand_double();
  tabdis_move(ctx.disp.tabdis, ctx.gen.coord_origine[1], ctx.gen.coord_origine[2], u, ctx.gen.dispxx,
              ctx.gen.dispyy);
}

void disp_fixe(GenealogyContext& ctx) {
  const Settings& s = ctx.s;
  PhaseValues& cur = ctx.lat.cur;
  DispersalState& d = ctx.disp;
  LineageTables& lin = ctx.lin;
  const BoundarySlots& bs = s.boundaries;
  const int edge = s.EdgeEffect;
  const TwoDMode mode = ctx.gen.mode;
  if (!d.deja1) {
    fill_axial_tables(cur, mode, d);
    d.deja1 = 1;
  }
  const int X = cur.dimRes1;
  const int Y = cur.dimRes2;
  // Mode "Simple1DProduct" with the installed maps: the loop picked for
  // this phase, kept for the generations before the next phase start.
  ctx.gen.constant_route = nullptr;
  ctx.gen.constant_generations = nullptr;
  if (mode == TwoDMode::Simple1DProduct && d.draw_x.dmax == d.dx_max &&
      (Y == 1 || d.draw_y.dmax == d.dy_max) && edge >= 0 && edge <= 3) {
    if (bs.is_circular()) {
      ctx.gen.constant_route = simple_route<boundary_detail::CircularMaps>(ctx);
      ctx.gen.constant_generations = generations_route<boundary_detail::CircularMaps>(ctx, ctx.gen.constant_route);
    } else if (bs.is_reflecting()) {
      ctx.gen.constant_route = simple_route<boundary_detail::ReflectingMaps>(ctx);
      ctx.gen.constant_generations =
          generations_route<boundary_detail::ReflectingMaps>(ctx, ctx.gen.constant_route);
    }
    if (ctx.gen.constant_route != nullptr) {
      ctx.gen.constant_route(ctx);
      return;
    }
  }
  for (int k = 1; k <= lin.nbre_noeud_restant; ++k) {
    const int xc = lin.coord_noeud[idx(k)].x();
    const int yc = lin.coord_noeud[idx(k)].y();
    const int x0 = bs.origin(edge, xc, X, cur.translationx);
    const int y0 = bs.origin(edge, yc, Y, cur.translationy);
    ctx.gen.coord_origine[1] = x0;
    ctx.gen.coord_origine[2] = y0;
    int xf = x0, yf = y0;
    if (edge == 0 || edge == 2) {
      if (x0 < 1 || x0 > X || y0 < 1 || y0 > Y) {
        ctx.con.printf("\n problem : at generation %ld originex=%d ;  originey=%d ",
                       static_cast<long>(ctx.gen.currentGeneration), x0, y0);
        ctx.con.printf("\n coord_noeud_x=%d ;  coord_noeud_y=%d ", xc, yc);
        ctx.con.flush();
        ctx.con.wait_key();
      }
      int dx = 0, dy = 0;
      bool moves = true;
      switch (mode) {
        case TwoDMode::Simple1DProduct:
          dx = dispx_fixe(ctx);
          dy = dispy_fixe(ctx);
          break;
        case TwoDMode::ProductWithoutM0: {
          const double u = ctx.alea.rand_double();
          ctx.con.out() << "aleat=" << u << '\n';
          if (u > d.migra0) nonzero_pair(ctx, dx, dy);
          break;
        }
        case TwoDMode::XPlusY: xy_split(ctx, dx, dy); break;
        case TwoDMode::Other: moves = false; break;
      }
      if (moves) {
        xf = bs.destination(edge, x0 + dx, X);
        yf = bs.destination(edge, y0 + dy, Y);
      }
    } else {  // absorbing: 1 draws again, 3 stays
      const bool redraw = edge == 1;
      switch (mode) {
        case TwoDMode::Simple1DProduct: {
          if (redraw) {
            int dx = 0, dy = 0;
            if (axis_mass(d.cum_fixex, d.dx_max, 1 - x0, X - x0) > 0) {
              do dx = dispx_fixe(ctx);
              while (x0 + dx < 1 || x0 + dx > X);
            }
            if (Y == 1) {
              dy = dispy_fixe(ctx);
            } else if (axis_mass(d.cum_fixey, d.dy_max, 1 - y0, Y - y0) > 0) {
              do dy = dispy_fixe(ctx);
              while (y0 + dy < 1 || y0 + dy > Y);
            }
            xf = x0 + dx;
            yf = y0 + dy;
          } else {
            const int dx = dispx_fixe(ctx);
            xf = absorbing2_destination(x0, dx, X);
            const int dy = dispy_fixe(ctx);
            yf = absorbing2_destination(y0, dy, Y);
          }
          break;
        }
        case TwoDMode::ProductWithoutM0: {
          const double u = ctx.alea.rand_double();
          if (u > d.migra0) {
            int dx = 0, dy = 0;
            if (redraw) {
              // Mass of the pairs that stay inside and move.
              const long double px = axis_mass(d.cum_fixex, d.dx_max, 1 - x0, X - x0);
              const long double py = Y == 1 ? 1.0L : axis_mass(d.cum_fixey, d.dy_max, 1 - y0, Y - y0);
              const long double p0 = axis_mass(d.cum_fixex, d.dx_max, 0, 0) *
                                     (Y == 1 ? 1.0L : axis_mass(d.cum_fixey, d.dy_max, 0, 0));
              if (px * py - p0 > 0) {
                do nonzero_pair(ctx, dx, dy);
                while (!inside(x0 + dx, y0 + dy, X, Y) || (dx == 0 && dy == 0));
              }
            } else {
              nonzero_pair(ctx, dx, dy);
            }
            if (inside(x0 + dx, y0 + dy, X, Y)) {
              xf = x0 + dx;
              yf = y0 + dy;
            }
          }
          break;
        }
        case TwoDMode::XPlusY: {
          int a = 0, b = 0;
          if (redraw) {
            const bool can_stay = axis_mass(d.cum_fixex, d.dx_max, 0, 0) > 0;
            if (can_stay || X > 1 || Y > 1) {
              do xy_split(ctx, a, b);
              while (!inside(x0 + a, y0 + b, X, Y));
            }
          } else {
            xy_split(ctx, a, b);
          }
          if (inside(x0 + a, y0 + b, X, Y)) {
            xf = x0 + a;
            yf = y0 + b;
          }
          break;
        }
        case TwoDMode::Other: break;
      }
    }
    lin.coord_ori[idx(k)].set(xf, yf);
    count(ctx, x0, y0, xf, yf);
  }
  copy_positions(lin);
}

void new_disp(GenealogyContext& ctx) {
  const Settings& s = ctx.s;
  PhaseValues& cur = ctx.lat.cur;
  DispersalState& d = ctx.disp;
  LineageTables& lin = ctx.lin;
  const int g = ctx.gen.currentGeneration;
  const bool phase_start = starts_phase(s, g);
  bool rebuilt = false;
  if (phase_start) {
    cur.model_mig = migra_tps(g, s, ctx.lat, d, ctx.gen, ctx.alea);
    if ((ctx.counters.rep == 1 && ctx.counters.locus == 1) || !s.const_disp) {
      if (g != 1 && !s.const_disp) release_distributions(d);
      forw(s, ctx.counters, ctx.lat, d, ctx.con, ctx.simulpars);
      rebuilt = true;
    }
  } else {
    cur.translationx = 0;
    cur.translationy = 0;
  }
  if (cur.fixe) {
    disp_fixe(ctx);
    return;
  }
  ctx.gen.constant_route = nullptr;
  ctx.gen.constant_generations = nullptr;
  // Node sizes of the non-homogeneous phase, the first time it is reached;
  // its per-origin tables after every rebuild, and whenever the tables in
  // use were not filled for the distribution in force.
  if (!ctx.lat.densite_filled) {
    if (s.Specific_Density_Designbool) {
      getDensityFromFile(s, ctx.con, ctx.lat.densite);
      ctx.lat.densite_filled = true;
    } else {
      fill_densite(s, ctx.lat);
    }
  }
  if (rebuilt || !d.tabdis.filled) fill_tabdis(s, ctx.lat, d, ctx.con);

  const BoundarySlots& bs = s.boundaries;
  const int edge = s.EdgeEffect;
  const int X = cur.dimRes1;
  const int Y = cur.dimRes2;
  // The generations before the next phase start run by one loop when the
  // slots have a guide (run_generations).
  const bool guided = SlotDrawView::usable(d.tabdis);
  if (bs.is_circular()) {
    if (guided) ctx.gen.constant_generations = weighted_generations_route<boundary_detail::CircularMaps>(ctx);
    weighted_moves<boundary_detail::CircularMaps>(ctx);
    return;
  }
  if (bs.is_reflecting()) {
    if (guided) ctx.gen.constant_generations = weighted_generations_route<boundary_detail::ReflectingMaps>(ctx);
    weighted_moves<boundary_detail::ReflectingMaps>(ctx);
    return;
  }
  for (int k = 1; k <= lin.nbre_noeud_restant; ++k) {
    const int x0 = bs.origin(edge, lin.coord_noeud[idx(k)].x(), X, cur.translationx);
    const int y0 = bs.origin(edge, lin.coord_noeud[idx(k)].y(), Y, cur.translationy);
    ctx.gen.coord_origine[1] = x0;
    ctx.gen.coord_origine[2] = y0;
    dispxy(ctx);
    const int dx = ctx.gen.dispxx;
    const int dy = ctx.gen.dispyy;
    int xf, yf;
    if (edge == 3) {
      xf = absorbing2_destination(x0, dx, X);
      yf = absorbing2_destination(y0, dy, Y);
    } else {
      xf = bs.destination(edge, x0 + dx, X);
      yf = bs.destination(edge, y0 + dy, Y);
    }
    lin.coord_ori[idx(k)].set(xf, yf);
    count(ctx, x0, y0, xf, yf);
  }
  copy_positions(lin);
}

namespace {

// The parent slots of the lineages (nbre_aleat_noeud: one word each, in
// list order, for a node of N genes, N the node size times the ploidy)
// and the mergers of merge_lineages_fast, in one pass over the list: each
// slot is drawn as the mergers gather the keys.
void slots_and_mergers(GenealogyContext& ctx) {
  LineageTables& lin = ctx.lin;
  const PhaseValues& cur = ctx.lat.cur;
  const int ploidy = ctx.s.ploidy;
  MTRand& alea = ctx.alea;
  const int locus = ctx.counters.locus;
  const int g = ctx.gen.currentGeneration;
  if (cur.fixe) {
    const int K = cur.dens * ploidy;
    draw_slots_and_merge(lin, ctx.noeud, locus, g, ctx.gen.merge,
                         [&alea, K](int) { return parent_slot(alea.next_word(), K); });
    return;
  }
  const Matrix<int>& densite = ctx.lat.densite;
  const Position* const coord = lin.coord_noeud.data();
  draw_slots_and_merge(lin, ctx.noeud, locus, g, ctx.gen.merge, [&](int k) {
    const Position& c = coord[k];
    return parent_slot(alea.next_word(), densite[idx(c.x())][idx(c.y())] * ploidy);
  });
}

}  // namespace

void run_generation(GenealogyContext& ctx) {
  const int g = ++ctx.gen.currentGeneration;
  // Between phase starts the moves of the constant route go straight to the
  // loop picked at the phase start (new_disp would only clear the
  // translations and pick it again).
  if (ctx.gen.constant_route != nullptr && !starts_phase(ctx.s, g)) {
    ctx.lat.cur.translationx = 0;
    ctx.lat.cur.translationy = 0;
    ctx.gen.constant_route(ctx);
  } else {
    new_disp(ctx);
  }
  if (ctx.gen.ContSizeChange != 0) ComputeDemeSize(ctx.lat, ctx.gen);
  slots_and_mergers(ctx);
}

std::int64_t run_generations(GenealogyContext& ctx, std::int64_t budget) {
  std::int64_t lg = 0;
  while (ctx.lin.nbre_noeud_restant > 1) {
    const int next = ctx.gen.currentGeneration + 1;
    if (ctx.gen.constant_generations != nullptr && !starts_phase(ctx.s, next)) {
      lg += ctx.gen.constant_generations(ctx, budget - lg, next_phase_start(ctx.s, next) - 1);
    } else {
      lg += ctx.lin.nbre_noeud_restant;
      run_generation(ctx);
    }
    if (lg >= budget) break;
  }
  return lg;
}

int simulate_genealogy(GenealogyContext& ctx) {
  start_locus(ctx);
  run_generations(ctx, std::numeric_limits<std::int64_t>::max());
  return ctx.gen.currentGeneration;
}

}  // namespace gridelle
