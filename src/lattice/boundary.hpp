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
};

}  // namespace gridelle
