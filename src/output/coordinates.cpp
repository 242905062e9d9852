/*
 * Writes the demes as tab-separated text, numbering the populations from 1 in vector order.
 */
#include "output/coordinates.hpp"

namespace gridelle {

void write_coordinates(std::ostream& out, const std::vector<DemeXY>& demes) {
  out << "population\tx\ty\n";
  for (std::size_t p = 0; p < demes.size(); ++p) out << p + 1 << '\t' << demes[p].x << '\t' << demes[p].y << '\n';
}

}  // namespace gridelle
