#pragma once
// The genotypes of one sample as a Genepop file holds them: the individuals
// in file order with the deme each was sampled in, the locus names and every
// gene's allelic state. The summary statistics of the reference table read
// nothing else, so a simulated data set and a real file read back give the
// same numbers through the same code.
#include <string>
#include <vector>

#include "genealogy/node_table.hpp"
#include "mutation/data_set_tables.hpp"
#include "settings/run_counters.hpp"
#include "settings/settings.hpp"

namespace gridelle {

// One sampled individual: the deme it was sampled in and its Genepop population number (1-based).
struct SampledIndividual { int x = 0; int y = 0; int population = 0; };

// The genotypes of one sample, as a Genepop file holds them, whatever produced them (a simulated data set
// or a real file read back).
struct SampleGenotypes {
  int ploidy = 2;                                   // 1 or 2
  std::vector<SampledIndividual> individuals;       // Genepop order
  std::vector<std::string> locus_names;
  std::vector<std::vector<int>> alleles;            // alleles[locus][individual * ploidy + gene]; 0 = missing
};

// The sample of the data set in ds.genotypes exactly as write_genepop writes it:
// individuals in gene order, one population per sampled deme (each deme's
// genes are consecutive), loci "locus1".."locus<n_locus>", and each gene's
// state (a state 0, which the Genepop file writes 000, reads as missing).
SampleGenotypes simulated_sample(const Settings& s, const RunCounters& rc, const DataSetTables& ds);

}  // namespace gridelle
