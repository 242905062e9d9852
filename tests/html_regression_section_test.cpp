// The isolation-by-distance section of the HTML page: drawn from the pairs of
// one data set (one point per distance, the fitted line, D sigma^2), absent
// without them, and filled by a run with IBD_Regression=true.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "output/html_report.hpp"
#include "settings_support.hpp"
#include "support/test_paths.hpp"

namespace gridelle {
namespace {

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

TEST(HtmlRegressionSection, OnePointPerDistanceAndTheFittedLine) {
  HtmlReportData d;
  d.loci = 10;
  const std::string without = render_html_report(d);
  EXPECT_EQ(without.find("id=\"regression\""), std::string::npos);
  HtmlReportRegression& r = d.regression;
  r.scope = "data set 3 of 3";
  r.statistic = "a-hat between individuals (Rousset 2000)";
  r.symbol = "a-hat";
  r.two_d = true;
  // Five pairs at three distances (1, 2 and 4): ln d = 0, ln 2, ln 4.
  r.x = {0, std::log(2.0), 0, std::log(4.0), std::log(2.0)};
  r.y = {0.01, 0.02, 0.03, 0.05, 0.04};
  r.slope = 0.02;
  r.intercept = 0.015;
  r.dsigma2 = 1 / (4 * M_PI * 0.02);
  r.min_distance = 1;
  r.max_distance = 4;
  const std::string page = render_html_report(d);
  const std::size_t at = page.find("<section id=\"regression\">");
  ASSERT_NE(at, std::string::npos);
  const std::string section = page.substr(at, page.find("</section>", at) - at);
  EXPECT_EQ(count(section, "<circle class=\"pt\""), 3u);
  EXPECT_NE(section.find("distance 2: mean 0.03000 over 2 pairs"), std::string::npos) << section;
  EXPECT_EQ(count(section, "<path class=\"fit\""), 1u);
  EXPECT_NE(section.find("D&#963;&#178; = 3.979"), std::string::npos) << section;
  EXPECT_NE(section.find("the mean of the 5 pairs used at each distance (from 1 to 4 lattice steps)"),
            std::string::npos)
      << section;
  EXPECT_EQ(render_html_report(d), page);
}

// Many pairs per distance, means between 0.022 and 0.032: the y axis spans
// about that range (not the sums of the pairs), and the figure sits in the
// grid of the other figures so that it is drawn at their size.
TEST(HtmlRegressionSection, AxesFollowThePointsAndTheLine) {
  HtmlReportData d;
  HtmlReportRegression& r = d.regression;
  r.scope = "data set 1 of 1";
  r.statistic = "a-hat between individuals";
  r.symbol = "a-hat";
  r.two_d = false;
  for (const auto& [x, mean] : std::vector<std::pair<double, double>>{{1, 0.022}, {2, 0.027}, {3, 0.032}})
    for (const double e : {-0.002, 0.002, -0.001, 0.001}) {
      r.x.push_back(x);
      r.y.push_back(mean + e);
    }
  r.slope = 0.005;
  r.intercept = 0.017;
  r.min_distance = 1;
  r.max_distance = 3;
  const std::string page = render_html_report(d);
  const std::size_t at = page.find("<section id=\"regression\">");
  ASSERT_NE(at, std::string::npos);
  const std::string section = page.substr(at, page.find("</section>", at) - at);
  EXPECT_NE(section.find("<div class=\"grid\">\n<figure class=\"fig\" id=\"fig-regression\">"), std::string::npos);
  // The y ticks: right-aligned tick labels.
  double lo = 1e300, hi = -1e300;
  const std::string tag = "text-anchor=\"end\">";
  for (std::size_t p = section.find(tag); p != std::string::npos; p = section.find(tag, p + 1)) {
    const double t = std::stod(section.substr(p + tag.size()));
    lo = std::min(lo, t);
    hi = std::max(hi, t);
  }
  ASSERT_LT(lo, hi) << section;
  const double points = 0.032 - 0.022;
  EXPECT_LE(lo, 0.022);
  EXPECT_GE(hi, 0.032);
  EXPECT_LT(hi - lo, 2.5 * points) << lo << " .. " << hi;
}

TEST(HtmlRegressionSection, RunWithIbdRegressionDrawsItsLastDataSet) {
  for (const bool on : {false, true}) {
    const auto dir = testing::scratch_dir(on ? "html_regression_on" : "html_regression_off");
    testing::write_file(dir / "GridelleSettings.txt",
                        std::string(testing::kBaseSettings) + "Html_Report=true\nGeneric_Computations=true\n" +
                            (on ? "IBD_Regression=true\n" : ""));
    ASSERT_EQ(testing::run_program(dir, "").status, 0);
    const std::string page = testing::read_file(dir / "Gridelle_Report.html");
    EXPECT_EQ(page.find("<section id=\"regression\">") != std::string::npos, on);
    if (on) {
      EXPECT_NE(page.find("a-hat between individuals (Rousset 2000) of data set 2 of 2"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace gridelle
