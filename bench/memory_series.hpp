#pragma once
// The memory series of the benchmark: whole runs of the program (settings
// read, data sets simulated, their files written) on SNP loci of 1000
// diploids, each point in a child process of its own with its peak
// resident size, for ever more loci; its targets, and its plot.
#include <string>
#include <vector>

namespace gridelle::bench {

// One run of the series.
struct MemoryPoint {
  std::string variant;  // which outputs the run writes, on how many threads
  int loci = 0;
  int data_sets = 1;
  int threads = 1;
  bool ok = false;
  long peak_rss_kb = 0;       // ru_maxrss of the child at the end of the run
  double seconds = 0;         // wall time of the run (Run::main)
  double trees_bytes = 0;     // size of the tree-sequence file written (0 without one)
  double limit_bytes = 0;     // the address space the child was given (RLIMIT_AS)
  bool side_by_side = false;  // run beside other points (its time shares the cores)
  std::string error;          // why a failed run failed (its first error line)
};

struct MemoryOptions {
  int max_loci = 100000;  // the points of up to this many loci
  int jobs = 3;           // points without a time target run this many at once
};

// The full series is the points of 1, 100, 1000, 10^4 and 10^5 loci of
// every variant (the tree-sequence pair stops at 10^4) and, with the 10^5
// points, 15 data sets of 10^4 loci on 15 threads. The tree-sequence pair is
// run first, one point at a time (their times are compared); then the
// single-thread points with the reference table, `jobs` at once, the
// largest first; then the 15-thread point alone. Returns the points.
std::vector<MemoryPoint> run_memory_series(const MemoryOptions& opt);

// Prints the table and the targets (PASS / FAIL); returns the number of
// targets missed. A target whose points were left out of the series
// (--memory-series=N below them) is shown as not measured and not counted.
int print_memory_summary(const std::vector<MemoryPoint>& points, const MemoryOptions& opt);

// The plot of the series as an SVG document: peak resident memory against
// loci, both logarithmic, one line per variant, with the targets.
std::string memory_svg(const std::vector<MemoryPoint>& points);

// The settings file of one point.
std::string memory_settings(const std::string& variant, int loci);

}  // namespace gridelle::bench
