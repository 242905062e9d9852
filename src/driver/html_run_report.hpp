#pragma once
// Gathers what the run's HTML page shows: per data set the identity by
// distance and the per-locus statistics, at the end the run's figures, the
// dispersal builds and the realised dispersal.
#include <vector>

#include "common/run_counters.hpp"
#include "dispersal/dispersal_state.hpp"
#include "dispersal/empirical_dispersal.hpp"
#include "output/html_report.hpp"
#include "settings/settings.hpp"
#include "statistics/statistics_state.hpp"

namespace gridelle {

struct HtmlReportCollector {
  std::vector<std::vector<double>> qr_by_data_set;  // Q1_moy[0..R] of each data set
  std::vector<double> allele_counts;                // of the latest data set
  std::vector<double> heterozygosity;
  int latest_data_set = 0;
  double mrca_sum = 0;  // MRCA generations of every accepted locus
  long long mrca_count = 0;
};

// After the statistics of a data set.
void collect_html_data_set(HtmlReportCollector& c, const Settings& s, const RunCounters& rc,
                           const StatisticsState& st, const DataSetTables& ds);

// The page's data at the end of the run.
// `mrca_max`: the largest MRCA generation of the run.
HtmlReportData html_report_data(const Settings& s, int mrca_max, const DispersalState& disp, const EmpiricalDispersal* emp,
                                const HtmlReportCollector& c, const std::string& model_summary,
                                double elapsed_seconds);

}  // namespace gridelle
