#pragma once
// The fast loops of the genealogy: the generations between two phase starts
// in one call, with what they read taken once, for one edge policy (Edge, see
// lattice/boundary.hpp). They draw the words the plain rule (plain_move)
// draws, in the same order, and give the same destinations; a lineage they do
// not take goes to plain_move. Included by the fast_loops_<rule>.cpp files
// only, each compiling the instances of one policy.
//
// The homogeneous route (constant_generations) has three further
// parameters: OneD (the lattice's Y is 1), Shift (20: axial tables of up to
// 128 entries, whose 4096 direct buckets take their index from the high part
// of the word; 0: longer tables, whose shift is read) and Counting (the moves
// are counted for the realised dispersal). The density-weighted route
// (weighted_generations) has DirectMoves (direct buckets whose entries hold
// moves, moves not counted: the common case, which the loop then need not
// test per lineage). Each earns its instances in the benchmark: without
// Shift the torus scenarios take 5 to 7 % longer per lineage-generation,
// with Counting tested at run time 3 %, without DirectMoves the void-node
// scenario 11 %.
#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "dispersal/cumulative.hpp"
#include "genealogy/mergers.hpp"
#include "genealogy/moves.hpp"

namespace gridelle {
// The loops have internal linkage: each fast_loops_<rule>.cpp compiles its
// own, and the compiler may then inline what each calls once (the slot and
// merger pass, instantiated for each loop's slot rule) into it.
namespace fast_detail {
namespace {

// What a lineage's absorbing move that draws again knows without looking at
// its position: kStays when the table never decreases and the move 0 has
// mass (from any x in 1..n the moves that stay include 0), kInner when only
// the table's mass is known to be positive (the answer for an x at least
// dmax from both ends), kNone when the table has none.
enum class AxisReach { kNone, kInner, kStays };
inline AxisReach axis_reach(const AxisDraw& t) {
  if (t.zero_has_mass) return AxisReach::kStays;
  return t.has_mass ? AxisReach::kInner : AxisReach::kNone;
}
// Whether some move of the axial table cum keeps a lineage at x on 1..n.
inline bool some_move_stays(int x, int n, int dmax, AxisReach reach, const std::vector<long double>& cum) {
  const bool stays = reach == AxisReach::kStays && x >= 1 && x <= n;
  if (stays) return true;
  if (x - dmax >= 1 && x + dmax <= n) return reach != AxisReach::kNone;
  const int lo = std::max(1 - x, -dmax), hi = std::min(n - x, dmax);
  if (lo > hi) return false;
  const long double below = lo - 1 < -dmax ? 0.0L : cum[static_cast<std::size_t>(dmax + lo - 1)];
  return cum[static_cast<std::size_t>(dmax + hi)] - below > 0;
}

// One axis of the homogeneous route: size, range, draw table, looked-up
// destinations (rules that look them up) and what an absorbing move that
// draws again knows.
struct Axis {
  explicit Axis(const AxisDraw& t) : draw(t) {}
  int n = 1, dmax = 0;
  AxisDrawView draw;
  const int* lap = nullptr;
  AxisReach reach = AxisReach::kNone;
  const std::vector<long double>* cum = nullptr;
};

// The moves of the homogeneous route for the edge policy Edge. Between phase
// starts (no translation) a lineage's origin is its position whenever that
// lies on the lattice: the loop takes that route, with the destinations of
// the rule looked up (LapMap) or formed by its own logic, and hands any
// other lineage to plain_move. Every destination it
// gives lies on the lattice, and a new node takes the position of the
// lineages it merges, so after a generation in which no lineage left the
// loop none will until the next phase start.
template <class Edge, bool OneD, int Shift, bool Counting>
struct FastMoves {
  explicit FastMoves(GenealogyContext& c)
      : ctx(c),
        coord(c.lin.lineage_positions.data()),
        x(c.disp.draw_x),
        y(same_axis_draw(c.disp.draw_x, c.disp.draw_y) ? c.disp.draw_x : c.disp.draw_y) {
    const DispersalState& d = c.disp;
    x.n = c.lat.cur.lattice_x;
    x.dmax = d.dx_max;
    x.reach = axis_reach(d.draw_x);
    x.cum = &d.axial_cumulative_x;
    y.n = OneD ? 1 : c.lat.cur.lattice_y;
    y.dmax = d.dy_max;
    y.reach = OneD ? AxisReach::kNone : axis_reach(d.draw_y);
    y.cum = &d.axial_cumulative_y;
    if constexpr (Edge::kLapTable) {
      c.gen.lap_x.fill<Edge>(x.n, x.dmax);
      x.lap = c.gen.lap_x.at_origin();
      if constexpr (!OneD) {
        c.gen.lap_y.fill<Edge>(y.n, y.dmax);
        y.lap = c.gen.lap_y.at_origin();
      }
    }
  }

  // The moves of one generation. Checked: a lineage may lie off the
  // lattice; returns whether every lineage lay on it. Unchecked: every
  // lineage is known to.
  template <bool Checked>
  __attribute__((always_inline)) bool run() const {
    const int n = ctx.lin.lineage_count;
    MTRand& rng = ctx.rng;
    const auto Xu = static_cast<unsigned>(x.n);
    const auto Yu = static_cast<unsigned>(y.n);
    bool on = true;
    for (Position *c_ptr = coord + 1, *const end = coord + n + 1; c_ptr != end; ++c_ptr) {
      Position& c = *c_ptr;
      const int xc = c.x();
      if (Checked &&
          (static_cast<unsigned>(xc - 1) >= Xu || (OneD ? c.y() != 1 : static_cast<unsigned>(c.y() - 1) >= Yu))) {
        plain_move(ctx, c);
        on = false;
        continue;
      }
      // On a one-dimensional lattice a lineage on it has y 1, and keeps it.
      move_on(c, xc, OneD ? 1 : c.y(), rng);
    }
    return on;
  }

  // The move of one axis for the next word of rng, and for the word whose
  // high part is h. With a known shift of at least MTRand::kHighBits the
  // bucket needs only the high part, which skips the last step of the
  // tempering (the search of a mixed bucket finishes the word).
  __attribute__((always_inline)) static int axis_move_of(const AxisDrawView& v, MTRand& rng) {
    const std::uint32_t h = rng.next_word_high();
    if constexpr (Shift >= MTRand::kHighBits)
      return v.template move_direct_high<Shift>(h);
    else
      return v.template move_direct_with<Shift>(MTRand::finish_word(h));
  }
  // The destination along axis a of a lineage at v on it, by the policy.
  __attribute__((always_inline)) static int axis_step(const Axis& a, int v, MTRand& rng) {
    return Edge::axis_step(
        v, a.n, a.lap, [&a, &rng ]() __attribute__((always_inline)) { return axis_move_of(a.draw, rng); },
        [&a](int w) { return some_move_stays(w, a.n, a.dmax, a.reach, *a.cum); });
  }

  // The move of the lineage at c, on the lattice at (xc, yc). The x
  // destination is stored before the y word is drawn: fewer values then
  // live across the rare calls of the y draw (the generator's reload, a
  // mixed bucket's search), which leaves the loop registers for the rest.
  __attribute__((always_inline)) void move_on(Position& c, int xc, int yc, MTRand& rng) const {
    const int xf = axis_step(x, xc, rng);
    c.x() = xf;
    int yf = 1;
    if constexpr (OneD)
      rng.next_word_high();  // the y word of a one-dimensional lattice
    else
      c.y() = yf = axis_step(y, yc, rng);
    if constexpr (Counting) ctx.emp.count_move(xc, yc, xf, yf);
  }

  GenealogyContext& ctx;
  Position* coord;
  Axis x, y;
};

// The generations after currentGeneration up to `last`, none of which
// starts a phase, by the fast moves and the parent slots and mergers of the
// node size in force: the steps of run_generation for each (translations 0,
// moves, size change, slots and mergers), generation for generation. Stops
// when one lineage remains or when the lineages counted at the start of
// each generation run reach `budget`, or when a signal arrives (read every
// kInterruptCheckGenerations generations: ctx.gen.interrupted); returns
// their count.
template <class Edge, bool OneD, int Shift, bool Counting>
__attribute__((noinline)) std::int64_t constant_generations(GenealogyContext& ctx, std::int64_t budget, int last) {
  PhaseValues& cur = ctx.lat.cur;
  cur.translationx = 0;
  cur.translationy = 0;
  const FastMoves<Edge, OneD, Shift, Counting> moves(ctx);
  LineageTables& lin = ctx.lin;
  MTRand& rng = ctx.rng;
  const int ploidy = ctx.s.ploidy;
  const int locus = ctx.counters.locus;
  const bool verify_each = ctx.options.verify;
  // Whether a lineage may lie off the lattice (see FastMoves).
  bool checked = true;
  std::int64_t lg = 0;
  while (lin.lineage_count > 1 && ctx.gen.currentGeneration < last) {
    if (!checked && lin.lineage_count == 2 && ctx.gen.ContSizeChange == GrowthLaw::None) {
      // Two lineages on the lattice and a constant node size (the long
      // tail of most genealogies): the same steps without the loops'
      // setup, until they merge (the scan, as the short lists go) or the
      // call ends.
      Position& c1 = lin.lineage_positions[1];
      Position& c2 = lin.lineage_positions[2];
      int* const slots = lin.parent_slots.data();
      const SlotsOfSize slot(cur.deme_size * ploidy);
      while (ctx.gen.currentGeneration < last) {
        lg += 2;
        const int g = ++ctx.gen.currentGeneration;
        moves.move_on(c1, c1.x(), OneD ? 1 : c1.y(), rng);
        moves.move_on(c2, c2.x(), OneD ? 1 : c2.y(), rng);
        const int s1 = slot(rng.next_word());
        const int s2 = slot(rng.next_word());
        slots[1] = s1;
        slots[2] = s2;
        if (s1 == s2 && c1 == c2) [[unlikely]] {
          merge_detail::scan_mergers(lin, ctx.node_table, locus, g);
          if (verify_each) check_genealogy(ctx);
          break;
        }
        if (verify_each) [[unlikely]] check_genealogy(ctx);
        if (lg >= budget || interrupted_at(ctx.gen, g)) break;
      }
      if (lg >= budget || ctx.gen.interrupted) break;
      continue;
    }
    lg += lin.lineage_count;
    const int g = ++ctx.gen.currentGeneration;
    if (checked)
      checked = !moves.template run<true>();
    else
      moves.template run<false>();
    if (ctx.gen.ContSizeChange != GrowthLaw::None) ComputeDemeSize(ctx.lat, ctx.gen);
    // The test of the node size taken once for the generation's slots.
    const int K = cur.deme_size * ploidy;
    if (parent_slot_small(K))
      draw_slots_and_merge(lin, ctx.node_table, locus, g, ctx.gen.merge,
                           [&rng, K](int) { return parent_slot_of_small(rng.next_word(), K); });
    else
      draw_slots_and_merge(lin, ctx.node_table, locus, g, ctx.gen.merge,
                           [&rng, K](int) { return parent_slot_literal(rng.next_word(), K); });
    if (verify_each) [[unlikely]] check_genealogy(ctx);
    if (lg >= budget || interrupted_at(ctx.gen, g)) break;
  }
  return lg;
}

// The instances of constant_generations for Edge: one- and two-dimensional,
// each with a shift of 20 and a shift read from the table, with the moves
// counted or not.
template <class Edge, bool OneD>
GenerationsRoute constant_instance_with(bool shift20, bool counting) {
  if (shift20)
    return counting ? &constant_generations<Edge, OneD, 20, true> : &constant_generations<Edge, OneD, 20, false>;
  return counting ? &constant_generations<Edge, OneD, 0, true> : &constant_generations<Edge, OneD, 0, false>;
}

// The moves of one generation of the density-weighted route with slots that
// have a guide, with what they read taken once. Between phase starts a
// lineage on the lattice takes the fast steps; any other goes to
// plain_move. The rules with destination tables (Edge::kLapTable) look their destinations up (LapMap); the others
// apply their own rule. As in FastMoves, after a generation in which every
// lineage took the fast steps none leaves them until the next phase start.
template <class Edge, bool DirectMoves>
struct WeightedMoves {
  explicit WeightedMoves(GenealogyContext& c)
      : ctx(c),
        view(c.disp.origin_tables),
        coord(c.lin.lineage_positions.data()),
        X(c.lat.cur.lattice_x),
        Y(c.lat.cur.lattice_y),
        counting(c.s.effective_dispersal) {
    if (Edge::kLapTable) {
      c.gen.lap_x.fill<Edge>(X, std::max(c.disp.dx_max, c.disp.origin_tables.dx_max));
      c.gen.lap_y.fill<Edge>(Y, std::max(c.disp.dy_max, c.disp.origin_tables.dy_max));
      xmap = c.gen.lap_x.at_origin();
      ymap = c.gen.lap_y.at_origin();
      // The same tables by x + dx + dx_max (dx_max is at most the reach).
      xdest = xmap - view.dx_max;
      ydest = ymap - view.dy_max;
    }
    if (DirectMoves && !weighted_direct_fits(c.disp.origin_tables, counting))
      throw std::logic_error("WeightedMoves: the direct loop for tables it does not fit");
  }

  // Whether the DirectMoves instance fits the tables t and the counting of
  // moves: slots with a guide and direct buckets holding moves, moves not
  // counted.
  static bool weighted_direct_fits(const OriginTables& t, bool counting) {
    return SlotDrawView::usable(t) && t.direct_buckets != 0 && t.direct_moves && !counting;
  }

  // The moves of one generation. Checked: a lineage may need plain_move;
  // returns whether none did. Unchecked: none does.
  template <bool Checked>
  __attribute__((always_inline)) bool run() const {
    const int n = ctx.lin.lineage_count;
    MTRand& rng = ctx.rng;
    bool on = true;
    for (int k = 1; k <= n; ++k) step<Checked>(coord[k], rng, on);
    return on;
  }

  template <bool Checked>
  __attribute__((always_inline)) void step(Position& c, MTRand& rng, bool& on) const {
    const int xc = c.x();
    const int yc = c.y();
    if (Checked && (static_cast<unsigned>(xc - 1) >= static_cast<unsigned>(X) ||
                    static_cast<unsigned>(yc - 1) >= static_cast<unsigned>(Y))) [[unlikely]] {
      plain_move(ctx, c);
      on = false;
      return;
    }
    const std::uint32_t r = rng.next_word();
    int xf, yf;
    if constexpr (DirectMoves && Edge::kLapTable) {
      // Most words: the destination straight from the direct entry.
      if (view.direct_destination(xc, yc, r, xdest, ydest, xf, yf)) [[likely]] {
        c.set(xf, yf);
        return;
      }
    }
    int mx, my;
    if (DirectMoves || view.D != 0)
      view.move_word_direct<DirectMoves>(xc, yc, r, mx, my);
    else
      view.move_word(xc, yc, r, mx, my);
    if constexpr (Edge::kLapTable) {
      xf = xmap[xc + mx];
      yf = ymap[yc + my];
    } else {
      xf = Edge::axis_step(xc, X, nullptr, [mx] { return mx; }, [](int) { return true; });
      yf = Edge::axis_step(yc, Y, nullptr, [my] { return my; }, [](int) { return true; });
    }
    c.set(xf, yf);
    if (!DirectMoves && counting) ctx.emp.count_move(xc, yc, xf, yf);
  }

  GenealogyContext& ctx;
  const SlotDrawView view;
  Position* coord;
  int X, Y;
  bool counting;
  const int* xmap = nullptr;
  const int* ymap = nullptr;
  const int* xdest = nullptr;
  const int* ydest = nullptr;
};

// The generations after currentGeneration up to `last` (none a phase start)
// of the density-weighted route with slots that have a guide, in one loop:
// the steps of run_generation for each (translations 0, moves, size change,
// the parent slots of each destination's node size and the mergers),
// generation for generation. Stops and counts as constant_generations.
template <class Edge, bool DirectMoves>
__attribute__((noinline)) std::int64_t weighted_generations(GenealogyContext& ctx, std::int64_t budget, int last) {
  PhaseValues& cur = ctx.lat.cur;
  cur.translationx = 0;
  cur.translationy = 0;
  const WeightedMoves<Edge, DirectMoves> moves(ctx);
  LineageTables& lin = ctx.lin;
  MTRand& rng = ctx.rng;
  const int ploidy = ctx.s.ploidy;
  const int locus = ctx.counters.locus;
  const bool verify_each = ctx.options.verify;
  const Position* const coord = lin.lineage_positions.data();
  const Matrix<int>& deme_sizes = ctx.lat.deme_sizes;
  const int* const deme_size = deme_sizes.rows() > 0 ? deme_sizes[0].data() : nullptr;
  const std::size_t deme_size_cols = deme_sizes.cols();
  bool checked = true;
  std::int64_t lg = 0;
  while (lin.lineage_count > 1 && ctx.gen.currentGeneration < last) {
    lg += lin.lineage_count;
    const int g = ++ctx.gen.currentGeneration;
    if (checked)
      checked = !moves.template run<true>();
    else
      moves.template run<false>();
    if (ctx.gen.ContSizeChange != GrowthLaw::None) ComputeDemeSize(ctx.lat, ctx.gen);
    draw_slots_and_merge(lin, ctx.node_table, locus, g, ctx.gen.merge, [&](int k) {
      const Position& c = coord[k];
      const int K =
          deme_size[static_cast<std::size_t>(c.x()) * deme_size_cols + static_cast<std::size_t>(c.y())] *
          ploidy;
      return parent_slot(rng.next_word(), K);
    });
    if (verify_each) [[unlikely]] check_genealogy(ctx);
    if (lg >= budget || interrupted_at(ctx.gen, g)) break;
  }
  return lg;
}

}  // namespace
}  // namespace fast_detail

// The homogeneous route's fast loop for the settings, lattice and tables in
// force: mode "Simple1DProduct", axial draws with direct buckets built for
// the tables in force.
template <class Edge>
GenerationsRoute constant_route(const GenealogyContext& ctx) {
  const PhaseValues& cur = ctx.lat.cur;
  const DispersalState& d = ctx.disp;
  const bool one_d = cur.lattice_y == 1;
  if (ctx.s.twoD_disp != TwoDMode::Simple1DProduct || d.draw_x.dmax != d.dx_max ||
      (!one_d && d.draw_y.dmax != d.dy_max))
    return nullptr;
  if (d.draw_x.direct.empty() || (!one_d && d.draw_y.direct.empty()))
    return nullptr;
  const bool shift20 = d.draw_x.direct_shift == 20 && (one_d || d.draw_y.direct_shift == 20);
  return one_d ? fast_detail::constant_instance_with<Edge, true>(shift20, ctx.s.effective_dispersal)
               : fast_detail::constant_instance_with<Edge, false>(shift20, ctx.s.effective_dispersal);
}

// The density-weighted route's fast loop: slots with a guide.
template <class Edge>
GenerationsRoute weighted_route(const GenealogyContext& ctx) {
  const OriginTables& t = ctx.disp.origin_tables;
  if (!SlotDrawView::usable(t)) return nullptr;
  if (fast_detail::WeightedMoves<Edge, true>::weighted_direct_fits(t, ctx.s.effective_dispersal))
    return &fast_detail::weighted_generations<Edge, true>;
  return &fast_detail::weighted_generations<Edge, false>;
}

// The instances of one policy, for its fast_loops_<rule>.cpp.
#define GRIDELLE_FAST_ROUTES_INSTANCES(Edge)                                \
  template GenerationsRoute constant_route<Edge>(const GenealogyContext&); \
  template GenerationsRoute weighted_route<Edge>(const GenealogyContext&);

}  // namespace gridelle
