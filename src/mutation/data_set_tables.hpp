#pragma once
// Per-data-set tables shared by the genealogy, the mutation passes, the
// statistics and the writers (indexed by locus 1..n_locus, or by gene).
#include <vector>

#include "genealogy/sample_positions.hpp"
#include "mutation/branch_states.hpp"
#include "mutation/dna_sites.hpp"
#include "mutation/genotype_matrix.hpp"

namespace gridelle {

// The sampling positions (sample_positions) come from SamplePositions, which
// the genealogy fills.
struct DataSetTables : SamplePositions {
  std::vector<int> allele_count;  // distinct alleles per locus
  std::vector<int> allele_max;   // largest sampled state per locus
  std::vector<int> allele_min;   // smallest sampled state per locus
  std::vector<int> mrca;         // MRCA generation per locus
  int mrca_max = 0;              // largest MRCA generation so far (see DataSetStart)
  double mrca_mean = 0;
  // The range of allelic states of the data set, which the statistics and the
  // DG2002 files count over: the settings' Kmin..Kmax, except under IAM once
  // the loci are done, when it is the smallest and largest sampled states.
  int Kmin = 0;
  int Kmax = 0;
  DnaSites dna;                // the sites of every locus under the DNA model
  BranchStates branch_states;  // every mutation of the other models, for the tree sequence
  // The sampled genes' states of every accepted locus, which the writers and
  // the statistics read (the node table holds the locus being simulated).
  GenotypeMatrix genotypes;
  // Under Migrate_Letter, the letter code of each sampled gene at each
  // accepted locus (the first byte of its node's letter_code, written as it
  // is); no locus otherwise.
  GenotypeMatrix letters;
};

}  // namespace gridelle
