#pragma once
// Mergers of one generation: lineages in the same node that drew the same
// parent slot become one ancestral node.
#include "genealogy/lineages.hpp"
#include "genealogy/node_table.hpp"

namespace gridelle {

// The reference rule: scan positions j = 2.. and merge j into the first
// earlier position with the same x, y and slot; a new node is appended at
// the end of the list and met again later in the same scan. Quadratic in the
// number of lineages.
void merge_lineages_scan(LineageTables& lin, NodeTable& noeud, int locus, int generation);

}  // namespace gridelle
