#pragma once
// Per-locus diversity statistics of a data set: observed heterozygosity,
// Nei's gene diversity, DeltaH under GSM, variance of allele size, the M
// statistic of Garza & Williamson and Fis; their means over the loci, their
// accumulation over the data sets, and after the last data set the means
// with standard errors, the model's expectations and the console summary.
#include <array>

#include "common/console.hpp"
#include "common/run_counters.hpp"
#include "genealogy/node_table.hpp"
#include "settings/settings.hpp"
#include "statistics/statistics_state.hpp"

namespace gridelle {

// Expected gene diversity under GSM for a number of alleles (the index),
// for samples of 200 and of 60 genes.
extern const std::array<double, 156> Hexp_GSMs100;
extern const std::array<double, 61> Hexp_GSMs30;

// Largest number of alleles the expected-diversity table of a sample of
// n_genes genes covers; -1 when there is no table for that sample size.
int hexp_gsm_table_limit(int n_genes);

// Everything above for the current data set (Kmin and Kmax as s holds them
// now), and, when rc.rep == s.repet, the final means, Hexp, Vexp and the
// console summary. Calls var_allele when s.Varoui is set. DeltaH under a
// model other than GSM, with too many alleles or with a sample other than 200
// or 60 genes stops the run (status 1).
void calcul_hetero_fis(Console& con, StatisticsState& st, const Settings& s,
                       const RunCounters& rc, const NodeTable& noeud, const DataSetTables& ds);

// The two parts of calcul_hetero_fis: the data set's values, their means
// over the loci and their addition to the run sums; then, after the last
// data set, the means over the data sets, the standard errors, Hexp, Vexp
// and the console summary.
void hetero_fis_data_set(Console& con, StatisticsState& st, const Settings& s,
                         const RunCounters& rc, const NodeTable& noeud, const DataSetTables& ds);
void hetero_fis_run_end(Console& con, StatisticsState& st, const Settings& s);

// Variance of allele size and M per locus, their means over the loci, and
// their accumulation over the data sets.
void var_allele(Console& con, StatisticsState& st, const Settings& s, const RunCounters& rc,
                const NodeTable& noeud, const DataSetTables& ds);

}  // namespace gridelle
