#pragma once
// Realised dispersal of the simulated lineages: the counts the genealogy
// records at every move, their sums over the run, and the statistics and
// files drawn from them.
//
// Every table is sized from the largest lattice of the run (dim_reseau1 x
// dim_reseau2, displacements within +-grande_dim), which the settings checks
// guarantee to hold every phase's lattice, so every move of every phase
// falls inside the tables.
#include <array>
#include <cassert>
#include <cstdint>
#include <string>
#include <vector>

#include "common/console.hpp"
#include "common/storage.hpp"

namespace gridelle {

struct EmpiricalDispersal {
  int G = 0;     // grande_dim: displacements -G..G are held at rows 0..2G
  int dim1 = 0;  // dim_reseau1: demes x = 1..dim1
  int dim2 = 0;  // dim_reseau2: demes y = 1..dim2

  // Per data set. effective[j][1] counts x displacements j - G, [2] y ones.
  std::vector<std::array<std::uint64_t, 4>> effective;
  Matrix<std::uint64_t> effectiveImmigration;       // [x][y]: moves that left deme (x, y)
  Matrix<std::uint64_t> cumulEffectiveImmigration;  // [x][y]: all moves from deme (x, y)

  // Run sums, grown by calcul_stat_disp at every data set.
  std::vector<std::array<std::uint64_t, 4>> effective_moy;
  Matrix<std::uint64_t> effectiveImmigration_moy;
  Matrix<std::uint64_t> cumulEffectiveImmigration_moy;
  std::uint64_t cum_moyx = 0;
  std::uint64_t cum_moyy = 0;

  // Relative frequencies of the latest computation: [j][1] for x, [j][2] for y.
  std::vector<std::array<double, 4>> deffective;

  // Statistics of the latest computation (data set or run).
  double moy_dispx = 0, sig_dispx = 0, kurto_dispx = 0, skew_dispx = 0;
  double moy_dispy = 0, sig_dispy = 0, kurto_dispy = 0, skew_dispy = 0;
  double moy_demidispx = 0, sig_demidispx = 0, kurto_demidispx = 0, skew_demidispx = 0;
  double moy_demidispy = 0, sig_demidispy = 0, kurto_demidispy = 0, skew_demidispy = 0;

  // Counts one move from origin (x0, y0) to its destination (x, y) after
  // every boundary map. Called for every lineage at every generation.
  void count_move(int x0, int y0, int x, int y) {
    assert(x0 >= 1 && x0 <= dim1 && y0 >= 1 && y0 <= dim2);
    assert(x - x0 >= -G && x - x0 <= G && y - y0 >= -G && y - y0 <= G);
    ++effective[static_cast<std::size_t>(G + x - x0)][1];
    ++effective[static_cast<std::size_t>(G + y - y0)][2];
    if (x != x0 || y != y0) ++effectiveImmigration[static_cast<std::size_t>(x0)][static_cast<std::size_t>(y0)];
    ++cumulEffectiveImmigration[static_cast<std::size_t>(x0)][static_cast<std::size_t>(y0)];
  }

  // Creates and zeroes the per-data-set counters.
  void start_data_set(Console& con, int grande_dim, int dim_reseau1, int dim_reseau2) {
    G = grande_dim;
    dim1 = dim_reseau1;
    dim2 = dim_reseau2;
    allocate(con, effective, 2 * static_cast<std::ptrdiff_t>(G) + 2, alloc_msg::imatrix2);
    effectiveImmigration.allocate(con, dim_reseau1 + 1, dim_reseau2 + 1, alloc_msg::imatrix1,
                                  alloc_msg::imatrix2);
    cumulEffectiveImmigration.allocate(con, dim_reseau1 + 1, dim_reseau2 + 1, alloc_msg::imatrix1,
                                       alloc_msg::imatrix2);
  }

  // Creates and zeroes the run sums and the frequency table; called once
  // before the first data set.
  void start_run(Console& con, int grande_dim, int dim_reseau1, int dim_reseau2);

  // Releases the per-data-set counters at the end of a data set.
  void end_data_set();
};

// Adds the data set's counts (displacements and immigration) to the run
// sums and computes the statistics and frequencies of the data set.
void calcul_stat_disp(EmpiricalDispersal& ed);

// Computes the statistics and frequencies of the run sums (after the last
// data set).
void calcul_stat_disp_moy(EmpiricalDispersal& ed);

// The files drawn from these (ecriture_disp, ecriture_disp_moy) are written
// by output/realised_dispersal.hpp and opened by output/output_files.hpp.

}  // namespace gridelle
