// The tree sequences loaded by the real tskit library, run on this machine by
// tests/tskit_real.sh (which builds tskit's public source when no tskit is
// installed, and skips where it cannot).
#include <gtest/gtest.h>

#include "support/test_paths.hpp"

namespace gridelle {
namespace {

TEST(TskitReal, TheLibraryLoadsTheFilesAndDecodesTheGenepopStates) {
  const testing::ScriptResult r = testing::run_test_script("tskit_real.sh", "tskit_real");
  if (r.status == 77) GTEST_SKIP() << r.log;
  EXPECT_EQ(r.status, 0) << r.log;
}

}  // namespace
}  // namespace gridelle
