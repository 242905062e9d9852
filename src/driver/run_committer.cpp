/*
 * Turns the results of each data set into rows and sums of the run-level files. data_set must be
 * called in data-set order: the first call opens the reference table, each call adds to the
 * running sums and writes its rows, and the one for the last data set switches to the whole run's
 * totals and puts the files in place. A run that is interrupted calls stopped instead, which keeps
 * what has been written. The figures of a data set arrive ready-made in DataSetLines, so nothing
 * is simulated here.
 */
#include "driver/run_committer.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "driver/exact_sum.hpp"
#include "statistics/summary_table.hpp"
#include "statistics/diversity.hpp"
#include "statistics/statistics_files.hpp"

namespace gridelle {

namespace {

// Reads each accumulator out as a plain double, in the same order, for the writers that do not
// know the Sum type.
template <class Sum>
std::vector<double> values(const std::vector<Sum>& sums) {
  std::vector<double> v(sums.size());
  for (std::size_t i = 0; i < sums.size(); ++i) v[i] = sums[i].value();
  return v;
}

// The tab-separated cells as one cell (none when empty).
std::vector<std::string> cells_of(const std::string& joined) {
  return joined.empty() ? std::vector<std::string>{} : std::vector<std::string>{joined};
}

}  // namespace

template <class Sum>
RunCommitter<Sum>::RunCommitter(Console& con, const Settings& s, int n_genes, std::ostream& run_summary)
    : con_(con), s_(s), run_summary_(run_summary) {
  rc_.n_genes = n_genes;
  rc_.largest_side = std::max(s.max_lattice_x, s.max_lattice_y);
  // Under a specific sample design running_q1_ stays empty, so the loop that adds to it does
  // nothing and q1_run ends up empty as well.
  if (!s.specific_sample_design) running_q1_.resize(static_cast<std::size_t>(distance_class_count(s)));
}

template <class Sum>
void RunCommitter<Sum>::run_summary_text(const DataSetLines& lines) {
  // Text is copied up to and including the first data set that wrote the report; later data sets
  // add nothing. The flag is therefore set after the text is written.
  if (report_written_) return;
  run_summary_ << lines.run_summary;
  report_written_ = lines.wrote_report;
}

template <class Sum>
void RunCommitter<Sum>::data_set(const DataSetLines& lines, const RunTotals<Sum>& totals) {
  const Settings& s = s_;
  const bool regular = !s.specific_sample_design;
  // Several steps below run only for this data set, which must come after all the others:
  // whole-run figures, warnings that should appear once, and the closing of the files.
  const bool last = lines.rep == s.data_set_count;
  rc_.rep = lines.rep;

  // Each value is divided by the planned number of data sets before it is added, so the sum
  // becomes the mean only at the end. With 4 data sets of 0.2 each, it stands at 0.1 after two and
  // 0.2 after four.
  if (lines.has_q1) {
    for (std::size_t m = 0; m < running_q1_.size() && m < lines.Q1_mean.size(); ++m)
      running_q1_[m].add(lines.Q1_mean[m] / s.data_set_count);
  }
  // The sums as they stand; at the last data set, the whole run's.
  RunFigures& fig = fig_;
  fig = RunFigures{};
  std::vector<double> q1_run;
  if (last) {
    fig = run_figures(totals.sums);
    q1_run = values(totals.Q1);
    // Gives the final vector the same number of distance classes as the running one, padding with
    // zeros or cutting as needed.
    q1_run.resize(running_q1_.size(), 0.0);
  } else {
    q1_run = values(running_q1_);
  }

  if (s.generic_computations) {
    if (!regular && last)
      con_.error("\n\n!! Calcul_Proba_Id can not be run with a specific sample design !!\n");
    if (s.iterative_statistics) {
      if (regular && lines.has_row) {
        if (last) {
          // Must precede write_mean_statistics below, which is handed the same fig.
          finish_run_sums(fig, s);
          print_run_diversity(con_, fig, s);
        }
        const IterativeRow& row = lines.row;
        stat_.hetero = row.hetero;
        stat_.HexpNei = row.HexpNei;
        stat_.DeltaH = row.DeltaH;
        stat_.Var = row.Var;
        stat_.M = row.M;
        stat_.fis = row.fis;
        ds_.allele_count = row.allele_count;
        stat_.hetero_mean = row.hetero_mean;
        stat_.HexpNei_mean = row.HexpNei_mean;
        stat_.DeltaH_mean = row.DeltaH_mean;
        stat_.Var_mean = row.Var_mean;
        stat_.M_mean = row.M_mean;
        stat_.fis_mean = row.fis_mean;
        write_iterative_statistics_row(con_, stat_, files_, s, rc_, ds_, row.allele_count_mean);
        if (s.tidy_statistics)
          write_tidy_statistics_rows(con_, stat_, files_, s, rc_, ds_, row.allele_count_mean);
      } else if (!regular && last) {
        con_.error(
            "\n!! Iterative_Statistics=true can not be run with a specific sample design, and "
            "will be ignored !!\n");
      }
    }
    if (lines.has_q1) stat_.Q1_mean = lines.Q1_mean;
    write_mean_statistics(con_, stat_, files_, s, rc_, q1_run, fig, last ? totals.mrca_max : 0);
    if (s.tidy_statistics) {
      // A class counts as seen once any data set so far had a pair in it, and stays so. The marks
      // are updated before the rows are written, so this data set's own classes are included.
      if (class_seen_.size() < lines.Q1_pairs.size()) class_seen_.resize(lines.Q1_pairs.size(), false);
      for (std::size_t m = 0; m < lines.Q1_pairs.size(); ++m)
        if (lines.Q1_pairs[m] > 0) class_seen_[m] = true;
      if (lines.has_q1)
        write_tidy_identity_rows(con_, files_, s, rc_, lines.Q1_mean, lines.Q1_pairs, q1_run, class_seen_);
      if (last) write_tidy_various_rows(con_, files_, s, q1_run, class_seen_, fig, totals.mrca_max);
    }
  }
  if (s.Prob_Id_Matrix && !regular && last)
    con_.error("\n!! Prob_Id_Matrix can not be run with a specific sample design !!\n");

  if (lines.has_regression) {
    for (std::size_t k = 0; k < 2; ++k) {
      // The array holds two groups of four: slope, intercept, smallest and largest distance used,
      // first between individuals, then between demes. A slope that is not finite leaves its group
      // out, so n can be smaller than the number of data sets. The two distances are those of the
      // latest data set counted.
      const double* v = &lines.regression[4 * k];
      if (!std::isfinite(v[0])) continue;
      RegressionSums& r = regression_[k];
      ++r.n;
      r.slope += v[0];
      r.slope_sq += v[0] * v[0];
      r.intercept += v[1];
      r.min_used = v[2];
      r.max_used = v[3];
    }
    if (last && s.generic_computations) append_various_statistics(con_, files_, regression_block());
  }
  if (lines.has_table) {
    // The table is opened and given its header only here, so data set 1 must be the first
    // committed.
    if (lines.rep == 1) {
      table_.open(con_);
      table_ << table_line("dataset", lines.parameters.names, cells_of(lines.table_names));
    }
    table_ << table_line(std::to_string(lines.rep), lines.parameters.cells, cells_of(lines.table_statistics));
    table_.flush(con_);
  }
  if (!last) return;
  // The run's files are whole: in place under their names.
  files_.finish(con_);
  if (table_.is_open()) {
    table_.finish(con_);
    // The partial table of an earlier run stopped here is not this run's.
    std::error_code ec;
    // The error code is ignored: usually there is no such file, and failing to remove it should
    // not fail a finished run.
    std::filesystem::remove(kPartialReferenceTableName, ec);
  }
}

// Returns whether a partial reference table was kept, which is false when none had been opened.
template <class Sum>
bool RunCommitter<Sum>::stopped() {
  files_.finish(con_);
  if (!table_.is_open()) return false;
  table_.finish_as(con_, kPartialReferenceTableName);
  // A whole table of an earlier run would pass for this run's.
  std::error_code ec;
  std::filesystem::remove(kReferenceTableName, ec);
  return true;
}

template <class Sum>
std::string RunCommitter<Sum>::regression_block() const {
  // A lattice with one side of 1, such as 1 x 50, counts as linear; this picks both the regressor
  // named in the text and the formula used below.
  const bool two_d = s_.phase[0].phase_lattice_x > 1 && s_.phase[0].phase_lattice_y > 1;
  std::string t = format("Isolation by distance (IBD_Regression): regressions on %s, pairs at distance "
                         ">= %g (lattice steps), over the data sets;\n",
                         two_d ? "ln(distance)" : "distance", s_.regression_min_distance);
  const char* what[2] = {"between individuals, a-hat (Rousset 2000)", "between demes, F/(1-F) (Rousset 1997)"};
  for (std::size_t k = 0; k < 2; ++k) {
    const RegressionSums& r = regression_[k];
    if (k == 0 && !s_.is_diploid) continue;
    t += format("Regression %s: %d data sets with a slope", what[k], r.n);
    if (r.n == 0) {
      t += "\n";
      continue;
    }
    const double mean = r.slope / r.n;
    // The mean square deviation divided by n - 1 is the squared standard error of the mean. Slopes
    // 0.01 and 0.03 give a mean of 0.02, a deviation of 0.0005 - 0.0004 = 0.0001 and an error of
    // 0.01. The max guards the root against a tiny negative value from rounding, and a single
    // slope gives 0.
    const double se = r.n > 1 ? std::sqrt(std::max(0.0, r.slope_sq / r.n - mean * mean) / (r.n - 1)) : 0.0;
    t += format(", distances %g to %g\n", r.min_used, r.max_used);
    t += format("Mean slope and SE = %.8f (+- %.8f)\n", mean, se);
    t += format("Mean intercept = %.8f\n", r.intercept / r.n);
    // The estimate is the inverse of the slope, so zero or a negative mean has none. A mean of
    // 0.02 gives 1 / 0.08 = 12.5 on a line and about 3.98 on a plane.
    if (mean > 0)
      t += format("D sigma2 from the mean slope = %.8f\n", two_d ? 1 / (4 * M_PI * mean) : 1 / (4 * mean));
    else
      t += "D sigma2 from the mean slope = NaN (the slope is not positive)\n";
  }
  return t;
}

template <class Sum>
void RunCommitter<Sum>::run_end(const RunTotals<Sum>& totals, EmpiricalDispersal& emp) {
  const Settings& s = s_;
  if (s.effective_dispersal) {
    // Runs before the write below, which takes the same emp.
    run_realised_dispersal_statistics(emp);
    write_run_realised_dispersal(emp, con_);
  }
  run_end_statistics(con_, values(totals.QMatrix), s);
}

// The member bodies are in this source file, so other files can link only to the types
// instantiated here. A new Sum type needs its own line.
template class RunCommitter<PlainSum>;
template class RunCommitter<ExactSum>;

}  // namespace gridelle
