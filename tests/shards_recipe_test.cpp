// The cluster recipes of the README, read from README.md and run as printed:
// with GNU parallel on this machine (tests/shards_gnu_parallel.sh, which
// installs Debian's parallel if needed), and on a one-node Slurm cluster
// started on this machine (tests/shards_slurm.sh, which installs Debian's
// munge and slurm-wlm if needed).
#include <gtest/gtest.h>

#include "support/test_paths.hpp"

namespace gridelle {
namespace {

TEST(ShardsRecipe, GnuParallelRecipesGiveTheSingleRun) {
  const testing::ScriptResult r = testing::run_test_script("shards_gnu_parallel.sh", "shards_recipe");
  if (r.status == 77) GTEST_SKIP() << r.log;
  EXPECT_EQ(r.status, 0) << r.log;
}

TEST(ShardsRecipe, SlurmJobArrayAndItsMergeGiveTheSingleRun) {
  const testing::ScriptResult r = testing::run_test_script("shards_slurm.sh", "shards_slurm");
  if (r.status == 77) GTEST_SKIP() << r.log;
  EXPECT_EQ(r.status, 0) << r.log;
}

}  // namespace
}  // namespace gridelle
