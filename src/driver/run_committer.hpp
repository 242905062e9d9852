#pragma once
// Feeds the run-level files from the data sets, in data-set order: the run
// summary text, the iterative statistics files, and after the last data set
// "Various_Statistics.txt", the mean realised dispersal and the identity
// matrix; with Reference_Table, "ReferenceTable.txt" row by row. Used by a run of one sequence of data sets (plain sums), by
// independent data sets and by the merge of shards (exact sums).
//
// The files written from data set 1 on stay under their temporary names
// (common/output_file.hpp) until the last data set puts them in place, or
// until a run stopped by a signal puts in place those of the data sets
// committed (stopped); a committer dropped before either, by a fatal error,
// leaves none of them.
#include <array>
#include <ostream>
#include <vector>

#include "common/console.hpp"
#include "common/output_file.hpp"
#include "dispersal/empirical_dispersal.hpp"
#include "driver/data_set_simulator.hpp"
#include "mutation/data_set_tables.hpp"
#include "output/run_files.hpp"
#include "settings/run_counters.hpp"
#include "settings/settings.hpp"
#include "statistics/run_sums.hpp"
#include "statistics/statistics_state.hpp"

namespace gridelle {

// The reference table of a run stopped by a signal: the rows of the data
// sets completed. ReferenceTable.txt is written only by a run that ends.
inline constexpr const char* kPartialReferenceTableName = "ReferenceTable.partial.txt";

template <class Sum>
class RunCommitter {
 public:
  RunCommitter(Console& con, const Settings& s, int n_genes, std::ostream& run_summary);

  // The summary text of a data set, while the report is not yet written.
  void run_summary_text(const DataSetLines& lines);
  // The statistics lines of data set `lines.rep`; `totals` must hold every
  // data set of the run when it is the last one.
  void data_set(const DataSetLines& lines, const RunTotals<Sum>& totals);
  // After the last data set: the files made from the run sums alone, with
  // `emp` holding the run's realised-dispersal sums.
  void run_end(const RunTotals<Sum>& totals, EmpiricalDispersal& emp);

  // A run stopped by a signal between two data sets: the files of the data
  // sets committed in place, the reference table as
  // kPartialReferenceTableName (an earlier ReferenceTable.txt is removed).
  // Returns whether there was a reference table.
  bool stopped();

  // The block IBD_Regression appends to "Various_Statistics.txt".
  std::string regression_block() const;

  // The run's figures that the last data set committed printed.
  const RunFigures& figures() const { return fig_; }

 private:
  Console& con_;
  const Settings& s_;
  std::ostream& run_summary_;
  bool report_written_ = false;
  RunCounters rc_;
  DataSetTables ds_;
  StatisticsState stat_;
  StatisticsFiles files_;  // Various_Statistics.txt, Iterative_IdProb.txt, Iterative_Statistics.txt
  std::vector<Sum> running_q1_;  // Q1_mean / data_set_count over the data sets committed
  std::vector<bool> class_seen_;  // Tidy_Statistics: the classes with pairs in a data set committed
  RunFigures fig_;
  KeptFile table_{RunFile::ReferenceTable};  // from data set 1 to the last
  // IBD_Regression: the slopes and intercepts over the data sets committed,
  // between individuals [0] and between demes [1].
  struct RegressionSums {
    int n = 0;  // data sets with a slope
    double slope = 0, slope_sq = 0, intercept = 0;
    double min_used = 0, max_used = 0;  // the distances used (those of the last slope)
  };
  std::array<RegressionSums, 2> regression_{};
};

}  // namespace gridelle
