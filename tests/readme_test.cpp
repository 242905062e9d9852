// The manual stays true to the program: every keyword the settings reader
// accepts is described in README.md, every example study is described there
// and runs to its normal end, and --help and --version answer without
// touching any file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "input/settings_reader.hpp"
#include "support/test_paths.hpp"

namespace gridelle {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::run_program;
using testing::scratch_dir;
using testing::source_dir;

std::string readme() { return read_file(source_dir() / "README.md"); }

bool mentions(const std::string& text, const std::string& name) {
  return text.find("`" + name + "`") != std::string::npos;
}

TEST(Readme, DescribesEveryKeywordOfTheReader) {
  const std::string text = readme();
  const std::vector<std::string> names = settings_keyword_names();
  ASSERT_GT(names.size(), 100u);
  std::vector<std::string> missing;
  for (const std::string& name : names) {
    // Phase keywords are described once, without their digit 0 to 3.
    const bool phase_form = name.size() > 1 && name.back() >= '0' && name.back() <= '3' &&
                            mentions(text, name.substr(0, name.size() - 1));
    if (!mentions(text, name) && !phase_form) missing.push_back(name);
  }
  EXPECT_TRUE(missing.empty()) << "not in README.md: " << ::testing::PrintToString(missing);
}

std::vector<fs::path> example_folders() {
  std::vector<fs::path> folders;
  for (const auto& entry : fs::directory_iterator(source_dir() / "examples"))
    if (entry.is_directory() && fs::exists(entry.path() / "GridelleSettings.txt"))
      folders.push_back(entry.path());
  std::sort(folders.begin(), folders.end());
  return folders;
}

TEST(Readme, DescribesEveryExample) {
  const std::string text = readme();
  const std::vector<fs::path> folders = example_folders();
  EXPECT_GE(folders.size(), 6u);
  for (const fs::path& folder : folders)
    EXPECT_NE(text.find("examples/" + folder.filename().string()), std::string::npos)
        << folder.filename() << " is not described in README.md";
}

// Each example is run as a user runs it: a copy of its folder, standard
// input at its end. It must reach the normal ending within a minute.
TEST(Examples, EveryExampleRunsToItsNormalEnd) {
  const auto limit = std::chrono::seconds(60);
  for (const fs::path& folder : example_folders()) {
    const std::string name = folder.filename().string();
    SCOPED_TRACE(name);
    const fs::path dir = scratch_dir("example_" + name);
    std::set<std::string> inputs;
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.is_regular_file()) {
        fs::copy_file(entry.path(), dir / entry.path().filename());
        inputs.insert(entry.path().filename().string());
      }
#ifdef GRIDELLE_SANITIZED
    // The sanitized build simulates tens of times slower: an example of
    // many data sets (a reference table) runs only its first 30 there.
    {
      std::string text = read_file(dir / "GridelleSettings.txt");
      const std::size_t at = text.find("\nRun_Number=");
      if (at != std::string::npos) {
        const std::size_t value = at + 12, end = text.find('\n', value);
        if (std::stoi(text.substr(value, end - value)) > 30) text.replace(value, end - value, "30");
        testing::write_file(dir / "GridelleSettings.txt", text);
      }
    }
#endif
    const auto start = std::chrono::steady_clock::now();
    const testing::ProgramResult r = run_program(dir, "", "");
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("...normal ending..."), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("!!"), std::string::npos) << "a warning in an example:\n" << r.out;
#ifndef GRIDELLE_SANITIZED
    EXPECT_LT(elapsed, limit) << "the example runs for more than a minute";
#endif
    // It wrote its run summary and at least one data file of its own.
    EXPECT_FALSE(read_file(dir / "simul_pars.txt").empty());
    int written = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
      const std::string file = entry.path().filename().string();
      if (!inputs.count(file) && file.front() != '.' && file != "simul_pars.txt") ++written;
    }
    EXPECT_GT(written, 0);
  }
}

std::set<std::string> files_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  return names;
}

TEST(InfoOptions, HelpAndVersionExitZeroAndTouchNoFile) {
  struct Case {
    std::string args;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"--help", "Usage: gridelle [SettingsFile=FILE]"},
      {"-h", "Usage: gridelle [SettingsFile=FILE]"},
      {"--version", "Gridelle version 1.2 ("},
      {"SettingsFile=GridelleSettings.txt --version", "Gridelle version 1.2 ("},
      {"--version --help", "Usage: gridelle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    // A settings file is there, so a run would start and write files.
    const fs::path dir = scratch_dir("info_options");
    fs::copy_file(source_dir() / "examples" / "quickstart" / "GridelleSettings.txt",
                  dir / "GridelleSettings.txt");
    const testing::ProgramResult r = run_program(dir, c.args, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind(c.expected, 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
    // Only the test's own capture files sit beside the settings file.
    const std::set<std::string> expected_files = {"GridelleSettings.txt", ".stdin", ".stdout",
                                                  ".stderr"};
    EXPECT_EQ(files_in(dir), expected_files);
  }
}

TEST(InfoOptions, VersionNamesTheBuildType) {
  const fs::path dir = scratch_dir("info_version");
  const testing::ProgramResult r = run_program(dir, "--version", "");
  EXPECT_NE(r.out.find(" build)\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("(unspecified build)"), std::string::npos)
      << "the build type did not reach the program: " << r.out;
}

// The options of the command line and the report page are in --help, in
// the man page (where a dash is written "\-") and in README.md.
TEST(InfoOptions, HelpManPageAndReadmeNameEveryOptionAndTheReport) {
  const std::string help = run_program(scratch_dir("info_help"), "--help", "").out;
  const std::string man = read_file(source_dir() / "man" / "gridelle.1");
  const std::string text = readme();
  for (const char* name : {"--data-sets=", "--shard-ranges=", "--merge", "Html_Report",
                                  "Gridelle_Report.html", "SettingsFile="}) {
    std::string in_man;
    for (const char c : std::string(name)) in_man += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(help.find(name), std::string::npos) << name;
    EXPECT_NE(man.find(in_man), std::string::npos) << in_man;
    EXPECT_NE(text.find(name), std::string::npos) << name;
  }
}

// Every shell block of README.md marked sh is read by a POSIX shell (dash,
// Debian's sh), not only by bash.
TEST(Readme, ShellBlocksMarkedShAreReadByDash) {
  if (std::system("command -v dash >/dev/null 2>&1") != 0) GTEST_SKIP() << "dash is not installed";
  const std::string text = readme();
  int blocks = 0;
  for (std::size_t at = text.find("\n```sh\n"); at != std::string::npos; at = text.find("\n```sh\n", at + 1)) {
    const std::size_t begin = at + 7;
    const std::size_t end = text.find("\n```\n", begin);
    ASSERT_NE(end, std::string::npos);
    const std::string block = text.substr(begin, end + 1 - begin);
    const fs::path file = scratch_dir("readme_sh") / "block.sh";
    testing::write_file(file, block);
    EXPECT_EQ(std::system(("dash -n '" + file.string() + "' 2>/dev/null").c_str()), 0) << block;
    ++blocks;
  }
  EXPECT_GE(blocks, 5);
}

}  // namespace
}  // namespace gridelle
