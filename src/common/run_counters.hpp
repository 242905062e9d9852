#pragma once
// Counters and sizes of the run driver, read by the subsystems.
#include <vector>

#include "common/coord.hpp"

namespace gridelle {

struct RunCounters {
  int rep = 0;         // current data set, 1..repet
  int locus = 0;       // current locus, 1..n_locus
  int n_genes = 0;     // sampled genes
  int grande_dim = 0;  // max(dim_reseau1, dim_reseau2)
  int Kmin_settings = 0;  // Kmin and Kmax as the settings gave them
  int Kmax_settings = 0;
  bool simulparsWrittenBool = false;
  double mrca_moy_glob = 0;  // run sum of mrca_moy / repet
};

// Per-data-set tables shared by the genealogy, the mutation passes, the
// statistics and the writers (indexed by locus 1..n_locus, or by gene).
struct DataSetTables {
  std::vector<int> nbre_allele;          // distinct alleles per locus
  std::vector<int> allele_max;           // largest sampled state per locus
  std::vector<int> allele_min;           // smallest sampled state per locus
  std::vector<int> mrca;                 // MRCA generation per locus
  std::vector<Coord> coord_individus;    // sampling position of each gene
  int mrca_max = 0;
  double mrca_moy = 0;
};

}  // namespace gridelle
