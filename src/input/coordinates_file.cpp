/*
 * Matches the populations of a Genepop file to lattice demes given in a separate text file. The
 * parser fills one deme per pop line or stops at the first fault with a line number and a message.
 * The file reader prints that refusal and ends through fatal, or else copies each deme onto the
 * individuals of its population. A separate helper goes the other way and rebuilds the list of
 * demes from placed individuals.
 */
#include "input/coordinates_file.hpp"

#include <climits>
#include <fstream>

#include "common/fatal.hpp"
#include "common/text.hpp"
#include "input/refusal.hpp"

namespace gridelle {

namespace {

// A whole number, optionally signed; false for any other text.
bool whole_number(const std::string& t, long long& v) {
  std::size_t k = 0;
  bool negative = false;
  if (k < t.size() && (t[k] == '+' || t[k] == '-')) negative = t[k++] == '-';
  // Refuses an empty word and a lone sign.
  if (k == t.size()) return false;
  v = 0;
  for (; k < t.size(); ++k) {
    if (t[k] < '0' || t[k] > '9') return false;
    v = v * 10 + (t[k] - '0');
    // Checked after each digit, so v is at most INT_MAX before the next multiplication and cannot
    // overflow a long long; the later casts to int are exact too.
    if (v > INT_MAX) return false;
  }
  if (negative) v = -v;
  return true;
}

}  // namespace

// On false, xy may be partly filled and only refusal is meaningful.
bool parse_coordinates(std::istream& in, const std::vector<int>& pop_lines, int max_x, int max_y,
                       std::vector<DemeXY>& xy, InputRefusal& refusal) {
  const std::size_t n = pop_lines.size();
  xy.assign(n, DemeXY{});
  std::vector<int> given(n, 0);  // the line of each population, 0 before it
  const auto refuse = [&](int line, const std::string& message) {
    refusal.line = line;
    refusal.message = message;
    return false;
  };
  std::string line;
  int number = 0;
  bool first = true;
  while (read_text_line(in, line)) {
    // Blank and comment lines count too, so a refusal gives the line's real position in the file.
    ++number;
    const std::vector<std::string> w = split_words(line);
    if (w.empty() || w[0][0] == '#') continue;
    long long p = 0, x = 0, y = 0;
    // A header line has no number at all (a faulty line has some).
    bool header = first;
    // Only the first line with content can be a header: "pop x y" is skipped, while "1 x y" holds
    // a number and is refused below.
    for (const std::string& word : w) header = header && !whole_number(word, p);
    first = false;
    if (header) continue;
    if (w.size() != 3 || !whole_number(w[0], p) || !whole_number(w[1], x) || !whole_number(w[2], y))
      return refuse(number, "\"" + line + "\" is not a line population_number x y of three whole numbers");
    // Must come before p - 1 is used as an index into given and xy.
    if (p < 1 || p > static_cast<long long>(n))
      return refuse(number, "population " + w[0] + " is not in the Genepop file, which holds " +
                                std::to_string(n) + (n == 1 ? " population" : " populations") + " (pop lines)");
    const std::size_t k = static_cast<std::size_t>(p - 1);
    if (given[k] != 0)
      return refuse(number, "population " + w[0] + " is given twice, on lines " + std::to_string(given[k]) +
                                " and " + std::to_string(number));
    if (x < 1 || x > max_x || y < 1 || y > max_y)
      return refuse(number, "the deme (" + w[1] + ", " + w[2] + ") of population " + w[0] +
                                " is off the lattice of the settings, x = 1.." + std::to_string(max_x) +
                                " and y = 1.." + std::to_string(max_y));
    given[k] = number;
    xy[k] = DemeXY{static_cast<int>(x), static_cast<int>(y)};
  }
  for (std::size_t k = 0; k < n; ++k)
    if (given[k] == 0)
      return refuse(0, "population " + std::to_string(k + 1) + " (the pop line on line " +
                           std::to_string(pop_lines[k]) + " of the Genepop file) has no line");
  return true;
}

// Needs individuals in population order, numbered from 1 without gaps: populations 1, 1, 2 add a
// deme at the first and third individual, since 1 > 0, 1 > 1 fails and 2 > 1.
std::vector<DemeXY> population_demes(const SampleGenotypes& sample) {
  std::vector<DemeXY> demes;
  for (const SampledIndividual& ind : sample.individuals)
    if (static_cast<std::size_t>(ind.population) > demes.size()) demes.push_back(DemeXY{ind.x, ind.y});
  return demes;
}

void read_coordinates_file(Console& con, const std::string& name, const std::string& genepop_name,
                           int max_x, int max_y, GenepopData& data) {
  std::ifstream file(name);
  if (!file.is_open()) {
    refusal_print(con, "\n(!) Cannot open the coordinates file " + name + "\n");
    fatal(1, "cannot open " + name);
  }
  std::vector<DemeXY> xy;
  InputRefusal r;
  if (!parse_coordinates(file, data.pop_lines, max_x, max_y, xy, r)) {
    refusal_print(con, "\n(!) The coordinates file " + name + " does not fit the Genepop file " + genepop_name +
                           ":\n");
    refusal_print(con, (r.line > 0 ? "line " + std::to_string(r.line) + ": " : std::string()) + r.message +
                           "\n");
    refusal_print(con, "Give one line population_number x y for each population of " + genepop_name +
                           ", numbered from 1 in the order of its pop lines\n");
    fatal(-1, "coordinates file does not fit: " + name);
  }
  // Every population has its deme here, because parsing succeeds only when none is missing.
  for (SampledIndividual& ind : data.sample.individuals) {
    const DemeXY& d = xy[static_cast<std::size_t>(ind.population - 1)];
    ind.x = d.x;
    ind.y = d.y;
  }
}

}  // namespace gridelle
