#include "genealogy/sample_placement.hpp"

namespace gridelle {

namespace {

void reset_lists(int n_genes, LineageTables& lin) {
  for (int k = 1; k <= 2 * n_genes; ++k) lin.coord_ori[static_cast<std::size_t>(k)].set(0, 0);
  for (int k = 1; k <= n_genes; ++k) lin.no_noeud_restant[static_cast<std::size_t>(k)] = k;
}

// Gives the next dens_sample individuals (ploidy genes each) the node (x, y).
// Gene g is the lineage at list position g of the starting list, so its
// entry of coord_noeud is entry g.
void place_node(const Settings& s, int x, int y, int& g, LineageTables& lin, SamplePositions& ds) {
  for (int ind = 1; ind <= s.dens_sample; ++ind) {
    for (int k = 0; k < s.ploidy; ++k) {
      lin.coord_noeud[static_cast<std::size_t>(g + k)].set(x, y);
      ds.coord_individus[static_cast<std::size_t>(g + k)].set(x, y);
    }
    g += s.ploidy;
  }
}

void clear_ancestral(int n_genes, LineageTables& lin, SamplePositions& ds) {
  for (int k = n_genes + 1; k <= 2 * n_genes; ++k) {
    lin.coord_noeud[static_cast<std::size_t>(k)].set(0, 0);
    ds.coord_individus[static_cast<std::size_t>(k)].set(0, 0);
  }
}

}  // namespace

void ini_tableaux(const Settings& s, int n_genes, LineageTables& lin, SamplePositions& ds) {
  reset_lists(n_genes, lin);
  int g = 1;
  for (int c = 0; c < s.dim_sample1; ++c) {
    const int x = s.xmin_sample + c * s.vide_sampleX;
    for (int r = 0; r < s.dim_sample2; ++r) {
      const int y = s.ymin_sample + r * s.vide_sampleY;
      place_node(s, x, y, g, lin, ds);
    }
  }
  clear_ancestral(n_genes, lin, ds);
}

void ini_tableaux_specifique(const Settings& s, int n_genes, LineageTables& lin,
                             SamplePositions& ds) {
  reset_lists(n_genes, lin);
  int g = 1;
  for (int i = 0; i < s.Spec_SampleSize; ++i) {
    const int x = s.Spec_Sample_Coord[1][static_cast<std::size_t>(i)];
    const int y = s.Spec_Sample_Coord[2][static_cast<std::size_t>(i)];
    place_node(s, x, y, g, lin, ds);
  }
  clear_ancestral(n_genes, lin, ds);
}

}  // namespace gridelle
