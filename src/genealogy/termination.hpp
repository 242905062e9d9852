#pragma once
// Settings whose genealogy can never end: sampled lineages that no sequence
// of moves of the last phase the run reaches can bring into one deme at the
// same time, so the locus loops for ever.
#include <string>
#include <vector>

#include "common/storage.hpp"
#include "settings/settings.hpp"

namespace gridelle {

// The lines of the refusal, or nothing when every genealogy can end. Looks
// at the phases the run can reach: their model codes, their lattices against
// Max_Lattice_Size, and, in the last phase (with Constant_Dispersal, under
// the kernel of every phase, since a later locus keeps the kernel its first
// locus built last), whether the demes a lineage can occupy form one group
// that the moves connect and whether two lineages can be in one deme at the
// same generation. `deme_sizes`, when given, holds the node sizes of a density
// matrix already read; without it a specific density design is not
// examined. Analyses whose graph exceeds a few tens of millions of moves are
// skipped (the settings then pass).
std::vector<std::string> genealogy_never_ends(const Settings& s, const Matrix<int>* deme_sizes = nullptr);

}  // namespace gridelle
