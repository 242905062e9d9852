#pragma once
// Where the sampled genes sit at the start of a locus attempt.
#include "genealogy/lineages.hpp"
#include "genealogy/sample_positions.hpp"
#include "settings/settings.hpp"

namespace gridelle {

// Sample placement for a locus attempt: new_positions of nodes 1..2*n_genes to
// (0, 0), the lineage list 1..n_genes, and the positions of the sampled genes
// in lineage_positions and sample_positions (nodes beyond n_genes at (0, 0)). Genes
// are numbered by sampled node, x outer and y inner, each individual's
// `ploidy` genes consecutive.
void place_sample(const Settings& s, int n_genes, LineageTables& lin, SamplePositions& ds);
// The same for the nodes of a specific sample design, in list order.
void place_specific_sample(const Settings& s, int n_genes, LineageTables& lin, SamplePositions& ds);

}  // namespace gridelle
