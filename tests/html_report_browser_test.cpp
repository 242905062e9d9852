// The report page of a sample run rendered by a real browser (headless
// Chromium): the page must load, print, and keep every mark of every plot
// once parsed. The screenshot and the PDF stay in the build tree:
// tests/scratch/html_report_browser/render/.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "browser/sample_report_data.hpp"
#include "output/html_report.hpp"
#include "support/test_paths.hpp"

namespace gridelle {
namespace {

using testing::read_file;
using testing::scratch_dir;
using testing::source_dir;

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// The text of <figure id="ID"> ... </figure>, empty when absent.
std::string figure(const std::string& doc, const std::string& id) {
  const std::size_t start = doc.find("id=\"" + id + "\"");
  if (start == std::string::npos) return {};
  const std::size_t end = doc.find("</figure>", start);
  return doc.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Marks of each plot, as SVG elements of a class.
const std::map<std::string, std::vector<std::string>> kMarks = {
    {"fig-kernel-p0", {"class=\"bar\""}},
    {"fig-kernel-p1", {"class=\"bar\""}},
    {"fig-ibd", {"class=\"pt\"", "class=\"err\"", "class=\"expected\"", "class=\"theory\"", "class=\"theory-pt\""}},
    {"fig-ibd-ln", {"class=\"pt\"", "class=\"err\"", "class=\"expected\"", "class=\"theory\""}},
    {"fig-design",
     {"class=\"deme\"", "class=\"deme void\"", "class=\"sampled\"", "class=\"popno\"", "class=\"zone\"",
      "class=\"edge absorbing\""}},
    {"fig-history", {"class=\"phase\"", "class=\"size\"", "class=\"mrca-mean\"", "class=\"mrca-max\""}},
    {"fig-spread-q0", {"class=\"box\"", "class=\"median\"", "class=\"ds\"", "class=\"ds out\""}},
    {"fig-spread-fis", {"class=\"box\"", "class=\"ds\""}},
    {"fig-variance", {"class=\"bar\""}},
    {"fig-realised", {"class=\"bar sx\"", "class=\"bar sy\"", "class=\"kpt\""}},
    {"fig-immigration", {"class=\"cell\"", "class=\"cell unvisited\"", "class=\"scale\""}},
    {"fig-alleles", {"class=\"bar\""}},
    {"fig-het", {"class=\"bar\""}},
};

TEST(HtmlReportBrowser, SamplePageLoadsWithEveryMarkAndPrints) {
  const std::filesystem::path dir = scratch_dir("html_report_browser");
  const std::filesystem::path page = dir / kHtmlReportFileName;
  write_html_report(page, testing::sample_report_data());
  const std::string source = read_file(page);

  const std::filesystem::path out = dir / "render";
  const std::string script = (source_dir() / "tests" / "browser" / "render_page.sh").string();
  const std::string cmd = "bash '" + script + "' '" + page.string() + "' '" + out.string() + "' 1280 5600 >'" +
                          (dir / "render.log").string() + "' 2>&1";
  const int raw = std::system(cmd.c_str());
  const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 1000 + raw;
  const std::string log = read_file(dir / "render.log");
  if (status == 77) GTEST_SKIP() << log;
  ASSERT_EQ(status, 0) << log;

  const std::string dom = read_file(out / "dom.html");
  EXPECT_EQ(count(dom, "<svg"), count(source, "<svg"));
  EXPECT_EQ(count(dom, "<figure"), kMarks.size());
  for (const auto& [id, classes] : kMarks) {
    const std::string in_dom = figure(dom, id), in_page = figure(source, id);
    ASSERT_FALSE(in_dom.empty()) << id << " missing after parsing";
    for (const std::string& cls : classes) {
      const std::size_t expected = count(in_page, cls);
      EXPECT_GT(expected, 0u) << id << " " << cls;
      EXPECT_EQ(count(in_dom, cls), expected) << id << " " << cls;
    }
  }
  // A rendered page is far from a blank image.
  EXPECT_GT(std::filesystem::file_size(out / "screenshot.png"), 50000u);
  EXPECT_GT(std::filesystem::file_size(out / "page.pdf"), 20000u);
}

}  // namespace
}  // namespace gridelle
