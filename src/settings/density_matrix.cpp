/*
 * Loads the deme sizes of the phase 0 lattice from a text file into a matrix indexed [x][y] from
 * 1, and ends the run through fatal when the file does not fit the lattice. Each line is one y and
 * its values run along x. Shape and values are checked while reading; if a sample design is set,
 * its demes are then looked up in the filled matrix. One entry point reads into a table the caller
 * has sized and may show a notice, the other sizes the table itself.
 */
#include "settings/density_matrix.hpp"

#include <climits>
#include <fstream>
#include <stdexcept>
#include <string>

#include "common/fatal.hpp"

namespace gridelle {

namespace {

// For a file with too many rows, n is the number of the first extra row, not the total: with 3
// rows expected and 5 present it reports 4.
[[noreturn]] void row_error(const Settings& s, Console& con, int n) {
  con.print("\n\n\n");
  con.print("Problem with column dimension in DensityMatrix.txt\n");
  con.print("There are " + std::to_string(n) + " rows in " + s.SpecificDensityFilename + "\n");
  con.print("But Y dimension of the lattice is " + std::to_string(s.phase[0].dimRes2G) + "\n");
  con.print("Programm aborted\n");
  fatal(-1, "density matrix: wrong number of rows");
}

// n is the full count for a short row, but nx + 1 for a long one, since reading stops at the first
// extra column.
[[noreturn]] void column_error(const Settings& s, Console& con, int n) {
  con.print("\n\n\n");
  con.print("Problem with row dimension in DensityMatrix.txt\n");
  con.print("There are " + std::to_string(n) + " column in " + s.SpecificDensityFilename + "\n");
  con.print("But X dimension of the lattice is " + std::to_string(s.phase[0].dimRes1G) + "\n");
  con.print("Programm aborted\n");
  fatal(-1, "density matrix: wrong number of columns");
}

// The text in `what` completes the sentence that names the token, so it has to start with a verb.
[[noreturn]] void value_error(const Settings& s, Console& con, const std::string& token, int row,
                              int column, const char* what) {
  con.print("\n\n\n");
  con.print("Problem with a density value in " + s.SpecificDensityFilename + "\n");
  con.print("The value \"" + token + "\" in row " + std::to_string(row) + " (y=" +
            std::to_string(row) + "), column " + std::to_string(column) + " (x=" +
            std::to_string(column) + ") " + what + "\n");
  con.print("Each value must be a whole number of individuals, 0 or more\n");
  con.print("Program aborted\n");
  fatal(-1, "density matrix: bad value");
}

// A carriage return is not a blank here, so one in the middle of a row stays in its token and is
// rejected as a non-digit.
bool blank(char c) { return c == ' ' || c == '\t'; }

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
  // At most one sign is consumed; a second one fails the digit test below.
  if (k < token.size() && (token[k] == '+' || token[k] == '-')) negative = token[k++] == '-';
  // Catches a lone sign as well as an empty token.
  if (k == token.size()) value_error(s, con, token, row, column, "is not a number");
  long long v = 0;
  for (; k < token.size(); ++k) {
    const char c = token[k];
    if (c < '0' || c > '9') value_error(s, con, token, row, column, "is not a number");
    v = v * 10 + (c - '0');
    // Testing after every digit keeps v small enough that the next multiplication by 10 cannot
    // overflow long long, however long the token is.
    if (v > INT_MAX) value_error(s, con, token, row, column, "is not a number within range");
  }
  // "-0" passes as 0. Range is tested before sign, so "-3000000000" is reported as out of range.
  if (negative && v != 0) value_error(s, con, token, row, column, "is negative");
  return static_cast<int>(v);
}

}  // namespace

// The notice follows the reading, so a bad file ends the run before anyone is asked for a key. The
// result is 0 whenever the function returns.
int getDensityFromFile(const Settings& s, Console& con, Matrix<int>& densite) {
  read_density_matrix(s, con, densite);
  if (!s.Specific_Sample_Designbool) density_design_notice(s, con);
  return 0;
}

void read_run_density_matrix(const Settings& s, Console& con, Matrix<int>& table) {
  if (!s.Specific_Density_Designbool) return;
  // The two extra rows and columns give indexes 0 to dimension + 1, while the file's values start
  // at 1.
  table.allocate(con, s.dim_reseau1 + 2, s.dim_reseau2 + 2, alloc_msg::imatrix1, alloc_msg::imatrix2);
  read_density_matrix(s, con, table);
}

void read_density_matrix(const Settings& s, Console& con, Matrix<int>& densite) {
  const int nx = s.phase[0].dimRes1G;
  const int ny = s.phase[0].dimRes2G;
  const std::string& name = s.SpecificDensityFilename;

  std::ifstream file(name);
  if (!file.is_open()) {
    const std::string unable = "Unable to open file " + name + " in read_settings_file();\n";
    const std::string abnormal = "Abnormal termination...Press any key to close the window...\n";
    con.print(unable);
    con.eprint(unable);
    con.print(abnormal);
    con.eprint(abnormal);
    fatal(-1, "cannot open " + name);
  }
  // Indexes run up to nx and ny inclusive, so a lattice 10 wide needs at least 11 rows in the
  // matrix. This is a caller's mistake rather than a bad file, hence an exception instead of
  // fatal.
  if (nx > 0 && ny > 0 &&
      (densite.rows() <= static_cast<std::size_t>(nx) ||
       densite.cols() <= static_cast<std::size_t>(ny)))
    throw std::logic_error("densite is smaller than the phase-0 lattice");

  // Rows y = 1..ny, one per line; the rows end at the first empty line or at
  // the end of the file. After the last row only empty lines may follow.
  int j = 1;
  std::string line;
  while (std::getline(file, line)) {
    // Leaving here also guarantees that line.back() below has a character to read.
    if (empty_line(line)) break;
    // Tested before parsing, so no value is ever stored beyond column ny.
    if (j > ny) row_error(s, con, j);
    // A carriage return stuck to the last value is no part of it.
    if (line.back() == '\r') line.pop_back();

    int i = 1;
    if (nx < 1) column_error(s, con, i);
    std::size_t pos = 0;
    // One token per pass, i being its x. Anything left after a value, even a blank, counts as the
    // start of another column.
    while (true) {
      while (pos < line.size() && blank(line[pos])) ++pos;
      std::size_t end = pos;
      while (end < line.size() && !blank(line[end])) ++end;
      densite[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] =
          density_value(s, con, line.substr(pos, end - pos), j, i);
      pos = end;
      // Leaving before the increment makes i the number of values in the row, which the test after
      // the loop relies on.
      if (pos == line.size()) break;  // row complete
      ++i;
      if (i > nx) column_error(s, con, i);
    }
    if (i != nx) column_error(s, con, i);
    ++j;
  }
  // With too few rows this scan is skipped and the count test after it reports the shortage.
  if (j - 1 == ny) {
    // A row after the empty lines that end the matrix is one row too many.
    while (std::getline(file, line))
      if (!empty_line(line)) row_error(s, con, j);
  }
  file.close();
  // j is one past the last row stored, so an empty file reports 0 rows.
  if (j - 1 != ny) row_error(s, con, j - 1);

  if (s.Specific_Sample_Designbool) {
    for (int k = 0; k < s.Spec_SampleSize; ++k) {
      // Index 1 holds the x coordinates and index 2 the y coordinates; at() throws if the design
      // lists fewer than Spec_SampleSize demes.
      const int x = s.Spec_Sample_Coord.at(1).at(static_cast<std::size_t>(k));
      const int y = s.Spec_Sample_Coord.at(2).at(static_cast<std::size_t>(k));
      // The sign is tested first because a negative coordinate would turn into a huge index when
      // cast.
      if (x < 0 || y < 0 || static_cast<std::size_t>(x) >= densite.rows() ||
          static_cast<std::size_t>(y) >= densite.cols())
        throw std::logic_error("sampled deme outside the density table");
      const int value = densite[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)];
      // density_value rejects negative sizes, so 0 is the one value from the file that means no
      // individuals to sample.
      if (value == 0) {
        con.print("\n\n\n");
        con.print("Deme (x=" + std::to_string(x) + ")(y=" + std::to_string(y) +
                  ") is present in Specific_Sample_Designbool\n");
        con.print("But density at this point is " + std::to_string(value) + ";\n");
        con.print("Be carrefull that both specific designs are compatible.\nProgram aborted\n");
        fatal(-1, "density matrix: empty sampled deme");
      }
    }
  }
}

void density_design_notice(const Settings& s, Console& con) {
  con.print("\n\n\n");
  con.print(
      "Specific_Density_Designbool=true is usually used in combination with "
      "Specific_Sample_Designbool=true in " +
      s.SettingsFilename + " :\n");
  con.print("If it is not the case, be carrefull that both designs are compatible\n");
  con.print("Press any key to start simulations\n");
  // The wait comes last, after the text that tells the user a key starts the simulations.
  con.wait_key();
}

}  // namespace gridelle
