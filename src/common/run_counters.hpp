#pragma once
// Counters and sizes of the run driver, read by the subsystems.
#include <vector>

#include "common/branch_states.hpp"
#include "common/coord.hpp"
#include "common/dna_sites.hpp"

namespace gridelle {

struct RunCounters {
  int rep = 0;         // current data set, 1..repet
  int locus = 0;       // current locus, 1..n_locus
  int n_genes = 0;     // sampled genes
  int grande_dim = 0;  // max(dim_reseau1, dim_reseau2)
  bool simulparsWrittenBool = false;
};

// Per-data-set tables shared by the genealogy, the mutation passes, the
// statistics and the writers (indexed by locus 1..n_locus, or by gene).
struct DataSetTables {
  std::vector<int> nbre_allele;          // distinct alleles per locus
  std::vector<int> allele_max;           // largest sampled state per locus
  std::vector<int> allele_min;           // smallest sampled state per locus
  std::vector<int> mrca;                 // MRCA generation per locus
  std::vector<Coord> coord_individus;    // sampling position of each gene
  int mrca_max = 0;                      // largest MRCA generation so far (see DataSetStart)
  double mrca_moy = 0;
  // The range of allelic states of the data set, which the statistics and the
  // DG2002 files count over: the settings' Kmin..Kmax, except under IAM once
  // the loci are done, when it is the smallest and largest sampled states.
  int Kmin = 0;
  int Kmax = 0;
  DnaSites dna;  // the sites of every locus under the DNA model
  BranchStates branch_states;  // every mutation of the other models, for the tree sequence
};

}  // namespace gridelle
