#pragma once
// One scenario measured from start to end: the settings are read, the run
// tables created, and the locus loop of one data set runs in the run's own
// data-set pipeline (genealogy, locus rate, mutation pass, rejected loci),
// its genealogies driven generation by generation through a locus observer
// so that the lineages can be counted.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "random/mtrand.hpp"
#include "scenarios.hpp"

namespace gridelle::bench {

// Rounds one measurement can hold (RunOptions::rounds is clamped to it).
constexpr int kMaxRounds = 32;

// What one measurement gives. A plain struct: a scenario's child process
// sends it back through a socket as bytes.
//
// A measurement is `rounds` rounds. Each round builds the run afresh from the
// settings file (same seed) and runs its locus loop, cut into chunks of some
// tens of milliseconds at points that depend on the simulation only. Each
// chunk is timed, then the tight loop of as many uniforms right after it;
// every round must draw exactly what the first drew. A busy host only ever
// adds time, and it slows both measurements of a chunk alike when they are
// taken together: each chunk counts with its fastest round (the least time of
// the two together), and the figures are the sums over the chunks.
struct Figures {
  bool ok = false;
  char error[512] = {};

  int loci = 0;      // accepted loci
  int attempts = 0;  // locus attempts (rejected ones included)
  int n_genes = 0;
  std::int64_t lineage_generations = 0;  // sum over generations of the lineages present
  std::int64_t generations = 0;          // sum of the MRCA generations of every attempt
  std::int64_t genealogy_draws = 0;      // uniforms drawn by the genealogies
  std::int64_t mutation_draws = 0;       // uniforms drawn by the locus rates and mutation passes

  int rounds = 0;                       // rounds measured
  int chunks = 0;                       // chunks of a round
  int cpu_round[kMaxRounds] = {};       // the CPU each round was pinned to (-1: not pinned)
  double sim_round[kMaxRounds] = {};    // the locus loop, per round (its chunks' sum)
  double tight_round[kMaxRounds] = {};  // the tight loop, per round (its chunks' sum)
  double sim_seconds = 0;    // the locus loop: sum over the chunks of their fastest round
  double tight_seconds = 0;  // the tight loop: the same chunks in the same rounds

  long peak_rss_kb = 0;           // getrusage ru_maxrss at the end of the first round
  long peak_rss_last_kb = 0;      // the same at the end of the last round
  long rss_before_tables_kb = 0;  // resident size once the settings are read (first round)
  double heap_held_bytes = 0;     // heap in use by the run beyond what it held once the settings
                                  // were read: the largest of the values seen after the run
                                  // tables, after the first locus and after the last one
                                  // (first round)
  double part_table_bytes = 0;    // every working table at the sizes the program's tables have
  double origin_tables_part_bytes = 0;  // of which the per-origin dispersal tables
  double origin_tables_held_bytes = 0;  // what the per-origin tables actually hold
  double node_table_part_bytes = 0;     // the node table at records of 15 ints
  double node_table_held_bytes = 0;     // what the node table actually holds

  std::int64_t draws() const { return genealogy_draws + mutation_draws; }
  double tight_ns_per_draw() const {
    return draws() > 0 ? 1e9 * tight_seconds / static_cast<double>(draws()) : 0;
  }
  // The headline figure.
  double efficiency() const { return sim_seconds > 0 ? tight_seconds / sim_seconds : 0; }
  // The efficiency of round r alone.
  double round_efficiency(int r) const { return sim_round[r] > 0 ? tight_round[r] / sim_round[r] : 0; }
  double min_round_efficiency() const;
  double median_round_efficiency() const;
  double max_round_efficiency() const;
};

struct RunOptions {
  bool count = true;              // count draws and time the tight loop
  int rounds = 1;                 // rounds of simulation (and tight loop)
  MTRand* final_state = nullptr;  // receives the generator after the last locus
};

// Rounds of a measurement by default (make bench).
constexpr int kDefaultRounds = 9;

// One measurement, round by round, in this process (each round in a fresh
// temporary directory, made the working directory for its time).
class Measurement {
 public:
  Measurement(const Scenario& sc, const RunOptions& opt);
  ~Measurement();
  Measurement(const Measurement&) = delete;
  Measurement& operator=(const Measurement&) = delete;

  // The next round (`cpu`: where it runs, for the report). False once the
  // rounds are done or one failed.
  bool round(int cpu = -1);
  // The figures of the rounds measured; the peak memory is this process's.
  Figures finish();

 private:
  struct State;
  Scenario sc_;
  RunOptions opt_;
  Figures f_;
  bool failed_ = false;
  std::unique_ptr<State> st_;
};

// Every round of one measurement in this process.
Figures run_scenario(const Scenario& sc, const RunOptions& opt = {});

// Every scenario in a child process of its own (so that its peak memory is
// its own), the rounds taken in turn: round 1 of each scenario, then round 2
// of each (starting with the second scenario), and so on, so that the rounds
// of one scenario spread over the whole time of the measurement rather than
// over a few seconds of it. `pin`: each
// round runs pinned to one CPU, each round of a scenario on another. `before_round(r)` is
// called before round r (from 0); the measurement stops there when it returns
// false.
std::vector<Figures> run_scenarios_in_children(const std::vector<Scenario>& scenarios, int rounds, bool pin,
                                               const std::function<bool(int)>& before_round = {});

// Peak resident size of a child process that does nothing.
long baseline_rss_kb();
// Peak resident size of a child process that runs the scenario at one locus,
// one round (-1 when it fails).
long one_locus_peak_rss_kb(const Scenario& sc);

// Runs the scenario with one locus through the program's own run driver
// (Run::main) and through the benchmark's locus loop, and checks that both
// leave the generator in the same state. Returns an empty string when they
// agree, otherwise what went wrong.
std::string verify_scenario(const Scenario& sc);

}  // namespace gridelle::bench
