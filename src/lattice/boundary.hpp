#pragma once
// Boundaries of the lattice: where a coordinate that left 1..n comes back,
// for each edge rule.
//
// Two families of maps bring a coordinate back: the circular one (a ring or
// a torus; absorbing lattices bring origins back by it too) and the
// reflecting one. The maps with a translation t add t first (origins at a
// phase change). Each edge rule is a policy class (CircularEdge,
// ReflectingEdge, AbsorbingRedrawEdge, AbsorbingStayEdge) holding its maps,
// its origin and destination rules and the steps the fast loops use;
// boundary_origin and boundary_destination give the same rules for a rule
// known at run time, and with_edge_policy hands a caller the policy of a
// rule. A new edge rule is its enumerator and row in settings/edge_rules.hpp,
// one more policy class and one more case of with_edge_policy here (and a
// genealogy/fast_loops_<rule>.cpp for its fast loops).
#include <cstddef>

#include "settings/edge_rules.hpp"

namespace gridelle {

// The circular maps wrap with floor(x/n - 0.00001) and ceil(0.00001 - x/n),
// the quotient taken in double. For 1 <= n <= kExactWrapMax the offset is
// smaller than the distance 1/n between the quotient and the next integer by
// at least 0.00001, so the two floors equal (x - 1) / n and (-x) / n + 1 in
// integer arithmetic for every int x; larger lattices keep the double route.
// A coordinate already inside the lattice is returned without any arithmetic.
namespace boundary_detail {
inline constexpr int kExactWrapMax = 50000;
int wrap_down_double(int x, int n);
int wrap_up_double(int x, int n);
// One lap (n < x <= 2n, or -n < x <= 0), the usual case, needs no division:
// (x - 1) / n is 1 there, and (-x) / n is 0.
inline int wrap_down(int x, int n) {  // x > n: x - n * floor(x/n - 0.00001)
  if (n >= 1 && n <= kExactWrapMax) return x - n <= n ? x - n : x - n * ((x - 1) / n);
  return wrap_down_double(x, n);
}
inline int wrap_up(int x, int n) {  // x <= 0: x + n * ceil(0.00001 - x/n)
  if (n >= 1 && n <= kExactWrapMax) return x + n > 0 ? x + n : x + n * ((-x) / n + 1);
  return wrap_up_double(x, n);
}
// The two families of maps: from_above and from_below bring back a coordinate beyond the
// upper and the lower end, from_above_shifted adds a translation to a coordinate and
// brings it back beyond the upper end.
struct CircularMaps {
  static int from_above(int x, int n) { return x > n ? wrap_down(x, n) : x; }
  static int from_below(int x, int n) { return x <= 0 ? wrap_up(x, n) : x; }
  static int from_above_shifted(int x, int n, int t) { return x > n ? wrap_down(x, n) + t : x + t; }
  // from_below(from_above(x, n), n) for -n < x <= 2n and n <= kExactWrapMax, without a
  // branch (the lap taken is the one wrap_down and wrap_up take there); a
  // value outside 1..n for other x.
  static int one_lap(int x, int n) {
    const int r = x - (n & -static_cast<int>(x > n));
    return r + (n & -static_cast<int>(r <= 0));
  }
  // one_lap for a caller that knows -n < x <= 2n (conditional moves).
  static int within_lap(int x, int n) {
    const int r = x > n ? x - n : x;
    return r <= 0 ? r + n : r;
  }
};
struct ReflectingMaps {
  static int from_above(int x, int n) { return x > n ? 2 * n - x : x; }
  static int from_below(int x, int) { return x <= 0 ? 2 - x : x; }
  static int from_above_shifted(int x, int n, int t) { return x > n ? t + 2 * n - x : x + t; }
  // from_below(from_above(x, n), n), without a branch; when it lies in 1..n it is the
  // destination of a reflecting edge (no further reflection).
  static int one_lap(int x, int n) {
    const int r = x + ((2 * n - 2 * x) & -static_cast<int>(x > n));
    return r + ((2 - 2 * r) & -static_cast<int>(r <= 0));
  }
  // one_lap for a caller that knows 2 - n <= x <= 2n - 1 (conditional moves).
  static int within_lap(int x, int n) {
    const int r = x > n ? 2 * n - x : x;
    return r <= 0 ? 2 - r : r;
  }
};

// The destination and the origin rules of a family: the upper then the lower
// map; Repeat (reflecting edges) repeats the reflections until the
// coordinate lies in 1..n. A reflecting axis of size 1 has no fixed point for
// a move, so every coordinate on it is 1.
template <class Maps, bool Repeat>
int destination_of(int x, int n) {
  int r = Maps::from_below(Maps::from_above(x, n), n);
  if (Repeat) {
    if (n == 1) return 1;
    while (r < 1 || r > n) r = Maps::from_above(Maps::from_below(r, n), n);
  }
  return r;
}
// The origin of a lineage at the start of a generation: the translation of a
// phase start is added and a coordinate beyond a shrunken lattice is brought
// back. Reflections are repeated as for destinations, so a lattice that
// shrank to less than half its size leaves no origin outside.
template <class Maps, bool Repeat>
int origin_of(int x, int n, int t) {
  int r = Maps::from_above_shifted(x, n, t);
  if (Repeat && (r < 1 || r > n)) {
    if (n == 1) return 1;
    while (r < 1 || r > n) r = Maps::from_above(Maps::from_below(r, n), n);
  }
  return r;
}
}  // namespace boundary_detail

// The named maps, one by one.
int circular_from_above(int x, int n);
int circular_from_below(int x, int n);
int circular_from_above_shifted(int x, int n, int t);
int circular_from_below_shifted(int x, int n, int t);
int reflect_from_above(int x, int n);
int reflect_from_below(int x, int n);
int reflect_from_above_shifted(int x, int n, int t);
int reflect_from_below_shifted(int x, int n, int t);

// The circular maps computed literally with the double quotient, kept as the
// reference the integer route is checked against.
int circular_from_above_double(int x, int n);
int circular_from_below_double(int x, int n);

// The edge policies. Each gives, for an axis of size n:
//   origin(x, n, t)       the origin of a lineage at x, translation t;
//   destination(x, n)     where a move to x ends, by the maps of the rule;
//   axis_step(x, n, lap, draw, may_stay)
//                         the destination of a lineage at x on the axis
//                         (1..n) for moves drawn by draw() (each call one
//                         draw): lap[x + dx] for a rule whose moves off the
//                         lattice are mapped back (lap: a table of the
//                         rule's destinations, LapMap), the absorbing
//                         rules' own logic otherwise. may_stay(x) tells an
//                         absorbing rule that draws again whether any move
//                         of the table keeps the lineage on the axis (no
//                         draw, no move when none does).
// Maps is the family of the rule's origins and destinations, Repeat whether
// its reflections are repeated (see destination_of). kOffLattice, what
// becomes of a move that would leave the lattice, is the rule's row in
// kEdgeRules (settings/edge_rules.hpp). kLapTable: the destinations of every
// move the rule lets happen are a table of the rule's destinations (for a
// rule that draws again, whose moves stay on the lattice, the circular maps
// leave them as they are).
template <EdgeRule R, class MapsOfRule, bool Repeat>
struct EdgePolicy {
  static constexpr EdgeRule kRule = R;
  static constexpr OffLatticeMove kOffLattice = edge_traits(R).off_lattice;
  using Maps = MapsOfRule;
  static constexpr bool kLapTable = kOffLattice != OffLatticeMove::Stays;
  static int origin(int x, int n, int t) { return boundary_detail::origin_of<Maps, Repeat>(x, n, t); }
  static int destination(int x, int n) { return boundary_detail::destination_of<Maps, Repeat>(x, n); }
  // x + dx when it stays on the axis, x otherwise.
  static int stay_or_move(int x, int dx, int n) {
    return static_cast<unsigned>(x + dx - 1) < static_cast<unsigned>(n) ? x + dx : x;
  }
  template <class Draw, class MayStay>
  __attribute__((always_inline)) static int axis_step(int x, int n, const int* lap, Draw&& draw,
                                                      MayStay&& may_stay) {
    if constexpr (kOffLattice == OffLatticeMove::MappedBack) {
      return lap[std::ptrdiff_t{x} + draw()];
    } else if constexpr (kOffLattice == OffLatticeMove::DrawnAgain) {
      // A move that would leave the lattice is drawn again until one stays
      // (no draw when no move stays).
      int dx = 0;
      if (may_stay(x)) {
        do dx = draw();
        while (x + dx < 1 || x + dx > n);
      }
      return x + dx;
    } else {
      static_assert(kOffLattice == OffLatticeMove::Stays);
      return stay_or_move(x, draw(), n);
    }
  }
};

// The rules' policies. Absorbing lattices bring origins back by the
// circular maps; the per-origin tables of AbsorbingRedraw hold only the
// moves that stay.
struct CircularEdge : EdgePolicy<EdgeRule::Circular, boundary_detail::CircularMaps, false> {};
struct ReflectingEdge : EdgePolicy<EdgeRule::Reflecting, boundary_detail::ReflectingMaps, true> {};
struct AbsorbingRedrawEdge : EdgePolicy<EdgeRule::AbsorbingRedraw, boundary_detail::CircularMaps, false> {};
struct AbsorbingStayEdge : EdgePolicy<EdgeRule::AbsorbingStay, boundary_detail::CircularMaps, false> {};

// f(Policy{}) for the policy of rule r: the list of the rules the program
// has. Every caller that picks a loop per rule goes through it.
template <class F>
decltype(auto) with_edge_policy(EdgeRule r, F&& f) {
  switch (r) {
    case EdgeRule::Circular: return f(CircularEdge{});
    case EdgeRule::Reflecting: return f(ReflectingEdge{});
    case EdgeRule::AbsorbingRedraw: return f(AbsorbingRedrawEdge{});
    case EdgeRule::AbsorbingStay: return f(AbsorbingStayEdge{});
  }
  return f(CircularEdge{});  // not reached: EdgeRule has no other value
}

// The origin and destination rules for a rule known at run time.
int boundary_origin(EdgeRule r, int x, int n, int t);
int boundary_destination(EdgeRule r, int x, int n);

}  // namespace gridelle
