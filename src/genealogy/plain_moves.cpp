// The plain move rule: the move of one lineage written once, for every edge
// rule and 2D mode, with the draws taken from the dispersal tables by their
// literal searches. The fast loops (fast_loops.hpp) are checked against it;
// a run asks for it with GenealogyOptions::plain_moves, and the fast loops
// hand it the lineages they do not take.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/bug_assert.hpp"
#include "dispersal/cumulative.hpp"
#include "genealogy/mergers.hpp"
#include "genealogy/moves.hpp"

namespace gridelle {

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

bool inside(int x, int y, int X, int Y) { return x >= 1 && x <= X && y >= 1 && y <= Y; }

// The draws of the homogeneous route: one word per axial move, searched in
// the cumulative table of the axis as a float.
struct AxisSampler {
  GenealogyContext& ctx;
  int Y;  // the lattice's y size

  int x() const {
    const DispersalState& d = ctx.disp;
    return axis_move(d.axial_cumulative_x.data(), d.dx_max, MTRand::uniform_float(ctx.rng.next_word()));
  }
  // On a one-dimensional lattice the word is drawn and the move is 0.
  int y() const {
    const DispersalState& d = ctx.disp;
    const std::uint32_t r = ctx.rng.next_word();
    return Y == 1 ? 0 : axis_move(d.axial_cumulative_y.data(), d.dy_max, MTRand::uniform_float(r));
  }
  // A move that is not (0, 0): along x only on a one-dimensional lattice.
  // A table with no mass off the move 0 has no such move: no draw, no move.
  void nonzero_pair(int& dx, int& dy) const {
    const DispersalState& d = ctx.disp;
    const long double x0mass = axis_mass(d.axial_cumulative_x, d.dx_max, 0, 0);
    if (Y == 1) {
      dy = 0;
      if (!(x0mass < 1.0L)) {
        dx = 0;
        return;
      }
      do dx = x();
      while (dx == 0);
      return;
    }
    const long double y0mass = axis_mass(d.axial_cumulative_y, d.dy_max, 0, 0);
    if (!(x0mass < 1.0L) && !(y0mass < 1.0L)) {
      dx = dy = 0;
      return;
    }
    do {
      dx = x();
      dy = y();
    } while (dx == 0 && dy == 0);
  }
  // The X+Y split of one distance drawn on the x table into (a, b).
  void xy_split(int& a, int& b) const {
    MTRand& rng = ctx.rng;
    const int s = std::abs(x());
    if (s == 0) {
      a = b = 0;
      return;
    }
    if (Y == 1) {
      a = s;
    } else {
      const long double u = rng.rand();
      a = static_cast<int>(std::floor(u * (s + 1)));
    }
    if (a > 0 && rng.rand_double() > 0.5) a = -a;
    b = s - std::abs(a);
    if (b > 0 && rng.rand_double() > 0.5) b = -b;
  }
};

// The homogeneous move from the origin (x0, y0) into (xf, yf) under the
// edge policy Edge.
template <class Edge>
void homogeneous_move(GenealogyContext& ctx, int x0, int y0, int& xf, int& yf) {
  const DispersalState& d = ctx.disp;
  const int X = ctx.lat.cur.lattice_x;
  const int Y = ctx.lat.cur.lattice_y;
  const AxisSampler draw{ctx, Y};
  xf = x0;
  yf = y0;
  int dx = 0, dy = 0;
  if constexpr (Edge::kOffLattice == OffLatticeMove::MappedBack) {
    // Every move happens; the maps of the rule bring it back.
    switch (ctx.s.twoD_disp) {
      case TwoDMode::Simple1DProduct:
        dx = draw.x();
        dy = draw.y();
        break;
      case TwoDMode::ProductWithoutM0: {
        const double u = ctx.rng.rand_double();
        ctx.con.out() << "aleat=" << u << '\n';
        if (u > d.no_move_probability) draw.nonzero_pair(dx, dy);
        break;
      }
      case TwoDMode::XPlusY: draw.xy_split(dx, dy); break;
      case TwoDMode::Other: return;  // no lineage moves
    }
    xf = Edge::destination(x0 + dx, X);
    yf = Edge::destination(y0 + dy, Y);
    return;
  } else {
    // Absorbing: a rule that draws again draws until the move stays on the
    // lattice (no draw when none can), one that stays keeps what would
    // leave.
    constexpr bool redraw = Edge::kOffLattice == OffLatticeMove::DrawnAgain;
    switch (ctx.s.twoD_disp) {
      case TwoDMode::Simple1DProduct:
        if constexpr (redraw) {
          if (axis_mass(d.axial_cumulative_x, d.dx_max, 1 - x0, X - x0) > 0) {
            do dx = draw.x();
            while (x0 + dx < 1 || x0 + dx > X);
          }
          if (Y == 1) {
            dy = draw.y();
          } else if (axis_mass(d.axial_cumulative_y, d.dy_max, 1 - y0, Y - y0) > 0) {
            do dy = draw.y();
            while (y0 + dy < 1 || y0 + dy > Y);
          }
          xf = x0 + dx;
          yf = y0 + dy;
        } else {
          xf = Edge::stay_or_move(x0, draw.x(), X);
          yf = Edge::stay_or_move(y0, draw.y(), Y);
        }
        return;
      case TwoDMode::ProductWithoutM0: {
        const double u = ctx.rng.rand_double();
        if (!(u > d.no_move_probability)) return;
        if constexpr (redraw) {
          // Mass of the pairs that stay inside and move.
          const long double px = axis_mass(d.axial_cumulative_x, d.dx_max, 1 - x0, X - x0);
          const long double py = Y == 1 ? 1.0L : axis_mass(d.axial_cumulative_y, d.dy_max, 1 - y0, Y - y0);
          const long double p0 = axis_mass(d.axial_cumulative_x, d.dx_max, 0, 0) *
                                 (Y == 1 ? 1.0L : axis_mass(d.axial_cumulative_y, d.dy_max, 0, 0));
          if (px * py - p0 > 0) {
            do draw.nonzero_pair(dx, dy);
            while (!inside(x0 + dx, y0 + dy, X, Y) || (dx == 0 && dy == 0));
          }
        } else {
          draw.nonzero_pair(dx, dy);
        }
        break;
      }
      case TwoDMode::XPlusY:
        if constexpr (redraw) {
          const bool can_stay = axis_mass(d.axial_cumulative_x, d.dx_max, 0, 0) > 0;
          if (can_stay || X > 1 || Y > 1) {
            do draw.xy_split(dx, dy);
            while (!inside(x0 + dx, y0 + dy, X, Y));
          }
        } else {
          draw.xy_split(dx, dy);
        }
        break;
      case TwoDMode::Other: return;
    }
    // A pair that would leave the lattice leaves the lineage where it is.
    if (inside(x0 + dx, y0 + dy, X, Y)) {
      xf = x0 + dx;
      yf = y0 + dy;
    }
  }
}

// The density-weighted move from the origin (x0, y0): one word, its double
// uniform searched in the per-origin table of the origin (which holds only
// the moves an absorbing edge lets happen).
template <class Edge>
void weighted_move(GenealogyContext& ctx, int x0, int y0, int& xf, int& yf) {
  const int X = ctx.lat.cur.lattice_x;
  const int Y = ctx.lat.cur.lattice_y;
  int dx = 0, dy = 0;
  origin_table_move<true>(ctx.disp.origin_tables, x0, y0, MTRand::uniform_double(ctx.rng.next_word()), dx,
                          dy);
  if constexpr (Edge::kOffLattice == OffLatticeMove::Stays) {
    xf = Edge::stay_or_move(x0, dx, X);
    yf = Edge::stay_or_move(y0, dy, Y);
  } else {
    xf = Edge::destination(x0 + dx, X);
    yf = Edge::destination(y0 + dy, Y);
  }
}

// The plain move of the lineage at c under the edge policy Edge.
template <class Edge>
void plain_move_by(GenealogyContext& ctx, Position& c) {
  const PhaseValues& cur = ctx.lat.cur;
  const int X = cur.lattice_x;
  const int Y = cur.lattice_y;
  const int x0 = Edge::origin(c.x(), X, cur.translationx);
  const int y0 = Edge::origin(c.y(), Y, cur.translationy);
  // The circular origin wraps and the reflecting one repeats its
  // reflections: an origin a rule that maps moves back leaves off the
  // lattice is a fault.
  if constexpr (Edge::kOffLattice == OffLatticeMove::MappedBack)
    GRIDELLE_BUG_ASSERT(
        ctx.con, inside(x0, y0, X, Y),
        format("origin (%d, %d) of the lineage at (%d, %d) off the %d x %d lattice at generation %d", x0, y0,
               c.x(), c.y(), X, Y, ctx.gen.currentGeneration));
  int xf, yf;
  if (cur.homogeneous)
    homogeneous_move<Edge>(ctx, x0, y0, xf, yf);
  else
    weighted_move<Edge>(ctx, x0, y0, xf, yf);
  c.set(xf, yf);
  if (ctx.s.effective_dispersal) ctx.emp.count_move(x0, y0, xf, yf);
}

}  // namespace

void plain_move(GenealogyContext& ctx, Position& c) {
  with_edge_policy(edge_rule(ctx.s), [&](auto edge) { plain_move_by<decltype(edge)>(ctx, c); });
}

void plain_moves(GenealogyContext& ctx) {
  LineageTables& lin = ctx.lin;
  with_edge_policy(edge_rule(ctx.s), [&](auto edge) {
    for (int k = 1; k <= lin.lineage_count; ++k)
      plain_move_by<decltype(edge)>(ctx, lin.lineage_positions[idx(k)]);
  });
}

void plain_slots_and_mergers(GenealogyContext& ctx) {
  LineageTables& lin = ctx.lin;
  const PhaseValues& cur = ctx.lat.cur;
  for (int k = 1; k <= lin.lineage_count; ++k) {
    const Position& c = lin.lineage_positions[idx(k)];
    const int size = cur.homogeneous ? cur.deme_size : ctx.lat.deme_sizes[idx(c.x())][idx(c.y())];
    lin.parent_slots[idx(k)] = parent_slot_literal(ctx.rng.next_word(), size * ctx.s.ploidy);
  }
  merge_lineages_fast(lin, ctx.node_table, ctx.counters.locus, ctx.gen.currentGeneration, ctx.gen.merge);
}

}  // namespace gridelle
