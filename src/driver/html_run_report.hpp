#pragma once
// Gathers what the run's HTML page shows: per data set the identity by
// distance and the per-locus statistics, at the end the run's figures and
// record, the dispersal builds, the realised dispersal and the run means of
// the statistics file.
#include <cstdint>
#include <string>
#include <vector>

#include "common/run_counters.hpp"
#include "common/storage.hpp"
#include "dispersal/dispersal_state.hpp"
#include "dispersal/empirical_dispersal.hpp"
#include "genealogy/node_table.hpp"
#include "output/html_report.hpp"
#include "settings/settings.hpp"
#include "statistics/run_sums.hpp"
#include "statistics/statistics_state.hpp"

namespace gridelle {

struct HtmlReportCollector {
  std::vector<std::vector<double>> qr_by_data_set;  // Q1_moy[0..R] of each data set
  std::vector<double> allele_counts;                // of the latest data set
  std::vector<double> heterozygosity;
  int latest_data_set = 0;
  double mrca_sum = 0;  // MRCA generations of every accepted locus
  long long mrca_count = 0;
  HtmlReportRegression regression;  // IBD_Regression: of the last data set
};

// IBD_Regression, after the statistics of the last data set: its regression
// between individuals (diploids) or between demes (haploids).
void collect_html_regression(HtmlReportCollector& c, const Settings& s, const RunCounters& rc,
                             const DataSetTables& ds, const NodeTable& noeud);

// After the statistics of a data set.
void collect_html_data_set(HtmlReportCollector& c, const Settings& s, const RunCounters& rc,
                           const StatisticsState& st, const DataSetTables& ds);

// What the run knows besides its settings, sums and dispersal builds.
struct HtmlRunFacts {
  std::uint32_t seed = 0;                // the value the generator was seeded with
  const Matrix<int>* density = nullptr;  // DensityMatrix.txt as read (Specific_Density_Design)
  std::string model_summary;             // the head of simul_pars.txt
  double elapsed_seconds = 0;
};

// The page's data at the end of the run.
HtmlReportData html_report_data(const Settings& s, const HtmlRunFacts& facts, const PlainTotals& totals,
                                const DispersalState& disp, const EmpiricalDispersal* emp,
                                const HtmlReportCollector& c);

// Genes per deme of phase p for the neighbourhood size, and where the value
// comes from when it is not Ind_Per_Pop<p> times the ploidy: with a density
// matrix, phase 0 takes the mean deme size over the sampled area.
struct GenesPerDeme {
  double genes = 0;
  std::string note;  // empty: Ind_Per_Pop<p> times the ploidy
};
GenesPerDeme genes_per_deme(const Settings& s, int p, const Matrix<int>* density);

// The largest distance class whose pairs are all at that distance along the
// shorter way: on a torus, the classes up to half the lattice along every
// axis that wraps; -1 when the lattice is not a torus.
int torus_half_class(const Settings& s);

}  // namespace gridelle
