#pragma once
// The scale series of the benchmark: its table, its targets and its plot.
#include <string>
#include <vector>

#include "scenario_run.hpp"
#include "scenarios.hpp"

namespace gridelle::bench {

// One measured point of the series.
struct ScalePoint {
  const Scenario* scenario;
  const Figures* figures;
  long one_locus_peak_kb;  // the peak of the same run at one locus
};

// Prints the table of the series and its targets; returns the number of
// targets missed.
int print_scale_summary(const std::vector<ScalePoint>& points);

// The plot of the series as an SVG document: time per lineage-generation,
// peak memory and time per locus against the number of demes, one line per
// sample size (the absorbing lattice a point of its own).
std::string scale_svg(const std::vector<ScalePoint>& points);

}  // namespace gridelle::bench
