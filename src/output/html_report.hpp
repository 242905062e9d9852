#pragma once
// "Gridelle_Report.html": one self-contained page that shows a run at a
// glance: the run's figures, the record that repeats it (program version,
// seed, phases reached), the axial dispersal distribution of every phase
// built, identity by distance against the expected slope, the realised
// dispersal beside the kernel, the realised immigration rate of every deme,
// and per-locus diversity. Everything is drawn as inline SVG; the page loads
// no script, font or other resource, so it reads offline and prints as it is.
//
// The writer only draws: every value is handed to it already computed, as
// plain numbers. A section appears only when its data are present (non-empty
// vectors, finite numbers). Non-finite values (NaN) mean "absent"; they are
// left out of plots and written "n/a" in tables. The same data always give
// the same bytes.
//
// write_html_report (output_files.hpp) opens the file and writes the page.
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "output/output_files.hpp"
#include "settings/edge_rules.hpp"

namespace gridelle {

// The axial dispersal distribution built for one demographic phase.
struct HtmlReportPhase {
  int phase = 0;            // 0 (sampling time) .. 3
  std::string label;        // free text, e.g. "geometric kernel (g), M = 0.4"
  std::vector<double> axial_kernel;  // axial_kernel[k], k = 0 .. dx_max: P(axial move of +k), also of -k
  double sigma2 = std::numeric_limits<double>::quiet_NaN();      // axial sigma2
  double kurtosis = std::numeric_limits<double>::quiet_NaN();    // axial kurtosis
  double neighbourhood = std::numeric_limits<double>::quiet_NaN();  // neighbourhood size
  // D of the neighbourhood: genes per deme of this phase. NaN: not given.
  double genes_per_deme = std::numeric_limits<double>::quiet_NaN();
  // Where D comes from when it is not the phase's deme size times the
  // ploidy (e.g. the mean of a density matrix); empty otherwise.
  std::string genes_note{};
};

// One demographic phase the run reached, as the settings define it.
struct HtmlReportPhaseRecord {
  int phase = 0;
  long long start = 0;  // first generation of the phase (0: the sampling time)
  int lattice_x = 0, lattice_y = 0;
  int deme_size = 0;      // individuals per deme at the start of the phase
  std::string deme_note;  // void nodes, zone, density matrix, continuous change; empty: none
  std::string kernel;     // the code and its name
  std::vector<std::pair<std::string, double>> parameters;  // keyword, value
};

// What a run needs to be repeated and read: the program, the seed of the
// generator and the phases reached.
struct HtmlReportRecord {
  std::string version;  // e.g. "Gridelle version 1.2 (Release build)"; empty: not shown
  bool has_seed = false;
  std::uint32_t seed = 0;   // the value the generator was seeded with
  std::string seed_source;  // where that value came from
  std::vector<HtmlReportPhaseRecord> phases;
  std::string phases_note;  // e.g. the phases no genealogy reached
};

// Run means of the statistics file that the identity section explains.
// NaN: not computed by the run.
struct HtmlReportStatistics {
  double q0 = std::numeric_limits<double>::quiet_NaN();   // identity of the two genes of an individual
  double q1 = std::numeric_limits<double>::quiet_NaN();   // mean Qr over r = 1 .. q1_last
  int q1_last = 0;                                        // D - 1, D the larger side of the sample
  double fis = std::numeric_limits<double>::quiet_NaN();        // "Mean Fis"
  double fis_ratio = std::numeric_limits<double>::quiet_NaN();  // "Mean Fis calculated as mean_num/mean_denom"
};

// Identity in state of genes by distance, averaged over the data sets.
struct HtmlReportIbd {
  std::vector<double> distance;  // in lattice steps (class r times the sampling step)
  std::vector<double> qr_mean;   // mean Qr over the data sets, one per distance
  std::vector<double> qr_se;     // standard error over the data sets; empty or NaN: no bar
  // Expected slope of (Q0 - Qr)/(1 - Q0) against distance (1D lattice) or
  // ln distance (2D lattice), Q0 being the identity at distance 0, as the
  // dispersal report gives it. NaN: no expected line.
  double expected_slope = std::numeric_limits<double>::quiet_NaN();
  // Intercept of that relation. NaN: the expected line is placed through the
  // centroid of the points at distance >= 1 (only its slope is predicted).
  double expected_intercept = std::numeric_limits<double>::quiet_NaN();
  // Largest distance the fit and the expected line use; NaN: every distance.
  // On a torus the classes beyond half the lattice count the same pairs as
  // the classes below it, the other way round: they are drawn, not fitted.
  double fit_max_distance = std::numeric_limits<double>::quiet_NaN();
  int torus_size = 0;  // the lattice side that sets fit_max_distance (0: none)
  // The model's exact identity at equilibrium, one per distance (NaN: none),
  // and, when it is not drawn, why (empty: nothing to say).
  std::vector<double> expected_qr;
  std::string expected_note;
};

// Realised dispersal of the lineages (Effective_Dispersal=true).
struct HtmlReportRealised {
  // Relative frequencies of the realised x and y displacements d = -G .. G,
  // entry j = d + G (2G + 1 entries each).
  std::vector<double> freq_x;
  std::vector<double> freq_y;
  // The kernel's probability of an axial displacement d, same indexing.
  // Empty: taken from the axial_kernel of phase 0 when present.
  std::vector<double> kernel;
  // Realised immigration rate of every deme, [x - 1][y - 1]; NaN for a deme
  // that no lineage visited.
  std::vector<std::vector<double>> immigration;
};

// Per-locus statistics of one data set (or of any chosen scope).
struct HtmlReportLoci {
  std::string scope;                   // e.g. "data set 20 of 20"
  std::vector<double> allele_counts;   // number of alleles, per locus
  std::vector<double> heterozygosity;  // per locus
  std::string heterozygosity_label = "expected heterozygosity (Nei)";
  std::vector<double> size_variance;   // allele-size variance, per locus
};

// A statistic with one value per data set, drawn as a box with the data
// sets as points (NaN: a data set without the value).
struct HtmlReportSpread {
  std::string id;     // part of the figure id, e.g. "q0"
  std::string label;  // e.g. "Q0 (within-individual identity)"; may hold HTML
  std::vector<double> values;
};

// The sampling design on the lattice of phase 0.
struct HtmlReportDesign {
  int lattice_x = 0, lattice_y = 0;
  EdgeRule edge = EdgeRule::Circular;  // drawn, named and captioned by its row of kEdgeRules
  // Individuals of each node, [x - 1][y - 1]; 0: no deme (a void node).
  std::vector<std::vector<int>> deme_size;
  // Nodes of the zone of other sizes, [x - 1][y - 1]; empty: no zone.
  std::vector<std::vector<bool>> in_zone;
  std::string size_source;  // where the sizes come from, e.g. "Ind_Per_Pop0 = 10"
  struct Node {
    int x = 0, y = 0;  // lattice coordinates, from 1
    int pop = 0;       // the Genepop population number
  };
  std::vector<Node> sampled;
};

// One demographic phase on the timeline, back in time from the sample.
struct HtmlReportEpoch {
  int phase = 0;
  double start = 0;  // first generation
  double end = std::numeric_limits<double>::quiet_NaN();  // the next phase's start; NaN: none
  int lattice_x = 0, lattice_y = 0;
  std::string kernel;  // e.g. "g, geometric kernel"
  double sigma2 = std::numeric_limits<double>::quiet_NaN();
  // Individuals per deme through the phase, (generation, size) in order of
  // generation: two points for a constant size, more along a change.
  std::vector<std::pair<double, double>> size;
};

// The isolation-by-distance regression of one data set (IBD_Regression).
struct HtmlReportRegression {
  std::string scope;      // e.g. "data set 4 of 4"
  std::string statistic;  // what is regressed, e.g. "a-hat between individuals (Rousset 2000)"
  std::string symbol;     // the title of the genetic axis
  bool two_d = true;      // x is ln(distance); otherwise the distance
  std::vector<double> x, y;  // the pairs used; empty: no section
  double slope = std::numeric_limits<double>::quiet_NaN();
  double intercept = std::numeric_limits<double>::quiet_NaN();
  double dsigma2 = std::numeric_limits<double>::quiet_NaN();
  double min_distance = std::numeric_limits<double>::quiet_NaN();  // of the pairs used
  double max_distance = std::numeric_limits<double>::quiet_NaN();
};

struct HtmlReportData {
  std::string title;  // shown under the heading, e.g. the settings file and the run name
  // Settings summary: key/value lines, and/or the preformatted model summary.
  std::vector<std::pair<std::string, std::string>> settings;
  std::string model_summary;

  // Run figures; 0 or NaN when not known.
  int data_sets = 0;
  int loci = 0;
  double elapsed_seconds = std::numeric_limits<double>::quiet_NaN();
  double mrca_mean = std::numeric_limits<double>::quiet_NaN();
  double mrca_max = std::numeric_limits<double>::quiet_NaN();

  bool lattice_2d = false;  // lattice_y > 1 at sampling time: adds the ln-distance plot

  HtmlReportRecord record;
  std::vector<HtmlReportPhase> phases;  // the dispersal builds, in order
  HtmlReportIbd ibd;
  HtmlReportStatistics statistics;
  HtmlReportRealised realised;
  HtmlReportLoci loci_stats;
  HtmlReportRegression regression;
  // Per data set: run-level statistics; `data_set_note` says what is missing.
  std::vector<HtmlReportSpread> spreads;
  std::string data_set_note;
  HtmlReportDesign design;
  std::vector<HtmlReportEpoch> history;
};

// The whole page, as a string or onto a stream.
std::string render_html_report(const HtmlReportData& data);
void render_html_report(std::ostream& out, const HtmlReportData& data);

}  // namespace gridelle
