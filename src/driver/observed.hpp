#pragma once
// The statistics of real data: `gridelle SettingsFile=study.txt
// --observed=data.gen --coordinates=coords.txt` reads a Genepop file and the
// demes of its populations, and writes to ObservedStatistics.txt, in the
// working directory, the header and one row with the columns of the study's
// ReferenceTable.txt (every parameter NA), computed by the same code from
// the same settings. Nothing is simulated: no data file, no simul_pars.txt.
#include <string>
#include <vector>

#include "common/console.hpp"
#include "driver/run.hpp"
#include "settings/settings.hpp"
#include "statistics/sample_genotypes.hpp"
#include "statistics/summary_table.hpp"

namespace gridelle {

// The first cell of the observed row, where a reference table has the
// data-set number; the bootstrap of the row draws from the generator of
// data set 0 (Random_Seeds, 0), a number no simulated data set has.
inline constexpr const char* kObservedRowName = "observed";
inline constexpr int kObservedDataSet = 0;

// True when the command line asks for the observed route (--observed or
// --coordinates given).
inline bool is_observed_command(const CommandLine& cl) {
  return !cl.observed.empty() || !cl.coordinates.empty();
}

// Reads the two files against the settings `s`: the coordinates must lie
// on the lattice of phase 0 and the file's ploidy be the settings'. A locus
// with no typed genotype is left out, with a warning; a file with no typed
// genotype is refused. Every refusal prints its lines and raises
// FatalError.
SampleGenotypes read_observed_sample(Console& con, const Settings& s, const std::string& genepop_file,
                                     const std::string& coordinates_file);

// The parameter columns of the study's reference table: the output
// parameters of its priors file (read and checked), none without one, and
// none, with a warning, when the file cannot be opened.
std::vector<std::string> observed_parameter_names(Console& con, const Settings& s);

// ObservedStatistics.txt: the header of the reference table of `s` with the
// parameters `parameter_names`, and the row of `sample`; `progress` (when
// given) follows the regressions between individuals.
std::string observed_table(const Settings& s, const std::vector<std::string>& parameter_names,
                           const SampleGenotypes& sample, PairProgress* progress = nullptr);

// The whole route; returns 0 after writing the file.
int observed_main(Console& con, const CommandLine& cl);

}  // namespace gridelle
