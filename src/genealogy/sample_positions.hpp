#pragma once
// Where each sampled gene was placed on the lattice, the part of a data
// set's tables that the genealogy writes (the mutation passes, the
// statistics and the writers read the whole of DataSetTables).
#include <vector>

#include "lattice/coord.hpp"

namespace gridelle {

struct SamplePositions {
  std::vector<Coord> sample_positions;  // sampling position of each gene
};

}  // namespace gridelle
