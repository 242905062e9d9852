#pragma once
// Rates that run but do not give the study written: a mutation rate of 0
// (a Mutation_Rate line left out), under which every locus is monomorphic.
#include <string>
#include <vector>

#include "common/console.hpp"
#include "settings/settings.hpp"
#include "settings/study_checks.hpp"

namespace gridelle {

// Mutation_Rate=0 (or left out) under a model that reads it (every model but
// SNP): refused, like a run of no locus, when data or statistics files are
// asked for, since every locus of every data set would show one allele;
// otherwise a "!!" warning on both streams. Nothing for a rate above 0.
// `priors_file` names the priors file of a run whose priors do not draw
// Mutation_Rate (empty otherwise), for the messages.
void check_mutation_rate(const Settings& s, const KeywordLines& lines, Console& con,
                         const std::string& filename, const std::string& priors_file = "");

}  // namespace gridelle
