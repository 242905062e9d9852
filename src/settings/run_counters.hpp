#pragma once
// Counters and sizes of the run driver, read by the subsystems.

namespace gridelle {

struct RunCounters {
  int rep = 0;         // current data set, 1..data_set_count
  int locus = 0;       // current locus, 1..n_locus
  int n_genes = 0;     // sampled genes
  int largest_side = 0;  // max(max_lattice_x, max_lattice_y)
  bool dispersal_summary_written = false;
};

}  // namespace gridelle
