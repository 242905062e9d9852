#pragma once
// One scenario measured from start to end: the settings are read, the run
// tables created, and the locus loop of one data set runs exactly as the run
// driver runs it (genealogy, locus rate, mutation pass, rejected loci),
// driven generation by generation so that the lineages can be counted.
#include <cstdint>
#include <string>

#include "random/mtrand.hpp"
#include "scenarios.hpp"

namespace gridelle::bench {

// Rounds one measurement can hold (RunOptions::rounds is clamped to it).
constexpr int kMaxRounds = 32;

// What one measurement gives. A plain struct: the child process of
// run_scenario_in_child sends it back through a pipe as bytes.
//
// A measurement is `rounds` rounds. Each round builds the run afresh from the
// settings file (same seed) and times its locus loop, then times the tight
// loop of as many uniforms; every round must draw exactly what the first
// drew. The locus loop is cut into chunks of some tens of milliseconds at
// points that depend on the simulation only, and the tight loop at the same
// draws. A slower host only ever adds time, so the time of a chunk is the
// least of its rounds, and the time of the simulation (of the tight loop) is
// the sum over its chunks.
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
  int cpu = -1;                         // the CPU the child was pinned to (-1: not pinned)
  double sim_round[kMaxRounds] = {};    // the whole locus loop, per round
  double tight_round[kMaxRounds] = {};  // the whole tight loop, per round
  double sim_seconds = 0;    // the locus loop: sum over chunks of the fastest round
  double tight_seconds = 0;  // the tight loop: sum over chunks of the fastest round

  long peak_rss_kb = 0;           // getrusage ru_maxrss at the end (every round ran by then)
  long rss_before_tables_kb = 0;  // resident size once the settings are read (first round)
  double heap_held_bytes = 0;     // heap in use by the run beyond what it held once the settings
                                  // were read: the largest of the values seen after the run
                                  // tables, after the first locus and after the last one
                                  // (first round)
  double part_table_bytes = 0;    // every working table at the sizes the program's tables have
  double tabdis_part_bytes = 0;   // of which the per-origin dispersal tables
  double tabdis_held_bytes = 0;   // what the per-origin tables actually hold
  double noeud_part_bytes = 0;    // the node table at records of 15 ints
  double noeud_held_bytes = 0;    // what the node table actually holds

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
  // The fastest whole tight loop over the fastest whole locus loop.
  double best_round_efficiency() const;
};

struct RunOptions {
  bool count = true;              // count draws and time the tight loop
  int rounds = 1;                 // rounds of simulation (and tight loop)
  MTRand* final_state = nullptr;  // receives the generator after the last locus
};

// Rounds of a measurement by default (make bench).
constexpr int kDefaultRounds = 7;

// In this process (the working directory is a fresh temporary directory for
// the time of the call).
Figures run_scenario(const Scenario& sc, const RunOptions& opt = {});

// In a child process of its own, so that its peak memory is its own, pinned
// to the CPU it starts on (`pin`) so that its rounds all run on one CPU.
Figures run_scenario_in_child(const Scenario& sc, int rounds, bool pin = true);

// Peak resident size of a child process that does nothing.
long baseline_rss_kb();

// Runs the scenario with one locus through the program's own run driver
// (Run::main) and through the benchmark's locus loop, and checks that both
// leave the generator in the same state. Returns an empty string when they
// agree, otherwise what went wrong.
std::string verify_scenario(const Scenario& sc);

}  // namespace gridelle::bench
