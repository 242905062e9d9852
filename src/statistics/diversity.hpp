#pragma once
// Per-locus diversity statistics of a data set: observed heterozygosity,
// Nei's gene diversity, DeltaH under GSM, variance of allele size, the M
// statistic of Garza & Williamson and Fis, and their means over the loci;
// what they add to the run sums; after the last data set the means with
// standard errors, the model's expectations and the console summary.
#include <array>

#include "common/console.hpp"
#include "genealogy/node_table.hpp"
#include "mutation/data_set_tables.hpp"
#include "settings/run_counters.hpp"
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

// The data set's values per locus and their means over the loci (Kmin and
// Kmax of the data set, ds.Kmin..ds.Kmax, bound the frequency table). Calls
// var_allele when s.want_Var is set. DeltaH under a model other than GSM, with
// too many alleles or with a sample other than 200 or 60 genes stops the run
// (status 1).
void hetero_fis_data_set(Console& con, StatisticsState& st, const Settings& s, const RunCounters& rc, const DataSetTables& ds);
// Their additions to the run sums: the sums of squares of the per-locus
// values, then the data set's means.
void add_diversity_to_run(const StatisticsState& st, const Settings& s, PlainTotals& run);

// Variance of allele size and M per locus, and their means over the loci.
void var_allele(Console& con, StatisticsState& st, const Settings& s, const RunCounters& rc, const DataSetTables& ds);

// The run's diversity figures on the console, after the last data set
// (finish_run_sums has made them).
void print_run_diversity(Console& con, const RunFigures& f, const Settings& s);

}  // namespace gridelle
