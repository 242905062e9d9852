// What the settings reader's refusals echo of the file: a value, a keyword
// or a line once, cut to a readable length with its size in bytes, and the
// bytes that do not print written \xNN -- however large or binary the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings_support.hpp"

namespace gridelle {
namespace {

const std::string kHuge(10u << 20, 'x');  // a 10 MB word
const std::string kCut = std::string(60, 'x') + "... (";

struct Echo {
  std::string name;
  std::string lines;  // after the base lines
  std::string shown;  // the echo, once in the refusal
};

void PrintTo(const Echo& c, std::ostream* os) { *os << c.name; }

std::vector<Echo> echoes() {
  const std::string bytes = std::to_string(kHuge.size()) + " bytes)";
  return {
      {"HugeNumber", "Run_Number=" + kHuge + "\n", "Run_Number=" + kCut + bytes + " is not a number"},
      {"HugeUnknownKeyword", kHuge + "=3\n", "Unknown keyword " + kCut + bytes + " in file"},
      {"HugeLineWithoutSeparator", "genepop " + kHuge + "\n",
       "in the line \"genepop " + std::string(52, 'x') + "... (" + std::to_string(kHuge.size() + 8) +
           " bytes)\" of file"},
      {"HugeUnknownGroup", "Reference_Table_Statistics=fst," + kHuge + "\n",
       "Reference_Table_Statistics names the unknown group " + kCut + bytes},
      {"HugeFlag", "genepop=" + kHuge + "\n", "genepop=" + kCut + bytes + "; write genepop=true"},
      {"HugeSizeChange", "ContinuousDemeSizeVariation0=" + kHuge + "\n",
       "ContinuousDemeSizeVariation0=" + kCut + bytes + "; write"},
      {"HugeDecimalComma", "Mutation_Rate=0," + std::string(kHuge.size(), '5') + "\n",
       "Mutation_Rate=0," + std::string(58, '5') + "... (" + std::to_string(kHuge.size() + 2) +
           " bytes) has a decimal comma"},
      {"BinaryKeyword", std::string("Run_Number\x01\xff\x1b[2J=3\n"),
       "Unknown keyword Run_Number\\x01\\xFF\\x1B[2J in"},
      {"BinaryWord", std::string("Mutation_Model=SMM\x07\x80\n"), "Mutation_Model=SMM\\x07\\x80; write"},
      {"BinaryNumber", std::string("Locus_Number=\xfe\xff\n"), "Locus_Number=\\xFE\\xFF is not a number"},
      {"BinaryKernelCode", std::string("Dispersal_Distribution0=\x1b\n"),
       "Dispersal_Distribution0=\\x1B is not a dispersal model"},
  };
}

class SettingsEcho : public ::testing::TestWithParam<Echo> {};

TEST_P(SettingsEcho, ValueOnceReadableAndShort) {
  const Echo& c = GetParam();
  const testing::ReadOutcome r =
      testing::read_settings_text("echo_" + c.name, testing::kBaseSettings + c.lines);
  EXPECT_EQ(r.status, -1);
  EXPECT_LT(r.out.size(), 1500u) << r.out.substr(0, 1500);
  const std::size_t at = r.out.find(c.shown);
  EXPECT_NE(at, std::string::npos) << r.out.substr(0, 1500);
  // The echo's first characters stand once in the refusal.
  const std::string start = c.shown.substr(0, std::min<std::size_t>(c.shown.size(), 40));
  if (at != std::string::npos) {
    EXPECT_EQ(r.out.find(start, at + 1), std::string::npos) << r.out.substr(0, 1500);
  }
  EXPECT_EQ(r.err, r.out.substr(r.out.size() - r.err.size()));
}

INSTANTIATE_TEST_SUITE_P(Table, SettingsEcho, ::testing::ValuesIn(echoes()),
                         [](const ::testing::TestParamInfo<Echo>& param_info) {
                           return param_info.param.name;
                         });

}  // namespace
}  // namespace gridelle
