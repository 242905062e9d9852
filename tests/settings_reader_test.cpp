// Whole files through the settings reader: line ends, the bundled example,
// the open failure, and the console of a terminal.
#include "input/settings_reader.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "input/settings_checks.hpp"
#include "settings_support.hpp"
#include "support/config_codes.hpp"

namespace gridelle {
namespace {

using testing::kBaseSettings;
using testing::read_settings_text;

// Inserts a carriage return before every newline, so the input must have plain line ends: a "\r\n"
// already in the text would become "\r\r\n".
std::string to_crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

TEST(SettingsReader, CarriageReturnLineEndsReadLikePlainLineEnds) {
  const testing::ReadOutcome lf =
      read_settings_text("lf", std::string(kBaseSettings) + "Run_Number=7\n");
  const testing::ReadOutcome crlf = read_settings_text(
      "crlf", to_crlf(std::string(kBaseSettings) + "Run_Number=7\nEndOfSettings\nnot a setting\n"));
  ASSERT_EQ(lf.status, 0) << lf.out;
  ASSERT_EQ(crlf.status, 0) << crlf.out;
  EXPECT_EQ(crlf.s.data_set_count, 7);
  EXPECT_EQ(crlf.s.genepop_base_name, lf.s.genepop_base_name);
  EXPECT_EQ(crlf.s.model_mut, lf.s.model_mut);
  EXPECT_EQ(crlf.s.phase[0].dispersal_kernel, KernelCode::Geometric);
  EXPECT_EQ(crlf.s.Seeds, lf.s.Seeds);
  EXPECT_EQ(crlf.s.phase[0].GeoG, lf.s.phase[0].GeoG);
}

TEST(SettingsReader, RawLinesKeepTheirNumbersUpToEndOfSettings) {
  const std::filesystem::path file = testing::scratch_dir("settings_raw") / "GridelleSettings.txt";
  testing::write_file(file,
                      "% a comment\n\n  Run_Number=3 % three\n/ another comment\nLocus_Number\t5\r\n"
                      "Dispersal_Distribution0\n=no keyword\nEndOfSettings\nRun_Number=9\n");
  std::ostringstream out, err;
  std::istringstream in;
  Console con(out, err, in, false);
  const RawSettings raw = read_raw_settings(con, file.string());
  ASSERT_EQ(raw.lines.size(), 3u);
  EXPECT_EQ(raw.lines[0].number, 3);
  EXPECT_EQ(raw.lines[0].keyword(), "Run_Number");
  EXPECT_EQ(raw.lines[0].value(), "3 % three");
  EXPECT_EQ(raw.lines[1].number, 5);
  EXPECT_EQ(raw.lines[1].keyword(), "Locus_Number");
  EXPECT_EQ(raw.lines[1].value(), "5");
  EXPECT_EQ(raw.lines[2].number, 6);
  EXPECT_EQ(raw.lines[2].keyword(), "Dispersal_Distribution0");
  EXPECT_EQ(raw.lines[2].separator, std::string::npos);
  EXPECT_EQ(raw.end_line, 8);  // the line without a keyword is skipped like a comment
  // The setting line after EndOfSettings is not read, and said so.
  const std::string warning =
      "\n!! 1 setting line of " + file.string() +
      " stands after EndOfSettings (line 8) and is not read: Run_Number (line 9) !!\n"
      "!! Nothing after EndOfSettings is read: move it above that line, or remove the "
      "EndOfSettings line !!\n";
  EXPECT_EQ(out.str(), warning);
  EXPECT_EQ(err.str(), warning);
}

TEST(SettingsReader, BundledExampleIsAccepted) {
  // The example is read as text and written again to a scratch directory, so the reader works on a
  // copy.
  const std::string text = testing::read_file(testing::source_dir() / "examples" / "quickstart" /
                                              "GridelleSettings.txt");
  const testing::ReadOutcome r = read_settings_text("example", text);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_GT(sampled_genes(r.s), 0);
}

// A settings file that cannot be read: the system's reason, where it was
// looked for, and how to start from an example, on both streams; no prompt
// (main's, only on a terminal) and no key taken.
TEST(SettingsReader, UnreadableFileSaysWhyWhereAndHowToStart) {
  namespace fs = std::filesystem;
  const fs::path dir = testing::scratch_dir("settings_unreadable");
  testing::write_file(dir / "locked.txt", kBaseSettings);
  fs::permissions(dir / "locked.txt", fs::perms::none);
  const bool root = geteuid() == 0;  // root reads the locked file
  fs::create_directory(dir / "folder");
  struct Case {
    std::string file;
    std::string reason;
    std::string hint;
  };
  // The examples' folder is the one next to the program running (this test's).
  const std::string copy = "/quickstart/GridelleSettings.txt";
  std::vector<Case> cases = {{(dir / "no such file.txt").string(), "No such file or directory",
                              copy + " '" + (dir / "no such file.txt").string() + "'\n"},
                             {(dir / "folder").string(), "Is a directory",
                              "SettingsFile= names the settings file itself, not its folder\n"}};
  if (!root)
    cases.push_back({(dir / "locked.txt").string(), "Permission denied",
                     copy + " " + (dir / "locked.txt").string() + "\n"});
  for (const Case& c : cases) {
    std::ostringstream out;
    std::ostringstream err;
    std::istringstream in("k");
    Console con(out, err, in, false);
    Settings s;
    try {
      read_settings_file(s, con, c.file);
      ADD_FAILURE() << c.file << " was read";
    } catch (const FatalError& e) {
      EXPECT_EQ(e.status(), -1);
    }
    EXPECT_EQ(out.str().rfind("\n(!) Unable to open the settings file " + c.file + ": " + c.reason + "\n", 0),
              0u)
        << out.str();
    EXPECT_NE(out.str().find("The working directory is " + fs::current_path().string() + ";"),
              std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find(c.hint), std::string::npos) << out.str();
    EXPECT_EQ(out.str().find("ENTER"), std::string::npos) << out.str();
    EXPECT_EQ(err.str(), out.str());
    EXPECT_EQ(in.tellg(), 0) << "the reader left the key to main";
  }
  fs::permissions(dir / "locked.txt", fs::perms::owner_all);
}

TEST(SettingsReader, TerminalGetsCursorMovesAndTheClearingBlocks) {
  const testing::ReadOutcome r =
      read_settings_text("terminal", kBaseSettings, std::string(4, 'k'), /*terminal=*/true);
  ASSERT_EQ(r.status, 0);
  // Terminal positions count from 1, so row 15 counted from 0 is sent as 16.
  const std::string row15 = "\x1b[16;1H";
  const std::string home = "\x1b[1;1H";
  const std::string block = std::string(3 * 23, '\n');
  // Every setting line moves the cursor to row 15, then the two clearing
  // blocks of the checks and of the end of the reader follow.
  const std::size_t first_block = r.out.find(home + block + row15);
  ASSERT_NE(first_block, std::string::npos);
  // The assertion above also protects this subtraction: a match is 6 + 69 + 7 = 82 characters
  // long, more than the 81 taken from the end, so the unsigned start cannot wrap.
  EXPECT_EQ(r.out.substr(r.out.size() - (home.size() + block.size() + home.size())),
            home + block + home);
  std::istringstream lines(kBaseSettings);
  std::string line;
  std::string moves;
  // Comment and empty lines move nothing. The base settings hold 40 setting lines, so 40 moves are
  // expected before the first block.
  while (std::getline(lines, line))
    if (!line.empty() && line[0] != '%') moves += row15;
  EXPECT_EQ(r.out.substr(0, first_block), moves);
}

TEST(SettingsReader, PhaseReachability) {
  Settings s;
  // With no later phase ever starting, phase 0 is the last one.
  s.Gn1 = s.Gn2 = s.Gn3 = kNeverGn;
  EXPECT_TRUE(phase_reached(s, 0));
  EXPECT_FALSE(phase_reached(s, 1));
  EXPECT_EQ(last_phase(s), 0);
  s.Gn1 = 1;
  EXPECT_FALSE(phase_reached(s, 0));  // phase 0 lasts no generation
  EXPECT_EQ(last_phase(s), 1);
  s.Gn1 = 50;
  s.Gn2 = 50;  // phase 1 skipped: phase 2 begins at the same generation
  s.Gn3 = 2000;
  EXPECT_TRUE(phase_reached(s, 0));
  EXPECT_FALSE(phase_reached(s, 1));
  EXPECT_TRUE(phase_reached(s, 2));
  EXPECT_TRUE(phase_reached(s, 3));
  EXPECT_EQ(last_phase(s), 3);
}

TEST(SettingsReader, DispersalReachFollowsTheRangeRules) {
  Settings s;
  s.phase[0].phase_lattice_x = 10;
  s.phase[0].phase_lattice_y = 4;
  s.phase[0].DX_max = 7;
  s.phase[0].GeoG = 0.5;
  const auto reach = [&](char code, bool total) {
    set_kernel(s.phase[0], code);
    s.total_disp = total;
    const DispersalReach r = dispersal_reach(s, 0);
    return std::pair<int, int>(r.x, r.y);
  };
  EXPECT_EQ(reach('2', true), (std::pair<int, int>(49, 49)));
  EXPECT_EQ(reach('2', false), (std::pair<int, int>(9, 3)));
  EXPECT_EQ(reach('4', false), (std::pair<int, int>(18, 3)));
  EXPECT_EQ(reach('5', true), (std::pair<int, int>(48, 48)));
  EXPECT_EQ(reach('b', false), (std::pair<int, int>(1, 1)));
  EXPECT_EQ(reach('g', true), (std::pair<int, int>(7, 7)));
  s.phase[0].GeoG = 0;  // only the move of one node has a weight
  EXPECT_EQ(reach('g', true), (std::pair<int, int>(1, 1)));
  EXPECT_EQ(reach('S', false), (std::pair<int, int>(10, 4)));
  s.phase[0].DX_max = 30;
  EXPECT_EQ(reach('f', true), (std::pair<int, int>(9, 9)));  // nothing beyond the lattice
  s.twoD_disp = two_d_of_name("X+YDistProb");
  EXPECT_EQ(reach('2', false), (std::pair<int, int>(9, 9)));
}

}  // namespace
}  // namespace gridelle
