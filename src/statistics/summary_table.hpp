#pragma once
// The summary statistics of one sample, as the cells of one row of the
// reference table: diversity, identity by distance class, F_ST between the
// sampled demes, and the regressions of genetic on geographic distance that
// estimate the neighbourhood size D*sigma^2 (between individuals and between
// demes, with a percentile bootstrap over loci).
//
// Everything here reads a SampleGenotypes and the options alone, so the rows
// of simulated data sets and the row of a real Genepop file come from the
// same code. The bootstrap draws from a generator of its own, seeded from
// the run's seed and the data-set number: the simulation's draws are not
// touched.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings.hpp"
#include "settings/table_parameters.hpp"
#include "statistics/sample_genotypes.hpp"

namespace gridelle {

// Which groups of columns the table holds and what the distances between
// sampled demes are.
struct SummaryOptions {
  // Groups of columns, by the words of the table of groups (summary_table.cpp):
  // diversity (Ho, He, alleles, Fis, + Var and M with allele sizes), identity
  // (Qr of each distance class, regular sample design only), fst (Weir &
  // Cockerham's theta among the sampled demes), regression (slopes,
  // intercepts and D*sigma^2 between individuals and demes), ehat (the same
  // between individuals with e-hat, diploids, after the a-hat ones). None:
  // the groups the table holds by default (all but ehat).
  std::optional<std::vector<std::string>> groups;
  // Whether the group of this word is in the table.
  bool has(std::string_view word) const;
  bool regular_sample = true;  // no Specific_Sample_Design: the identity classes exist

  int ploidy = 2;             // 1 or 2; Ho, Fis and the regression between individuals need 2
  bool allele_sizes = false;  // stepwise models: allele-size variance and Garza-Williamson M

  // Geometry of the lattice at sampling time, for distances between demes.
  bool two_d = true;       // false: a one-dimensional lattice (one side of length 1)
  int lattice_x = 1;       // lattice sides, in nodes
  int lattice_y = 1;
  bool circular = false;   // distances the short way round each side

  // Distance classes of the identity group, as the identity-by-distance
  // statistics define them: genes along a shared row (or column) of the
  // sample, in steps of the sample spacing, and on a circular lattice also
  // the other way round; classes 0..identity_classes.
  int spacing_x = 1;
  int spacing_y = 1;
  int identity_classes = 0;

  // Regressions: pairs closer than min_distance (in lattice steps) are left
  // out; `bootstrap` resamples of the loci give the 95% interval (0: none,
  // the interval columns are NaN).
  double min_distance = 1.0;
  int bootstrap = 999;

  // Keep the pairs used in Regression::x and y (for the run's page); without
  // them a regression holds nothing per pair, whatever the sample's size.
  bool keep_pairs = true;
};

// The options a run's settings give (groups from Reference_Table_Statistics,
// the regression's minimal distance and resample count, the lattice of phase
// 0 and its boundaries, the sample spacing).
SummaryOptions summary_options(const Settings& s);

// The statistic columns, in table order.
std::vector<std::string> summary_column_names(const SummaryOptions& o);

struct Regression;
struct Regressions;

// Told how far the regression between individuals has gone. It goes over
// the pairs of individuals twice for its estimate and, when genotypes are
// missing, twice more for each batch of bootstrap resamples, refitting each
// resample pair by pair; a pair counts once for each resample of a pass (and
// for a few in a pass of the estimate, which takes longer), so that the share
// done is about the share of the time.
class PairProgress {
 public:
  virtual ~PairProgress() = default;
  // Before the first pass: the pairs of individuals (used or not), the loci,
  // and the resamples refitted pair by pair (0 with complete data or
  // without a bootstrap).
  virtual void start(std::uint64_t pairs, int loci, int refits) = 0;
  // `done` out of `total` of those counts.
  virtual void advance(std::uint64_t done, std::uint64_t total) = 0;
};

// The statistic cells of a sample, one per summary_column_names entry:
// "%.10g", or "NaN" where the statistic is undefined. `seed` and `data_set`
// seed the bootstrap's own generator. With the regression group, `fits`
// (when given) receives the two regressions behind the cells; `progress`
// (when given) follows the regressions between individuals.
std::vector<std::string> summary_row(const SampleGenotypes& g, const SummaryOptions& o,
                                     std::uint32_t seed, int data_set, Regressions* fits = nullptr,
                                     PairProgress* progress = nullptr);

// The table's lines (the parameter columns are the names and cells of
// TableParameters, empty without priors, NA in the observed row): "dataset",
// the parameter names and the statistic names, tab-separated; a row is its first cell (the data-set number, or what the
// observed row puts there), the parameter cells and the statistic cells.
// Both end with a newline.
std::string table_header(const TableParameters& p, const SummaryOptions& o);
std::string table_line(const std::string& first, const std::vector<std::string>& parameter_cells,
                       const std::vector<std::string>& statistic_cells);

// A number as a table cell: "%.10g", "NaN" when not finite.
std::string table_cell(double v);
// The cells with a tab between each two.
std::string tab_joined(const std::vector<std::string>& cells);

// The file names of the two tables in the run folder.
inline constexpr const char* kReferenceTableName = "ReferenceTable.txt";
inline constexpr const char* kObservedStatisticsName = "ObservedStatistics.txt";

// The numbers behind the regression columns and the regression block of the
// run's statistics file, for one kind of pair (individuals or demes).
struct Regression {
  bool defined = false;  // at least two distinct distances among the pairs used
  double slope = 0;
  double intercept = 0;
  double dsigma2 = 0;               // 1/(4 pi slope) in 2D, 1/(4 slope) in 1D; NaN when slope <= 0
  double dsigma2_low = 0;           // 95% percentile interval over loci (NaN when unbounded)
  double dsigma2_high = 0;
  std::int64_t pairs = 0;           // pairs used
  double min_used = 0;              // smallest and largest distance used
  double max_used = 0;
  // The pairs used (with SummaryOptions::keep_pairs): geographic variable
  // (ln distance in 2D, distance in 1D) and genetic distance (a-hat or
  // F_ST/(1-F_ST)).
  std::vector<double> x, y;
};

struct Regressions {
  Regression individuals;  // not defined for haploids
  Regression demes;
};

// The regression between individuals (a-hat of Rousset 2000; diploids only)
// and between demes (F_ST/(1-F_ST) of Rousset 1997), with their bootstraps.
Regression individual_regression(const SampleGenotypes& g, const SummaryOptions& o,
                                 std::uint32_t seed, int data_set, PairProgress* progress = nullptr);
Regression deme_regression(const SampleGenotypes& g, const SummaryOptions& o, std::uint32_t seed,
                           int data_set);
// The regression between individuals with e-hat (Watts et al. 2007; diploids
// only): the pair's mismatch over the sample's mean mismatch between
// individuals, minus 1, with a bootstrap stream of its own.
Regression individual_e_regression(const SampleGenotypes& g, const SummaryOptions& o,
                                   std::uint32_t seed, int data_set, PairProgress* progress = nullptr);

}  // namespace gridelle
