/*
 * Pushes short hand-made lists of moves through the realised-dispersal code and compares the text
 * files it writes, and some of its counters and moments, with values that can be worked out on
 * paper. Most tests go through one helper that follows the order the code needs: start the run,
 * then for each data set start it, count its moves, compute, write and end it, and last compute
 * and write the run. A single EmpiricalDispersal object carries the counts through these calls, so
 * it can still be read after the files are written. The remaining tests make the calls themselves,
 * to look at file names and at files that cannot be opened.
 */
#include "dispersal/empirical_dispersal.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/fatal.hpp"
#include "output/output_files.hpp"
#include "output/realised_dispersal.hpp"
#include "support/test_paths.hpp"

namespace gridelle {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::scratch_dir;

// A move goes from (x0, y0) to (x, y), with demes numbered from 1. The displacement counted is x -
// x0 and y - y0, and the immigration ratio belongs to the deme at (x0, y0): of the moves starting
// there, the share that ends in another deme.
struct Move {
  int x0, y0, x, y;
};

// A console writing into strings, never waiting.
struct TestConsole {
  std::ostringstream out, err;
  std::istringstream in;
  // Members are initialised in the order they are declared, so the three streams must stay above
  // the console that is built from them.
  Console con{out, err, in, false};
};

// A run over a dim1 x dim2 lattice with one list of moves per data set, the
// way the run driver sequences the calls. Returns the directory prefix.
std::string simulate(const std::string& name, int dim1, int dim2,
                     const std::vector<std::vector<Move>>& data_sets, const std::string& stem,
                     EmpiricalDispersal& ed) {
  TestConsole tc;
  // The writers put the file name straight after this prefix, so it has to end in a slash.
  const std::string dir = scratch_dir(name).string() + "/";
  // The larger side bounds the displacement on both axes. A 3 x 2 lattice therefore gets lines -3
  // to 3, even though y can change by at most 1.
  const int G = dim1 > dim2 ? dim1 : dim2;
  ed.start_run(tc.con, G, dim1, dim2);
  // Raised before it is used, so the first data set writes files numbered 1.
  int rep = 0;
  for (const auto& moves : data_sets) {
    ++rep;
    ed.start_data_set(tc.con, G, dim1, dim2);
    for (const Move& m : moves) ed.count_move(m.x0, m.y0, m.x, m.y);
    // The frequencies and moments are computed from the finished counts, so this comes after the
    // last move and before the writing.
    realised_dispersal_statistics(ed);
    write_realised_dispersal(ed, stem, rep, tc.con, dir);
    ed.end_data_set();
  }
  // The run figures come from counts summed over the data sets, so this has to follow the loop.
  run_realised_dispersal_statistics(ed);
  // No stem or number is passed: the run files have fixed names, and two runs sharing a directory
  // would write to the same files.
  write_run_realised_dispersal(ed, tc.con, dir);
  return dir;
}

// Two data sets on a 3 x 2 lattice, every count, frequency and moment
// worked out by hand (frequencies are multiples of 1/8, so every line is
// exact).
TEST(EmpiricalDispersal, HandCountedRunWritesAllFourFilesExactly) {
  EmpiricalDispersal ed;
  const std::vector<std::vector<Move>> sets = {
      {{1, 1, 2, 1}, {2, 1, 1, 1}, {1, 1, 1, 1}, {3, 2, 3, 1}},
      {{3, 1, 1, 1}, {2, 2, 2, 2}, {1, 2, 1, 1}, {1, 2, 2, 2}},
  };
  const std::string dir = simulate("hand_counted", 3, 2, sets, "hand_", ed);

  // The top line is the highest y. In the first set two moves start at (1,1) and one leaves, which
  // gives 0.5 at the start of the second line; no move starts at (1,2) or (2,2), hence the two NaN
  // above it.
  EXPECT_EQ(read_file(dir + "EmpImmigRate_hand_1"), "NaN NaN 1\n0.5 1 NaN\n");
  EXPECT_EQ(read_file(dir + "EmpImmigRate_hand_2"), "1 0 NaN\nNaN NaN 1\n");
  // Here each deme has moves in one of the two sets only, so this checks that the NaN of one set
  // does not spoil the ratio found in the other.
  EXPECT_EQ(read_file(dir + "MeanEmpImmigRate.txt"), "1 0 1\n0.5 1 1\n");

  // The x displacements are 1, -1, 0, 0 and the y ones 0, 0, 0, -1. On the whole distribution
  // sigma is the second moment about zero: y gives 1/4 = 0.25 although its mean is -0.25. The
  // one-sided part takes absolute values and centres them: y gives 0.25 - 0.25 * 0.25 = 0.1875.
  // The last line ends without a space or newline.
  EXPECT_EQ(read_file(dir + "EmpDisp_hand_1"),
            "   -3         0        0 0.000000000000 0.000000000000 \n"
            "   -2         0        0 0.000000000000 0.000000000000 \n"
            "   -1         1        1 0.250000000000 0.250000000000 \n"
            "    0         2        3 0.500000000000 0.750000000000 \n"
            "    1         1        0 0.250000000000 0.000000000000 \n"
            "    2         0        0 0.000000000000 0.000000000000 \n"
            "    3         0        0 0.000000000000 0.000000000000 \n"
            "Various statistics on the whole empirical distribution\n"
            "mean =   0.00000000  -0.25000000 \n"
            "sigma\xE2\x89\xA4  =   0.50000000   0.25000000 \n"
            "kurtosis=  -1.00000000   1.00000000 \n"
            "skewness=   0.00000000  -1.00000000 \n"
            "Various statistics on the semi empirical distribution (one side)\n"
            "mean =   0.50000000   0.25000000 \n"
            "sigma\xE2\x89\xA4  =   0.25000000   0.18750000 \n"
            "kurtosis=  -2.00000000  -0.66666667 \n"
            "skewness=   0.00000000   0.50000000");

  // The x displacements are -2, 0, 1, 0, so the second moment is (4 + 1) / 4 = 1.25, the fourth is
  // (16 + 1) / 4 = 4.25, and the kurtosis is 4.25 / 1.5625 - 3 = -0.28.
  EXPECT_EQ(read_file(dir + "EmpDisp_hand_2"),
            "   -3         0        0 0.000000000000 0.000000000000 \n"
            "   -2         1        0 0.250000000000 0.000000000000 \n"
            "   -1         0        1 0.000000000000 0.250000000000 \n"
            "    0         2        3 0.500000000000 0.750000000000 \n"
            "    1         1        0 0.250000000000 0.000000000000 \n"
            "    2         0        0 0.000000000000 0.000000000000 \n"
            "    3         0        0 0.000000000000 0.000000000000 \n"
            "Various statistics on the whole empirical distribution\n"
            "mean =  -0.25000000  -0.25000000 \n"
            "sigma\xE2\x89\xA4  =   1.25000000   0.25000000 \n"
            "kurtosis=  -0.28000000   1.00000000 \n"
            "skewness=  -1.40000000  -1.00000000 \n"
            "Various statistics on the semi empirical distribution (one side)\n"
            "mean =   0.75000000   0.25000000 \n"
            "sigma\xE2\x89\xA4  =   0.68750000   0.18750000 \n"
            "kurtosis=  -1.37190083  -0.66666667 \n"
            "skewness=   0.40909091   0.50000000");

  // The run file: one space after the displacement, "sigma2", frequencies
  // over the run totals.
  EXPECT_EQ(read_file(dir + "MeanEmpDisp.txt"),
            "   -3        0        0 0.000000000000 0.000000000000 \n"
            "   -2        1        0 0.125000000000 0.000000000000 \n"
            "   -1        1        2 0.125000000000 0.250000000000 \n"
            "    0        4        6 0.500000000000 0.750000000000 \n"
            "    1        2        0 0.250000000000 0.000000000000 \n"
            "    2        0        0 0.000000000000 0.000000000000 \n"
            "    3        0        0 0.000000000000 0.000000000000 \n"
            "Various statistics on the whole empirical distribution\n"
            "mean =  -0.12500000  -0.25000000 \n"
            "sigma2 =   0.87500000   0.25000000 \n"
            "kurtosis=   0.10204082   1.00000000 \n"
            "skewness=  -1.00000000  -1.00000000 \n"
            "Various statistics on the semi empirical distribution (one side)\n"
            "mean =   0.62500000   0.25000000 \n"
            "sigma2 =   0.48437500   0.18750000 \n"
            "kurtosis=  -0.73881374  -0.66666667 \n"
            "skewness=   0.45967742   0.50000000");

  // Each move counts once on either axis, even with no displacement there: 4 + 4 in both totals.
  EXPECT_EQ(ed.moves_over_run_x, 8u);
  EXPECT_EQ(ed.moves_over_run_y, 8u);

  // The run files are the formatters' text of the run sums.
  std::ostringstream immigration, displacements;
  write_realised_immigration(immigration, ed, RealisedScope::Run);
  write_realised_displacements(displacements, ed, RealisedScope::Run);
  EXPECT_EQ(immigration.str(), read_file(dir + "MeanEmpImmigRate.txt"));
  EXPECT_EQ(displacements.str(), read_file(dir + "MeanEmpDisp.txt"));
}

// With no displacement the second moment is 0 and the kurtosis would be 0/0. Moves were counted,
// so zeros are expected here, unlike a data set with no moves, which gives NaN.
TEST(EmpiricalDispersal, NoMoveGivesZeroMomentsAndZeroShapeStatistics) {
  EmpiricalDispersal ed;
  const std::string dir =
      simulate("no_move", 2, 2, {{{1, 1, 1, 1}, {2, 2, 2, 2}, {2, 2, 2, 2}}}, "still_", ed);
  EXPECT_EQ(read_file(dir + "EmpDisp_still_1"),
            "   -2         0        0 0.000000000000 0.000000000000 \n"
            "   -1         0        0 0.000000000000 0.000000000000 \n"
            "    0         3        3 1.000000000000 1.000000000000 \n"
            "    1         0        0 0.000000000000 0.000000000000 \n"
            "    2         0        0 0.000000000000 0.000000000000 \n"
            "Various statistics on the whole empirical distribution\n"
            "mean =   0.00000000   0.00000000 \n"
            "sigma\xE2\x89\xA4  =   0.00000000   0.00000000 \n"
            "kurtosis=   0.00000000   0.00000000 \n"
            "skewness=   0.00000000   0.00000000 \n"
            "Various statistics on the semi empirical distribution (one side)\n"
            "mean =   0.00000000   0.00000000 \n"
            "sigma\xE2\x89\xA4  =   0.00000000   0.00000000 \n"
            "kurtosis=   0.00000000   0.00000000 \n"
            "skewness=   0.00000000   0.00000000");
  // Visited demes are 0 (nobody left), the unvisited ones NaN.
  EXPECT_EQ(read_file(dir + "EmpImmigRate_still_1"), "NaN 0\n0 NaN\n");
  EXPECT_EQ(read_file(dir + "MeanEmpImmigRate.txt"), "NaN 0\n0 NaN\n");
}

TEST(EmpiricalDispersal, CircularStepIsCountedByItsWrappedDifference) {
  // A 10-deme circle: 10 -> 1 is -9, 1 -> 10 is +9, never +-1.
  EmpiricalDispersal ed;
  const std::string dir =
      simulate("circular", 10, 1, {{{10, 1, 1, 1}, {1, 1, 10, 1}, {5, 1, 5, 1}}}, "c_", ed);
  // The first index is the displacement plus the larger side, here 10, so -9 sits at 1 and +9 at
  // 19. The second index is 1 for x and 2 for y.
  EXPECT_EQ(ed.effective_over_run[10 - 9][1], 1u);
  EXPECT_EQ(ed.effective_over_run[10 + 9][1], 1u);
  EXPECT_EQ(ed.effective_over_run[10 + 1][1], 0u);
  EXPECT_EQ(ed.effective_over_run[10 - 1][1], 0u);
  const std::string file = read_file(dir + "EmpDisp_c_1");
  // The leading newline ties the match to a whole line, so the column widths are checked too.
  EXPECT_NE(file.find("\n   -9         1        0 0.333333333333 0.000000000000 \n"),
            std::string::npos);
  EXPECT_NE(file.find("\n    0         1        3 0.333333333333 1.000000000000 \n"),
            std::string::npos);
  EXPECT_NE(file.find("\n    9         1        0 0.333333333333 0.000000000000 \n"),
            std::string::npos);
  // Second moment (81 + 81) / 3 = 54.
  EXPECT_NE(file.find("sigma\xE2\x89\xA4  =  54.00000000   0.00000000 \n"), std::string::npos);
  EXPECT_EQ(read_file(dir + "EmpImmigRate_c_1"), "1 NaN NaN NaN 0 NaN NaN NaN NaN 1\n");
}

TEST(EmpiricalDispersal, DataSetFilesAreNamedByStemAndNumberWithoutExtension) {
  EmpiricalDispersal ed;
  TestConsole tc;
  const fs::path dir = scratch_dir("names");
  ed.start_run(tc.con, 2, 2, 2);
  ed.start_data_set(tc.con, 2, 2, 2);
  ed.count_move(1, 1, 2, 1);
  realised_dispersal_statistics(ed);
  write_realised_dispersal(ed, "run_", 3, tc.con, dir.string() + "/");
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  // Comparing the whole set, not just looking for two names, also catches a stray extra file. The
  // run files are absent because the run is never finished here.
  EXPECT_EQ(names, (std::set<std::string>{"EmpImmigRate_run_3", "EmpDisp_run_3"}));
  EXPECT_EQ(tc.out.str(), "");
}

TEST(EmpiricalDispersal, LineLatticeWritesOneImmigrationLineAndDisplacementsOfBothSigns) {
  // 5 x 1: G = 5, displacements -5..5, one row of five demes.
  EmpiricalDispersal ed;
  const std::string dir = simulate("line", 5, 1,
                                   {{{1, 1, 2, 1}, {2, 1, 2, 1}, {3, 1, 2, 1}, {5, 1, 1, 1},
                                     {4, 1, 4, 1}, {4, 1, 5, 1}, {4, 1, 4, 1}}},
                                   "l_", ed);
  // Ratios in the default six significant digits.
  EXPECT_EQ(read_file(dir + "EmpImmigRate_l_1"), "1 0 1 0.333333 1\n");
  EXPECT_EQ(read_file(dir + "MeanEmpImmigRate.txt"), "1 0 1 0.333333 1\n");
  // With a single data set the run has the same counts, so both files must have the same layout.
  for (const std::string name : {"EmpDisp_l_1", "MeanEmpDisp.txt"}) {
    std::istringstream file(read_file(dir + name));
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    // Eleven displacements, then two blocks of a title and four statistics. The assertion stops
    // the test before the indexing below could run past the end.
    ASSERT_EQ(lines.size(), 11u + 10u) << name;
    for (int d = -5; d <= 5; ++d) {
      const std::string& line = lines[static_cast<std::size_t>(d + 5)];
      // The conversion skips the padding in front and stops at the blank after the displacement.
      EXPECT_EQ(std::stoi(line), d) << name << ": " << line;
    }
    EXPECT_EQ(lines[11], "Various statistics on the whole empirical distribution");
  }
  // The y counts all sit at 0 on a line.
  EXPECT_EQ(ed.effective_over_run[5][2], 7u);
  EXPECT_DOUBLE_EQ(ed.sig_dispy, 0.0);
  // The terms are the squared x steps in the order of the moves; the 16 is the step from deme 5 to
  // deme 1. They sum to 19.
  EXPECT_NEAR(ed.sig_dispx, (1 + 0 + 1 + 16 + 0 + 1 + 0) / 7.0, 1e-12);
}

// Counts in the exact proportions of a kernel give back its moments: the
// nearest-neighbour kernel with emigration_rate = 0.3 (0.15 to each side) has axial
// sigma2 = 0.3 and kurtosis 0.3 / 0.09 - 3; over two data sets the run
// statistics are the same.
TEST(EmpiricalDispersal, KernelProportionsGiveTheKernelMoments) {
  // 15, 70 and 15 moves out of 100 start in the middle of the line, so no step meets an edge.
  std::vector<Move> moves;
  for (int k = 0; k < 15; ++k) moves.push_back({50, 1, 49, 1});
  for (int k = 0; k < 70; ++k) moves.push_back({50, 1, 50, 1});
  for (int k = 0; k < 15; ++k) moves.push_back({50, 1, 51, 1});
  EmpiricalDispersal ed;
  const std::string dir = simulate("kernel", 100, 1, {moves, moves}, "k_", ed);
  // Both data sets are identical, so these fields have the same expected value for a data set as
  // for the run. Steps are 0 or 1 in size, so the second and fourth moments are both 30/100, and
  // the centred one-sided variance is 0.3 - 0.09 = 0.21.
  EXPECT_NEAR(ed.sig_dispx, 0.3, 1e-12);
  EXPECT_NEAR(ed.kurtosis_dispx, 0.3 / 0.09 - 3, 1e-9);
  EXPECT_NEAR(ed.mean_dispx, 0.0, 1e-15);
  EXPECT_NEAR(ed.mean_abs_dispx, 0.3, 1e-12);
  EXPECT_NEAR(ed.sig_abs_dispx, 0.3 * 0.7, 1e-12);
  EXPECT_EQ(ed.moves_over_run_x, 200u);
  EXPECT_NE(read_file(dir + "MeanEmpDisp.txt").find("sigma2 =   0.30000000   0.00000000 \n"),
            std::string::npos);
  EXPECT_NE(read_file(dir + "EmpDisp_k_2").find("sigma\xE2\x89\xA4  =   0.30000000   0.00000000 \n"),
            std::string::npos);
}

// A data set without any move (a single sampled gene) has 0/0 frequencies
// and moments: they are written NaN in their slots.
TEST(EmpiricalDispersal, NoMoveAtAllWritesNaN) {
  EmpiricalDispersal ed;
  // The inner braces are one data set with an empty list, not an absence of data sets, so files
  // numbered 1 are still written.
  const std::string dir = simulate("empty", 1, 1, {{}}, "e_", ed);
  // Padded to twelve characters, the width a moment such as 0.25000000 takes in its slot. The
  // frequency columns write NaN without padding.
  const std::string nan12 = "         NaN";
  EXPECT_EQ(read_file(dir + "EmpDisp_e_1"),
            "   -1         0        0 NaN NaN \n"
            "    0         0        0 NaN NaN \n"
            "    1         0        0 NaN NaN \n"
            "Various statistics on the whole empirical distribution\n"
            "mean = " + nan12 + " " + nan12 + " \n"
            "sigma\xE2\x89\xA4  = " + nan12 + " " + nan12 + " \n"
            "kurtosis= " + nan12 + " " + nan12 + " \n"
            "skewness= " + nan12 + " " + nan12 + " \n"
            "Various statistics on the semi empirical distribution (one side)\n"
            "mean = " + nan12 + " " + nan12 + " \n"
            "sigma\xE2\x89\xA4  = " + nan12 + " " + nan12 + " \n"
            "kurtosis= " + nan12 + " " + nan12 + " \n"
            "skewness= " + nan12 + " " + nan12);
  EXPECT_EQ(read_file(dir + "EmpImmigRate_e_1"), "NaN\n");
}

TEST(EmpiricalDispersal, FileThatCannotBeOpenedEndsTheRunWithStatusOne) {
  // The immigration file is tried first: in a missing directory it fails
  // and the displacement file is never tried.
  {
    EmpiricalDispersal ed;
    TestConsole tc;
    ed.start_run(tc.con, 1, 1, 1);
    ed.start_data_set(tc.con, 1, 1, 1);
    realised_dispersal_statistics(ed);
    const std::string dir = scratch_dir("unopenable").string() + "/missing/";
    try {
      // The call has to throw. If it returns, FAIL ends the test at once and the checks below it
      // are not reached.
      write_realised_dispersal(ed, "x_", 1, tc.con, dir);
      FAIL() << "no fatal error";
    } catch (const FatalError& e) {
      EXPECT_EQ(e.status(), 1);
    }
    // The message goes to the console's output stream, not its error stream, and names the full
    // path that failed.
    EXPECT_EQ(tc.out.str(), "ecriture fichiers cannot open file: " + dir + "EmpImmigRate_x_1\n");
  }
  // A directory in the way of the displacement file: the immigration file
  // is written, then the displacement file fails.
  {
    EmpiricalDispersal ed;
    TestConsole tc;
    ed.start_run(tc.con, 1, 1, 1);
    ed.start_data_set(tc.con, 1, 1, 1);
    realised_dispersal_statistics(ed);
    const std::string dir = scratch_dir("blocked").string() + "/";
    // A directory that already has the file's name cannot be opened for writing, which makes only
    // the second of the two files fail.
    fs::create_directory(dir + "EmpDisp_x_1");
    try {
      write_realised_dispersal(ed, "x_", 1, tc.con, dir);
      FAIL() << "no fatal error";
    } catch (const FatalError& e) {
      EXPECT_EQ(e.status(), 1);
    }
    EXPECT_EQ(tc.out.str(), "ecriture fichiers cannot open file: " + dir + "EmpDisp_x_1\n");
    // The file written before the failure stays on disk; the fatal error does not remove it.
    EXPECT_TRUE(fs::is_regular_file(dir + "EmpImmigRate_x_1"));
  }
}

}  // namespace
}  // namespace gridelle
