#pragma once
// Gathers what the run's HTML page shows: per data set the identity by
// distance and the per-locus statistics, at the end the run's figures and
// record, the dispersal builds, the realised dispersal and the run means of
// the statistics file.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "common/console.hpp"
#include "common/storage.hpp"
#include "dispersal/dispersal_state.hpp"
#include "dispersal/empirical_dispersal.hpp"
#include "genealogy/node_table.hpp"
#include "mutation/data_set_tables.hpp"
#include "output/html_report.hpp"
#include "settings/run_counters.hpp"
#include "settings/settings.hpp"
#include "statistics/run_sums.hpp"
#include "statistics/statistics_state.hpp"
#include "statistics/summary_table.hpp"

namespace gridelle {

// What the page keeps of one data set. The same facts come from a data set
// simulated here, on a worker thread, or read back from the record of a
// shard, so the page of a run does not depend on how its data sets were run.
struct HtmlDataSetFacts {
  int rep = 0;
  std::vector<double> qr;              // Q1_mean[0..R]; empty: identity not computed
  std::vector<double> allele_counts;   // per locus
  std::vector<double> heterozygosity;  // per locus (Nei); empty: not computed
  std::vector<double> size_variance;   // per locus allele-size variance; empty: not computed
  // The data set's own values (NaN: not computed): within-individual
  // identity, mean expected heterozygosity and Fis over its loci.
  double q0 = std::numeric_limits<double>::quiet_NaN();
  double he = std::numeric_limits<double>::quiet_NaN();
  double fis = std::numeric_limits<double>::quiet_NaN();
  // The slope of the regression of genetic on geographic distance (NaN:
  // not computed).
  double slope = std::numeric_limits<double>::quiet_NaN();
  long long mrca_sum = 0;  // MRCA generations of its loci
  int mrca_count = 0;
  std::vector<BuiltDistribution> builds;  // the dispersal builds of its first locus (data set 1 only)
  // IBD_Regression, the last data set only: the pairs of its regression and
  // the fit (the labels are the page's).
  HtmlReportRegression regression;
};

// The facts of the data set just simulated (its statistics done). `fits`,
// when given, are the data set's regressions already fitted for the
// reference table or the regression block, which the page then reuses.
HtmlDataSetFacts html_data_set_facts(const Settings& s, const RunCounters& rc, const StatisticsState& st,
                                     const DataSetTables& ds,
                                     const DispersalState& disp, const Regressions* fits = nullptr);

struct HtmlReportCollector {
  std::vector<HtmlDataSetFacts> data_sets;  // in data-set order
};

// What the run knows besides its settings, sums and data sets.
struct HtmlRunFacts {
  std::uint32_t seed = 0;                // the value the generator was seeded with
  const Matrix<int>* density = nullptr;  // DensityMatrix.txt as read (Specific_Density_Design)
  std::string model_summary;             // the head of simul_pars.txt
};

// The page's data at the end of the run, from the run sums as they stand
// after the last data set (`sums`, `mrca_max`) and the realised dispersal of
// the run (`emp`, its means computed; nullptr: none).
HtmlReportData html_report_data(const Settings& s, const HtmlRunFacts& facts, const RunFigures& sums,
                                int mrca_max, const EmpiricalDispersal* emp, const HtmlReportCollector& c);

// Gridelle_Report.html in the working directory.
void write_run_report(Console& con, const Settings& s, const Matrix<int>* density, const RunFigures& sums,
                      int mrca_max, const EmpiricalDispersal* emp, const HtmlReportCollector& c);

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
