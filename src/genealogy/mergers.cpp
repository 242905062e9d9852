#include "genealogy/mergers.hpp"

namespace gridelle {

namespace {

// Removes list position p (later entries shift down by one).
void remove_position(LineageTables& lin, int p) {
  for (int k = p; k < lin.nbre_noeud_restant; ++k)
    lin.no_noeud_restant[static_cast<std::size_t>(k)] = lin.no_noeud_restant[static_cast<std::size_t>(k + 1)];
}

}  // namespace

void merge_lineages_scan(LineageTables& lin, NodeTable& noeud, int locus, int generation) {
  int j = 2;
  while (j <= lin.nbre_noeud_restant) {
    const int b = lin.no_noeud_restant[static_cast<std::size_t>(j)];
    const Coord& cb = lin.coord_noeud[static_cast<std::size_t>(b)];
    const int slot_b = lin.aleat_noeud[static_cast<std::size_t>(b)];
    int i = 1;
    for (; i < j; ++i) {
      const int a = lin.no_noeud_restant[static_cast<std::size_t>(i)];
      const Coord& ca = lin.coord_noeud[static_cast<std::size_t>(a)];
      if (ca.x() == cb.x() && ca.y() == cb.y() && lin.aleat_noeud[static_cast<std::size_t>(a)] == slot_b) break;
    }
    if (i == j) {
      ++j;
      continue;
    }
    const int a = lin.no_noeud_restant[static_cast<std::size_t>(i)];
    NodeRecord& rb = noeud(b, locus);
    if (rb.generation == generation) {
      // b was created in this generation: a joins it.
      rb.add_descendant(a);
      noeud(a, locus).ancetre = b;
      lin.no_noeud_coalesce = b;
      remove_position(lin, i);
      --lin.nbre_noeud_restant;
    } else {
      const int c = ++lin.nbre_noeud_existant;
      lin.aleat_noeud[static_cast<std::size_t>(c)] = lin.aleat_noeud[static_cast<std::size_t>(a)];
      lin.coord_noeud[static_cast<std::size_t>(c)] = lin.coord_noeud[static_cast<std::size_t>(a)];
      NodeRecord& rc = noeud(c, locus);
      rc.generation = generation;
      rb.ancetre = c;
      noeud(a, locus).ancetre = c;
      rc.add_descendant(b);
      rc.add_descendant(a);
      lin.no_noeud_coalesce = c;
      // Remove position i, append c, then remove b (now at j - 1).
      remove_position(lin, i);
      lin.no_noeud_restant[static_cast<std::size_t>(lin.nbre_noeud_restant)] = c;
      remove_position(lin, j - 1);
      --lin.nbre_noeud_restant;
      --j;
      if (j < 2) j = 2;
    }
  }
}

}  // namespace gridelle
