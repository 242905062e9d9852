#pragma once
// Rates that run but do not give the study written: a mutation rate of 0
// (a Mutation_Rate line left out), under which every locus is monomorphic.
#include <string>
#include <vector>

#include "common/console.hpp"
#include "input/study_checks.hpp"
#include "settings/settings.hpp"

namespace gridelle {

// Mutation_Rate=0 (or left out) under a model that reads it (every model but
// SNP): refused, like a run of no locus, when data or statistics files are
// asked for, since every locus of every data set would show one allele;
// otherwise a "!!" warning on both streams. Nothing for a rate above 0.
// `priors_file` names the priors file of a run whose priors do not draw
// Mutation_Rate (empty otherwise), for the messages.
void check_mutation_rate(const Settings& s, const KeywordLines& lines, Console& con,
                         const std::string& filename, const std::string& priors_file = "");

// The lines of the start-up warning about each linear size change of a
// phase the run reaches whose whole-number rate (the rule of
// Linear_Size_Change_Rate=Integer, the default) is not the exact rate from
// one size to the other: the rate used, the rate written, and the size the
// demes keep or reach; each line framed by "!!". Empty when there is
// nothing to warn about, and when the file gives Linear_Size_Change_Rate
// (Exact, or Integer written on purpose).
std::vector<std::string> linear_size_change_warning(const Settings& s, const KeywordLines& lines);

}  // namespace gridelle
