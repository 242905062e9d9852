// The run's report page from complete runs of the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_paths.hpp"

namespace fs = std::filesystem;
using namespace gridelle::testing;

namespace {

std::string quickstart_with(const std::string& extra) {
  std::string text = read_file(source_dir() / "examples" / "quickstart" / "GridelleSettings.txt");
  const std::size_t end = text.rfind("\nEndOfSettings") + 1;
  return text.substr(0, end) + extra + "\nEndOfSettings\n";
}

TEST(HtmlReportRun, QuickstartDrawsEverySection) {
  const fs::path dir = scratch_dir("html_report_run");
  write_file(dir / "GridelleSettings.txt", quickstart_with(""));
  const auto r = run_program(dir, "");
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string page = read_file(dir / "Gridelle_Report.html");
  for (const char* section : {"Dispersal kernel of each phase", "Identity by distance",
                              "Realised dispersal", "Per-locus diversity", "Model summary"})
    EXPECT_NE(page.find(section), std::string::npos) << section;
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("http"), std::string::npos);
  // The same run without the report writes the same other files.
  const fs::path plain = scratch_dir("html_report_run_plain");
  write_file(plain / "GridelleSettings.txt", quickstart_with("Html_Report=false"));
  ASSERT_EQ(run_program(plain, "").status, 0);
  EXPECT_FALSE(fs::exists(plain / "Gridelle_Report.html"));
  for (const char* f : {"quick_1", "quick_2", "simul_pars.txt", "Various_Statistics.txt",
                        "MeanEmpDisp.txt", "Iterative_Statistics.txt"})
    EXPECT_EQ(read_file(dir / f), read_file(plain / f)) << f;
}

TEST(HtmlReportRun, RefusedWithIndependentDataSets) {
  const fs::path dir = scratch_dir("html_report_independent");
  write_file(dir / "GridelleSettings.txt", quickstart_with("Independent_Data_Sets=true"));
  const auto r = run_program(dir, "");
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.out.find("Html_Report=true is not available with Independent_Data_Sets=true"),
            std::string::npos)
      << r.out;
}

}  // namespace
