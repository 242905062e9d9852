#pragma once
// Boundary maps of the lattice: bring a coordinate that left 1..n back by the
// circular (also used for absorbing lattices) or the reflecting rule. The
// maps with a translation t add t first (origins at a phase change).

namespace gridelle {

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
    int r = SortieSupfnPtr2(x, n, t);
    if (edge == 2 && (r < 1 || r > n)) {
      if (n == 1) return 1;
      while (r < 1 || r > n) r = SortieSupfnPtr1(SortieInffnPtr1(r, n), n);
    }
    return r;
  }
};

}  // namespace gridelle
