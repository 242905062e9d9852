// The fast loops against the plain move rule. Whole runs: every golden run
// and every run of the fuzz corpora, once by the fast loops and once with
// --plain-moves, both checking the genealogy after every generation
// (--verify-genealogy), must give the same exit status, console and output
// files. Genealogies: the same settings, and a table of small lattices that
// reaches every instance of the fast loops, simulated both ways in this
// process must give the same node tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "genealogy_fixture.hpp"
#include "input/settings_reader.hpp"
#include "support/test_paths.hpp"

namespace fs = std::filesystem;

namespace gridelle {
namespace {

using testing::read_file;
using testing::run_program;
using testing::scratch_dir;
using testing::source_dir;
using testing::write_file;

// A run's inputs: the files of a folder, or one text (a fuzz corpus file:
// a settings file, and after a line "%DensityMatrix" the text of
// DensityMatrix.txt).
struct RunInput {
  std::string name;
  fs::path folder;  // empty: `text`
  std::string text;
};

std::vector<RunInput> run_inputs() {
  std::vector<RunInput> inputs;
  const fs::path golden = source_dir() / "tests" / "golden";
  for (const auto& e : fs::directory_iterator(golden))
    if (e.is_directory() && fs::exists(e.path() / "GridelleSettings.txt"))
      inputs.push_back({"golden_" + e.path().filename().string(), e.path(), ""});
  // The whole-run corpus, and every former fault (each ends quickly with a
  // run or a refusal, tests/robust_regressions_test.cpp).
  for (const auto& e : fs::directory_iterator(source_dir() / "fuzz" / "corpus" / "whole_run"))
    if (e.is_regular_file()) inputs.push_back({"corpus_" + e.path().filename().string(), {}, read_file(e.path())});
  for (const auto& e : fs::directory_iterator(source_dir() / "fuzz" / "regressions"))
    if (e.path().extension() == ".txt")
      inputs.push_back({"regression_" + e.path().stem().string(), {}, read_file(e.path())});
  std::sort(inputs.begin(), inputs.end(), [](const RunInput& a, const RunInput& b) { return a.name < b.name; });
  return inputs;
}

// Writes the inputs into dir; returns their names.
std::set<std::string> place_inputs(const RunInput& in, const fs::path& dir) {
  std::set<std::string> names;
  if (!in.folder.empty()) {
    for (const auto& e : fs::directory_iterator(in.folder))
      if (e.is_regular_file()) {
        fs::copy_file(e.path(), dir / e.path().filename());
        names.insert(e.path().filename().string());
      }
    return names;
  }
  const std::string marker = "%DensityMatrix";
  const std::size_t cut = in.text.find(marker);
  write_file(dir / "GridelleSettings.txt", in.text.substr(0, cut));
  names.insert("GridelleSettings.txt");
  if (cut != std::string::npos) {
    std::string rest = in.text.substr(cut + marker.size());
    if (!rest.empty() && rest.front() == '\n') rest.erase(0, 1);
    write_file(dir / "DensityMatrix.txt", rest);
    names.insert("DensityMatrix.txt");
  }
  return names;
}

std::string mask_elapsed(const std::string& text) {
  static const std::regex elapsed("normal ending\\.\\.\\.[0-9.]+ seconds");
  return std::regex_replace(text, elapsed, "normal ending...<time> seconds");
}

class WholeRunRoutes : public ::testing::TestWithParam<RunInput> {};

TEST_P(WholeRunRoutes, PlainMovesGiveTheSameRun) {
  const RunInput& in = GetParam();
  const fs::path fast = scratch_dir("routes_fast_" + in.name);
  const fs::path plain = scratch_dir("routes_plain_" + in.name);
  const std::set<std::string> inputs = place_inputs(in, fast);
  place_inputs(in, plain);
  const auto a = run_program(fast, "--verify-genealogy");
  const auto b = run_program(plain, "--plain-moves --verify-genealogy");
  // A run that ends with a refusal has the same refusal; no invariant fails
  // (the status of a failed one is 70).
  EXPECT_TRUE(a.status == 0 || a.status == 255) << a.status << "\n" << a.err;
  EXPECT_EQ(a.status, b.status);
  EXPECT_EQ(mask_elapsed(a.out), mask_elapsed(b.out));
  EXPECT_EQ(a.err, b.err);
  std::set<std::string> files;
  for (const auto& e : fs::directory_iterator(fast)) {
    const std::string f = e.path().filename().string();
    if (e.is_regular_file() && !inputs.count(f) && f.rfind(".std", 0) != 0) files.insert(f);
  }
  for (const auto& f : files) {
    ASSERT_TRUE(fs::exists(plain / f)) << f;
    EXPECT_EQ(read_file(fast / f), read_file(plain / f)) << f << " differs";
  }
  std::size_t plain_files = 0;
  for (const auto& e : fs::directory_iterator(plain)) {
    const std::string f = e.path().filename().string();
    if (e.is_regular_file() && !inputs.count(f) && f.rfind(".std", 0) != 0) ++plain_files;
  }
  EXPECT_EQ(plain_files, files.size());
}

INSTANTIATE_TEST_SUITE_P(Runs, WholeRunRoutes, ::testing::ValuesIn(run_inputs()),
                         [](const ::testing::TestParamInfo<RunInput>& param_info) {
                           std::string n = param_info.param.name;
                           for (char& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

// The density matrix is read once, when the run starts: a bad value ends the
// run before its first data set, in the serial and in the independent mode.
TEST(GenealogyRoutes, DensityMatrixIsReadWhenTheRunStarts) {
  const fs::path src = source_dir() / "tests" / "golden" / "specific_design_density";
  for (const bool independent : {false, true}) {
    SCOPED_TRACE(independent);
    const fs::path dir = scratch_dir(std::string("routes_density_") + (independent ? "independent" : "serial"));
    std::string settings = read_file(src / "GridelleSettings.txt");
    if (independent) settings += "\nIndependent_Data_Sets=true\n";
    write_file(dir / "GridelleSettings.txt", settings);
    std::string matrix = read_file(src / "DensityMatrix.txt");
    matrix[matrix.find('3')] = 'x';
    write_file(dir / "DensityMatrix.txt", matrix);
    const auto r = run_program(dir, "");
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.out.find("Problem with a density value"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Dataset:"), std::string::npos) << r.out;
  }
}

// The genealogy of `loci` loci of a world by the fast loops and by the plain
// rule, from the same seed, checked after every generation: the same node
// records, locus for locus, and the same generator state. Returns whether
// a fast loop was picked at some phase start.
bool same_genealogies(const Settings& s, int loci, std::uint32_t seed = 4242) {
  testing::World fast(s, seed), plain(s, seed);
  fast.ctx().options.verify = true;
  plain.ctx().options.verify = true;
  plain.ctx().options.plain_moves = true;
  bool picked = false;
  for (int locus = 1; locus <= loci; ++locus) {
    SCOPED_TRACE(locus);
    // Every genealogy on the records of locus 1, the first locus of the
    // first data set (the distributions are built at each phase start).
    for (testing::World* w : {&fast, &plain}) {
      w->counters.rep = 1;
      w->counters.locus = 1;
      reset_locus_nodes(w->node_table, w->counters.n_genes, 1);
    }
    start_locus(fast.ctx());
    start_locus(plain.ctx());
    while (fast.lin.lineage_count > 1) {
      run_generations(fast.ctx(), 1 << 12);
      picked = picked || fast.gen.fast_generations != nullptr;
      EXPECT_EQ(plain.gen.fast_generations, nullptr);
      if (fast.gen.currentGeneration > 5000000) {
        ADD_FAILURE() << "no common ancestor";
        return picked;
      }
    }
    run_generations(plain.ctx(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(fast.gen.currentGeneration, plain.gen.currentGeneration);
    EXPECT_EQ(fast.lin.highest_node, plain.lin.highest_node);
    for (int i = 1; i <= fast.lin.highest_node; ++i) {
      const NodeRecord& a = fast.node_table(i, 1);
      const NodeRecord& b = plain.node_table(i, 1);
      EXPECT_EQ(a.parent_node, b.parent_node) << "node " << i;
      EXPECT_EQ(a.generation, b.generation) << "node " << i;
      EXPECT_EQ(a.child_count, b.child_count) << "node " << i;
      for (int k = 1; k <= std::min(a.child_count, b.child_count); ++k)
        EXPECT_EQ(a.desc(k), b.desc(k)) << "node " << i;
    }
    MTRand ra = fast.rng, rb = plain.rng;
    EXPECT_EQ(ra.next_word(), rb.next_word());
    if (::testing::Test::HasFailure()) return picked;
  }
  return picked;
}

TEST(GenealogyRoutes, GoldenSettingsGiveTheSameGenealogies) {
  const fs::path start = fs::current_path();
  for (const RunInput& in : run_inputs()) {
    if (in.folder.empty()) continue;
    SCOPED_TRACE(in.name);
    const fs::path dir = scratch_dir("routes_genealogy_" + in.name);
    place_inputs(in, dir);
    // The density matrix is read from the working directory.
    fs::current_path(dir);
    std::ostringstream out, err;
    std::istringstream none;
    Console con(out, err, none, false);
    Settings s;
    read_settings_file(s, con, "GridelleSettings.txt");
    same_genealogies(s, std::min(s.n_locus, 4));
    fs::current_path(start);
    if (HasFailure()) return;
  }
}

// Small worlds that reach every instance of the fast loops: for each edge
// rule, the homogeneous route on a chain, a rectangle and a square with
// short kernels (axial tables of up to 128 entries: a shift of 20), long
// ones (a shift read from the table) and ones wider than the lattice, moves
// counted or not, and the
// density-weighted route (a zone of other node sizes) with moves counted
// and not, with and without direct buckets.
TEST(GenealogyRoutes, EveryFastLoopGivesThePlainGenealogies) {
  struct Case {
    const char* name;
    int X, Y, dx_max;
    bool zone = false;  // a zone of other node sizes: the density-weighted route
    bool counting = false;
  };
  const Case cases[] = {
      {"chain", 24, 1, 3},
      {"chain, moves counted", 24, 1, 3, false, true},
      {"rectangle", 9, 7, 3},
      {"rectangle, moves counted", 9, 7, 3, false, true},
      {"square", 8, 8, 3},
      {"chain, long kernel", 150, 1, 70},
      {"chain, long kernel, moves counted", 150, 1, 70, false, true},
      {"rectangle, long kernel", 150, 140, 68},
      {"rectangle, long kernel, moves counted", 150, 140, 68, false, true},
      {"square, long kernel", 140, 140, 68},
      // Moves of several laps.
      {"chain, kernel wider than the lattice", 5, 1, 12},
      {"square, kernel wider than the lattice", 6, 6, 20},
      {"zone, kernel wider than the lattice", 8, 8, 20, true},
      {"zone", 12, 12, 4, true},
      {"zone, moves counted", 12, 12, 4, true, true},
      // Ranges of 16: slots of 33 x 33 cells, which have direct buckets.
      {"zone, direct buckets", 40, 40, 16, true},
  };
  for (const EdgeRuleTraits& row : kEdgeRules) {
    const EdgeRule rule = row.rule;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", rule " + std::to_string(edge_number(rule)));
      Settings s = testing::one_phase(c.X, c.Y, 3, 'P', edge_number(rule));
      for (auto& ph : s.phase) {
        ph.DX_max = c.dx_max;
        ph.emigration_rate = 0.8;
        ph.zone = c.zone;
        ph.zone_void_period = 1;
        ph.zone_deme_size = 5;
      }
      s.xmin_zone = s.ymin_zone = 2;
      s.xmax_zone = s.ymax_zone = c.X / 2;
      s.effective_dispersal = c.counting;
      // Two sampled nodes of two genes, a few nodes apart, and a phase
      // start on the way.
      s.dim_sample1 = 2;
      s.dim_sample2 = c.Y == 1 ? 1 : 2;
      s.sample_spacing = 2;
      s.sampled_per_deme = 2;
      s.Gn1 = 40;
      EXPECT_TRUE(same_genealogies(s, 3));
      if (HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace gridelle
