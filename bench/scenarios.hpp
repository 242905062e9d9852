#pragma once
// The scenarios of the benchmark suite: complete settings files, each a model
// that users run, with the number of loci one measurement simulates.
#include <string>
#include <vector>

namespace gridelle::bench {

struct Scenario {
  std::string name;         // short name, used by --benchmark_filter
  std::string description;  // one line for the report
  std::string settings;     // the whole GridelleSettings.txt
  int loci = 1;             // loci simulated by one measurement (Locus_Number)
  // The scale series only: demes of the lattice, sampled genes, edges.
  int demes = 0;
  int genes = 0;
  bool absorbing = false;
};

// The six scenarios, then the larger sample of scenario 2 for the linearity
// figure. `loci_scale` multiplies every locus count (at least 1 locus).
std::vector<Scenario> all_scenarios(double loci_scale);

// The scale series: tori of 10^2, 10^4, 10^5 and 10^6 demes with samples of
// 100, 1000 and 10000 genes (where the lattice holds them), and one absorbing
// lattice of 10^6 demes.
std::vector<Scenario> scale_scenarios(double loci_scale);

// The same settings with another locus count.
std::string with_loci(const std::string& settings, int loci);

}  // namespace gridelle::bench
