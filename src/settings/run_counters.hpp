#pragma once
// Counters and sizes of the run driver, read by the subsystems.

namespace gridelle {

struct RunCounters {
  int rep = 0;         // current data set, 1..repet
  int locus = 0;       // current locus, 1..n_locus
  int n_genes = 0;     // sampled genes
  int grande_dim = 0;  // max(dim_reseau1, dim_reseau2)
  bool simulparsWrittenBool = false;
};

}  // namespace gridelle
