// Golden runs: complete runs with fixed seeds whose output files are kept in
// tests/golden/<case>/expected and compared byte for byte, so that the
// sequence of random draws can never change unnoticed. The console output is
// compared too, with the elapsed time masked.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/test_paths.hpp"

namespace fs = std::filesystem;
using gridelle::testing::read_file;
using gridelle::testing::run_program;
using gridelle::testing::scratch_dir;
using gridelle::testing::source_dir;

namespace {

std::vector<std::string> golden_cases() {
  std::vector<std::string> cases;
  const fs::path root = source_dir() / "tests" / "golden";
  if (!fs::exists(root)) return cases;
  for (const auto& entry : fs::directory_iterator(root))
    if (entry.is_directory() && fs::exists(entry.path() / "GridelleSettings.txt"))
      cases.push_back(entry.path().filename().string());
  std::sort(cases.begin(), cases.end());
  return cases;
}

// The inputs of a case: every file of its folder (the expected/ folder aside).
std::set<std::string> input_names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.is_regular_file()) names.insert(entry.path().filename().string());
  return names;
}

std::string mask_console(std::string text) {
  static const std::regex elapsed("normal ending\\.\\.\\.[0-9.]+ seconds");
  return std::regex_replace(text, elapsed, "normal ending...<time> seconds");
}

class GoldenRun : public ::testing::TestWithParam<std::string> {};

TEST_P(GoldenRun, OutputFilesAreUnchanged) {
  const std::string name = GetParam();
  const fs::path src = source_dir() / "tests" / "golden" / name;
  const fs::path dir = scratch_dir("golden_" + name);
  const std::set<std::string> inputs = input_names(src);
  for (const auto& f : inputs) fs::copy_file(src / f, dir / f);

  const auto result = run_program(dir, "");
  const fs::path expected = src / "expected";
  ASSERT_TRUE(fs::exists(expected)) << "no expected/ folder for " << name;

  EXPECT_EQ(std::to_string(result.status), gridelle::testing::read_file(expected / "exit_status.txt"));
  EXPECT_EQ(mask_console(result.out), read_file(expected / "console.txt")) << "console of " << name;

  std::set<std::string> produced;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string f = entry.path().filename().string();
    if (!entry.is_regular_file() || inputs.count(f) || f.rfind(".std", 0) == 0) continue;
    produced.insert(f);
  }
  std::set<std::string> wanted;
  for (const auto& entry : fs::directory_iterator(expected)) {
    const std::string f = entry.path().filename().string();
    if (f != "console.txt" && f != "exit_status.txt") wanted.insert(f);
  }
  EXPECT_EQ(produced, wanted) << "output files of " << name;
  for (const auto& f : wanted) {
    if (!produced.count(f)) continue;
    EXPECT_EQ(read_file(dir / f), read_file(expected / f)) << name << ": " << f << " differs";
  }
}

INSTANTIATE_TEST_SUITE_P(Golden, GoldenRun, ::testing::ValuesIn(golden_cases()),
                         [](const auto& param_info) { return param_info.param; });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(GoldenRun);

}  // namespace
