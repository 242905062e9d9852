// Runs at the edge of the integer range: deme sizes whose gene counts the
// program could not count are refused (settings, density matrix, a draw from
// priors); the run summary writes a large deme as it is; a genealogy that
// reaches the generation limit stops the run with the locus, the generation
// and the likely cause; a fatal condition raised without printed lines is
// printed on both streams; and a signal stops a long locus within a bounded
// time.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/console.hpp"
#include "common/fatal.hpp"
#include "driver/independent.hpp"
#include "driver/priors_draws.hpp"
#include "driver/run.hpp"
#include "genealogy/genealogy.hpp"
#include "genealogy/phases.hpp"
#include "genealogy_fixture.hpp"
#include "input/density_matrix.hpp"
#include "input/priors.hpp"
#include "input/settings_reader.hpp"
#include "settings_support.hpp"
#include "statistics/identity.hpp"
#include "statistics_fixture.hpp"
#include "support/test_paths.hpp"

namespace gridelle {
namespace {

namespace fs = std::filesystem;
using testing::kBaseSettings;
using testing::read_file;
using testing::read_settings_text;
using testing::write_file;

// The base settings with `key` set to `value` (its line replaced, or added).
std::string with_setting(std::string text, const std::string& key, const std::string& value) {
  const std::size_t at = text.find("\n" + key + "=");
  if (at == std::string::npos) return text + key + "=" + value + "\n";
  const std::size_t end = text.find('\n', at + 1);
  return text.replace(at + 1, end - at - 1, key + "=" + value);
}
std::string base_with(const std::vector<std::pair<std::string, std::string>>& settings) {
  std::string text = kBaseSettings;
  for (const auto& [key, value] : settings) text = with_setting(text, key, value);
  return text;
}

int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// ---------------------------------------------------------------------------
// Deme sizes.

struct SizeCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> settings;
  std::string refusal;  // the line naming the size and the limit
  std::string fix;
  friend void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }
};

class DemeSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(DemeSizes, MoreGenesThanADemeMayHoldAreRefusedWithTheLimit) {
  const SizeCase& c = GetParam();
  const testing::ReadOutcome r = read_settings_text(std::string("sizes_") + c.name, base_with(c.settings));
  EXPECT_EQ(r.status, -1) << r.out;
  for (const std::string* text : {&r.out, &r.err}) {
    EXPECT_NE(text->find(c.refusal), std::string::npos) << *text;
    EXPECT_NE(text->find(c.fix), std::string::npos) << *text;
  }
}

const std::vector<std::pair<std::string, std::string>> kPhase1 = {
    {"Gn1", "100"},     {"Dispersal_Distribution1", "g"}, {"Total_Emigration_Rate1", "0.5"},
    {"Geometric_Shape1", "0.5"}, {"disp_max1", "4"}};
std::vector<std::pair<std::string, std::string>> phase1_with(std::pair<std::string, std::string> extra) {
  auto v = kPhase1;
  v.push_back(std::move(extra));
  return v;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DemeSizes,
    ::testing::Values(
        // Twice the size overflows the int of the run summary's gene count.
        SizeCase{"diploid",
                 {{"Ind_Per_Pop0", "1500000000"}},
                 "Ind_Per_Pop0=1500000000 individuals x ploidy 2 gives 3000000000 genes per deme, more than "
                 "the 2000000000 genes a deme may hold;",
                 "give at most 1000000000 individuals per deme"},
        SizeCase{"haploid",
                 {{"Ploidy", "Haploid"}, {"Ind_Per_Pop0", "2147483647"}},
                 "Ind_Per_Pop0=2147483647 individuals x ploidy 1 gives 2147483647 genes per deme",
                 "give at most 2000000000 individuals per deme"},
        // A later phase the genealogy enters.
        SizeCase{"phase_1",
                 phase1_with({"Ind_Per_Pop1", "1100000000"}),
                 "Ind_Per_Pop1=1100000000 individuals x ploidy 2 gives 2200000000 genes per deme",
                 "Ind_Per_Pop1 is on line"},
        // Phase 0 lasts no generation but the sample and the summaries read it.
        SizeCase{"phase_0_without_a_generation",
                 {{"Gn1", "1"},
                  {"Dispersal_Distribution1", "g"},
                  {"Total_Emigration_Rate1", "0.5"},
                  {"Geometric_Shape1", "0.5"},
                  {"disp_max1", "4"},
                  {"Ind_Per_Pop1", "10"},
                  {"Ind_Per_Pop0", "1073741824"}},
                 "Ind_Per_Pop0=1073741824 individuals x ploidy 2 gives 2147483648 genes per deme",
                 "give at most 1000000000 individuals per deme"},
        SizeCase{"zone",
                 {{"Zone0", "true"},
                  {"Min_Zone_CoordinateX", "8"},
                  {"Max_Zone_CoordinateX", "10"},
                  {"Min_Zone_CoordinateY", "8"},
                  {"Max_Zone_CoordinateY", "10"},
                  {"Void_Nodes_Zone0", "1"},
                  {"Ind_Per_Pop_Zone0", "2000000000"}},
                 "Ind_Per_Pop_Zone0=2000000000 individuals x ploidy 2 gives 4000000000 genes per deme",
                 "give at most 1000000000 individuals per deme"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(DemeSizes, TheLargestDemesAreAccepted) {
  for (const auto& [ploidy, size] : {std::pair{"Diploid", "1000000000"}, {"Haploid", "2000000000"}}) {
    const testing::ReadOutcome r =
        read_settings_text("sizes_largest", base_with({{"Ploidy", ploidy}, {"Ind_Per_Pop0", size}}));
    EXPECT_EQ(r.status, 0) << r.out;
  }
}

TEST(DemeSizes, ADensityMatrixValueBeyondTheLimitIsRefused) {
  const fs::path dir = testing::scratch_dir("sizes_density_matrix");
  std::string matrix;
  for (int y = 1; y <= 3; ++y) {
    for (int x = 1; x <= 4; ++x) matrix += std::string(x > 1 ? " " : "") + (x == 2 && y == 3 ? "1000000001" : "7");
    matrix += "\n";
  }
  write_file(dir / "DensityMatrix.txt", matrix);
  Settings s;
  s.ploidy = 2;
  s.is_diploid = true;
  s.specific_density_design = true;
  s.SpecificDensityFilename = (dir / "DensityMatrix.txt").string();
  s.max_lattice_x = s.phase[0].phase_lattice_x = 4;
  s.max_lattice_y = s.phase[0].phase_lattice_y = 3;
  std::ostringstream out, err;
  std::istringstream in;
  Console con(out, err, in, false);
  Matrix<int> table;
  int status = 0;
  try {
    read_run_density_matrix(s, con, table);
  } catch (const FatalError& e) {
    status = e.status();
  }
  EXPECT_EQ(status, -1) << out.str();
  const std::string line = "The value \"1000000001\" in row 3 (y=3), column 2 (x=2) is more individuals than a "
                           "deme may hold: at most 1000000000 (2000000000 genes)";
  EXPECT_NE(out.str().find(line), std::string::npos) << out.str();
  EXPECT_NE(err.str().find(line), std::string::npos) << err.str();
}

TEST(DemeSizes, ADrawFromPriorsBeyondTheLimitIsRefused) {
  const testing::ReadOutcome read = read_settings_text("sizes_prior_draw", kBaseSettings);
  ASSERT_EQ(read.status, 0) << read.out;
  std::ostringstream out, err;
  std::istringstream in;
  Console con(out, err, in, false);
  PriorsPlan plan;
  plan.priors = parse_priors(con, "priors.txt", "[PARAMETERS]\n1 Ind_Per_Pop0 unif 1100000000 1500000000 output\n");
  plan.raw = read_raw_settings(con, read.file);
  plan.settings_filename = read.file;
  plan.seed = 12345;
  int status = 0;
  try {
    draw_data_set(plan, 4, con);
  } catch (const FatalError& e) {
    status = e.status();
  }
  EXPECT_EQ(status, -1) << out.str();
  for (const std::string& text : {out.str(), err.str()}) {
    EXPECT_NE(text.find("\nInd_Per_Pop0 is too large:\n"), std::string::npos) << text;
    EXPECT_NE(text.find("more than the 2000000000 genes a deme may hold;"), std::string::npos) << text;
    EXPECT_NE(text.find("(!) Data set 4: the values drawn from the priors file priors.txt fail the check above"),
              std::string::npos)
        << text;
  }
}

TEST(ModelSummary, WritesTheGenesOfALargeDemeAsTheyAre) {
  const testing::ReadOutcome r = read_settings_text("sizes_summary", kBaseSettings);
  ASSERT_EQ(r.status, 0) << r.out;
  Settings s = r.s;
  const std::string line = "Diploid individuals : nbr of genes per non empty lattice node (2 * dens0): ";
  // The largest accepted deme, and a size only a table built without the
  // checks holds: twice it is beyond int.
  for (const auto& [deme_size, genes] : {std::pair{1000000000, "2000000000"}, {1500000000, "3000000000"}}) {
    s.phase[0].deme_size = deme_size;
    std::ostringstream os;
    write_model_summary(s, os);
    EXPECT_NE(os.str().find(line + genes + "\n"), std::string::npos) << os.str();
  }
}

// ---------------------------------------------------------------------------
// The generation limit.

// Two genes in one deme of 10^9 haploid individuals on a 3 x 3 torus: they
// meet about once in 9 x 10^9 generations. Phase 3, which never begins, has
// no kernel, as a settings file that leaves it out.
Settings huge_demes() {
  Settings s = testing::one_phase(3, 3, 1000000000, 'g');
  s.sampled_per_deme = 2;
  s.phase[3].dispersal_kernel.reset();
  s.phase[3].kernel_char = '\0';
  return s;
}

struct LimitOutcome {
  int status = 0;
  bool printed = false;
  int generation = 0;
  std::string out, err;
};

// The genealogy of `w` from its start, or from `jump_to` when not 0 (after
// its first generations), until it stops.
LimitOutcome run_to_the_limit(testing::World& w, int jump_to) {
  LimitOutcome o;
  try {
    start_locus(w.ctx());
    if (jump_to != 0) {
      run_generations(w.ctx(), 20);
      w.gen.currentGeneration = jump_to;
    }
    run_generations(w.ctx(), std::numeric_limits<std::int64_t>::max());
  } catch (const FatalError& e) {
    o.status = e.status();
    o.printed = e.printed();
  }
  o.generation = w.gen.currentGeneration;
  o.out = w.out.str();
  o.err = w.err.str();
  return o;
}

TEST(GenerationLimit, AGenealogyThatReachesItStopsTheRunAndSaysWhere) {
  const std::string cause =
      "The lineages probably do not meet because the demes are too large (Ind_Per_Pop0=1000000000, "
      "1000000000 genes per deme)";
  for (const bool plain : {false, true}) {
    SCOPED_TRACE(plain ? "plain moves" : "fast loops");
    {
      // A limit lowered through the genealogy's options.
      testing::World w(huge_demes());
      w.ctx().options.plain_moves = plain;
      w.ctx().options.generation_limit = 5000;
      const LimitOutcome o = run_to_the_limit(w, 0);
      EXPECT_EQ(o.status, -1);
      EXPECT_TRUE(o.printed);
      EXPECT_EQ(o.generation, 4999);
      for (const std::string& text : {o.out, o.err}) {
        EXPECT_NE(text.find("(!) Locus 1: the genealogy reached generation 4999 with 2 lineages left and cannot "
                            "go on: generation 5000 is the generation limit of this run.\n"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find(cause), std::string::npos) << text;
      }
    }
    {
      // The program's own limit, from a generation just below it: the
      // counter stops one short of the value that means "never".
      testing::World w(huge_demes());
      w.ctx().options.plain_moves = plain;
      const LimitOutcome o = run_to_the_limit(w, kNeverGn - 5000);
      EXPECT_EQ(o.status, -1);
      EXPECT_EQ(o.generation, kNeverGn - 1);
      EXPECT_NE(o.out.find("the genealogy reached generation 2147483646 with 2 lineages left and cannot go on: "
                           "generation 2147483647 is beyond the generations the program counts (2147483647 "
                           "means never for Gn1, Gn2 and Gn3).\n"),
                std::string::npos)
          << o.out;
      EXPECT_NE(o.err.find("(!) Locus 1: the genealogy reached generation 2147483646"), std::string::npos) << o.err;
    }
  }
}

TEST(GenerationLimit, ADataSetNamesItselfInTheMessage) {
  // The limit through the run's frame, for an independent data set (whose
  // genealogy counts its data sets from 1 again).
  const fs::path previous = fs::current_path();
  const testing::ReadOutcome r = read_settings_text(
      "sizes_limit_data_set", base_with({{"Ind_Per_Pop0", "1000000000"}, {"Independent_Data_Sets", "true"},
                                         {"Run_Number", "5"}}));
  ASSERT_EQ(r.status, 0) << r.out;
  fs::current_path(fs::path(r.file).parent_path());
  std::ostringstream out, err;
  std::istringstream in;
  Console con(out, err, in, false);
  RunFrame frame = run_frame(r.s);
  frame.genealogy.generation_limit = 3000;
  DataSetBundle bundle(con, frame);
  DataSetResult result;
  int status = 0;
  try {
    simulate_data_set(bundle, 3, result);
  } catch (const FatalError& e) {
    status = e.status();
  }
  fs::current_path(previous);
  EXPECT_EQ(status, -1);
  EXPECT_TRUE(std::regex_search(out.str(), std::regex("\\(!\\) Locus 1 of data set 3: the genealogy reached "
                                                      "generation 2999 with [0-9]+ lineages left")))
      << out.str();
}

TEST(GenerationLimit, CoalescenceTimesNearItAreSummedWithoutOverflow) {
  // Two individuals whose genes meet two billion generations back: their sum
  // is beyond 32 bits.
  testing::Layout L;
  L.sampled_per_deme = 2;
  testing::StatsFixture f(L);
  f.start_run();
  f.start_dataset(1);
  f.set_pair_genealogy(1, {2000000000, 2100000000}, 2147483646);
  f.rc.locus = 1;
  within_individual_coalescence(f.con, f.st, f.s, f.rc, f.node_table);
  EXPECT_EQ(f.st.coa_time_sum, 4100000000);
  EXPECT_DOUBLE_EQ(f.st.coa_time_mean, 2050000000.0);
}

// ---------------------------------------------------------------------------
// Fatal conditions raised without printed lines.

TEST(FatalErrors, MainPrintsTheTextOfAnErrorRaisedUnprintedOnBothStreamsOnce) {
  // A phase entered without a kernel: start_phase has no console.
  Settings s = huge_demes();
  s.Gn1 = s.Gn2 = 5;
  s.Gn3 = 8;
  testing::World w(s);
  FatalError raised(0);
  try {
    start_phase(8, w.s, w.lat, w.disp, w.gen, w.rng);
  } catch (const FatalError& e) {
    raised = e;
  }
  EXPECT_FALSE(raised.printed());
  const std::string text = "\n(!) Generation 8 begins phase 3, whose dispersal distribution is not one the "
                           "program knows (Dispersal_Distribution3=(nothing))\n";
  std::ostringstream out, err;
  std::istringstream in;
  Console con(out, err, in, false);
  EXPECT_EQ(end_after_fatal_error(con, raised), -1);
  EXPECT_EQ(out.str(), text);
  EXPECT_EQ(err.str(), text);

  // The places that print their own lines get none from main.
  std::ostringstream out2, err2;
  Console con2(out2, err2, in, false);
  try {
    fatal(1, "cannot open Matrix_ProbId.txt");
  } catch (const FatalError& e) {
    EXPECT_EQ(end_after_fatal_error(con2, e), 1);
  }
  EXPECT_EQ(out2.str(), "");
  EXPECT_EQ(err2.str(), "");
}

// ---------------------------------------------------------------------------
// A signal during a locus of billions of generations.

// The program in `dir`, standard input at its end, its output in files of
// `dir`.
pid_t start_run(const fs::path& dir) {
  const pid_t pid = fork();
  if (pid == 0) {
    const std::string cmd = "exec '" + testing::gridelle_binary().string() + "' </dev/null >.stdout 2>.stderr";
    if (chdir(dir.c_str()) != 0) _exit(120);
    execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    _exit(121);
  }
  return pid;
}

// Whether `file` exists and holds `text`.
bool has_text(const fs::path& file, const std::string& text) {
  std::ifstream f(file);
  const std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  return all.find(text) != std::string::npos;
}

TEST(Interrupt, ASignalDuringALongLocusStopsTheRunWithinSeconds) {
  struct Route {
    const char* name;
    std::vector<std::pair<std::string, std::string>> settings;
  };
  const std::vector<std::pair<std::string, std::string>> huge = {{"Ind_Per_Pop0", "1000000000"}};
  const Route routes[] = {
      {"one_stream", {}},
      {"independent", {{"Independent_Data_Sets", "true"}}},
      {"threads", {{"Independent_Data_Sets", "true"}, {"Parallel_Threads", "3"}, {"Run_Number", "3"}}},
  };
  for (const Route& route : routes) {
    SCOPED_TRACE(route.name);
    auto settings = huge;
    settings.insert(settings.end(), route.settings.begin(), route.settings.end());
    const fs::path dir = testing::scratch_dir(std::string("sizes_interrupt_") + route.name);
    write_file(dir / "GridelleSettings.txt", base_with(settings));
    const pid_t pid = start_run(dir);
    // The banner is written once the settings are checked; the first locus
    // then runs for minutes.
    const auto started = std::chrono::steady_clock::now();
    while (!has_text(dir / ".stdout", "Summary settings") &&
           std::chrono::steady_clock::now() - started < std::chrono::seconds(30))
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(pid, SIGTERM);
    const auto sent = std::chrono::steady_clock::now();
    int raw = 0;
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() - sent < std::chrono::seconds(20)) {
      ended = waitpid(pid, &raw, WNOHANG) == pid;
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, &raw, 0);
      ADD_FAILURE() << "the run went on 20 s after SIGTERM";
      continue;
    }
    const std::string out = read_file(dir / ".stdout");
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 143) << raw << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("!! The run was stopped by SIGTERM during data set 1 of [0-9]+, "
                                                  "which is dropped: no data set was completed !!")))
        << out;
    EXPECT_EQ(count_of(read_file(dir / ".stderr"), "stopped by SIGTERM"), 1);
    EXPECT_FALSE(fs::exists(dir / "quick_1"));
  }
}

}  // namespace
}  // namespace gridelle
