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

// What one measurement gives. A plain struct: the child process of
// run_scenario_in_child sends it back through a pipe as bytes.
struct Figures {
  bool ok = false;
  char error[512] = {};

  int loci = 0;      // accepted loci
  int attempts = 0;  // locus attempts (rejected ones included)
  int n_genes = 0;
  double sim_seconds = 0;                // the locus loop
  std::int64_t lineage_generations = 0;  // sum over generations of the lineages present
  std::int64_t generations = 0;          // sum of the MRCA generations of every attempt
  std::int64_t genealogy_draws = 0;      // uniforms drawn by the genealogies
  std::int64_t mutation_draws = 0;       // uniforms drawn by the locus rates and mutation passes
  double tight_seconds = 0;  // the same number of uniforms from MTRand in a tight loop (best of two)

  long peak_rss_kb = 0;           // getrusage ru_maxrss at the end
  long rss_before_tables_kb = 0;  // resident size once the settings are read
  double heap_held_bytes = 0;     // heap in use by the run beyond what it held once the settings
                                  // were read: the largest of the values seen after the run
                                  // tables, after the first locus and after the last one
  double part_table_bytes = 0;    // every working table at the sizes the program's tables have
  double tabdis_part_bytes = 0;   // of which the per-origin dispersal tables
  double tabdis_held_bytes = 0;   // what the per-origin tables actually hold
  double noeud_part_bytes = 0;    // the node table at records of 15 ints
  double noeud_held_bytes = 0;    // what the node table actually holds

  std::int64_t draws() const { return genealogy_draws + mutation_draws; }
  double tight_ns_per_draw() const {
    return draws() > 0 ? 1e9 * tight_seconds / static_cast<double>(draws()) : 0;
  }
  double efficiency() const { return sim_seconds > 0 ? tight_seconds / sim_seconds : 0; }
};

struct RunOptions {
  bool count = true;             // count draws and time the tight loop
  MTRand* final_state = nullptr;  // receives the generator after the last locus
};

// In this process (the working directory is a fresh temporary directory for
// the time of the call).
Figures run_scenario(const Scenario& sc, const RunOptions& opt = {});

// In a child process of its own, so that its peak memory is its own.
Figures run_scenario_in_child(const Scenario& sc);

// Peak resident size of a child process that does nothing.
long baseline_rss_kb();

// Runs the scenario with one locus through the program's own run driver
// (Run::main) and through the benchmark's locus loop, and checks that both
// leave the generator in the same state. Returns an empty string when they
// agree, otherwise what went wrong.
std::string verify_scenario(const Scenario& sc);

}  // namespace gridelle::bench
