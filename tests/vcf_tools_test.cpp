// The VCF files read by bcftools, vcftools and plink1.9, run on this machine
// by tests/vcf_tools.sh (which installs Debian's packages if needed).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "support/test_paths.hpp"

namespace gridelle {
namespace {

TEST(VcfTools, BcftoolsVcftoolsAndPlinkReadTheFilesAndCountAsGenepop) {
  const auto dir = testing::scratch_dir("vcf_tools");
  const std::string log = (dir / "tools.log").string();
  const std::string cmd = "bash '" + (testing::source_dir() / "tests" / "vcf_tools.sh").string() + "' '" +
                          testing::gridelle_binary().string() + "' '" + (dir / "work").string() + "' >'" +
                          log + "' 2>&1";
  const int raw = std::system(cmd.c_str());
  const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 1000 + raw;
  const std::string out = testing::read_file(log);
  if (status == 77) GTEST_SKIP() << out;
  EXPECT_EQ(status, 0) << out;
}

}  // namespace
}  // namespace gridelle
