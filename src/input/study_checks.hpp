#pragma once
// Checks of settings that run, but whose data would mean something other
// than the study written: a sample that sits in one deme, loci with a single
// allelic state, a kernel parameter left out, a sample larger than its deme,
// a run that writes no data set or no locus, and phases whose dispersal a
// constant-dispersal run does not follow. Each refusal prints its lines on
// the console and on standard error and raises FatalError(-1), before the
// first random draw.
#include <map>
#include <string>
#include <vector>

#include "common/console.hpp"
#include "common/storage.hpp"
#include "settings/settings.hpp"

namespace gridelle {

// The settings lines that were read: each keyword, as the reader's table
// spells it (phase keywords with their digit), and the number in the file
// of its last line. A keyword that is not there was left out.
using KeywordLines = std::map<std::string, int>;

// The output files a settings file asks for, as the refusals list them
// ("genepop=true (the default), Migrate=true"):
//  - Genotypes: the files of genotypes or of their statistics, which loci
//    without variation leave empty of meaning; a flag not given is "(the
//    default)" when it is on by default, "(set by the checks)" otherwise;
//  - RunFiles: every file a run writes data to; a flag not given is "(the
//    default)".
enum class OutputGroup { Genotypes, RunFiles };
std::string outputs_on(const Settings& s, const KeywordLines& lines, OutputGroup group);

// The checks of the settings alone, after every other check; `filename`
// is the settings file named in the messages.
void check_study(const Settings& s, const KeywordLines& lines, Console& con, const std::string& filename);

// The parameters each kernel of a phase the run reaches reads (its row of
// kernel_table.hpp), each with its own line: Total_Emigration_Rate<p> for
// 'b', 'P', 'g' and 'f', Pareto_Shape<p> for 'P', Geometric_Shape<p> for 'g'
// and 'f', the three Sichel_<...><p> for 'S', and disp_max<p> for 'P', 'g',
// 'f' and 'S' when Total_Range_Dispersal=true. Run before the checks of
// their values.
void check_kernel_parameters(const Settings& s, const KeywordLines& lines, Console& con,
                             const std::string& filename);

// The lines of the start-up warning for Constant_Dispersal=true with phases
// the run reaches that differ in kernel, range or lattice, each framed by
// "!!"; empty when there is nothing to warn about.
std::vector<std::string> constant_dispersal_warning(const Settings& s);

// The sample against the phase-0 deme sizes of the density matrix read at
// start-up (Specific_Density_Design=true): every sampled node holds at least
// Ind_Per_Pop_Sampled individuals. Nothing without that design.
void check_sample_in_density_matrix(const Settings& s, const Matrix<int>& deme_sizes, Console& con);

}  // namespace gridelle
