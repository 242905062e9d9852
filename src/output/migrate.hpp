#pragma once
// Migrate-format data file of one data set (named by migrate_file_name): a
// title line, then one block per sampled deme opened by a population line,
// one line per individual with its alleles as numbers or, under IAM and KAM
// on request, as letters.
//
// write_data_set_file (output_files.hpp) opens the file and calls the
// formatter below.
#include <ostream>

#include "common/console.hpp"
#include "genealogy/node_table.hpp"
#include "mutation/data_set_tables.hpp"
#include "output/output_files.hpp"
#include "settings/run_counters.hpp"
#include "settings/settings.hpp"

namespace gridelle {

// The whole file of data set counters.rep. Letters are written only when
// requested and the model is IAM or KAM.
void write_migrate(std::ostream& out, const Settings& s, const RunCounters& counters,
                   const DataSetTables& data);

// Letter coding requested under SMM, TPM or GSM, whose states have no
// letters: says once, at the last data set, that the numbers are written.
// Returns true when printed.
bool migrate_letter_notice(Console& con, const Settings& s, const RunCounters& counters);

}  // namespace gridelle
