#pragma once
// Boundary maps of the lattice: bring a coordinate that left 1..n back by the
// circular (also used for absorbing lattices) or the reflecting rule. The
// maps with a translation t add t first (origins at a phase change).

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
// The two families of maps, for the inlined routes of BoundarySlots.
struct CircularMaps {
  static int sup1(int x, int n) { return x > n ? wrap_down(x, n) : x; }
  static int inf1(int x, int n) { return x <= 0 ? wrap_up(x, n) : x; }
  static int sup2(int x, int n, int t) { return x > n ? wrap_down(x, n) + t : x + t; }
  // inf1(sup1(x, n), n) for -n < x <= 2n and n <= kExactWrapMax, without a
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
  static int sup1(int x, int n) { return x > n ? 2 * n - x : x; }
  static int inf1(int x, int) { return x <= 0 ? 2 - x : x; }
  static int sup2(int x, int n, int t) { return x > n ? t + 2 * n - x : x + t; }
  // inf1(sup1(x, n), n), without a branch; when it lies in 1..n it is the
  // destination of edge 2 (no further reflection).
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
}  // namespace boundary_detail

using BoundaryMap1 = int (*)(int x, int n);
using BoundaryMap2 = int (*)(int x, int n, int t);

int sortie_sup_circ_abs1(int x, int n);
int sortie_inf_circ_abs1(int x, int n);
int sortie_sup_circ_abs2(int x, int n, int t);
int sortie_inf_circ_abs2(int x, int n, int t);
int sortie_sup_refl1(int x, int n);
int sortie_inf_refl1(int x, int n);
int sortie_sup_refl2(int x, int n, int t);
int sortie_inf_refl2(int x, int n, int t);

// The circular maps computed literally with the double quotient, kept as the
// reference the integer route is checked against.
int sortie_sup_circ_abs1_double(int x, int n);
int sortie_inf_circ_abs1_double(int x, int n);

// The four slots filled from Lattice_Boundaries.
struct BoundarySlots {
  BoundaryMap1 SortieSupfnPtr1 = nullptr;
  BoundaryMap2 SortieSupfnPtr2 = nullptr;
  BoundaryMap1 SortieInffnPtr1 = nullptr;
  BoundaryMap2 SortieInffnPtr2 = nullptr;

  void install_circular() {
    SortieSupfnPtr1 = sortie_sup_circ_abs1;
    SortieSupfnPtr2 = sortie_sup_circ_abs2;
    SortieInffnPtr1 = sortie_inf_circ_abs1;
    SortieInffnPtr2 = sortie_inf_circ_abs2;
  }
  void install_reflecting() {
    SortieSupfnPtr1 = sortie_sup_refl1;
    SortieSupfnPtr2 = sortie_sup_refl2;
    SortieInffnPtr1 = sortie_inf_refl1;
    SortieInffnPtr2 = sortie_inf_refl2;
  }

  // Destination of a move along an axis of size n: the upper then the lower
  // map; with reflecting boundaries (edge 2) the reflections are repeated
  // until the coordinate lies in 1..n. A reflecting axis of size 1 has no
  // fixed point for a move, so every coordinate on it is 1.
  int destination(int edge, int x, int n) const {
    // The installed families are called inline (the slots hold exactly these
    // functions); other maps go through the slots.
    if (is_circular()) return destination_with<boundary_detail::CircularMaps>(edge, x, n);
    if (is_reflecting()) return destination_with<boundary_detail::ReflectingMaps>(edge, x, n);
    int r = SortieInffnPtr1(SortieSupfnPtr1(x, n), n);
    if (edge == 2) {
      if (n == 1) return 1;
      while (r < 1 || r > n) r = SortieSupfnPtr1(SortieInffnPtr1(r, n), n);
    }
    return r;
  }
  // Origin of a lineage at the start of a generation: the translation of a
  // phase start is added and a coordinate beyond a shrunken lattice is
  // brought back. Reflections are repeated as for destinations, so a
  // lattice that shrank to less than half its size leaves no origin outside.
  int origin(int edge, int x, int n, int t) const {
    if (is_circular()) return origin_with<boundary_detail::CircularMaps>(edge, x, n, t);
    if (is_reflecting()) return origin_with<boundary_detail::ReflectingMaps>(edge, x, n, t);
    int r = SortieSupfnPtr2(x, n, t);
    if (edge == 2 && (r < 1 || r > n)) {
      if (n == 1) return 1;
      while (r < 1 || r > n) r = SortieSupfnPtr1(SortieInffnPtr1(r, n), n);
    }
    return r;
  }

  // The maps used by destination and origin (the lower map with a
  // translation is never used there): the circular or the reflecting family
  // as installed, whose routes can be inlined by a caller.
  bool is_circular() const {
    return SortieSupfnPtr1 == sortie_sup_circ_abs1 && SortieInffnPtr1 == sortie_inf_circ_abs1 &&
           SortieSupfnPtr2 == sortie_sup_circ_abs2;
  }
  bool is_reflecting() const {
    return SortieSupfnPtr1 == sortie_sup_refl1 && SortieInffnPtr1 == sortie_inf_refl1 &&
           SortieSupfnPtr2 == sortie_sup_refl2;
  }
  // destination and origin with the family Maps.
  template <class Maps>
  static int destination_with(int edge, int x, int n) {
    int r = Maps::inf1(Maps::sup1(x, n), n);
    if (edge == 2) {
      if (n == 1) return 1;
      while (r < 1 || r > n) r = Maps::sup1(Maps::inf1(r, n), n);
    }
    return r;
  }
  template <class Maps>
  static int origin_with(int edge, int x, int n, int t) {
    int r = Maps::sup2(x, n, t);
    if (edge == 2 && (r < 1 || r > n)) {
      if (n == 1) return 1;
      while (r < 1 || r > n) r = Maps::sup1(Maps::inf1(r, n), n);
    }
    return r;
  }
};

}  // namespace gridelle
