#pragma once
// The memory series of the benchmark: whole runs of the program (settings
// read, data set simulated, its files written) on SNP loci of 1000
// diploids, each point in a child process of its own with its peak
// resident size, for ever more loci.
#include <string>
#include <vector>

namespace gridelle::bench {

// One run of the series.
struct MemoryPoint {
  std::string variant;  // which outputs the run writes
  int loci = 0;
  bool ok = false;
  long peak_rss_kb = 0;    // ru_maxrss of the child at the end of the run
  double seconds = 0;      // wall time of the run (Run::main)
  double trees_bytes = 0;  // size of the tree-sequence file written (0 without one)
};

// The loci of the series up to `max_loci` (1, 100, 1000, 10^4, 10^5): runs
// every variant at each and returns the points, in the order run.
std::vector<MemoryPoint> run_memory_series(int max_loci);

// Prints the table and the targets, as information: the targets are those
// the genotypes held locus by locus are to meet, not yet the program's.
void print_memory_summary(const std::vector<MemoryPoint>& points);

// The settings file of one point (for --print-settings-like use).
std::string memory_settings(const std::string& variant, int loci);

}  // namespace gridelle::bench
