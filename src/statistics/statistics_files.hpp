#pragma once
// The data-set statistics' reset point, their computation with their
// additions to the run sums, and the files through which the statistics
// leave the program: "Various_Statistics.txt" (the run's means),
// "Iterative_IdProb.txt" (identity by distance per data set) and
// "Iterative_Statistics.txt" (every per-locus statistic per data set), all in
// the working directory.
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
// max(dim_sample1, dim_sample2, dimRes1G0) / vide_sample.
int reported_distance_classes(const Settings& s);

// At the start of every data set, after the data-set tables are created: the
// per-locus results and data-set accumulators to 0, allele_max to -1000 and
// allele_min to 1000 in `ds`, mrca and mrca_moy to 0, and the caller's
// nbre_allele_moy to 0.
void ini_moy(StatisticsState& st, const Settings& s, DataSetTables& ds, float& nbre_allele_moy);

// Once per data set when calculoui is set, after the data set's statistics.
// Opens the two run files at data set 1, writes the iterative identity line
// (the data set's Q1_moy, and `q1_run`, the run sums of Q1_moy / repet over
// the data sets so far), and at the last data set writes the run summary from
// the run's figures. The files stay open, under their temporary names, until
// StatisticsFiles::finish. A file that cannot be opened stops the run
// (status 1).
void ecriture_fichier_moyennes(Console& con, const StatisticsState& st, StatisticsFiles& files, const Settings& s,
                               const RunCounters& rc, const std::vector<double>& q1_run,
                               const RunFigures& fig, int mrca_max);

// After the run summary of "Various_Statistics.txt" (the last data set):
// appends `text` to the file; a file that cannot be written stops the run
// (status 1).
void append_various_statistics(Console& con, StatisticsFiles& files, const std::string& text);

// Once per data set after its diversity statistics: the data set's row of
// "Iterative_Statistics.txt" (opened with its header at data set 1, and open
// until StatisticsFiles::finish; failure stops the run with status 1).
void ecriture_fichier_Fis_Het(Console& con, const StatisticsState& st, StatisticsFiles& files, const Settings& s,
                              const RunCounters& rc, const DataSetTables& ds, float nbre_allele_moy);

// The statistics of one data set, after its last locus, and their additions
// to the run sums `run`: identity probabilities, and diversity statistics
// when Iterative_Statistics is set, with a regular sample design (calculoui);
// the share of the mean MRCA (calculoui) and of the within-individual
// coalescence time (calculoui, diploids); the identity matrix
// (Prob_Id_Matrix, regular sample design); the largest MRCA.
void data_set_statistics(Console& con, StatisticsState& st, const Settings& s,
                         const RunCounters& rc, const NodeTable& noeud, const DataSetTables& ds,
                         PlainTotals& run);

// After the last data set: "Matrix_ProbId.txt" from the run sums of the
// identity between deme pairs when Prob_Id_Matrix is set with a regular
// sample design.
void run_end_statistics(Console& con, const std::vector<double>& qmatrix, const Settings& s);

}  // namespace gridelle
