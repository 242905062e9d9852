#pragma once
// Realised dispersal of the simulated lineages: the counts the genealogy
// records at every move, their sums over the run, and the statistics and
// files drawn from them.
//
// Every table is sized from the largest lattice of the run (max_lattice_x x
// max_lattice_y, displacements within +-largest_side), which the settings checks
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
  int G = 0;     // largest_side: displacements -G..G are held at rows 0..2G
  int dim1 = 0;  // max_lattice_x: demes x = 1..dim1
  int dim2 = 0;  // max_lattice_y: demes y = 1..dim2

  // Per data set. effective[j][1] counts x displacements j - G, [2] y ones.
  std::vector<std::array<std::uint64_t, 4>> effective;
  Matrix<std::uint64_t> effectiveImmigration;       // [x][y]: moves that left deme (x, y)
  Matrix<std::uint64_t> allEffectiveMoves;          // [x][y]: all moves from deme (x, y)

  // Run sums, grown by realised_dispersal_statistics at every data set.
  std::vector<std::array<std::uint64_t, 4>> effective_over_run;
  Matrix<std::uint64_t> effectiveImmigration_over_run;
  Matrix<std::uint64_t> allEffectiveMoves_over_run;
  std::uint64_t moves_over_run_x = 0;
  std::uint64_t moves_over_run_y = 0;

  // Relative frequencies of the latest computation: [j][1] for x, [j][2] for y.
  std::vector<std::array<double, 4>> effective_frequencies;

  // Statistics of the latest computation (data set or run).
  double mean_dispx = 0, sig_dispx = 0, kurtosis_dispx = 0, skew_dispx = 0;
  double mean_dispy = 0, sig_dispy = 0, kurtosis_dispy = 0, skew_dispy = 0;
  double mean_abs_dispx = 0, sig_abs_dispx = 0, kurtosis_abs_dispx = 0, skew_abs_dispx = 0;
  double mean_abs_dispy = 0, sig_abs_dispy = 0, kurtosis_abs_dispy = 0, skew_abs_dispy = 0;

  // Counts one move from origin (x0, y0) to its destination (x, y) after
  // every boundary map. Called for every lineage at every generation.
  void count_move(int x0, int y0, int x, int y) {
    assert(x0 >= 1 && x0 <= dim1 && y0 >= 1 && y0 <= dim2);
    assert(x - x0 >= -G && x - x0 <= G && y - y0 >= -G && y - y0 <= G);
    ++effective[static_cast<std::size_t>(G + x - x0)][1];
    ++effective[static_cast<std::size_t>(G + y - y0)][2];
    if (x != x0 || y != y0) ++effectiveImmigration[static_cast<std::size_t>(x0)][static_cast<std::size_t>(y0)];
    ++allEffectiveMoves[static_cast<std::size_t>(x0)][static_cast<std::size_t>(y0)];
  }

  // Creates and zeroes the per-data-set counters.
  void start_data_set(Console& con, int largest_side, int max_lattice_x, int max_lattice_y) {
    G = largest_side;
    dim1 = max_lattice_x;
    dim2 = max_lattice_y;
    allocate(con, effective, 2 * static_cast<std::ptrdiff_t>(G) + 2, alloc_msg::imatrix2);
    effectiveImmigration.allocate(con, max_lattice_x + 1, max_lattice_y + 1, alloc_msg::imatrix1,
                                  alloc_msg::imatrix2);
    allEffectiveMoves.allocate(con, max_lattice_x + 1, max_lattice_y + 1, alloc_msg::imatrix1,
                               alloc_msg::imatrix2);
  }

  // Creates and zeroes the run sums and the frequency table; called once
  // before the first data set.
  void start_run(Console& con, int largest_side, int max_lattice_x, int max_lattice_y);

  // Releases the per-data-set counters at the end of a data set.
  void end_data_set();
};

// Adds the data set's counts (displacements and immigration) to the run
// sums and computes the statistics and frequencies of the data set.
void realised_dispersal_statistics(EmpiricalDispersal& ed);

// Computes the statistics and frequencies of the run sums (after the last
// data set).
void run_realised_dispersal_statistics(EmpiricalDispersal& ed);

// The files drawn from these (write_realised_dispersal, write_run_realised_dispersal) are written
// by output/realised_dispersal.hpp and opened by output/output_files.hpp.

}  // namespace gridelle
