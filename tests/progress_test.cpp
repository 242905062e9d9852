#include "driver/progress.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace gridelle {
namespace {

TEST(Progress, ShownOnATerminalAfterAFewSeconds) {
  std::ostringstream out, err;
  std::istringstream in;
  Console con(out, err, in, true);
  Progress p(con);
  p.show(1.0, 1, 10);
  EXPECT_EQ(out.str(), "");
  p.show(5.0, 1, 10);
  EXPECT_NE(out.str().find("Elapsed: 5s   estimated time left: 45s"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("\x1b[15;1H"), std::string::npos);  // row 14, column 0
  out.str("");
  p.show(5.2, 2, 10);  // too soon after the last line
  EXPECT_EQ(out.str(), "");
  p.show(125.0, 5, 10);
  EXPECT_NE(out.str().find("Elapsed: 2m05s   estimated time left: 2m05s"), std::string::npos);
}

TEST(Progress, SilentWhenNotATerminal) {
  std::ostringstream out, err;
  std::istringstream in;
  Console con(out, err, in, false);
  Progress p(con);
  p.show(100.0, 1, 10);
  p.update(1, 10);
  EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace gridelle
