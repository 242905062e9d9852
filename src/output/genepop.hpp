#pragma once
// Genepop data files: one file per data set, named fichier_genepop + rep
// (+ ".txt"), holding a title line with the run's main settings, one line per
// locus name, and one "pop" block per sampled deme with one line per sampled
// individual. Every allelic state is written with three digits, so a state
// above 999 cannot be written and stops the run.
#include <fstream>
#include <string>

#include "common/console.hpp"
#include "common/run_counters.hpp"
#include "genealogy/node_table.hpp"
#include "settings/settings.hpp"

namespace gridelle {

// fichier_genepop, then rep in decimal, then ".txt" when txt_extensionbool.
std::string genepop_file_name(const Settings& s, int rep);

// Opens the file of data set rc.rep in the working directory (replacing an
// existing one), writes the title line and the locus lines, and leaves it
// open in `fgenepop`. A file that cannot be opened is fatal (status 1).
void entete_fichier(Console& con, const Settings& s, const RunCounters& rc,
                    const DataSetTables& ds, std::ofstream& fgenepop);

// The whole file of data set rc.rep: header, then every sampled individual
// with its genotype at loci 1..n_locus, then closes it. A state above 999
// prints the four-line message at row 15 and is fatal (status -1), leaving
// the part already written on disk. At the last data set it first gives the
// state-0 warning below when it applies.
void ecriture_fichier(Console& con, const Settings& s, const RunCounters& rc,
                      const DataSetTables& ds, const NodeTable& noeud);

// A lower bound of 0 lets a gene carry state 0, written 000, which Genepop
// readers take as missing data. When Genepop files are written and a state 0
// can occur (a model other than IAM with Allelic_Lower_Bound <= 0, and under
// KAM only with a drawn MRCA state), prints a one-time "!!" warning while the
// last data set is processed (rc.rep == repet). Returns true when printed.
// ecriture_fichier calls it; nothing else needs to.
bool genepop_zero_state_warning(Console& con, const Settings& s, const RunCounters& rc);

}  // namespace gridelle
