#pragma once
// Genepop data files: one file per data set (named by genepop_file_name),
// holding a title line with the run's main settings, one line per locus
// name, and one "pop" block per sampled deme with one line per sampled
// individual: its name (its deme's coordinates "x y", or with
// Genepop_Names=unique its VCF sample name "x3y5i2"), a comma, then its
// genotypes, each after a blank. Every allelic state is written with three
// digits, so a state above 999 cannot be written and stops the run.
//
// The formatters below write onto any stream; write_data_set_file
// (output_files.hpp) opens the data set's file and calls them.
#include <ostream>

#include "common/console.hpp"
#include "genealogy/node_table.hpp"
#include "mutation/data_set_tables.hpp"
#include "output/output_files.hpp"
#include "settings/run_counters.hpp"
#include "settings/settings.hpp"

namespace gridelle {

// The title line, which names the data set's file, then "locus1" ..
// "locus<n_locus>", one a line.
void write_genepop_header(std::ostream& out, const Settings& s, const RunCounters& rc,
                          const DataSetTables& ds);

// The whole file of data set rc.rep: the header, then every sampled
// individual with its genotype at loci 1..n_locus. Returns false when a
// state above 999 stopped it; the stream then ends with the individual's
// line up to the gene before that state.
bool write_genepop(std::ostream& out, const Settings& s, const RunCounters& rc, const DataSetTables& ds);

// Prints the four lines at row 15 that say a state above 999 cannot be
// written, and ends the run with status -1.
[[noreturn]] void genepop_state_too_large(Console& con);

// A lower bound of 0 lets a gene carry state 0, written 000, which Genepop
// readers take as missing data. When Genepop files are written and a state 0
// can occur (a model other than IAM with Allelic_Lower_Bound <= 0, and under
// KAM only with a drawn MRCA state), prints a one-time "!!" warning while the
// last data set is processed (rc.rep == data_set_count). Returns true when printed.
// write_data_set_file calls it; nothing else needs to.
bool genepop_zero_state_warning(Console& con, const Settings& s, const RunCounters& rc);

}  // namespace gridelle
