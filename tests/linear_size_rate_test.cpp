// Linear_Size_Change_Rate: the deme sizes a linear change gives, generation
// by generation, under the whole-number rate (the default, unchanged) and
// the exact one; and the keyword in a run.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "driver/html_run_report.hpp"
#include "genealogy/phases.hpp"
#include "genealogy_fixture.hpp"
#include "settings_support.hpp"
#include "support/test_paths.hpp"

namespace gridelle {
namespace {

namespace fs = std::filesystem;

// The sizes of generations first..last of a run of phases, each after its
// phase start and its continuous change, as the genealogy sees them.
std::vector<int> sizes(const Settings& settings, int first, int last) {
  testing::World w(settings);
  std::vector<int> v;
  for (int g = 1; g <= last; ++g) {
    w.gen.currentGeneration = g;
    if (starts_phase(w.s, g)) start_phase(g, w.s, w.lat, w.disp, w.gen, w.rng);
    if (w.gen.ContSizeChange != GrowthLaw::None) ComputeDemeSize(w.lat, w.gen);
    if (g >= first) v.push_back(w.lat.cur.deme_size);
  }
  return v;
}

// A linear change of phase 0 from d0 to d1 at Gn1 = gn1 (or of phase 1 from
// Gn1 = 10 to Gn2 = 10 + span when `phase1`).
Settings linear(int d0, int d1, int span, LinearSizeRate rate, bool phase1 = false) {
  Settings s = testing::one_phase(10, 10, d0, 'b');
  s.linear_size_rate = rate;
  if (phase1) {
    s.phase[1].deme_size = d0;
    s.phase[1].ContSizeChange = GrowthLaw::Linear;
    s.phase[2].deme_size = d1;
    s.Gn1 = 10;
    s.Gn2 = 10 + span;
  } else {
    s.phase[0].ContSizeChange = GrowthLaw::Linear;
    s.phase[1].deme_size = d1;
    s.Gn1 = span;
  }
  derive_size_changes(s);
  return s;
}

struct PathCase {
  const char* name;
  int d0, d1, span;
  bool phase1;
};

// Under Exact every generation of the phase holds the size on the line
// rounded to the nearest whole number, a half up (at least 1), then the
// next phase's size; under Integer the whole-number rate, as before.
TEST(LinearSizeRate, SizePathOfEveryGeneration) {
  const PathCase cases[] = {{"decline whose integer rate is 0", 20, 2, 200, false},
                            {"growth whose integer rate is 0", 4, 8, 40, false},
                            {"integer rate not exact", 10, 115, 50, false},
                            {"exact integer rate", 10, 110, 50, false},
                            {"decline to 0", 20, 0, 200, false},
                            {"phase 1", 30, 7, 25, true}};
  for (const PathCase& c : cases) {
    const int start = c.phase1 ? 10 : 0;
    const int end = start + c.span;  // the next phase begins
    const std::vector<int> exact =
        sizes(linear(c.d0, c.d1, c.span, LinearSizeRate::Exact, c.phase1), 1, end + 2);
    const std::vector<int> integer =
        sizes(linear(c.d0, c.d1, c.span, LinearSizeRate::Integer, c.phase1), 1, end + 2);
    const int rate = (c.d1 - c.d0) / c.span;
    for (int g = std::max(1, start); g <= end + 2; ++g) {
      const int t = g - start;
      const long double line = c.d0 + static_cast<long double>(c.d1 - c.d0) * t / c.span;
      const int want_exact = g >= end ? c.d1 : std::max(1, static_cast<int>(std::floor(line + 0.5L)));
      const int want_integer = g >= end ? c.d1 : c.d0 + rate * t;
      ASSERT_EQ(exact[static_cast<std::size_t>(g - 1)], want_exact) << c.name << ", generation " << g;
      ASSERT_EQ(integer[static_cast<std::size_t>(g - 1)], want_integer) << c.name << ", generation " << g;
    }
  }
  // The sizes the README gives.
  const std::vector<int> decline = sizes(linear(20, 2, 200, LinearSizeRate::Exact), 1, 199);
  EXPECT_EQ(decline[4], 20);   // generation 5: 19.55
  EXPECT_EQ(decline[5], 19);   // generation 6: 19.46
  EXPECT_EQ(decline[198], 2);  // generation 199: 2.09
  const std::vector<int> growth = sizes(linear(4, 8, 40, LinearSizeRate::Exact), 1, 39);
  EXPECT_EQ(growth[3], 4);  // generation 4: 4.4
  EXPECT_EQ(growth[4], 5);  // generation 5: 4.5, a half rounded up
  EXPECT_EQ(sizes(linear(20, 0, 200, LinearSizeRate::Exact), 199, 199), std::vector<int>{1});
}

// The largest sizes and phase lengths stay exact (whole-number arithmetic).
TEST(LinearSizeRate, ExactAtTheLimits) {
  SizeChange c;
  c.mode = GrowthLaw::Linear;
  c.exactRate = true;
  c.startingSize = 2147483647;
  c.targetSize = 1;
  c.span = 2147483646;
  EXPECT_EQ(exact_linear_size(c, 0), 2147483647);
  EXPECT_EQ(exact_linear_size(c, 1), 2147483646);
  EXPECT_EQ(exact_linear_size(c, 1073741823), 1073741824);
  EXPECT_EQ(exact_linear_size(c, 2147483645), 2);
  EXPECT_EQ(exact_linear_size(c, 2147483646), 1);
}

// In a run: the keyword left out or written Integer gives the files of the
// golden run of a linear change byte for byte; Exact changes them.
TEST(LinearSizeRate, RunsWithTheKeyword) {
  const fs::path golden = testing::source_dir() / "tests" / "golden" / "tpm_phases_growth";
  const std::string settings = testing::read_file(golden / "GridelleSettings.txt");
  const std::string end = "EndOfSettings\n";
  ASSERT_TRUE(settings.ends_with(end));
  const auto run = [&](const std::string& name, const std::string& line) {
    const fs::path dir = testing::scratch_dir("linear_rate_" + name);
    testing::write_file(dir / "GridelleSettings.txt",
                        settings.substr(0, settings.size() - end.size()) + line + end);
    const testing::ProgramResult r = testing::run_program(dir, "");
    EXPECT_EQ(r.status, 0) << name << "\n" << r.out;
    return testing::read_file(dir / "tpm_1") + testing::read_file(dir / "tpm_2");
  };
  const std::string expected =
      testing::read_file(golden / "expected" / "tpm_1") + testing::read_file(golden / "expected" / "tpm_2");
  EXPECT_EQ(run("integer", "linear_size_change_rate=INTEGER\n"), expected);
  EXPECT_NE(run("exact", "Linear_Size_Change_Rate=Exact\n"), expected);
}

// The report page draws the sizes the genealogy takes, under either rate.
TEST(LinearSizeRate, ReportCurveFollowsTheRate) {
  for (const LinearSizeRate rate : {LinearSizeRate::Integer, LinearSizeRate::Exact}) {
    Settings s = linear(20, 2, 200, rate);
    s.data_set_count = 1;
    const HtmlReportData d =
        html_report_data(s, HtmlRunFacts{}, RunFigures{}, 300, nullptr, HtmlReportCollector{});
    ASSERT_FALSE(d.history.empty());
    const HtmlReportEpoch& e = d.history.front();
    ASSERT_GT(e.size.size(), 10u);
    const std::vector<int> genealogy = sizes(s, 1, 199);
    for (const auto& [g, size] : e.size) {
      const int generation = static_cast<int>(std::floor(g));
      if (generation < 1 || generation >= 200) continue;
      EXPECT_EQ(size, genealogy[static_cast<std::size_t>(generation - 1)]) << "generation " << g;
    }
    if (rate == LinearSizeRate::Exact) {
      EXPECT_EQ(e.size.back().second, 2);  // at Gn1, the next phase's size
    } else {
      EXPECT_EQ(e.size.back().second, 20);
    }
  }
}

// An exponential change from 20 to 2 over 200 generations: the size of its
// last generation (199) is 2, which the curve keeps up to the next phase,
// although the change's own value at generation 200 rounds down to 1.
TEST(LinearSizeRate, ReportCurveEndsWithTheLastGenerationsSize) {
  Settings s = linear(20, 2, 200, LinearSizeRate::Integer);
  s.phase[0].ContSizeChange = GrowthLaw::Exponential;
  derive_size_changes(s);
  s.data_set_count = 1;
  ASSERT_EQ(deme_size_at(s.phase[0].growth, 199), 2);
  const HtmlReportData d = html_report_data(s, HtmlRunFacts{}, RunFigures{}, 300, nullptr, HtmlReportCollector{});
  ASSERT_FALSE(d.history.empty());
  const HtmlReportEpoch& e = d.history.front();
  EXPECT_EQ(e.size.back().first, 200);
  EXPECT_EQ(e.size.back().second, 2);
}

TEST(LinearSizeRate, OtherWordsAreRefused) {
  const testing::ReadOutcome r = testing::read_settings_text(
      "linear_rate_word", std::string(testing::kBaseSettings) + "Linear_Size_Change_Rate=Real\n");
  EXPECT_EQ(r.status, -1);
  EXPECT_EQ(r.out, testing::with_file("\nBad Argument for Linear_Size_Change_Rate in {file} :\n"
                                      "Only Integer or Exact are possible options\n"
                                      "Line 42 of {file}: Linear_Size_Change_Rate=Real; write "
                                      "Linear_Size_Change_Rate=Integer or Exact\n",
                                      r.file));
}

}  // namespace
}  // namespace gridelle
