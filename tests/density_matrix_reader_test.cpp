#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/fatal.hpp"
#include "input/density_matrix.hpp"
#include "support/test_paths.hpp"

namespace gridelle {
namespace {

namespace fs = std::filesystem;

// Runs the test body inside a scratch directory, the way the program runs
// inside its working directory, and comes back afterwards.
class InDirectory {
 public:
  explicit InDirectory(const fs::path& dir) : previous_(fs::current_path()) {
    fs::current_path(dir);
  }
  ~InDirectory() { fs::current_path(previous_); }

 private:
  fs::path previous_;
};

std::string row_error(int n, int ny) {
  return "\n\n\nProblem with column dimension in DensityMatrix.txt\nThere are " + std::to_string(n) +
         " rows in DensityMatrix.txt\nBut Y dimension of the lattice is " + std::to_string(ny) +
         "\nProgramm aborted\n";
}

std::string column_error(int n, int nx) {
  return "\n\n\nProblem with row dimension in DensityMatrix.txt\nThere are " + std::to_string(n) +
         " column in DensityMatrix.txt\nBut X dimension of the lattice is " + std::to_string(nx) +
         "\nProgramm aborted\n";
}

// The line that follows a wrong row count: n rows read, or a row n beyond
// the lattice met on line `line`.
std::string rows_fix(int n, int ny) {
  return "DensityMatrix.txt holds " + std::to_string(n) + (n == 1 ? " row" : " rows") +
         " (lines of values), but the lattice of phase 0 has Lattice_SizeY0=" + std::to_string(ny) +
         " rows (y = 1.." + std::to_string(ny) +
         "): give one line of values per row, the first line for y = 1; an empty line ends the rows\n";
}
std::string extra_row_fix(int line, int n, int ny) {
  return "DensityMatrix.txt has more rows than the lattice: line " + std::to_string(line) + " holds a row " +
         std::to_string(n) + ", but the lattice of phase 0 has Lattice_SizeY0=" + std::to_string(ny) +
         " rows (y = 1.." + std::to_string(ny) + "): give one line of values per row, the first line for y = 1\n";
}

// The line that follows a wrong column count: row y (line y) holds `values`.
std::string columns_fix(int y, int values, int nx) {
  return "Row y=" + std::to_string(y) + " (line " + std::to_string(y) + " of DensityMatrix.txt) holds " +
         std::to_string(values) + (values == 1 ? " value" : " values") +
         ", but the lattice of phase 0 has Lattice_SizeX0=" + std::to_string(nx) + " columns (x = 1.." +
         std::to_string(nx) + "): give one value per node of the row\n";
}
std::string trailing_blank_fix(int y, int values) {
  return "Row y=" + std::to_string(y) + " (line " + std::to_string(y) + " of DensityMatrix.txt) holds " +
         std::to_string(values) +
         " values, then a blank or tab, which counts as one more column: remove the blanks after the last "
         "number of each line\n";
}

std::string value_error(const std::string& token, int row, int column, const std::string& what) {
  return "\n\n\nProblem with a density value in DensityMatrix.txt\nThe value \"" + token +
         "\" in row " + std::to_string(row) + " (y=" + std::to_string(row) + "), column " +
         std::to_string(column) + " (x=" + std::to_string(column) + ") " + what +
         "\nEach value must be a whole number of individuals, 0 or more\nProgram aborted\n";
}

const std::string kRegularNotice =
    "\n\n\nSpecific_Density_Designbool=true is usually used in combination with "
    "Specific_Sample_Designbool=true in GridelleSettings.txt :\n"
    "If it is not the case, be carrefull that both designs are compatible\n"
    "Press ENTER to start simulations\n";

struct Outcome {
  int status = 0;  // 0: returned normally
  std::string out, err;
  std::string input_left;
  Matrix<int> deme_sizes;
};

// Reads `file` (none: no file at all) as DensityMatrix.txt for an nx x ny
// phase-0 lattice inside a 6 x 4 table. With `sampled` the specific sample
// design lists those demes.
Outcome read_matrix(const std::string& test, const std::optional<std::string>& file, int nx, int ny,
                    const std::vector<std::pair<int, int>>& sampled = {{1, 1}}) {
  const fs::path dir = testing::scratch_dir("density_" + test);
  if (file) testing::write_file(dir / "DensityMatrix.txt", *file);
  Settings s;
  s.phase[0].phase_lattice_x = nx;
  s.phase[0].phase_lattice_y = ny;
  s.max_lattice_x = 6;
  s.max_lattice_y = 4;
  if (!sampled.empty()) {
    s.specific_sample_design = true;
    s.Spec_SampleSize = static_cast<int>(sampled.size());
    s.Spec_Sample_Coord.assign(3, {});
    for (auto [x, y] : sampled) {
      s.Spec_Sample_Coord[1].push_back(x);
      s.Spec_Sample_Coord[2].push_back(y);
    }
  }
  std::ostringstream out, err;
  std::istringstream in("k\nq");
  Console con(out, err, in, false);
  Outcome r;
  r.deme_sizes.allocate(con, s.max_lattice_x + 2, s.max_lattice_y + 2, "row table", "row");
  r.deme_sizes.fill(-7);  // untouched entries stay visible
  {
    InDirectory here(dir);
    try {
      EXPECT_EQ(getDensityFromFile(s, con, r.deme_sizes), 0);
    } catch (const FatalError& e) {
      r.status = e.status();
    }
  }
  r.out = out.str();
  r.err = err.str();
  std::getline(in, r.input_left);
  return r;
}

void expect_3x2_values(const Outcome& r) {
  const int expected[4][3] = {{5, 0, 5}, {5, 5, 5}};
  for (int y = 1; y <= 2; ++y)
    for (int x = 1; x <= 3; ++x)
      EXPECT_EQ(r.deme_sizes[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)],
                expected[y - 1][x - 1])
          << "x=" << x << " y=" << y;
  // Nothing outside the phase-0 lattice is written.
  EXPECT_EQ(r.deme_sizes[4][1], -7);
  EXPECT_EQ(r.deme_sizes[1][3], -7);
  EXPECT_EQ(r.deme_sizes[0][0], -7);
}

TEST(DensityMatrix, AcceptedFilesFillTheTable) {
  struct Case {
    const char* name;
    const char* text;
  };
  const Case cases[] = {
      {"no_final_line_end", "5 0 5\n5 5 5"},
      {"final_line_end", "5 0 5\n5 5 5\n"},
      {"trailing_empty_lines", "5 0 5\n5 5 5\n\n\n"},
      {"windows_line_ends", "5 0 5\r\n5 5 5\r\n\r\n"},
      {"blanks_and_tabs", "  5\t0   5\n\t5 \t 5 5\n  \n"},
      {"signs", "+5 -0 5\n5 05 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = read_matrix(c.name, std::string(c.text), 3, 2);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "");
    expect_3x2_values(r);
  }
}

TEST(DensityMatrix, WrongShapesAndValuesAreRefusedWithTheirCounts) {
  struct Case {
    const char* name;
    std::optional<std::string> text;
    std::string out;
  };
  const Case cases[] = {
      {"too_few_columns", "5 5\n5 5 5", column_error(2, 3) + columns_fix(1, 2, 3)},
      {"too_many_columns", "5 5 5 5\n5 5 5", column_error(4, 3) + columns_fix(1, 4, 3)},
      {"trailing_blank", "5 5 5 \n5 5 5", column_error(4, 3) + trailing_blank_fix(1, 3)},
      {"trailing_tab_second_row", "5 5 5\n5 5 5\t", column_error(4, 3) + trailing_blank_fix(2, 3)},
      {"too_few_rows", "5 5 5\n", row_error(1, 2) + rows_fix(1, 2)},
      {"too_many_rows", "5 5 5\n5 5 5\n5 5 5", row_error(3, 2) + extra_row_fix(3, 3, 2)},
      {"row_after_empty_lines", "5 5 5\n5 5 5\n\n\n5 5 5\n", row_error(3, 2) + extra_row_fix(5, 3, 2)},
      {"empty_line_inside", "5 5 5\n\n5 5 5", row_error(1, 2) + rows_fix(1, 2)},
      {"empty_file", "", row_error(0, 2) + rows_fix(0, 2)},
      {"letters", "5 x 5\n5 5 5", value_error("x", 1, 2, "is not a number")},
      {"decimal", "5 5 5\n5 5 5.5", value_error("5.5", 2, 3, "is not a number")},
      {"digits_then_text", "5 5 5\n7a 5 5", value_error("7a", 2, 1, "is not a number")},
      {"lone_sign", "5 - 5\n5 5 5", value_error("-", 1, 2, "is not a number")},
      {"too_large", "5 5 5\n5 99999999999 5",
       value_error("99999999999", 2, 2, "is not a number within range")},
      {"negative", "5 -2 5\n5 5 5", value_error("-2", 1, 2, "is negative")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = read_matrix(c.name, c.text, 3, 2);
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.out) << "a refusal goes to standard error as well";
    EXPECT_EQ(r.input_left, "k") << "a fatal error leaves the key to main";
  }
}

TEST(DensityMatrix, MissingFileGivesTheSettingsOpenFailure) {
  const Outcome r = read_matrix("missing", std::nullopt, 3, 2);
  EXPECT_EQ(r.status, -1);
  // No "Press ENTER" here: main prompts, when standard input is a terminal.
  const std::string lines = "Unable to open file DensityMatrix.txt in read_settings_file();\n";
  EXPECT_EQ(r.out, lines);
  EXPECT_EQ(r.err, lines);
}

TEST(DensityMatrix, SampledDemeWithoutIndividualsIsRefused) {
  // (1,1) and (3,2) are fine; (2,1) holds 0 and stops the run.
  const Outcome r = read_matrix("empty_sampled_deme", std::string("5 0 5\n5 5 5"), 3, 2,
                                {{1, 1}, {3, 2}, {2, 1}, {2, 2}});
  EXPECT_EQ(r.status, -1);
  EXPECT_EQ(r.out,
            "\n\n\nDeme (x=2)(y=1) is present in Specific_Sample_Designbool\n"
            "But density at this point is 0;\n"
            "Be carrefull that both specific designs are compatible.\nProgram aborted\n"
            "Sampled node 3 of Sample_Coordinates_X/Y, (x=2, y=1), has 0 individuals in DensityMatrix.txt "
            "(line 1, value 2): sample another node, or give this one individuals\n");
  EXPECT_EQ(r.err, r.out);
}

TEST(DensityMatrix, RegularSampleDesignGetsTheNoticeAndOneKeyPause) {
  const Outcome r = read_matrix("regular_design", std::string("5 0 5\n5 5 5"), 3, 2, {});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kRegularNotice);
  EXPECT_EQ(r.input_left, "q") << "exactly one ENTER is read";
  expect_3x2_values(r);
}

TEST(DensityMatrix, OneByOneAndLineLattices) {
  // A single deme, and a 1-high lattice read from one line.
  Outcome r = read_matrix("single", std::string("12\n"), 1, 1);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.deme_sizes[1][1], 12);
  r = read_matrix("line", std::string("1 2 3 4 5 6"), 6, 1);
  EXPECT_EQ(r.status, 0);
  for (std::size_t x = 1; x <= 6; ++x) EXPECT_EQ(r.deme_sizes[x][1], static_cast<int>(x));
  // A column lattice: one value per line.
  r = read_matrix("column", std::string("3\n0\n4\n9\n"), 1, 4);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.deme_sizes[1][1], 3);
  EXPECT_EQ(r.deme_sizes[1][2], 0);
  EXPECT_EQ(r.deme_sizes[1][4], 9);
  r = read_matrix("column_two_values", std::string("3\n0 1\n4\n9\n"), 1, 4);
  EXPECT_EQ(r.out, column_error(2, 1) + columns_fix(2, 2, 1));
}

}  // namespace
}  // namespace gridelle
