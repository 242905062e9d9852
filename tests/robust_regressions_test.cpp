// Settings files that once crashed the program or never ended, found by the
// fuzzers and the random runs (fuzz/regressions): each must now end, with
// a normal run or a refusal, well within its time limit.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_paths.hpp"

namespace fs = std::filesystem;
using namespace gridelle::testing;

namespace {

TEST(RobustRegressions, EveryFormerFaultEnds) {
  const fs::path root = source_dir() / "fuzz" / "regressions";
  std::vector<fs::path> inputs;
  for (const auto& e : fs::directory_iterator(root))
    if (e.path().extension() == ".txt") inputs.push_back(e.path());
  ASSERT_FALSE(inputs.empty());
  for (const fs::path& input : inputs) {
    const std::string name = input.stem().string();
    const fs::path dir = scratch_dir("regression_" + name);
    fs::copy_file(input, dir / "GridelleSettings.txt");
    const auto r = run_program(dir, "", "");
    // 0: the run ended normally; 255: refused with a message. A crash or a
    // sanitizer report gives another status.
    EXPECT_TRUE(r.status == 0 || r.status == 255) << name << " ended with " << r.status << "\n"
                                                   << r.err;
  }
}

}  // namespace
