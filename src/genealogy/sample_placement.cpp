#include "genealogy/sample_placement.hpp"

namespace gridelle {

namespace {

void reset_lists(int n_genes, LineageTables& lin) {
  for (int k = 1; k <= 2 * n_genes; ++k) lin.new_positions[static_cast<std::size_t>(k)].set(0, 0);
  for (int k = 1; k <= n_genes; ++k) lin.lineage_nodes[static_cast<std::size_t>(k)] = k;
}

// Gives the next sampled_per_deme individuals (ploidy genes each) the node (x, y).
// Gene g is the lineage at list position g of the starting list, so its
// entry of lineage_positions is entry g.
void place_node(const Settings& s, int x, int y, int& g, LineageTables& lin, SamplePositions& ds) {
  for (int ind = 1; ind <= s.sampled_per_deme; ++ind) {
    for (int k = 0; k < s.ploidy; ++k) {
      lin.lineage_positions[static_cast<std::size_t>(g + k)].set(x, y);
      ds.sample_positions[static_cast<std::size_t>(g + k)].set(x, y);
    }
    g += s.ploidy;
  }
}

void clear_ancestral(int n_genes, LineageTables& lin, SamplePositions& ds) {
  for (int k = n_genes + 1; k <= 2 * n_genes; ++k) {
    lin.lineage_positions[static_cast<std::size_t>(k)].set(0, 0);
    ds.sample_positions[static_cast<std::size_t>(k)].set(0, 0);
  }
}

}  // namespace

void place_sample(const Settings& s, int n_genes, LineageTables& lin, SamplePositions& ds) {
  reset_lists(n_genes, lin);
  int g = 1;
  for (int c = 0; c < s.dim_sample1; ++c) {
    const int x = s.xmin_sample + c * s.sample_spacing_x;
    for (int r = 0; r < s.dim_sample2; ++r) {
      const int y = s.ymin_sample + r * s.sample_spacing_y;
      place_node(s, x, y, g, lin, ds);
    }
  }
  clear_ancestral(n_genes, lin, ds);
}

void place_specific_sample(const Settings& s, int n_genes, LineageTables& lin, SamplePositions& ds) {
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
