#pragma once
// Migrate-format data file of one data set: a title line, then one block per
// sampled deme opened by a population line, one line per individual with its
// alleles as numbers or, under IAM and KAM on request, as letters.
#include <filesystem>
#include <string>

#include "common/console.hpp"
#include "common/run_counters.hpp"
#include "genealogy/node_table.hpp"
#include "settings/settings.hpp"

namespace gridelle {

// `fichier_migrate`, the data-set number, and ".txt" when requested.
std::string migrate_file_name(const Settings& s, int rep);

// Writes and closes the Migrate file of data set `counters.rep` in `dir`
// (the working directory when empty). A file that cannot be opened ends the
// run with status 1. Letter coding requested under SMM, TPM or GSM, where the
// states have no letters, writes the numbers and says so once, at the last
// data set.
void ecriture_fichier_migrate(Console& con, const Settings& s, const RunCounters& counters,
                              const DataSetTables& data, const NodeTable& noeud,
                              const std::filesystem::path& dir = {});

}  // namespace gridelle
