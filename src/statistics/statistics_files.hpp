#pragma once
// The data-set statistics' reset point, their computation with their
// additions to the run sums, and the files through which the statistics
// leave the program: "Various_Statistics.txt" (the run's means),
// "Iterative_IdProb.txt" (identity by distance per data set) and
// "Iterative_Statistics.txt" (every per-locus statistic per data set), all in
// the working directory.
#include <cstdint>
#include <string>
#include <vector>

#include "common/console.hpp"
#include "genealogy/node_table.hpp"
#include "mutation/data_set_tables.hpp"
#include "output/run_files.hpp"
#include "settings/run_counters.hpp"
#include "settings/settings.hpp"
#include "statistics/statistics_state.hpp"

namespace gridelle {

// Largest distance class the files report:
// max(dim_sample1, dim_sample2, phase_lattice_x0) / sample_spacing.
int reported_distance_classes(const Settings& s);

// At the start of every data set, after the data-set tables are created: the
// per-locus results and data-set accumulators to 0, allele_max to -1000 and
// allele_min to 1000 in `ds`, mrca and mrca_mean to 0, and the caller's
// allele_count_mean to 0.
void reset_means(StatisticsState& st, const Settings& s, DataSetTables& ds, float& allele_count_mean);

// Once per data set when generic_computations is set, after the data set's statistics.
// Opens the two run files at data set 1, writes the iterative identity line
// (the data set's Q1_mean, and `q1_run`, the run sums of Q1_mean / data_set_count over
// the data sets so far), and at the last data set writes the run summary from
// the run's figures. The files stay open, under their temporary names, until
// StatisticsFiles::finish. A file that cannot be opened stops the run
// (status 1).
void write_mean_statistics(Console& con, const StatisticsState& st, StatisticsFiles& files, const Settings& s,
                           const RunCounters& rc, const std::vector<double>& q1_run, const RunFigures& fig,
                           int mrca_max);

// After the run summary of "Various_Statistics.txt" (the last data set):
// appends `text` to the file; a file that cannot be written stops the run
// (status 1).
void append_various_statistics(Console& con, StatisticsFiles& files, const std::string& text);

// Once per data set after its diversity statistics: the data set's row of
// "Iterative_Statistics.txt" (opened with its header at data set 1, and open
// until StatisticsFiles::finish; failure stops the run with status 1).
void write_iterative_statistics_row(Console& con, const StatisticsState& st, StatisticsFiles& files,
                                    const Settings& s, const RunCounters& rc, const DataSetTables& ds,
                                    float allele_count_mean);

// Tidy_Statistics: the long tables beside the two iterative files, with the
// header `data_set locus statistic class value` (tab-separated; NA where a
// column does not apply, and as the value of an identity class without pairs).
// Each is opened with its header at data set 1 and stays open until
// StatisticsFiles::finish; failure stops the run with status 1.
//
// The data set's identity rows: Qr, the data set's identity at class r
// (NA when `pairs[r]` is 0), and meanQr, `q1_run` scaled to the data sets so
// far (NA while `seen[r]` is false: no data set had a pair in the class).
void write_tidy_identity_rows(Console& con, StatisticsFiles& files, const Settings& s, const RunCounters& rc,
                              const std::vector<double>& Q1_mean, const std::vector<std::int64_t>& pairs,
                              const std::vector<double>& q1_run, const std::vector<bool>& seen);
// The data set's rows of every statistic of its Iterative_Statistics.txt
// row: one per locus, and the mean over the loci with locus NA.
void write_tidy_statistics_rows(Console& con, const StatisticsState& st, StatisticsFiles& files,
                                const Settings& s, const RunCounters& rc, const DataSetTables& ds,
                                float allele_count_mean);

// At the last data set: the run's means of Various_Statistics.txt (its
// figures before any block appended to it), data set NA, with the identity
// of class r as Qr (NA where `seen[r]` is false).
void write_tidy_various_rows(Console& con, StatisticsFiles& files, const Settings& s,
                             const std::vector<double>& q1_run, const std::vector<bool>& seen,
                             const RunFigures& fig, int mrca_max);

// The statistics of one data set, after its last locus, and their additions
// to the run sums `run`: identity probabilities, and diversity statistics
// when Iterative_Statistics is set, with a regular sample design (generic_computations);
// the share of the mean MRCA (generic_computations) and of the within-individual
// coalescence time (generic_computations, diploids); the identity matrix
// (Prob_Id_Matrix, regular sample design); the largest MRCA.
void data_set_statistics(Console& con, StatisticsState& st, const Settings& s, const RunCounters& rc, const DataSetTables& ds, PlainTotals& run);

// After the last data set: "Matrix_ProbId.txt" from the run sums of the
// identity between deme pairs when Prob_Id_Matrix is set with a regular
// sample design.
void run_end_statistics(Console& con, const std::vector<double>& qmatrix, const Settings& s);

}  // namespace gridelle
