// Hundreds of small random settings files, generated (not fuzzed) to be
// valid or nearly so, each run end to end under a time limit: every run must
// end, either normally or by a fatal condition with its message, and never
// by a crash, a hang, an exception other than the fatal one, or a sanitizer
// report.
//
// Each run happens in a child process (fork) with its own scratch directory,
// so a run that hangs can be stopped and a crash does not end the test.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/console.hpp"
#include "common/fatal.hpp"
#include "driver/run.hpp"
#include "support/test_paths.hpp"
#include "support/test_scale.hpp"

namespace {

namespace fs = std::filesystem;

// Start generation given to a phase that never begins, and also the value make_case tests to see
// whether a phase is in use.
constexpr int kNever = 2147483647;

// One engine, seeded once, supplies the draws of a settings file. The distributions are built anew
// at each call and keep nothing between calls, so the order of the calls alone decides the values:
// adding, removing or skipping one shifts what follows it in the same file.
class Draw {
 public:
  explicit Draw(unsigned seed) : r_(seed) {}
  // Both ends are included, and a must not exceed b; callers with a computed upper bound wrap it
  // in std::max(1, ...) where needed.
  int uni(int a, int b) { return std::uniform_int_distribution<int>(a, b)(r_); }
  double real(double a, double b) { return std::uniform_real_distribution<double>(a, b)(r_); }
  bool coin(double p) { return std::bernoulli_distribution(p)(r_); }
  // The list must not be empty, as the upper index would be -1. The result refers into the list;
  // callers pass a temporary one, so they must use the result within the same full expression, as
  // the kv calls do.
  template <class T>
  const T& pick(const std::vector<T>& v) {
    return v[static_cast<std::size_t>(uni(0, static_cast<int>(v.size()) - 1))];
  }

 private:
  std::mt19937 r_;
};

struct Case {
  std::string settings;
  std::string density;  // DensityMatrix.txt, empty when there is none
};

std::string kv(const std::string& k, const std::string& v) { return k + "=" + v + "\n"; }
std::string kv(const std::string& k, int v) { return kv(k, std::to_string(v)); }
// Six significant digits, so 0.0123456789 is written as 0.0123457. The program reads this rounded
// value, not the one drawn.
std::string kv(const std::string& k, double v) {
  std::ostringstream o;
  o.precision(6);
  o << v;
  return kv(k, o.str());
}
// A bool handed straight to kv would pick the int overload and be written as 1 or 0, hence the
// explicit words.
std::string flag(const std::string& k, bool v) { return kv(k, std::string(v ? "true" : "false")); }

// A small run: at most 6 x 6 nodes per axis unit, 8 individuals per deme,
// about a hundred sampled genes, 2 data sets of 3 loci.
Case make_case(unsigned seed) {
  Draw d(seed);
  Case c;
  std::string& t = c.settings;
  t += "% random settings " + std::to_string(seed) + "\n";
  t += kv("Data_File_Name", std::string("rnd"));
  t += kv("Run_Number", d.uni(1, 2));
  t += kv("Random_Seeds", d.uni(1, 1000000));
  const bool brevane = d.coin(0.15);
  t += kv("Locus_Number", brevane ? 1 : d.uni(1, 3));
  t += flag("Brevane", brevane);

  // Mutation.
  const char model = "12345"[d.uni(0, 4)];
  // Same order as the digits of the model code: '3' minus '1' is index 2, KAM.
  const char* names[] = {"SMM", "IAM", "KAM", "TPM", "GSM"};
  t += kv("Mutation_Model", std::string(names[model - '1']));
  const double mu = d.real(0.0005, 0.02);
  t += kv("Mutation_Rate", mu);
  t += flag("Variable_Mutation_Rate", d.coin(0.2));
  const int kmax = d.uni(2, 60);
  t += kv("Allelic_Lower_Bound", 1);
  t += kv("Allelic_Upper_Bound", kmax);
  // Drawn within the allelic bounds 1 to kmax written above; left out in about 70% of the files.
  if (d.coin(0.3)) t += kv("Allelic_State_MRCA", d.uni(1, kmax));
  t += kv("SMM_Probability_In_TPM", d.real(0, 1));
  t += kv("Geometric_Variance_In_TPM", d.real(0.1, 3));
  t += kv("Geometric_Variance_In_GSM", d.real(0.1, 3));
  // A minimum of two alleles is asked for only from a rate of 0.005 up, where a locus is less
  // likely to keep a single allele.
  t += kv("Min_Allele_Number", mu >= 0.005 && d.coin(0.2) ? 2 : 1);
  t += kv("Max_Allele_Number", 200);
  const bool diploid = d.coin(0.6);
  t += kv("Ploidy", std::string(diploid ? "Diploid" : "Haploid"));

  // Phases and lattices: only phase 0 or phase 1 is inhomogeneous.
  const int void_period0 = d.coin(0.2) ? 2 : 1;
  // A one-dimensional lattice has Y = 1, which is no multiple of a void period of 2, so it needs
  // period 1.
  const bool one_d = void_period0 == 1 && d.coin(0.3);
  // Start generations of the phases. The nested draws keep them strictly increasing, with the
  // unused ones at the end: 40, then 40 + 20 = 60, then kNever. Phase 3 can begin only if phase 2
  // does.
  int gn[4] = {0, kNever, kNever, kNever};
  if (d.coin(0.45)) {
    gn[1] = d.uni(2, 60);
    if (d.coin(0.35)) {
      gn[2] = gn[1] + d.uni(1, 60);
      if (d.coin(0.35)) gn[3] = gn[2] + d.uni(1, 60);
    }
  }
  int X[4], Y[4], deme_size[4], void_period[4];
  // The size is a multiple of the void period: with period 2 a draw of 3 gives 6 nodes, and the
  // largest lattice of phase 0 is 12 wide.
  X[0] = void_period0 * d.uni(1, 6);
  Y[0] = one_d ? 1 : void_period0 * d.uni(1, 6);
  void_period[0] = void_period0;
  deme_size[0] = d.uni(1, 8);
  for (int p = 1; p < 4; ++p) {
    X[p] = d.coin(0.5) ? X[p - 1] : X[p - 1] + d.uni(0, 4);
    Y[p] = one_d ? 1 : (d.coin(0.5) ? Y[p - 1] : Y[p - 1] + d.uni(0, 4));
    void_period[p] = 1;
    deme_size[p] = d.uni(1, 8);
  }
  // Requiring period 1 in phase 0 keeps the two phases from both having void nodes, and the test
  // of gn[1] reserves the change for a phase that begins.
  if (void_period0 == 1 && gn[1] != kNever && d.coin(0.15)) {
    // A later phase with void nodes instead.
    void_period[1] = 2;
    // Rounds up to an even size, so that the lattice is a multiple of the new period: 5 becomes 2
    // * (6 / 2) = 6, and 4 stays 4.
    X[1] = 2 * ((X[1] + 1) / 2);
    Y[1] = one_d ? 1 : 2 * ((Y[1] + 1) / 2);
    if (one_d) void_period[1] = 1;
  }
  // The maximum is taken over all four phases, since the last one need not be the largest:
  // rounding can raise X[1] from 5 to 6 while X[2] stays at 5.
  int max_x = 0, max_y = 0;
  for (int p = 0; p < 4; ++p) {
    max_x = std::max(max_x, X[p]);
    max_y = std::max(max_y, Y[p]);
  }
  t += kv("Max_Lattice_SizeX", max_x);
  t += kv("Max_Lattice_SizeY", max_y);
  t += kv("Lattice_Boundaries",
          d.pick<std::string>({"Circular", "Absorbing", "Absorbing1", "Absorbing2", "Reflecting"}));
  t += flag("Constant_Dispersal", d.coin(0.8));
  t += flag("Total_Range_Dispersal", d.coin(0.8));
  t += flag("Random_Translation", d.coin(0.1));

  // Code 'S' is not drawn: its axial distribution is not built yet (every
  // entry stays 0, so no lineage ever moves and a genealogy over several
  // demes never ends). Add it here once the mixture is in place.
  const std::string codes = "0123456789abgfP";
  char kernel0 = codes[static_cast<std::size_t>(d.uni(0, static_cast<int>(codes.size()) - 1))];
  // One value in ten for either setting; the other eight leave the key out of the file.
  const int two_d = d.uni(0, 9);
  if (two_d == 0) {
    t += kv("2D_Dispersal", std::string("X+YDistProb"));
  } else if (two_d == 1) {
    t += kv("2D_Dispersal", std::string("1DProductWithoutm0"));
    // Replaces the kernel drawn for phase 0; the later phases still draw theirs from the whole
    // list.
    kernel0 = 'g';
  }
  for (int p = 0; p < 4; ++p) {
    const std::string s = std::to_string(p);
    t += kv("Lattice_SizeX" + s, X[p]);
    t += kv("Lattice_SizeY" + s, Y[p]);
    t += kv("Void_Nodes" + s, void_period[p]);
    t += kv("Ind_Per_Pop" + s, deme_size[p]);
    const char dispersal_kernel =
        p == 0 ? kernel0 : codes[static_cast<std::size_t>(d.uni(0, static_cast<int>(codes.size()) - 1))];
    // The char is wrapped in a string because kv would otherwise take it as an int and write 'g'
    // as 103.
    t += kv("Dispersal_Distribution" + s, std::string(1, dispersal_kernel));
    t += kv("Total_Emigration_Rate" + s, d.real(0.1, 0.9));
    t += kv("Geometric_Shape" + s, d.real(0.05, 0.9));
    t += kv("Pareto_Shape" + s, d.real(1.2, 4));
    t += kv("disp_max" + s, d.uni(1, 6));
    t += kv("Sichel_Gamma" + s, d.real(-2.5, -0.5));
    t += kv("Sichel_Xi" + s, d.real(0.5, 4));
    t += kv("Sichel_Omega" + s, d.coin(0.3) ? -1.0 : d.real(0.2, 2));
    if (p >= 1) t += kv("Gn" + s, gn[p]);
    // Size variation is drawn for a phase that is followed by another one. The test p <= 2 must
    // come first, as gn has no element 4.
    if (p <= 2 && gn[p + 1] != kNever && d.coin(0.2)) {
      t += kv("ContinuousDemeSizeVariation" + s,
              d.pick<std::string>({"Linear", "Exponential", "Logistic"}));
      t += kv("LogisticGrowthRate" + s, d.real(0.01, 0.5));
    }
  }

  // A zone of another density, or a density matrix, in phase 0.
  if (void_period0 == 1 && d.coin(0.1)) {
    // The lower corner is drawn first and then bounds the draw of the upper one, so the zone is
    // never empty and stays within the phase 0 lattice.
    const int x1 = d.uni(1, X[0]), y1 = d.uni(1, Y[0]);
    t += flag("Zone0", true);
    t += kv("Min_Zone_CoordinateX", x1);
    t += kv("Max_Zone_CoordinateX", d.uni(x1, X[0]));
    t += kv("Min_Zone_CoordinateY", y1);
    t += kv("Max_Zone_CoordinateY", d.uni(y1, Y[0]));
    t += kv("Ind_Per_Pop_Zone0", d.uni(1, 8));
    t += kv("Void_Nodes_Zone0", 1);
  } else if (void_period0 == 1 && d.coin(0.1)) {
    t += flag("Specific_Density_Design", true);
    // Y[0] rows of X[0] sizes, separated by spaces and ended by a newline; for X[0] = 3 a row may
    // read "4 1 6".
    for (int y = 1; y <= Y[0]; ++y)
      for (int x = 1; x <= X[0]; ++x)
        c.density += std::to_string(d.uni(1, 6)) + (x < X[0] ? " " : "\n");
  }

  // Sample.
  const int per_node = d.uni(1, std::min(deme_size[0], 3));
  t += kv("Ind_Per_Pop_Sampled", per_node);
  const bool specific = d.coin(0.12);
  if (specific) {
    const int k = d.uni(1, 4);
    std::string xs, ys;
    for (int i = 0; i < k; ++i) {
      if (i > 0) {
        xs += ',';
        ys += ',';
      }
      // Coordinates are multiples of the void period, so they fall on inhabited nodes: with period
      // 2 and 6 nodes, 2, 4 or 6. The nodes are drawn independently, so the same one can come up
      // twice.
      xs += std::to_string(void_period0 * d.uni(1, X[0] / void_period0));
      ys += std::to_string(void_period0 * d.uni(1, Y[0] / void_period0));
    }
    t += flag("Specific_Sample_Design", true);
    t += kv("SpecificSampleDesign_SampleSize", k);
    t += kv("Sample_Coordinates_X", xs);
    t += kv("Sample_Coordinates_Y", ys);
    t += kv("Void_Sample_Node", void_period0);
    t += kv("Sample_SizeX", 1);
    t += kv("Sample_SizeY", 1);
    t += kv("Min_Sample_CoordinateX", void_period0);
    t += kv("Min_Sample_CoordinateY", one_d ? 1 : void_period0);
  } else {
    const int step = void_period0 * d.uni(1, 2);
    // The most nodes that fit when the first stands at void_period0. For X[0] = 12, period 2 and
    // step 4 this is (12 - 2) / 4 + 1 = 3 nodes, at 2, 6 and 10.
    const int nx = X[0] == 1 ? 1 : d.uni(1, std::max(1, (X[0] - void_period0) / step + 1));
    const int ny = Y[0] == 1 ? 1 : d.uni(1, std::max(1, (Y[0] - void_period0) / step + 1));
    // Number of possible starting positions, in units of the void period. In the same example with
    // 3 nodes, (12 - 2 * 4) / 2 = 2: the sample starts at 2 or at 4, and then ends at 10 or at 12.
    const int room_x = (X[0] - (nx - 1) * step) / void_period0;
    const int room_y = (Y[0] - (ny - 1) * step) / void_period0;
    t += kv("Void_Sample_Node", step);
    t += kv("Sample_SizeX", nx);
    t += kv("Sample_SizeY", ny);
    t += kv("Min_Sample_CoordinateX", void_period0 * d.uni(1, std::max(1, room_x)));
    t += kv("Min_Sample_CoordinateY", Y[0] == 1 ? 1 : void_period0 * d.uni(1, std::max(1, room_y)));
  }

  // Outputs and statistics.
  t += flag("genepop", d.coin(0.8));
  t += flag("Migrate", d.coin(0.3));
  t += flag("Migrate_Letter", d.coin(0.3));
  // The four statistics that follow are asked for only together with the generic computations;
  // without them their draws are skipped too.
  const bool generic = d.coin(0.5);
  t += flag("Generic_Computations", generic);
  t += flag("Iterative_Statistics", generic && d.coin(0.5));
  t += flag("Hexp_Nei", generic && d.coin(0.5));
  t += flag("Allelic_Variance", generic && d.coin(0.5));
  t += flag("Iterative_Identity_Probability", generic && d.coin(0.3));
  t += flag("Prob_Id_Matrix", d.coin(0.2));
  t += flag("Effective_Dispersal", d.coin(0.25));
  t += "EndOfSettings\n";
  return c;
}

enum class Outcome { Normal, Fatal, Crash, Hang, OtherException };

// For a crash by a signal, status holds the signal number instead of an exit status. After a hang
// it stays 0 and the console stays empty.
struct Result {
  Outcome outcome = Outcome::Normal;
  int status = 0;
  std::string console;
};

// Must differ from the statuses run_case reads as normal or fatal (0, 1, 100, 255) and from the
// 102 of a failed chdir.
constexpr int kExitOtherException = 101;

// Runs the settings of `c` in `dir` in a child process, for at most `limit`.
Result run_case(const fs::path& dir, const Case& c, std::chrono::milliseconds limit) {
  gridelle::testing::write_file(dir / "GridelleSettings.txt", c.settings);
  if (!c.density.empty()) gridelle::testing::write_file(dir / "DensityMatrix.txt", c.density);
  // The child opens this path after its chdir, so dir has to be absolute for parent and child to
  // mean the same file.
  const fs::path console_file = dir / "console.txt";
  // Text still waiting in the stdio buffers would be copied into the child by fork and could be
  // printed twice.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    int code = 0;
    std::ostringstream out, err;
    std::istringstream in;
    // The run looks for its settings and writes its outputs in the working directory, so the
    // change must come before it. Status 102 is counted as a crash by the parent.
    if (chdir(dir.c_str()) != 0) _exit(102);
    gridelle::Console con(out, err, in, false);
    try {
      gridelle::Run run(con);
      char arg0[] = "gridelle";
      char* argv[] = {arg0, nullptr};
      // Keeps the eight bits an exit status can carry, so -1 becomes 255.
      code = run.main(1, argv) & 0xff;
    } catch (const gridelle::FatalError& e) {
      code = e.status() & 0xff;
      if (code == 0) code = 100;  // a fatal stop never looks like success here
    } catch (const std::exception& e) {
      out << "\n[exception] " << e.what();
      code = kExitOtherException;
    }
    // A failure to save the console is ignored, so that the exit code still tells the parent how
    // the run ended.
    try {
      gridelle::testing::write_file(console_file, out.str());
    } catch (...) {
    }
    // Leaves without exit handlers or buffer flushes: the child is a copy of the test runner and
    // must not go on with its work.
    _exit(code);
  }
  Result r;
  const auto start = std::chrono::steady_clock::now();
  int raw = 0;
  for (;;) {
    // With WNOHANG the call returns 0 while the child still runs, which lets the loop check the
    // time limit about every millisecond.
    const pid_t done = waitpid(pid, &raw, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() - start > limit) {
      kill(pid, SIGKILL);
      // SIGKILL cannot be caught, so this blocking wait ends and removes the dead child from the
      // process table.
      waitpid(pid, &raw, 0);
      r.outcome = Outcome::Hang;
      return r;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The child writes this file as its last step, so it is absent after a crash inside the run.
  if (fs::exists(console_file)) r.console = gridelle::testing::read_file(console_file);
  if (!WIFEXITED(raw)) {
    r.outcome = Outcome::Crash;
    r.status = WIFSIGNALED(raw) ? WTERMSIG(raw) : -1;
    return r;
  }
  r.status = WEXITSTATUS(raw);
  if (r.status == 0)
    r.outcome = Outcome::Normal;
  else if (r.status == 255 || r.status == 1 || r.status == 100)
    r.outcome = Outcome::Fatal;
  else if (r.status == kExitOtherException)
    r.outcome = Outcome::OtherException;
  else
    r.outcome = Outcome::Crash;  // a sanitizer report exits with its own status
  return r;
}

std::string tail(const std::string& s, std::size_t n) {
  return s.size() <= n ? s : s.substr(s.size() - n);
}

// The first non-empty line after the banner rule and the progress line.
std::string first_message_line(const std::string& console) {
  // Finds the last rule, however long, by its final five signs and newline, which are the 6
  // characters skipped next. Without a rule the search starts at the top.
  std::size_t at = console.rfind("=====\n");
  at = at == std::string::npos ? 0 : at + 6;
  std::istringstream lines(console.substr(at));
  std::string line;
  while (std::getline(lines, line))
    if (!line.empty() && line.rfind("Dataset:", 0) != 0) return line.substr(0, 90);
  return "(no message)";
}

TEST(RandomRuns, EverySmallSettingsFileEnds) {
  // GRIDELLE_RANDOM_RUNS=count runs more (or fewer) settings files.
  const char* more = std::getenv("GRIDELLE_RANDOM_RUNS");
  const int n = more != nullptr ? std::atoi(more) : gridelle::testing::scaled(400);
#ifdef GRIDELLE_SANITIZED
  const auto limit = std::chrono::milliseconds(60000);
#else
  const auto limit = std::chrono::milliseconds(10000);
#endif
  const fs::path root = gridelle::testing::scratch_dir("random_runs");
  std::map<Outcome, int> counts;
  std::map<std::string, int> fatal_reasons;
  for (int i = 0; i < n; ++i) {
    // Fixed consecutive seeds: a failure can be repeated from the seed it reports, and a higher
    // count keeps the earlier files and adds new ones.
    const unsigned seed = 9000u + static_cast<unsigned>(i);
    const Case c = make_case(seed);
    const fs::path dir = root / std::to_string(seed);
    fs::create_directories(dir);
    const Result r = run_case(dir, c, limit);
    ++counts[r.outcome];
    if (r.outcome == Outcome::Fatal) {
      // The first line of the message, to see what the generator hits.
      ++fatal_reasons[first_message_line(r.console)];
    }
    const bool ok = r.outcome == Outcome::Normal || r.outcome == Outcome::Fatal;
    EXPECT_TRUE(ok) << "settings " << seed << " "
                    << (r.outcome == Outcome::Hang        ? "did not end in time"
                        : r.outcome == Outcome::Crash     ? "crashed (status/signal " + std::to_string(r.status) + ")"
                                                          : "raised an exception")
                    << "\n--- settings ---\n" << c.settings << "--- console (end) ---\n"
                    << tail(r.console, 1500);
    // The directory of a failed run is kept, with its settings and whatever it wrote.
    if (ok) fs::remove_all(dir);
  }
  // The generator must make mostly runnable settings, or the test proves
  // little.
  EXPECT_GE(counts[Outcome::Normal], n / 2)
      << "normal endings " << counts[Outcome::Normal] << " of " << n;
  std::string reasons;
  for (const auto& [why, k] : fatal_reasons) reasons += std::to_string(k) + " x " + why + "\n";
  // Puts the counts in the test report as well, so a drift towards fatal stops can be seen while
  // the test still passes.
  RecordProperty("normal", counts[Outcome::Normal]);
  RecordProperty("fatal", counts[Outcome::Fatal]);
  std::cout << "normal " << counts[Outcome::Normal] << ", fatal " << counts[Outcome::Fatal]
            << " of " << n << "; fatal stops:\n" << reasons;
}

}  // namespace
