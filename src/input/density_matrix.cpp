#include "input/density_matrix.hpp"

#include <algorithm>
#include <climits>
#include <fstream>
#include <stdexcept>
#include <string>

#include "common/fatal.hpp"
#include "input/refusal.hpp"
#include "input/settings_checks.hpp"

namespace gridelle {

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

std::string str(int v) { return std::to_string(v); }

// The wrong number of rows: n rows were read (n > ny: a row ny + 1 was met,
// on line `line` of the file). The first lines are the program's own; the
// last one says, in the words of the file, what to mend.
[[noreturn]] void row_error(const Settings& s, Console& con, int n, int line) {
  const std::string& name = s.SpecificDensityFilename;
  const int ny = s.phase[0].phase_lattice_y;
  refusal_print(con, "\n\n\n");
  refusal_print(con, "Problem with column dimension in DensityMatrix.txt\n");
  refusal_print(con, "There are " + str(n) + " rows in " + name + "\n");
  refusal_print(con, "But Y dimension of the lattice is " + str(ny) + "\n");
  refusal_print(con, "Programm aborted\n");
  const std::string rows = "the lattice of phase 0 has Lattice_SizeY0=" + str(ny) + " rows (y = 1.." +
                           str(ny) + "): give one line of values per row, the first line for y = 1";
  if (n > ny)
    refusal_print(con, name + " has more rows than the lattice: line " + str(line) + " holds a row " +
                           str(n) + ", but " + rows + "\n");
  else
    refusal_print(con, name + " holds " + str(n) + (n == 1 ? " row" : " rows") + " (lines of values), but " + rows +
                           "; an empty line ends the rows\n");
  fatal(-1, "density matrix: wrong number of rows");
}

// The wrong number of values in row y (line `line`, whose text is `text`):
// n is the column count the reader stopped at.
[[noreturn]] void column_error(const Settings& s, Console& con, int n, int y, int line,
                               const std::string& text) {
  const std::string& name = s.SpecificDensityFilename;
  const int nx = s.phase[0].phase_lattice_x;
  refusal_print(con, "\n\n\n");
  refusal_print(con, "Problem with row dimension in DensityMatrix.txt\n");
  refusal_print(con, "There are " + str(n) + " column in " + name + "\n");
  refusal_print(con, "But X dimension of the lattice is " + str(nx) + "\n");
  refusal_print(con, "Programm aborted\n");
  int values = 0;
  for (std::size_t k = 0; k < text.size(); ++k)
    if (!blank(text[k]) && (k == 0 || blank(text[k - 1]))) ++values;
  const std::string where = "Row y=" + str(y) + " (line " + str(line) + " of " + name + ") holds " +
                            str(values) + (values == 1 ? " value" : " values");
  if (!text.empty() && blank(text.back()) && values == nx)
    refusal_print(con, where +
                           ", then a blank or tab, which counts as one more column: remove the blanks "
                           "after the last number of each line\n");
  else
    refusal_print(con, where + ", but the lattice of phase 0 has Lattice_SizeX0=" + str(nx) +
                           " columns (x = 1.." + str(nx) + "): give one value per node of the row\n");
  fatal(-1, "density matrix: wrong number of columns");
}

[[noreturn]] void value_error(const Settings& s, Console& con, const std::string& token, int row, int column,
                              const std::string& what) {
  refusal_print(con, "\n\n\n");
  refusal_print(con, "Problem with a density value in " + s.SpecificDensityFilename + "\n");
  refusal_print(con, "The value \"" + token + "\" in row " + std::to_string(row) +
                         " (y=" + std::to_string(row) + "), column " + std::to_string(column) +
                         " (x=" + std::to_string(column) + ") " + what + "\n");
  refusal_print(con, "Each value must be a whole number of individuals, 0 or more\n");
  refusal_print(con, "Program aborted\n");
  fatal(-1, "density matrix: bad value");
}

// A line holding nothing but blanks (and the carriage return of a
// Windows line end) ends the rows.
bool empty_line(const std::string& line) {
  for (char c : line)
    if (!blank(c) && c != '\r') return false;
  return true;
}

// The value of one token: an optional sign and decimal digits, nothing else,
// within the range of int and not negative.
int density_value(const Settings& s, Console& con, const std::string& token, int row, int column) {
  std::size_t k = 0;
  bool negative = false;
  if (k < token.size() && (token[k] == '+' || token[k] == '-')) negative = token[k++] == '-';
  if (k == token.size()) value_error(s, con, token, row, column, "is not a number");
  long long v = 0;
  for (; k < token.size(); ++k) {
    const char c = token[k];
    if (c < '0' || c > '9') value_error(s, con, token, row, column, "is not a number");
    v = v * 10 + (c - '0');
    if (v > INT_MAX) value_error(s, con, token, row, column, "is not a number within range");
  }
  if (negative && v != 0) value_error(s, con, token, row, column, "is negative");
  const long long per_deme = kMaxGenesPerDeme / std::max(s.ploidy, 1);
  if (v > per_deme)
    value_error(s, con, token, row, column,
                "is more individuals than a deme may hold: at most " + std::to_string(per_deme) + " (" +
                    std::to_string(kMaxGenesPerDeme) + " genes)");
  return static_cast<int>(v);
}

}  // namespace

int getDensityFromFile(const Settings& s, Console& con, Matrix<int>& deme_sizes) {
  read_density_matrix(s, con, deme_sizes);
  if (!s.specific_sample_design) density_design_notice(s, con);
  return 0;
}

void read_run_density_matrix(const Settings& s, Console& con, Matrix<int>& table) {
  if (!s.specific_density_design) return;
  table.allocate(con, s.max_lattice_x + 2, s.max_lattice_y + 2, alloc_msg::imatrix1, alloc_msg::imatrix2);
  read_density_matrix(s, con, table);
}

void read_density_matrix(const Settings& s, Console& con, Matrix<int>& deme_sizes) {
  const std::string& name = s.SpecificDensityFilename;
  std::ifstream file(name);
  if (!file.is_open()) {
    // No prompt here: main pauses, with a prompt when standard input is a
    // terminal.
    const std::string unable = "Unable to open file " + name + " in read_settings_file();\n";
    con.print(unable);
    con.eprint(unable);
    fatal(-1, "cannot open " + name);
  }
  read_density_matrix(s, con, deme_sizes, file);
}

void read_density_matrix(const Settings& s, Console& con, Matrix<int>& deme_sizes, std::istream& file) {
  const int nx = s.phase[0].phase_lattice_x;
  const int ny = s.phase[0].phase_lattice_y;
  const std::string& name = s.SpecificDensityFilename;
  if (nx > 0 && ny > 0 &&
      (deme_sizes.rows() <= static_cast<std::size_t>(nx) ||
       deme_sizes.cols() <= static_cast<std::size_t>(ny)))
    throw std::logic_error("densite is smaller than the phase-0 lattice");

  // Rows y = 1..ny, one per line; the rows end at the first empty line or at
  // the end of the file. After the last row only empty lines may follow.
  int j = 1;
  int line_number = 0;
  std::string line;
  while (std::getline(file, line)) {
    ++line_number;
    if (empty_line(line)) break;
    if (j > ny) row_error(s, con, j, line_number);
    // A carriage return stuck to the last value is no part of it.
    if (line.back() == '\r') line.pop_back();

    int i = 1;
    if (nx < 1) column_error(s, con, i, j, line_number, line);
    std::size_t pos = 0;
    while (true) {
      while (pos < line.size() && blank(line[pos])) ++pos;
      std::size_t end = pos;
      while (end < line.size() && !blank(line[end])) ++end;
      deme_sizes[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] =
          density_value(s, con, line.substr(pos, end - pos), j, i);
      pos = end;
      if (pos == line.size()) break;  // row complete
      ++i;
      if (i > nx) column_error(s, con, i, j, line_number, line);
    }
    if (i != nx) column_error(s, con, i, j, line_number, line);
    ++j;
  }
  if (j - 1 == ny) {
    // A row after the empty lines that end the matrix is one row too many.
    while (std::getline(file, line)) {
      ++line_number;
      if (!empty_line(line)) row_error(s, con, j, line_number);
    }
  }
  if (j - 1 != ny) row_error(s, con, j - 1, line_number);

  if (s.specific_sample_design) {
    for (int k = 0; k < s.Spec_SampleSize; ++k) {
      const int x = s.Spec_Sample_Coord.at(1).at(static_cast<std::size_t>(k));
      const int y = s.Spec_Sample_Coord.at(2).at(static_cast<std::size_t>(k));
      if (x < 0 || y < 0 || static_cast<std::size_t>(x) >= deme_sizes.rows() ||
          static_cast<std::size_t>(y) >= deme_sizes.cols())
        throw std::logic_error("sampled deme outside the density table");
      const int value = deme_sizes[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)];
      if (value == 0) {
        refusal_print(con, "\n\n\n");
        refusal_print(con, "Deme (x=" + std::to_string(x) + ")(y=" + std::to_string(y) +
                               ") is present in Specific_Sample_Designbool\n");
        refusal_print(con, "But density at this point is " + std::to_string(value) + ";\n");
        refusal_print(con, "Be carrefull that both specific designs are compatible.\nProgram aborted\n");
        refusal_print(con, "Sampled node " + std::to_string(k + 1) + " of Sample_Coordinates_X/Y, (x=" +
                               std::to_string(x) + ", y=" + std::to_string(y) + "), has 0 individuals in " +
                               name + " (line " + std::to_string(y) + ", value " + std::to_string(x) +
                               "): sample another node, or give this one individuals\n");
        fatal(-1, "density matrix: empty sampled deme");
      }
    }
  }
}

}  // namespace gridelle
