#pragma once
// The coordinates file written beside a data set's Genepop file: the deme of
// each of its populations, which --observed reads back (input/).
#include <ostream>
#include <vector>

namespace gridelle {

struct DemeXY {
  int x = 0;
  int y = 0;
};

// The file: a header line "population\tx\ty", then one line per
// population, in order.
void write_coordinates(std::ostream& out, const std::vector<DemeXY>& demes);

}  // namespace gridelle
