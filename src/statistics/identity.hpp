#pragma once
// Identity in state of sampled genes by distance along the rows and columns
// of the sample, within diploid individuals and between every pair of sampled
// demes; and the coalescence time of the two genes of each individual.
#include <vector>

#include "common/console.hpp"
#include "genealogy/node_table.hpp"
#include "mutation/data_set_tables.hpp"
#include "settings/run_counters.hpp"
#include "settings/settings.hpp"
#include "statistics/statistics_state.hpp"

namespace gridelle {

// Qr for every locus of the data set (Q1) and its mean over the loci
// (Q1_mean) and, for diploids, the within-individual identity (Qind2,
// Qind_mean). Regular sample design only.
void identity_probabilities(Console& con, StatisticsState& st, const Settings& s, const RunCounters& rc, const DataSetTables& ds);
// Their additions to the run sums: Q1_mean / data_set_count per distance class, and
// Qind_mean / data_set_count for diploids.
void add_identity_to_run(const StatisticsState& st, const Settings& s, PlainTotals& run);

// Within-individual coalescence times of locus rc.locus (diploids): adds to
// coa_time_sum and coa_individuals, and at the last locus sets coa_time_mean. A
// genealogy in which two genes of an individual have no common ancestor stops
// the run (status -1) after listing both lineages.
void within_individual_coalescence(Console& con, StatisticsState& st, const Settings& s,
                                   const RunCounters& rc, const NodeTable& node_table);
// Its addition to the run sums: coa_time_mean / data_set_count.
void add_coalescence_to_run(const StatisticsState& st, const Settings& s, PlainTotals& run);

// Identity between the genes of every pair of sampled demes: QMatrix per
// locus, QMatrix_mean over loci.
void identity_matrix_probabilities(Console& con, StatisticsState& st, const Settings& s,
                                   const RunCounters& rc,
                                   const DataSetTables& ds);
// Its addition to the run sums: QMatrix_mean / data_set_count per cell.
void add_identity_matrix_to_run(const StatisticsState& st, const Settings& s, PlainTotals& run);

// Writes the run's identity between deme pairs (`cells`, laid out as a
// DemePairTable of the sample) to "Matrix_ProbId.txt" (cells with pairs only).
void write_identity_matrix(Console& con, const std::vector<double>& cells, const Settings& s);

}  // namespace gridelle
