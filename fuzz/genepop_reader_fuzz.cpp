// The Genepop and coordinates readers on arbitrary text. The first byte
// splits the input between the two files; what is read must be whole: one
// allele per gene of every individual at every locus, populations numbered
// from 1 without a gap, one deme per population.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "input/coordinates_file.hpp"
#include "input/genepop_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t split = text.size() * data[0] / 256;
  std::istringstream genepop(text.substr(0, split));
  gridelle::GenepopData d;
  gridelle::InputRefusal r;
  if (!gridelle::parse_genepop(genepop, d, r)) return 0;
  const gridelle::SampleGenotypes& g = d.sample;
  const std::size_t n = g.individuals.size();
  if (static_cast<std::size_t>(g.locus_count()) != g.locus_names.size() || d.names.size() != n || n == 0)
    std::abort();
  if (static_cast<std::size_t>(g.gene_count()) != n * static_cast<std::size_t>(g.ploidy)) std::abort();
  int population = 1;
  for (const gridelle::SampledIndividual& ind : g.individuals) {
    if (ind.population != population && ind.population != population + 1) std::abort();
    population = ind.population;
  }
  if (static_cast<std::size_t>(population) != d.pop_lines.size()) std::abort();
  std::istringstream coordinates(text.substr(split));
  std::vector<gridelle::DemeXY> xy;
  if (gridelle::parse_coordinates(coordinates, d.pop_lines, 20, 20, xy, r) &&
      xy.size() != d.pop_lines.size())
    std::abort();
  return 0;
}
