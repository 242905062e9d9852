// The echo of a value in a message: bytes that do not print escaped, and a
// long value cut to a readable length with its size.
#include <gtest/gtest.h>

#include <string>

#include "common/text.hpp"

namespace gridelle {
namespace {

// Each row gives echo_text an input and a width together with the exact text expected back, and
// one loop compares them all, labelling a failure with the row's name. The rows fix the cut rule:
// a value that fits comes back without a suffix, while a longer one ends in "... (N bytes)", where
// N counts the input's bytes and not the escaped ones.
struct EchoCase {
  const char* name;
  std::string value;
  // Counted in echoed characters, not input bytes: width 3 holds "ab" and a two-byte letter, and
  // width 10 holds two four-character escapes because a third would make 12.
  std::size_t width;
  std::string echo;
};

TEST(EchoText, EscapesAndCuts) {
  const std::string ten_mb(10u << 20, 'w');
  const EchoCase cases[] = {
      {"short text unchanged", "Run_Number=10 % ten", 60, "Run_Number=10 % ten"},
      {"control bytes", std::string("a\tb\x01\x7f", 5) + std::string(1, '\0'), 60, "a\\x09b\\x01\\x7F\\x00"},
      {"well-formed UTF-8 kept",
       "donn\xC3\xA9"
       "es \xE2\x80\xA6 \xF0\x9F\x90\x9F",
       60,
       "donn\xC3\xA9"
       "es \xE2\x80\xA6 \xF0\x9F\x90\x9F"},
      {"stray and truncated UTF-8", "\xFF\xC3(\xE2\x80", 60, "\\xFF\\xC3(\\xE2\\x80"},
      {"overlong and surrogate forms", "\xC0\xAF\xED\xA0\x80", 60, "\\xC0\\xAF\\xED\\xA0\\x80"},
      {"UTF-8 control character", "\xC2\x85x", 60, "\\xC2\\x85x"},
      {"exactly the width", std::string(60, 'a'), 60, std::string(60, 'a')},
      {"one byte over", std::string(61, 'a'), 60, std::string(60, 'a') + "... (61 bytes)"},
      {"a huge word", ten_mb, 60, std::string(60, 'w') + "... (10485760 bytes)"},
      {"escapes count their four characters", std::string(20, '\x02'), 10,
       "\\x02\\x02... (20 bytes)"},
      {"a cut never splits a character", "ab\xC3\xA9\xC3\xA9", 3, "ab\xC3\xA9... (6 bytes)"},
  };
  for (const EchoCase& c : cases) EXPECT_EQ(echo_text(c.value, c.width), c.echo) << c.name;
}

}  // namespace
}  // namespace gridelle
