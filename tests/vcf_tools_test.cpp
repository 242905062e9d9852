// The VCF files read by bcftools, vcftools and plink1.9, run on this machine
// by tests/vcf_tools.sh (which installs Debian's packages if needed).
#include <gtest/gtest.h>

#include "support/test_paths.hpp"

namespace gridelle {
namespace {

TEST(VcfTools, BcftoolsVcftoolsAndPlinkReadTheFilesAndCountAsGenepop) {
  const testing::ScriptResult r = testing::run_test_script("vcf_tools.sh", "vcf_tools");
  if (r.status == 77) GTEST_SKIP() << r.log;
  EXPECT_EQ(r.status, 0) << r.log;
}

}  // namespace
}  // namespace gridelle
