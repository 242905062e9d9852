// The neighbourhood-size example run from end to end by tests/abc_example.sh:
// the reference table, the observed statistics and the R script with the
// ranger random forest (Debian's r-cran-ranger, installed if needed).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/test_paths.hpp"

namespace gridelle {
namespace {

TEST(AbcExample, TheForestEstimatesTheNeighbourhoodSizeOfTheObservedSample) {
#ifdef GRIDELLE_SANITIZED
  // The sanitized build simulates ten times slower: a smaller table.
  setenv("ABC_DATA_SETS", "100", 1);
#endif
  const testing::ScriptResult r = testing::run_test_script("abc_example.sh", "abc_example");
  if (r.status == 77) GTEST_SKIP() << r.log;
  EXPECT_EQ(r.status, 0) << r.log;
}

}  // namespace
}  // namespace gridelle
