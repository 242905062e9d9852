// The cluster recipe of the README with GNU parallel, run on this machine by
// tests/shards_gnu_parallel.sh (which installs Debian's parallel if needed).
#include <gtest/gtest.h>

#include "support/test_paths.hpp"

namespace gridelle {
namespace {

TEST(ShardsRecipe, FourShardsWithGnuParallelGiveTheSingleRun) {
  const testing::ScriptResult r = testing::run_test_script("shards_gnu_parallel.sh", "shards_recipe");
  if (r.status == 77) GTEST_SKIP() << r.log;
  EXPECT_EQ(r.status, 0) << r.log;
}

}  // namespace
}  // namespace gridelle
