#pragma once
// Identity in state of sampled genes by distance along the rows and columns
// of the sample, within diploid individuals and between every pair of sampled
// demes; and the coalescence time of the two genes of each individual.
#include "common/console.hpp"
#include "common/run_counters.hpp"
#include "genealogy/node_table.hpp"
#include "settings/settings.hpp"
#include "statistics/statistics_state.hpp"

namespace gridelle {

// Qr for every locus of the data set (Q1, Q1_moy, Q1_moy_glob) and, for
// diploids, the within-individual identity (Qind2, Qind_moy, Qind_moy_glob).
// Regular sample design only.
void calcul_proba_identite(Console& con, StatisticsState& st, const Settings& s,
                           const RunCounters& rc, const NodeTable& noeud, const DataSetTables& ds);

// Within-individual coalescence times of locus rc.locus (diploids): adds to
// temps_coa and compteur3, and at the last locus sets temps_coa_moy and adds
// it to coa_moy_glob. A genealogy in which two genes of an individual have no
// common ancestor stops the run (status -1) after listing both lineages.
void calcul_coa_individuel(Console& con, StatisticsState& st, const Settings& s,
                           const RunCounters& rc, const NodeTable& noeud);

// Identity between the genes of every pair of sampled demes: QMatrix per
// locus, QMatrix_Moy over loci, QMatrix_Moy_Glob over data sets.
void calcul_proba_identite_matrice(Console& con, StatisticsState& st, const Settings& s,
                                   const RunCounters& rc, const NodeTable& noeud,
                                   const DataSetTables& ds);

// Writes QMatrix_Moy_Glob to "Matrix_ProbId.txt" (cells with pairs only).
void ecriture_matrice_proba_id(Console& con, const StatisticsState& st, const Settings& s);

}  // namespace gridelle
