#pragma once
// DG2002-format data files (single-locus input of the Brevane program): per
// population, how many sampled genes carry each allelic state.
//  - ecriture_fichiers_DG2002SMM (SMM, TPM, GSM): a line of sample sizes, then
//    per population a "pop" block of "state count" lines, the states numbered
//    from the smallest one seen at the locus;
//  - ecriture_fichiers_DG2002KAM (IAM, KAM): per population one line of the
//    counts of the states Kmin..Kmax, ended by ";".
#include <filesystem>
#include <string>
#include <vector>

#include "common/console.hpp"
#include "common/coord.hpp"
#include "common/run_counters.hpp"
#include "genealogy/node_table.hpp"
#include "settings/settings.hpp"

namespace gridelle {

// `fichier_stepsim`, the data-set number, and ".txt" when requested.
std::string dg2002_file_name(const Settings& s, int rep);

// Number of populations: the specific design's node count, otherwise
// dim_sample1 x dim_sample2.
int dg2002_population_count(const Settings& s);

// Population (from 1) of sampled gene g: by the sample position of its deme
// for a regular sample (running along x within a row, rows in y), by its
// rank in the gene order for a specific sample design.
int dg2002_population(const Settings& s, const std::vector<Coord>& coord_individus, int g);

// Both writers use s.Kmin and s.Kmax as the state range (under IAM the driver
// has set them to the data set's smallest and largest states), write the file
// of data set `counters.rep` in `dir` (the working directory when empty) and
// close it. A file that cannot be opened ends the run with status 1.
void ecriture_fichiers_DG2002SMM(Console& con, const Settings& s, const RunCounters& counters,
                                 const DataSetTables& data, const NodeTable& noeud,
                                 const std::filesystem::path& dir = {});
void ecriture_fichiers_DG2002KAM(Console& con, const Settings& s, const RunCounters& counters,
                                 const DataSetTables& data, const NodeTable& noeud,
                                 const std::filesystem::path& dir = {});

// The writer of the run's model: KAM layout under IAM ('2') and KAM ('3'),
// SMM layout otherwise.
void ecriture_fichiers_DG2002(Console& con, const Settings& s, const RunCounters& counters,
                              const DataSetTables& data, const NodeTable& noeud,
                              const std::filesystem::path& dir = {});

}  // namespace gridelle
