#pragma once
// The coordinates file of a Genepop file: the lattice node (deme) where
// each population was sampled.
//
// One line per population: its number in the Genepop file (1 for the
// population of the first pop line, and so on), then its x and y on the
// lattice of the settings (whole numbers from 1), separated by blanks or
// tabs. Blank lines and lines whose first character other than a blank is
// # are skipped; the first other line may be a header without any number
// (population x y). Every population of the Genepop file has
// exactly one line.
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "common/console.hpp"
#include "input/genepop_reader.hpp"
#include "output/coordinates.hpp"

namespace gridelle {

// Parses the file for `n_populations` populations, whose pop statements
// are on the lines `pop_lines` of the Genepop file (they name a population
// that has no coordinates). A coordinate outside 1..max_x or 1..max_y is
// refused. Returns false with the refusal (its line in the coordinates
// file; 0 when a population is missing) at the first fault.
bool parse_coordinates(std::istream& in, const std::vector<int>& pop_lines, int max_x, int max_y,
                       std::vector<DemeXY>& xy, InputRefusal& refusal);

// The deme of each population of a sample (that of its first individual),
// in population order.
std::vector<DemeXY> population_demes(const SampleGenotypes& sample);

// Reads the file `name` and sets the x and y of every individual of
// `data`. A file that cannot be opened (status 1) or does not match the
// Genepop file `genepop_name` (status -1) prints its lines and raises
// FatalError.
void read_coordinates_file(Console& con, const std::string& name, const std::string& genepop_name,
                           int max_x, int max_y, GenepopData& data);

}  // namespace gridelle
