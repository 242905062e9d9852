#pragma once
// The statistics accumulators' reset points and the files through which the
// statistics leave the program: "Various_Statistics.txt" (the run's means),
// "Iterative_IdProb.txt" (identity by distance per data set) and
// "Iterative_Statistics.txt" (every per-locus statistic per data set), all in
// the working directory. Also the statistics steps of the data-set loop.
#include "common/console.hpp"
#include "common/run_counters.hpp"
#include "genealogy/node_table.hpp"
#include "settings/settings.hpp"
#include "statistics/statistics_state.hpp"

namespace gridelle {

// Largest distance class the files report:
// max(dim_sample1, dim_sample2, dimRes1G0) / vide_sample.
int reported_distance_classes(const Settings& s);

// Once, before the first data set: every run accumulator to 0, the caller's
// mrca_moy_glob included.
void ini_moy_glob(StatisticsState& st, const Settings& s, double& mrca_moy_glob);

// At the start of every data set, after the data-set tables are created: the
// per-locus results and data-set accumulators to 0, allele_max to -1000 and
// allele_min to 1000 in `ds`, mrca and mrca_moy to 0, and the caller's
// nbre_allele_moy to 0.
void ini_moy(StatisticsState& st, const Settings& s, DataSetTables& ds, float& nbre_allele_moy);

// Once per data set when calculoui is set, after the data set's statistics
// and after mrca_moy / repet has been added to mrca_moy_glob. Opens the two
// run files at data set 1, writes the iterative identity line, and at the
// last data set writes the run summary and closes both files. A file that
// cannot be opened stops the run (status 1).
void ecriture_fichier_moyennes(Console& con, StatisticsState& st, const Settings& s,
                               const RunCounters& rc, double mrca_moy_glob, int mrca_max);

// Once per data set right after calcul_hetero_fis: the data set's row of
// "Iterative_Statistics.txt" (created with its header at data set 1, appended
// to later, with up to 20 retries 50 ms apart; failure stops the run with
// status 1).
void ecriture_fichier_Fis_Het(Console& con, const StatisticsState& st, const Settings& s,
                              const RunCounters& rc, const DataSetTables& ds,
                              float nbre_allele_moy);

// The statistics of one data set, after its last locus (steps 11 and 12 of
// the data-set loop): identity probabilities, diversity statistics and their
// files when calculoui is set (adding ds.mrca_moy / repet to mrca_moy_glob),
// the identity matrix when Prob_Id_Matrix is set, and, at the last data set,
// the warnings for what a specific sample design cannot compute.
void dataset_statistics(Console& con, StatisticsState& st, const Settings& s,
                        const RunCounters& rc, const NodeTable& noeud, const DataSetTables& ds,
                        double& mrca_moy_glob, float nbre_allele_moy);

// After the last data set: "Matrix_ProbId.txt" when Prob_Id_Matrix is set
// with a regular sample design.
void run_end_statistics(Console& con, const StatisticsState& st, const Settings& s);

}  // namespace gridelle
