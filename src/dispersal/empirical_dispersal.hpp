#pragma once
// Realised dispersal of the simulated lineages: the counts the genealogy
// records at every move, their sums over the run, and the statistics and
// files drawn from them.
#include <array>
#include <cstdint>
#include <vector>

#include "common/console.hpp"
#include "common/storage.hpp"

namespace gridelle {

struct EmpiricalDispersal {
  int G = 0;  // grande_dim: displacements -G..G are held at rows 0..2G

  // Per data set. effective[j][1] counts x displacements j - G, [2] y ones.
  std::vector<std::array<std::uint64_t, 4>> effective;
  Matrix<std::uint64_t> effectiveImmigration;       // [x][y], x 0..dim_reseau1
  Matrix<std::uint64_t> cumulEffectiveImmigration;  // [x][y]

  // Counts one move from origin (x0, y0) to its destination (x, y) after
  // every boundary map.
  void count_move(int x0, int y0, int x, int y) {
    ++effective[static_cast<std::size_t>(G + x - x0)][1];
    ++effective[static_cast<std::size_t>(G + y - y0)][2];
    if (x != x0 || y != y0) ++effectiveImmigration[static_cast<std::size_t>(x0)][static_cast<std::size_t>(y0)];
    ++cumulEffectiveImmigration[static_cast<std::size_t>(x0)][static_cast<std::size_t>(y0)];
  }

  // Creates and zeroes the per-data-set counters.
  void start_data_set(Console& con, int grande_dim, int dim_reseau1, int dim_reseau2) {
    G = grande_dim;
    allocate(con, effective, 2 * static_cast<std::ptrdiff_t>(G) + 2, alloc_msg::imatrix2);
    effectiveImmigration.allocate(con, dim_reseau1 + 1, dim_reseau2 + 1, alloc_msg::imatrix1,
                                  alloc_msg::imatrix2);
    cumulEffectiveImmigration.allocate(con, dim_reseau1 + 1, dim_reseau2 + 1, alloc_msg::imatrix1,
                                       alloc_msg::imatrix2);
  }
};

}  // namespace gridelle
