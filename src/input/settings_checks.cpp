/*
 * Turns the draft read from a settings file into the Settings a run uses, or ends the program at
 * the first value it cannot accept. check_settings applies the checks to one Settings object in a
 * fixed order; some of them repair or derive fields that later checks read, so the order matters.
 * A refusal prints the problem and the keywords to mend, then calls fatal, while a conflict with a
 * plain repair is printed, corrected and followed by a wait for a key. The helpers on phases,
 * reach and sample size give the checks one shared notion of what a run will simulate.
 */
#include "input/settings_checks.hpp"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/fatal.hpp"
#include "common/text.hpp"
#include "dispersal/kernels.hpp"
#include "input/rate_checks.hpp"
#include "input/settings_reader.hpp"
#include "mutation/dna_sites.hpp"
#include "settings/statistic_groups.hpp"

namespace gridelle {
namespace {

// Expected-diversity tables of the DeltaH statistic: the last number of
// alleles they hold, for samples of 200 and of 60 genes.
constexpr int kLastAllelesOf200Genes = 155;
// A sample of 60 genes cannot show more than 60 alleles, so this bound is also the largest count
// possible, whereas the one for 200 genes stops short of the sample size. check_delta_h picks
// between the two.
constexpr int kLastAllelesOf60Genes = 60;

std::string str(int v) { return std::to_string(v); }
// The overloads cover int, long long and double only. A std::size_t would convert equally well to
// each of them and the call would not compile, which is why callers cast sizes to long long first.
std::string str(long long v) { return std::to_string(v); }
// "%g" keeps six significant digits and drops trailing zeros: 0.0005 stays 0.0005, but 1234567
// becomes 1.23457e+06. Whole-number settings should therefore go through the integer overloads, so
// that the user sees the value as it was written.
std::string str(double v) { return format("%g", v); }
std::string str_bool(bool v) { return v ? "true" : "false"; }
// Makes the suffix of the keywords that exist once per phase: "Void_Nodes" + digit(2) is
// Void_Nodes2. A change during phase p ends where the next phase begins, hence the calls with p +
// 1 for the matching Gn keyword.
std::string digit(int p) { return std::to_string(p); }

// A zero character stands for a code that was not given; written raw it would put an invisible
// byte into the message, so it gets a readable word instead.
std::string code_text(char c) { return c == '\0' ? std::string("(nothing)") : echo_text(std::string(1, c)); }

// For notices after which the run goes on: standard output only, unlike refuse, which also writes
// to standard error.
void print_lines(Console& con, std::initializer_list<std::string> lines) {
  for (const std::string& l : lines) con.print(l + "\n");
}

// A refusal writes every line to standard output and to standard error.
[[noreturn]] void refuse(Console& con, std::initializer_list<std::string> lines) {
  // The line end is added here, so a text needs one of its own only where a blank line is wanted,
  // as in the headings that start with "\n".
  for (const std::string& l : lines) refusal_print(con, l + "\n");
  fatal(-1, "settings refused");
}

// A refusal whose lines are printed raw (their line ends as written), then
// the line that says what to mend, on a line of its own.
[[noreturn]] void refuse_raw(Console& con, std::initializer_list<std::string> texts, const std::string& fix,
                             const char* what) {
  // Nothing is added to these texts. Callers start each of them with "\n", so the last one leaves
  // its line open.
  for (const std::string& text : texts) refusal_print(con, text);
  // The leading line end closes the raw text above; without it the advice would run on from
  // "Programm aborted".
  refusal_print(con, "\n" + fix + "\n");
  fatal(-1, what);
}

// Where the settings that a message writes as "Keyword=value" stand in the
// file: "In F: Mutation_Rate is on line 8, Ploidy is not in the file (the
// default)", in the order the message names them; empty when it names none.
std::string where_in_file(const KeywordLines& lines, const std::string& filename, const std::string& text) {
  // Pairs the position in the message with the keyword, so that the sort further down restores the
  // order of the message whatever order settings_keyword_names uses.
  std::vector<std::pair<std::size_t, std::string>> named;
  for (const std::string& k : settings_keyword_names()) {
    // "Keyword=value", or "Keyword:" before what is wrong with it.
    for (std::size_t at = text.find(k); at != std::string::npos; at = text.find(k, at + 1)) {
      // A blank stands in for the missing neighbour at either end of the text, so a keyword at the
      // very start counts as a whole word and one at the very end fails the test for "=" or ":".
      const char before = at == 0 ? ' ' : text[at - 1];
      const char after = at + k.size() < text.size() ? text[at + k.size()] : ' ';
      // Skips a hit inside a longer word, such as a keyword that is the tail of another one after
      // an underscore. The cast to unsigned char is needed because std::isalnum is undefined for
      // negative values, which bytes of non-ASCII text can be where char is signed.
      if (std::isalnum(static_cast<unsigned char>(before)) || before == '_' || before == '.') continue;
      // A keyword mentioned in passing gets no location. In "(Ind_Per_Pop0, Void_Nodes0 and the
      // zone settings)" neither name is followed by "=" or ":", so a caller with such a text has
      // to give the line numbers in its own advice.
      if (after != '=' && after != ':') continue;
      named.emplace_back(at, k);
      // The first accepted hit is enough: a keyword written twice in a message is still located
      // once.
      break;
    }
  }
  if (named.empty()) return "";
  // Pairs compare by their first member, so this orders the keywords by position in the message.
  std::sort(named.begin(), named.end());
  std::string where;
  for (const auto& [at, k] : named) {
    where += where.empty() ? "In " + filename + ": " : ", ";
    // A keyword without an entry was left out of the file, so the message says that its default is
    // in force instead of naming a line.
    const auto given = lines.find(k);
    where += given == lines.end() ? k + " is not in the file (the default)"
                                  : k + " is on line " + str(given->second);
  }
  return where;
}

// Refusal of one of the extra checks: a heading, the lines naming the
// settings, the usual last line, and where the settings named stand in the
// file.
[[noreturn]] void refuse_setting(Console& con, const KeywordLines& lines, const std::string& filename,
                                 std::initializer_list<std::string> texts, const std::string& fix = "") {
  // Collects the texts that where_in_file will search. The advice in `fix` stays out of it, so
  // keywords that only the advice names are not located, and advice built with `at` or setting_at
  // does not get its line numbers twice.
  std::string named;
  for (const std::string& l : texts) {
    refusal_print(con, l + "\n");
    named += l + "\n";
  }
  refusal_print(con, "Check input file : " + filename + " and start the program again....\n");
  if (!fix.empty()) refusal_print(con, "In " + filename + ": " + fix + "\n");
  // Comes last because it needs the whole message: one "In file: ..." line covers the keywords of
  // every text, not one line per text.
  const std::string where = where_in_file(lines, filename, named);
  if (!where.empty()) refusal_print(con, where + "\n");
  fatal(-1, "settings refused");
}

// "Gn1=100 (line 30)" or "Gn1=0 (no Gn1 line: the default)".
std::string at(const KeywordLines& lines, const std::string& keyword, int value) {
  return setting_at(lines, keyword, str(value));
}

// The multiples of `spacing` on either side of `value`, as a hint.
std::string nearest_multiples(int value, int spacing) {
  if (spacing < 1) return "";
  // The integer division drops the remainder, and the product is formed in long long so that the
  // next multiple above a value near the int limit does not overflow.
  const long long below = value / spacing * static_cast<long long>(spacing);
  const long long above = below + spacing;
  // For value 7 and spacing 3 the hint is "6 or 9". For value 2 and spacing 3 the multiple below
  // would be 0, which is no lattice coordinate or size, so the hint is just "3".
  return below >= spacing ? str(below) + " or " + str(above) : str(above);
}

// Remainder test of the checks: a whole multiple, with the remainder taken
// in floating point, so that a zero spacing never passes.
bool not_multiple(int value, int spacing) {
  // std::fmod(x, 0) is NaN, and NaN compares unequal to 0, so a spacing of 0 is reported as a
  // mismatch, where the integer operator % would be undefined. A negative divisor can still pass:
  // fmod(10, -2) is 0, and check_lattices refuses that period later.
  return std::fmod(static_cast<double>(value), static_cast<double>(spacing)) != 0.0;
}

// An empty optional means that the kernel code was not recognised. It matches no kernel here, so
// these tests can run before check_dispersal refuses the unknown code.
bool is_kernel(const std::optional<KernelCode>& k, KernelCode c) { return k && *k == c; }

// The qualified call selects the overload for a plain KernelCode in the enclosing namespace. A
// KernelCode also converts to an optional, so this function could accept the same argument; the
// qualifier keeps the two apart.
bool reads_emigration_rate(const std::optional<KernelCode>& k) {
  return k && gridelle::reads_emigration_rate(*k);
}

bool without_m0(const Settings& s) { return s.twoD_disp == TwoDMode::ProductWithoutM0; }

// Does the kernel of phase p move a lineage at all (before the range)?
bool kernel_moves(const Settings& s, int p) {
  // Only a kernel that reads the emigration rate can be stopped by a rate of 0. Other kernels
  // count as moving, and so does an unrecognised one. Whether a move is long enough to reach
  // another deme is left to mobility.
  const PhaseSettings& ph = s.phase[static_cast<std::size_t>(p)];
  if (reads_emigration_rate(ph.dispersal_kernel)) return ph.emigration_rate > 0;
  return true;
}

// Occupied nodes of phase p follow a period along each axis: the void
// period, or 1 where a zone or the density matrix decides.
int occupied_period(const Settings& s, int p) {
  const PhaseSettings& ph = s.phase[static_cast<std::size_t>(p)];
  // The value is a divisor in mobility, so a period below 1 must not get through; it becomes 1
  // here. A zone, or in phase 0 the density matrix, breaks the regular pattern, and 1 then stands
  // for "no known gap between demes".
  if (ph.zone || (p == 0 && s.specific_density_design) || ph.void_period < 1) return 1;
  return ph.void_period;
}

// The two first flags are not opposites. On a lattice of one deme `connected` holds and
// `moves_apart` does not; on a square lattice where only moves along x are long enough,
// `moves_apart` holds and `connected` does not. `x_blocked` tells check_genealogy_ends which axis
// to name.
struct Mobility {
  bool moves_apart = false;  // some lineage can reach another occupied deme
  bool connected = false;    // every occupied deme can be reached from every other
  bool x_blocked = false;    // along x, demes exist that no move reaches
};

// Works on counts of demes, not nodes. With 10 nodes along x and a void period of 2 there are 5
// demes, 2 nodes apart: a reach of 1 links none of them, a reach of 2 links neighbours, and
// neighbour by neighbour the whole axis. An axis with a single deme needs no link. The reach is an
// upper limit, so this tells what is possible, not how often it happens.
Mobility mobility(const Settings& s, int p) {
  const PhaseSettings& ph = s.phase[static_cast<std::size_t>(p)];
  const int v = occupied_period(s, p);
  const int nx = ph.phase_lattice_x / v;
  const int ny = ph.phase_lattice_y / v;
  const bool moves = kernel_moves(s, p);
  const DispersalReach r = dispersal_reach(s, p);
  const bool x_link = moves && r.x >= v;
  const bool y_link = moves && r.y >= v;
  Mobility m;
  m.x_blocked = nx > 1 && !x_link;
  m.connected = !m.x_blocked && (ny <= 1 || y_link);
  m.moves_apart = (nx > 1 && x_link) || (ny > 1 && y_link);
  return m;
}

// A false answer means that the sampled genes all start in one deme. A design that repeats the
// same node many times still counts as one deme, since the coordinates are compared and not the
// entries.
bool sample_spans_demes(const Settings& s) {
  if (s.specific_sample_design) {
    // Index 1 holds the x coordinates and index 2 the y coordinates. Reading entry 0 and using one
    // index for both lists relies on check_specific_lists, which has refused empty lists and lists
    // of unequal length.
    const std::vector<int>& xs = s.Spec_Sample_Coord[1];
    const std::vector<int>& ys = s.Spec_Sample_Coord[2];
    for (std::size_t k = 1; k < xs.size(); ++k)
      if (xs[k] != xs[0] || ys[k] != ys[0]) return true;
    return false;
  }
  // Several nodes at spacing 0 would lie on top of each other, so an axis spreads the sample only
  // with more than one node and a spacing other than 0. The per-axis spacings are the ones
  // check_sample_placement stored.
  return (s.dim_sample1 > 1 && s.sample_spacing_x != 0) || (s.dim_sample2 > 1 && s.sample_spacing_y != 0);
}

// ---------------------------------------------------------------------------
// The checks in their order.

void check_size_changes_and_constant_dispersal(Settings& s, const KeywordLines& lines, Console& con,
                                               const std::string& filename) {
  const auto& ph = s.phase;
  const std::string check_file = "Check input file : " + filename + " and start the program again....";
  // Whether a law needs an end is read from its traits, so a law added to kGrowthLaws takes part
  // in steps 1, 3 and 4 without a change here.
  const auto grows_without_end = [](GrowthLaw law) { return growth_law(law).needs_end; };
  // What to mend when the change of phase p has no end.
  const auto endless_fix = [&](int p) {
    const std::string change = "ContinuousDemeSizeVariation" + digit(p);
    // The change of phase p runs until phase p + 1 begins, so ContinuousDemeSizeVariation0 is tied
    // to Gn1, variation 1 to Gn2 and variation 2 to Gn3.
    const std::string gn = "Gn" + digit(p + 1);
    const auto given = lines.find(change);
    // The laws that need no end, then False.
    std::string endless;
    // Each word is followed by " or " and the word of GrowthLaw::None closes the list, so the
    // sentence reads well even when no other law can do without an end.
    for (const GrowthLawTraits& law : kGrowthLaws)
      if (!law.needs_end && law.law != GrowthLaw::None) endless += std::string(law.word) + " or ";
    return "In " + filename + ": " + change + "=" +
           std::string(growth_law(ph[static_cast<std::size_t>(p)].ContSizeChange).word) +
           (given == lines.end() ? "" : " (line " + str(given->second) + ")") + " needs phase " +
           digit(p + 1) + " to begin, but " + at(lines, gn, kNeverGn) + " means never: give " + gn +
           " the generation where the change ends, or use " + change + "=" + endless +
           std::string(growth_law(GrowthLaw::None).word);
  };

  // 1. Phase-0 size change without an end.
  if (grows_without_end(ph[0].ContSizeChange) && s.Gn1 == kNeverGn)
    refuse(con,
           {"\nContinuousDemeSizeVariation0 and/or Gn1 are misspecified:",
            "Gn1 should be < 2147483647 with ContinuousDemeSizeVariation0!=0",
            "This is because the continuous change in deme size is yet configured from",
            "Ind_Per_Pop0 to Ind_Per_Pop1 from G0 to Gn1 and not from a user defined growth rate",
            "infinitely long growth or decline is thus not yet configured.", check_file, endless_fix(0)});

  // 2. Constant dispersal forced.
  const bool single_population = ph[0].phase_lattice_x == 1 && ph[0].phase_lattice_y == 1 &&
                                 ph[1].phase_lattice_x == 1 && ph[1].phase_lattice_y == 1 &&
                                 ph[2].phase_lattice_x == 1 && ph[2].phase_lattice_y == 1;
  // With no later phase, or with a single deme in the phases tested, dispersal has nothing to
  // change with, so the tables need building only once. This is a repair and not a refusal: the
  // notice is printed, the flag set, and the run goes on after a key.
  if (!s.build_dispersal_once && (s.Gn1 == kNeverGn || single_population)) {
    print_lines(con, {"\nConstant dispersal is set to false but there is no change in time or a "
                      "single population:",
                      "Constant dispersal is now set to true",
                      "Press ENTER to continue computations...."});
    s.build_dispersal_once = true;
    con.wait_key();
  }

  // 3. Phase-1 size change without an end.
  if (grows_without_end(ph[1].ContSizeChange) && s.Gn2 == kNeverGn)
    refuse(con,
           {"\nContinuousDemeSizeVariation1 and/or Gn2 are misspecified:",
            "Gn2 should be < 2147483647 with ContinuousDemeSizeVariation1!=0",
            "This is because the continuous change in deme size is yet configured from",
            "Ind_Per_Pop1 to Ind_Per_Pop2 from Gn1 to Gn2 and not from a user defined growth rate",
            "infinitely long growth or decline is thus not yet configured.", check_file, endless_fix(1)});

  // 4. Phase-2 size change without an end.
  if (grows_without_end(ph[2].ContSizeChange) && s.Gn3 == kNeverGn)
    refuse(con,
           {"Gn3 should be < 2147483647 with ContinuousDemeSizeVariation2!=0",
            "This is because the continuous change in deme size is yet configured from",
            "Ind_Per_Pop2 to Ind_Per_Pop3 from Gn2 to Gn3 and not from a user defined growth rate",
            "infinitely long growth or decline is thus not yet configured.", check_file, endless_fix(2)});
}

// What is wrong with Gn1, Gn2, Gn3, which are out of order.
std::string phase_order_fix(const Settings& s, const KeywordLines& lines, const std::string& filename) {
  // The same rule ends every variant of the advice, so whichever Gn the user mends first, the
  // order the three must keep is in view.
  const std::string rule = "the phases begin in the order 0 < Gn1 <= Gn2 <= Gn3; 2147483647 means never";
  std::string missing;
  int n_missing = 0;
  for (const char* gn : {"Gn1", "Gn2", "Gn3"})
    if (!is_given(lines, gn)) {
      missing += (missing.empty() ? "" : " and ") + std::string(gn);
      ++n_missing;
    }
  // Missing keywords come first because their zeros would otherwise be reported as a wrong order.
  // With Gn2 left out and Gn1=100, the comparison would blame Gn1=100 for coming after Gn2=0, a
  // line the user never wrote.
  if (n_missing > 0)
    return missing + (n_missing == 1 ? " is" : " are") + " missing from " + filename +
           " (so 0): give the generation at which the phase begins, or 2147483647 for a phase that never "
           "begins; " +
           rule;
  // Tested before the two comparisons: a Gn1 of 0 or less can be in perfect order with the others
  // and still be refused.
  if (s.Gn1 <= 0)
    return "In " + filename + ": " + at(lines, "Gn1", s.Gn1) +
           ": phase 1 begins at generation 1 at the earliest; " + rule;
  if (s.Gn1 > s.Gn2)
    return "In " + filename + ": " + at(lines, "Gn1", s.Gn1) + " comes after " + at(lines, "Gn2", s.Gn2) +
           "; " + rule;
  // No test is needed here. The caller found at least one of the three conditions broken, and the
  // first two have been ruled out above, so Gn2 > Gn3 is what remains. Called on settings in good
  // order, this text would be false.
  return "In " + filename + ": " + at(lines, "Gn2", s.Gn2) + " comes after " + at(lines, "Gn3", s.Gn3) +
         "; " + rule;
}

// Steps 5 to 8 and the file-name checks change nothing in the settings. The ancestral state is
// compared with the bounds as the file gives them, because check_mutation replaces those bounds
// for some models later on.
void check_boundaries_order_and_outputs(const Settings& s, const KeywordLines& lines, Console& con,
                                        const std::string& filename) {
  // 5. Boundaries given.
  if (!s.boundaries_given)
    refuse(con, {"\nNo settings for Lattice_Boundaries were detected in " + s.SettingsFilename + " :",
                 "Please add a line to specify if Boundaries are " + edge_rule_list(&EdgeRuleTraits::family),
                 "Refer to the user manual for more details; \n Programm aborted",
                 "In " + filename + ": add a line Lattice_Boundaries=" + edge_rule_list(&EdgeRuleTraits::word)});

  // 6. Phase order. A failure, so the status is -1 like every refusal.
  if (s.Gn1 <= 0 || s.Gn1 > s.Gn2 || s.Gn2 > s.Gn3)
    refuse_raw(con, {"\nProblem : Gn1, Gn2, Gn3 are not in the good order; \n Programm aborted"},
               phase_order_fix(s, lines, filename), "settings: phase order");

  // 7. Ancestral state.
  if (s.fixed_mrca_state != 0 && (s.fixed_mrca_state < s.Kmin || s.fixed_mrca_state > s.Kmax))
    refuse_raw(con, {"\nProblem : Kini is not between Kmin and Kmax; \n Programm aborted"},
               "In " + filename + ": " + at(lines, "Allelic_State_MRCA", s.fixed_mrca_state) +
                   " lies outside " + at(lines, "Allelic_Lower_Bound", s.Kmin) + " .. " +
                   at(lines, "Allelic_Upper_Bound", s.Kmax) +
                   ": give a state between the bounds, or Allelic_State_MRCA=0 to draw it",
               "settings: Kini");

  // 8. DG2002 files hold one locus.
  if (s.dg2002_output && s.n_locus > 1)
    refuse_raw(con, {"\nCannot write multilocus files for DG2002 (=> Set n_locus=1)", "\n Programm aborted"},
               "In " + filename + ": " + setting_at(lines, "Brevane", "true") +
                   " writes files of one locus, but " + at(lines, "Locus_Number", s.n_locus) +
                   ": set Locus_Number=1, or Brevane=false",
               "settings: DG2002 with several loci");

  // Every output file is written in the working directory: Data_File_Name,
  // the stem of the data files' names, is a name and not a path.
  const std::string stem = s.genepop_base_name.ends_with('_')
                               ? s.genepop_base_name.substr(0, s.genepop_base_name.size() - 1)
                               : s.genepop_base_name;
  // Both kinds of slash are tested on every platform, so a settings file is accepted or refused
  // alike wherever it runs. A stem of ".." holds no slash and needs its own test, while names with
  // dots inside, such as "a..b", pass.
  if (stem.find_first_of("/\\") != std::string::npos || stem == "..")
    refuse_raw(con,
               {"\n(!) Data_File_Name=" + stem +
                " names a file outside the working directory, where every output file is written"},
               "In " + filename + ": " + setting_at(lines, "Data_File_Name", stem) +
                   ": give a plain name, without \"/\", \"\\\" or \"..\", and run the program in the folder "
                   "the files are for",
               "settings: Data_File_Name outside the working directory");

  // .txt_extension=true puts ".txt" on the Genepop files too: another
  // Genepop_Extension beside it, or .txt_extension=false beside
  // Genepop_Extension=.txt, says two things of one name.
  if (s.genepop_extension && is_given(lines, ".txt_extension") &&
      s.txt_extension != (*s.genepop_extension == ".txt")) {
    // An empty extension would leave "Genepop_Extension=" with nothing behind it in the message,
    // so it is shown as "none".
    const std::string ext = s.genepop_extension->empty() ? "none" : *s.genepop_extension;
    refuse_raw(con,
               {"\n(!) .txt_extension and Genepop_Extension give the Genepop files two different names"},
               "In " + filename + ": " + setting_at(lines, ".txt_extension", s.txt_extension ? "true" : "false") +
                   " and " + setting_at(lines, "Genepop_Extension", ext) +
                   ": leave one of the two lines out, or make them agree (.txt_extension=true with "
                   "Genepop_Extension=.txt)",
               "settings: .txt_extension against Genepop_Extension");
  }
  // The VCF file and the tree sequence sit beside the Genepop file under the
  // same stem: an extension of theirs would give two files one name.
  if (s.genepop_output && s.genepop_extension) {
    const std::string& ext = *s.genepop_extension;
    // The comparison ignores case, so ".VCF" clashes as ".vcf" does. An extension counts as taken
    // only when the output that uses it is switched on: ".vcf" for the Genepop files passes while
    // VCF_Output is false.
    const char* const taken = s.vcf_output && cmp_nocase(ext, ".vcf") == 0                       ? "VCF_Output"
                              : s.tree_sequence_output && cmp_nocase(ext, ".trees") == 0 ? "Tree_Sequence_Output"
                                                                                          : nullptr;
    if (taken != nullptr)
      refuse_raw(con, {"\n(!) Genepop_Extension=" + ext + " is the extension of the files of " + taken},
                 "In " + filename + ": " + setting_at(lines, "Genepop_Extension", ext) + " and " +
                     setting_at(lines, taken, "true") +
                     " would write two files of one name: give the Genepop files another extension, "
                     "for example Genepop_Extension=.gen",
                 "settings: Genepop_Extension of another file");
  }
}

// Both coordinate lists of a specific design, each with Spec_SampleSize
// entries, before anything reads them.
void check_specific_lists(const Settings& s, const KeywordLines& lines, Console& con,
                          const std::string& filename) {
  // Comes before the lists are looked at: a count of 0 or less, cast to std::size_t further down,
  // would turn into 0 or a huge number and give a misleading message about the lists.
  if (s.Spec_SampleSize < 1)
    refuse_setting(con, lines, filename,
                   {"\nSpecific sample design is misspecified:",
                    "SpecificSampleDesign_SampleSize=" + str(s.Spec_SampleSize) +
                        ": Specific_Sample_Design=true needs at least one sampled node;"});
  // The size test protects the indexing: entries 1 and 2 exist only when the outer vector holds at
  // least three lists.
  const bool have_x = s.Spec_Sample_Coord.size() >= 3 && !s.Spec_Sample_Coord[1].empty();
  const bool have_y = s.Spec_Sample_Coord.size() >= 3 && !s.Spec_Sample_Coord[2].empty();
  if (!have_x || !have_y)
    refuse_setting(con, lines, filename,
                   {"\nSpecific sample design is misspecified:",
                    std::string("Specific_Sample_Design=true needs both coordinate lists, but no ") +
                        (have_x ? "Sample_Coordinates_Y" : "Sample_Coordinates_X") + " line was read;",
                    "Give Specific_Sample_Design, SpecificSampleDesign_SampleSize, "
                    "Sample_Coordinates_X and then Sample_Coordinates_Y"});
  // The lengths can differ from the count when the count is given after the lists in the file.
  // Once this has passed, callers may walk both lists with a single index.
  const std::size_t n = static_cast<std::size_t>(s.Spec_SampleSize);
  if (s.Spec_Sample_Coord[1].size() != n || s.Spec_Sample_Coord[2].size() != n)
    refuse_setting(con, lines, filename,
                   {"\nSpecific sample design is misspecified:",
                    "SpecificSampleDesign_SampleSize=" + str(s.Spec_SampleSize) +
                        " was given after the coordinate lists, which hold " +
                        str(static_cast<long long>(s.Spec_Sample_Coord[1].size())) + " and " +
                        str(static_cast<long long>(s.Spec_Sample_Coord[2].size())) + " nodes;"});
}

// Why the regular sample does not fit on the lattice of phase 0, along the
// first axis that fails: `kind` 0 the sample spans more nodes than the
// lattice, 1 its last node lies beyond it, 2 it ends at or below 0.
std::string sample_fit_fix(const Settings& s, const KeywordLines& lines, int kind) {
  const PhaseSettings& p0 = s.phase[0];
  // Gathers what belongs to one axis, so that the sentences below are written once. The field
  // comments give the keyword behind each value, with <A> for the letter X or Y.
  struct Axis {
    char name;
    int size;     // Sample_Size<A>
    int first;    // Min_Sample_Coordinate<A>
    int spacing;  // sample_spacing<A>
    int lattice;  // Lattice_Size<A>0
  };
  const Axis axes[2] = {{'X', s.dim_sample1, s.xmin_sample, s.sample_spacing_x, p0.phase_lattice_x},
                        {'Y', s.dim_sample2, s.ymin_sample, s.sample_spacing_y, p0.phase_lattice_y}};
  // Repeats the condition with which the caller found the failure, one axis at a time, so that the
  // advice blames the axis that really failed. The three branches must be kept in step with the
  // tests of check_sample_placement; if they drift apart, the message explains the wrong axis.
  const auto fails = [&](const Axis& a, bool y) {
    const long long span = (a.size - 1LL) * a.spacing;
    // Ten nodes with spacing 2 span 18 steps and need 19 nodes: a lattice of 18 fails and one of
    // 19 passes. A lattice one node wide is left to the position test.
    if (kind == 0) return a.lattice > 1 && a.lattice <= span;
    if (kind == 1)
      return a.lattice < a.first + span && (!y || (s.dim_sample2 > s.sample_spacing_y && a.lattice > 1));
    // Uses the spacing as given in the file, not the axis spacing, because the caller's test for
    // coordinates at or below 0 does the same.
    return a.first + (a.size - 1LL) * s.sample_spacing <= 0;
  };
  // The caller has established that one of the two axes fails, so if X does not, Y is taken
  // without a second test.
  const Axis& a = fails(axes[0], false) ? axes[0] : axes[1];
  const std::string A(1, a.name);
  const std::string size = at(lines, "Sample_Size" + A, a.size);
  const std::string first = at(lines, "Min_Sample_Coordinate" + A, a.first);
  const std::string lattice = at(lines, "Lattice_Size" + A + "0", a.lattice);
  // On a lattice one node wide the axis spacing was forced to 1. When that differs from the file's
  // value, quoting Void_Sample_Node would send the user to a line that had no effect, so the
  // reason is given in words.
  const std::string spacing = a.spacing == s.sample_spacing
                                  ? at(lines, "Void_Sample_Node", s.sample_spacing)
                                  : "a spacing of 1 (the lattice is one node wide along " + A + ")";
  const long long span = (a.size - 1LL) * a.spacing;
  if (kind == 0)
    return "the sample needs " + str(span + 1) + " nodes along " + A + " (" + size + " nodes, " + spacing +
           "), but the lattice of phase 0 has " + str(a.lattice) + " (" + lattice +
           "): sample fewer or closer nodes, or " + "enlarge Lattice_Size" + A + "0 (and Max_Lattice_Size" +
           A + ")";
  if (kind == 1) {
    // The largest first coordinate that still fits. With a lattice of 20, five nodes and spacing
    // 2, the span is 8: starting at 15 puts the last node at 23, and the advice is a start of at
    // most 12. A result below 1 means that no start fits, and the advice turns to fewer or closer
    // nodes.
    const long long last_first = a.lattice - span;
    return "the last sampled node along " + A + " is at " + str(a.first + span) + " (" + first + ", then " +
           str(a.size - 1LL) + " steps of " + str(a.spacing) + "), beyond the lattice of phase 0 (" +
           lattice + ")" +
           (last_first >= 1 ? ": give Min_Sample_Coordinate" + A + " of at most " + str(last_first)
                            : ": sample fewer or closer nodes");
  }
  // What follows looks for the cause of a last node at or below 0, from the most basic setting to
  // the least: a sample size that is no count, then a negative spacing, and last the first
  // coordinate itself. With a size of 0, a start of 1 and spacing 1, the sum is 1 - 1 = 0, though
  // the start is fine.
  if (a.size < 0) return size + " is negative: it is the number of sampled nodes along " + A + ", 1 or more";
  if (a.size == 0)
    return size + ": give the number of sampled nodes along " + A + ", 1 or more (1 for a single node)";
  if (s.sample_spacing < 0)
    return at(lines, "Void_Sample_Node", s.sample_spacing) +
           " is negative: it is the spacing of the sampled nodes (1: adjacent nodes)";
  return first + ": lattice coordinates start at 1";
}

void check_sample_placement(Settings& s, const KeywordLines& lines, Console& con,
                            const std::string& filename) {
  const PhaseSettings& p0 = s.phase[0];
  const std::string check_file = "Check input file : " + filename + " and start the program again....";

  // 9. Sample spacing.
  s.sample_spacing_y = p0.phase_lattice_y == 1 ? 1 : s.sample_spacing;
  // On an axis of a single node there is nothing to space, so 1 is stored whatever
  // Void_Sample_Node says. Later code reads these two fields, for example sample_spans_demes and
  // check_sampled_nodes, so this assignment has to run before them.
  s.sample_spacing_x = p0.phase_lattice_x == 1 ? 1 : s.sample_spacing;

  if (s.specific_sample_design) {
    // 10. Specific design.
    check_specific_lists(s, lines, con, filename);
    // Entry 0 exists in both lists because check_specific_lists ended the program otherwise.
    const int x1 = s.Spec_Sample_Coord[1][0];
    const int y1 = s.Spec_Sample_Coord[2][0];
    // The first listed node of an axis on the sample spacing.
    const auto first_fix = [&](char axis, int first, int spacing) {
      // The advice names the list and its line, and then says where the spacing came from:
      // Void_Sample_Node, or the 1 forced by a narrow lattice. Multiples are suggested only for a
      // spacing of at least 1; below that, the spacing itself is what to mend.
      const std::string list = std::string("Sample_Coordinates_") + axis;
      const auto given = lines.find(list);
      const std::string where = given == lines.end() ? "" : " (line " + str(given->second) + ")";
      const std::string on_spacing =
          spacing == s.sample_spacing
              ? at(lines, "Void_Sample_Node", s.sample_spacing)
              : "the spacing 1 of a lattice one node wide along " + std::string(1, axis);
      return "In " + filename + ": " + list + where + " starts at " + str(first) +
             ", which is not a multiple of " + on_spacing +
             (spacing >= 1 ? ": start the list at a multiple of the spacing (" +
                                 nearest_multiples(first, spacing) + ")"
                           : ": Void_Sample_Node is the spacing of the sampled nodes, 1 or more");
    };
    if (not_multiple(x1, s.sample_spacing_x))
      refuse(con, {"\nX Sample Coordinates are misspecified:",
                   "The first X coordinate (=" + str(x1) +
                       ") does not match void_sample_node=" + str(s.sample_spacing_x) + ";",
                   check_file, first_fix('X', x1, s.sample_spacing_x)});
    if (not_multiple(y1, s.sample_spacing_y))
      refuse(con, {"\nY Sample Coordinates are misspecified:",
                   "The first Y coordinate does not match void_sample_node", check_file,
                   first_fix('Y', y1, s.sample_spacing_y)});
    // Every listed node lies on the lattice of the sampling time.
    for (std::size_t k = 0; k < s.Spec_Sample_Coord[1].size(); ++k) {
      const int x = s.Spec_Sample_Coord[1][k];
      const int y = s.Spec_Sample_Coord[2][k];
      // X is reported first when both coordinates are outside. The message counts nodes from 1, so
      // entry k of the lists is shown as node k + 1, as the user would count along the line.
      const bool x_out = x < 1 || x > p0.phase_lattice_x;
      if (x_out || y < 1 || y > p0.phase_lattice_y)
        refuse_setting(
            con, lines, filename,
            {std::string("\n") + (x_out ? "X" : "Y") + " Sample Coordinates are misspecified:",
             std::string(x_out ? "Sample_Coordinates_X" : "Sample_Coordinates_Y") + ": sampled node " +
                 str(static_cast<long long>(k + 1)) + " at (x=" + str(x) + ", y=" + str(y) +
                 ") lies outside the " + str(p0.phase_lattice_x) + " x " + str(p0.phase_lattice_y) +
                 " lattice of the sampling time (Lattice_SizeX0 x Lattice_SizeY0);"});
    }
    // The tests that follow are about a regular grid, described by a first node, a size and a
    // spacing, and do not apply to a list of nodes.
    return;
  }

  // 11. Regular design.
  const long long s1 = s.dim_sample1 - 1LL;
  // Steps between first and last node, one less than the number of nodes. Taken in long long so
  // that the products with the spacing below do not overflow an int.
  const long long s2 = s.dim_sample2 - 1LL;
  const long long x0 = p0.phase_lattice_x;
  const long long y0 = p0.phase_lattice_y;
  // Two versions of the same report: this one shows the spacing of each axis, which the first two
  // tests use, and w_lines shows the spacing of the file, which the third test uses. The user thus
  // sees the numbers the failing test worked with.
  const std::string v_lines = format("\ndimRes1G0=%d; xmin_sample=%d; dim_sample1=%d void_sample_nodeX=%d;",
                                     p0.phase_lattice_x, s.xmin_sample, s.dim_sample1, s.sample_spacing_x) +
                              format("\ndimRes2G0=%d; ymin_sample=%d; dim_sample2=%d; void_sample_nodeY=%d;",
                                     p0.phase_lattice_y, s.ymin_sample, s.dim_sample2, s.sample_spacing_y);
  const std::string w_lines = format("\ndimRes1G0=%d; xmin_sample=%d; dim_sample1=%d vide_sample=%d;",
                                     p0.phase_lattice_x, s.xmin_sample, s.dim_sample1, s.sample_spacing) +
                              format("\ndimRes2G0=%d; ymin_sample=%d; dim_sample2=%d; vide_sample=%d;",
                                     p0.phase_lattice_y, s.ymin_sample, s.dim_sample2, s.sample_spacing);
  // `kind` must match the test that calls this: 0 for a span too wide, 1 for a last node beyond
  // the lattice, 2 for one at or below 0. sample_fit_fix repeats the test of that number.
  const auto abort_raw = [&](const std::string& head, const std::string& values, int kind) {
    refuse_raw(con, {head, values, "\n Programm aborted"},
               "In " + filename + ": " + sample_fit_fix(s, lines, kind), "settings: sample placement");
  };
  // The span is tested before the position. If the sample is wider than the lattice, no start can
  // make it fit, and advice to move it would be useless.
  if ((x0 > 1 && x0 <= s1 * s.sample_spacing_x) || (y0 > 1 && y0 <= s2 * s.sample_spacing_y))
    abort_raw("\nproblem with lattice dimensions: dim_Sample > dim_Reseau", v_lines, 0);
  if (x0 < s.xmin_sample + s1 * s.sample_spacing_x ||
      (y0 < s.ymin_sample + s2 * s.sample_spacing_y && s.dim_sample2 > s.sample_spacing_y && y0 > 1))
    abort_raw("\nProblem with sample position on the lattice: X/Ymin_sample > dimReseauG0", v_lines, 1);
  // Mostly catches a start of 0 or less and a negative spacing. A sample size of 0 can slip past
  // when the start is large: 5 - 1 = 4 is above 0. check_counts refuses that one, since such a
  // sample holds no gene.
  if (s.xmin_sample + s1 * s.sample_spacing <= 0 || s.ymin_sample + s2 * s.sample_spacing <= 0)
    abort_raw("\nProblem with sample position on the lattice: X/Ymin_sample < 0", w_lines, 2);
}

// Why the lattice of phase p is not a whole number of void periods.
std::string void_period_fix(const Settings& s, const KeywordLines& lines, const std::string& filename,
                            int p) {
  const PhaseSettings& ph = s.phase[static_cast<std::size_t>(p)];
  const std::string d = digit(p);
  const std::string void_period = "Void_Nodes" + d;
  // Step 12 also looks at phases that the run never enters, so a user may be asked to mend a line
  // that seems irrelevant. This clause tells them so.
  const std::string never = phase_reached(s, p) ? "" : ", even though phase " + d + " is never reached";
  // A missing line and a written 0 are the same value in the settings; only the keyword table
  // tells them apart, and the advice differs: add the line, or change it.
  if (ph.void_period == 0 && !is_given(lines, void_period))
    return void_period + " is missing from " + filename + " (so 0): every phase needs its " + void_period +
           " line, 1 or more (1: every node holds a deme)" + never;
  if (ph.void_period < 1)
    return at(lines, void_period, ph.void_period) +
           ": the void period is at least 1 (1: every node holds a deme)";
  // With both sizes wrong, X is named first and Y comes up on the next run. Getting here means
  // that the period is at least 1, so nearest_multiples has something to offer: a size of 10 with
  // period 4 gives "8 or 12".
  const bool x = not_multiple(ph.phase_lattice_x, ph.void_period);
  const std::string size = x ? "Lattice_SizeX" + d : "Lattice_SizeY" + d;
  const int value = x ? ph.phase_lattice_x : ph.phase_lattice_y;
  return at(lines, size, value) + " is not a multiple of " + at(lines, void_period, ph.void_period) +
         ": the lattice sizes of a phase are whole multiples of its void period (here " +
         nearest_multiples(value, ph.void_period) + ")" + never;
}

void check_homogeneous_lattices(const Settings& s, const KeywordLines& lines, Console& con,
                                const std::string& filename) {
  // 12. Every phase's lattice is a whole number of void periods.
  for (int p = 0; p <= 3; ++p) {
    // Covers the four phases without asking phase_reached, unlike check_lattices further on. A
    // size of 0 passes, because 0 is a multiple of anything, and so may a negative period; for the
    // phases a run enters, check_lattices refuses both.
    const PhaseSettings& ph = s.phase[static_cast<std::size_t>(p)];
    if (not_multiple(ph.phase_lattice_x, ph.void_period) || not_multiple(ph.phase_lattice_y, ph.void_period))
      refuse_raw(con,
                 {"\nproblem of non homogeneous lattice in regards to Vide : dimReseau != k*vide",
                  "\n Programm aborted"},
                 "In " + filename + ": " + void_period_fix(s, lines, filename, p),
                 "settings: lattice not a multiple of Void_Nodes");
  }
}

// Has three kinds of outcome: a refusal, statistics switched off, or Generic_Computations switched
// on because another statistic needs it. The flags it leaves behind are what check_delta_h reads
// to see whether DeltaH will be computed.
void check_statistics(Settings& s, const KeywordLines& lines, Console& con, const std::string& filename) {
  // Groups none of which gives a column (identity classes with a specific
  // sample design, e-hat with haploids) would leave the table empty.
  if (s.reference_table)
    if (const std::optional<EmptyTableRefusal> empty = empty_table_refusal(s))
      refuse_setting(con, lines, filename, {"\nReference_Table_Statistics is misspecified:", empty->reason},
                     empty->fix);
  // 13 a. No genetic statistics with a specific design.
  if (s.specific_sample_design && (s.Prob_Id_Matrix || s.generic_computations || s.want_HexpNei ||
                                   s.want_DeltaH || s.want_Var || s.iterative_statistics)) {
    // A notice, not a refusal: the samples can still be simulated, only their statistics are
    // dropped.
    print_lines(con, {"\n\n\nSpecific_Sample_Design=true is not compatible with Generic_Computations=true,",
                      "Hexp_Nei=true,DeltaH=true,Allelic_Variance=true, Pob_id_Matrix=true or "
                      "Iterative_Statistics=true ",
                      "All computations of genetic statistics will be set to false....",
                      "Press ENTER to continue computations...."});
    // Clears the whole group at once. Leaving one of them true would ask for a computation that
    // needs Generic_Computations, which is now false.
    s.Prob_Id_Matrix = s.generic_computations = s.want_HexpNei = s.want_DeltaH = s.want_Var =
        s.iterative_statistics = false;
    con.wait_key();
    return;
  }
  const auto needs_generic = [&](bool flag, const char* first_line) {
    // Once a first call has set Generic_Computations, the later calls find it true and stay
    // silent, so a user with three such statistics sees one notice and presses one key.
    if (flag && !s.generic_computations) {
      print_lines(con, {first_line, "Generic_Computations will be set to true....",
                        "Press ENTER to continue computations...."});
      s.generic_computations = true;
      con.wait_key();
    }
  };
  // 13 b.
  if (!s.specific_sample_design) {
    needs_generic(s.want_HexpNei, "\nHexp_Nei=true needs Generic_Computations=true");
    needs_generic(s.want_DeltaH, "\nDeltaH=true needs Generic_Computations=true");
    needs_generic(s.want_Var, "\nAllelic_Variance=true needs Generic_Computations=true");
  }
  // 13 c.
  needs_generic(s.iterative_statistics, "\nIterative_Statistics=true needs Generic_Computations=true");
  // The reference table's regression settings.
  if (!(s.regression_min_distance >= 0))
    refuse_setting(con, lines, filename,
                   {"\nRegression_Min_Distance is misspecified:",
                    "Regression_Min_Distance=" + str(s.regression_min_distance) + " is not a distance;"},
                   "Use Regression_Min_Distance=0 or more, in lattice steps (1 leaves out pairs of one deme)");
  // The upper limit is included: 1000000 resamples pass and 1000001 are refused. Zero is valid and
  // means that no interval is computed.
  if (s.bootstrap_resamples < 0 || s.bootstrap_resamples > 1000000)
    refuse_setting(con, lines, filename,
                   {"\nBootstrap_Resamples is misspecified:",
                    "Bootstrap_Resamples=" + str(s.bootstrap_resamples) + " is not a number of resamples;"},
                   "Use Bootstrap_Resamples=0 (no interval) up to 1000000");
  // 13 d.
  if (without_m0(s) && !is_kernel(s.phase[0].dispersal_kernel, KernelCode::Geometric))
    refuse(con, {"\ntwoD_disp==\"1DProductWithoutm0\"  is yet implemented for the geometric "
                 "distribution only",
                 "I exit....",
                 "In " + filename + ": " + setting_at(lines, "2D_Dispersal", "1DProductWithoutm0") +
                     " needs Dispersal_Distribution0=g, but " +
                     setting_at(lines, "Dispersal_Distribution0", code_text(s.phase[0].kernel_char)) +
                     ": use 2D_Dispersal=Simple1DProduct or X+YdistProb, or the kernel g"});
}

void clear_console(Console& con, int row_after) {
  // 14 (and the end of the reader): cosmetic, on a terminal only.
  if (!con.terminal()) return;
  con.gotoxy(0, 0);
  // Each round prints 22 line ends plus one, so the three rounds scroll 69 lines, and the cursor
  // is then put at the row the caller asked for. Output sent to a file or a pipe left the function
  // at the top and gets no blank lines.
  for (int k = 0; k < 3; ++k) con.print(std::string(22, '\n') + "\n");
  con.flush();
  con.gotoxy(0, row_after);
}

// The continuous deme-size changes: "ContinuousDemeSizeVariation0=Linear
// (line 30)".
std::string size_changes(const Settings& s, const KeywordLines& lines) {
  std::string list;
  for (int p = 0; p <= 2; ++p) {
    // Phase 3 is left out of the loop because it has no later phase whose size a change could aim
    // at.
    const GrowthLaw law = s.phase[static_cast<std::size_t>(p)].ContSizeChange;
    if (law == GrowthLaw::None) continue;
    list += (list.empty() ? "" : ", ") +
            setting_at(lines, "ContinuousDemeSizeVariation" + digit(p), std::string(growth_law(law).word));
  }
  return list;
}

// The phases whose density is not homogeneous, and why: "phase 0
// (Void_Nodes0=2, line 24), phase 3 (Zone3=true, line 40)".
std::string inhomogeneous_phases(const Settings& s, const KeywordLines& lines) {
  std::string list;
  for (int p = 0; p <= 3; ++p) {
    // The reasons tested here are those that derive_homogeneity uses to clear the flag, so a phase
    // that is listed has at least one reason after its colon. A new cause of inhomogeneity has to
    // be added in both places.
    const PhaseSettings& ph = s.phase[static_cast<std::size_t>(p)];
    if (ph.homogeneous) continue;
    const std::string d = digit(p);
    std::string why;
    if (p == 0 && s.specific_density_design) why = setting_at(lines, "Specific_Density_Design", "true");
    if (ph.zone) why += (why.empty() ? "" : ", ") + setting_at(lines, "Zone" + d, "true");
    if (ph.void_period != 1) why += (why.empty() ? "" : ", ") + at(lines, "Void_Nodes" + d, ph.void_period);
    list += (list.empty() ? "" : "; ") + ("phase " + d + ": " + why);
  }
  return list;
}

// Must run before anything that reads the homogeneity flags or origin_slot_period. The steps build
// on each other: the flags of step 15 feed the count of step 16, and step 17 relies on that count
// leaving at most one inhomogeneous phase.
void derive_homogeneity(Settings& s, const KeywordLines& lines, Console& con, const std::string& filename) {
  auto& ph = s.phase;
  // 15. Homogeneity flags.
  ph[0].homogeneous = !s.specific_density_design && !ph[0].zone && ph[0].void_period == 1;
  // The density matrix describes phase 0 only, so phases 1 to 3 are judged by their zone and void
  // period alone.
  for (int p = 1; p <= 3; ++p) ph[p].homogeneous = !ph[p].zone && ph[p].void_period == 1;
  // Later phases stop mattering when Gn1 means never: phase 0 then lasts for the whole genealogy.
  // The count in step 16 makes no such exception, and its message says so.
  s.all_phases_homogeneous =
      (!s.specific_density_design && ph[0].homogeneous &&
       ((ph[1].homogeneous && ph[2].homogeneous && ph[3].homogeneous) || s.Gn1 == kNeverGn))
          ? 1
          : 0;

  // 16. At most one inhomogeneous phase.
  const int inhomogeneous = static_cast<int>(
      std::count_if(ph.begin(), ph.end(), [](const PhaseSettings& x) { return !x.homogeneous; }));
  // One inhomogeneous phase passes, whichever it is. With Void_Nodes0=2 and Zone3=true there are
  // two, and the run is refused even if phase 3 would not begin.
  if (inhomogeneous >= 2)
    refuse(con, {"Gridelle is not yet designed to take into account temporal changes with "
                 "diff\xC3\x88rent non-homogeneous density configurations.",
                 "Please contact the maintainer of Gridelle to adapt the program for such cases.",
                 "End of the program",
                 "In " + filename + ": " + inhomogeneous_phases(s, lines) +
                     ". Only one phase may have void nodes, a zone or the density matrix (phases that never "
                     "begin count too): give the others Void_Nodes=1 and Zone=false"});

  // 17. Number of origin slots of the per-origin dispersal tables.
  if (s.all_phases_homogeneous == 0) {
    s.origin_slot_period = 0;
    if (!s.specific_density_design && !ph[0].zone && !ph[0].homogeneous)
      s.origin_slot_period = ph[0].void_period;
    // A regular void pattern repeats after one period, so origins need to be told apart only
    // within a period: Void_Nodes2=3 as the single irregularity gives 3 slots. Phases with a zone
    // are passed over, as they have no such repeat.
    for (int p = 1; p <= 3; ++p)
      if (!ph[p].zone && !ph[p].homogeneous && ph[p].void_period > s.origin_slot_period &&
          s.Gn(p) < kNeverGn - 1)
        s.origin_slot_period = ph[p].void_period;
    // Still 0 means that no void period could be used, as with a zone or the density matrix.
    // Positions then do not repeat, and the longer side of the largest lattice is taken: 50 for 50
    // x 20.
    if (s.origin_slot_period == 0) s.origin_slot_period = std::max(s.max_lattice_x, s.max_lattice_y);
    // Sits inside the inhomogeneous case on purpose: with homogeneous phases a continuous change
    // of deme size is allowed, and steps 1, 3 and 4 have already made sure that it has an end if
    // its law needs one.
    if (ph[0].ContSizeChange != GrowthLaw::None || ph[1].ContSizeChange != GrowthLaw::None ||
        ph[2].ContSizeChange != GrowthLaw::None)
      refuse(con,
             {"Gridelle is not yet designed to take into account continuous deme size "
              "changes with non-homogeneous density configurations.",
              "Check ContinuousDemeSizeVariation, Void_nodes and Specific_Density_Design "
              "specifications in " +
                  filename,
              "End of the program",
              "In " + filename + ": " + inhomogeneous_phases(s, lines) + "; and " + size_changes(s, lines) +
                  ": remove the continuous change (ContinuousDemeSizeVariation=False), or make every "
                  "phase homogeneous"});
  }
}

}  // namespace

// The growth of every phase p <= 2 with a continuous size change that lasts
// at least one generation (a phase a genealogy can enter).
void derive_size_changes(Settings& s) {
  for (int p = 0; p <= 2; ++p) {
    PhaseSettings& ph = s.phase[static_cast<std::size_t>(p)];
    SizeChange& c = ph.growth;
    // Reset before the test below, so a phase without a change, or one that lasts no generation,
    // is left with the default mode and not with values from an earlier call.
    c = SizeChange{};
    const int S = s.Gn(p);
    const int E = s.Gn(p + 1);
    // Phases may share a starting generation. With Gn1 = Gn2 = 100, phase 1 has no generation in
    // which to change, and a law dividing by its length would divide by 0.
    if (ph.ContSizeChange == GrowthLaw::None || E <= S) continue;
    c.mode = ph.ContSizeChange;
    c.growthStart = S;
    // The gene limit per deme turned into individuals, since sizes are counted in individuals.
    // std::max keeps a ploidy of 0 from causing a division by zero; check_counts refuses such a
    // run, but this function can be called on its own.
    c.largest_size = static_cast<int>(kMaxGenesPerDeme / std::max(s.ploidy, 1));
    GrowthPhase g;
    g.phase = p;
    g.start = S;
    g.end = E;
    g.size = ph.deme_size;
    // The change aims at the size of the next phase, so phase p + 1 must have a sensible
    // Ind_Per_Pop. That is why check_counts also tests the size of a phase that is only a target.
    g.target_size = s.phase[static_cast<std::size_t>(p + 1)].deme_size;
    g.exact_linear = s.linear_size_rate == LinearSizeRate::Exact;
    g.logistic_rate = ph.LogisticGrowthRate;
    // Each growth law has its own `derive`, which takes the interval and sizes gathered in g and
    // fills the rest of c. A new law needs an entry in its table and no branch here.
    growth_law(c.mode).derive(c, g);
  }
}

namespace {

// ---------------------------------------------------------------------------
// Settings the run could not use: counts, lattices, mutation and dispersal
// values, genealogies that could never end, statistics that would stop.

void check_counts(const Settings& s, const KeywordLines& lines, Console& con, const std::string& filename) {
  // Zero passes here on purpose: only negative numbers are refused. Where 0 makes no sense for the
  // sample, the count of sampled genes below catches it.
  const auto not_negative = [&](const std::string& keyword, int value, const char* what) {
    if (value < 0)
      refuse_setting(con, lines, filename,
                     {"\n" + keyword + " is misspecified:",
                      keyword + "=" + str(value) + " is negative; it is " + what + ";"});
  };
  not_negative("Run_Number", s.data_set_count, "a number of data sets");
  not_negative("Locus_Number", s.n_locus, "a number of loci");
  not_negative("Ind_Per_Pop_Sampled", s.sampled_per_deme, "a number of individuals");
  // A specific design takes its nodes from the lists, so the grid sizes are not used and their
  // values are not judged.
  if (!s.specific_sample_design) {
    not_negative("Sample_SizeX", s.dim_sample1, "a number of sampled nodes");
    not_negative("Sample_SizeY", s.dim_sample2, "a number of sampled nodes");
  }
  // Genes per deme within kMaxGenesPerDeme.
  const auto genes_fit = [&](const std::string& keyword, int value) {
    // The product is formed in long long before the comparison. Two int values multiplied as int
    // could overflow and come out small or negative, and so pass the limit.
    const long long genes = static_cast<long long>(value) * s.ploidy;
    if (genes > kMaxGenesPerDeme)
      refuse_setting(con, lines, filename,
                     {"\n" + keyword + " is too large:",
                      keyword + "=" + str(value) + " individuals x ploidy " + str(s.ploidy) + " gives " +
                          str(genes) + " genes per deme, more than the " + str(kMaxGenesPerDeme) +
                          " genes a deme may hold;"},
                     "give at most " + str(kMaxGenesPerDeme / std::max(s.ploidy, 1)) + " individuals per deme");
  };
  for (int p = 0; p <= 3; ++p) {
    // Sizes are checked only where the run uses them, so a leftover value for a phase that does
    // not begin is no reason to refuse. There are two exceptions: phase 0, whose size is read even
    // when it lasts no generation, and a phase at whose size the previous one is growing or
    // shrinking.
    const PhaseSettings& ph = s.phase[static_cast<std::size_t>(p)];
    // A continuous change of the previous phase aims at this phase's size.
    const bool target =
        p >= 1 && phase_reached(s, p - 1) && s.phase[static_cast<std::size_t>(p - 1)].ContSizeChange != GrowthLaw::None;
    if (phase_reached(s, p) || target)
      not_negative("Ind_Per_Pop" + digit(p), ph.deme_size, "a number of individuals per deme");
    if (phase_reached(s, p) && ph.zone)
      not_negative("Ind_Per_Pop_Zone" + digit(p), ph.zone_deme_size, "a number of individuals per deme");
    // Phase 0 always: the sample and the run's summaries read its size.
    if (p == 0 || phase_reached(s, p) || target) genes_fit("Ind_Per_Pop" + digit(p), ph.deme_size);
    if (phase_reached(s, p) && ph.zone) genes_fit("Ind_Per_Pop_Zone" + digit(p), ph.zone_deme_size);
  }

  // Placed after the tests for negative counts: two negative factors would otherwise give a
  // positive product and pass as a valid sample.
  const long long genes = sampled_genes(s);
  // INT_MAX / 2 is 1073741823, so twice the number of genes still fits in an int. The lower bound
  // catches a zero in any factor, including the ploidy of a file without a Ploidy line, which the
  // message points out.
  if (genes < 1 || genes > INT_MAX / 2) {
    const std::string nodes =
        s.specific_sample_design
            ? "SpecificSampleDesign_SampleSize=" + str(s.Spec_SampleSize)
            : "Sample_SizeX=" + str(s.dim_sample1) + " x Sample_SizeY=" + str(s.dim_sample2);
    refuse_setting(con, lines, filename,
                   {std::string("\nThe sample holds ") + (genes < 1 ? "no gene:" : "too many genes:"),
                    "Ind_Per_Pop_Sampled=" + str(s.sampled_per_deme) + " individuals x ploidy " +
                        str(s.ploidy) + (s.ploidy == 0 ? " (no Ploidy line)" : "") + " x " + nodes +
                        " nodes gives " + str(genes) + " genes;"});
  }
}

void check_lattices(const Settings& s, const KeywordLines& lines, Console& con, const std::string& filename) {
  for (int p = 0; p <= 3; ++p) {
    // The sample sits on the lattice of phase 0 even when phase 0 lasts no
    // generation.
    if (p > 0 && !phase_reached(s, p)) continue;
    const PhaseSettings& ph = s.phase[static_cast<std::size_t>(p)];
    const std::string d = digit(p);
    // Step 12 lets a size of 0 through, since 0 is a multiple of every period. Here it is stopped
    // before the reach and mobility of the phase are worked out.
    if (ph.phase_lattice_x < 1 || ph.phase_lattice_y < 1)
      refuse_setting(con, lines, filename,
                     {"\nLattice of phase " + d + " is misspecified:",
                      "Lattice_SizeX" + d + "=" + str(ph.phase_lattice_x) + " and Lattice_SizeY" + d + "=" +
                          str(ph.phase_lattice_y) + ": both sizes must be at least 1;"});
    // Step 12 has already refused a period of 0. What can arrive here is a negative one that
    // divides both sizes, such as -2 with a 10 x 10 lattice.
    if (ph.void_period < 1)
      refuse_setting(
          con, lines, filename,
          {"\nLattice of phase " + d + " is misspecified:",
           "Void_Nodes" + d + "=" + str(ph.void_period) + ": the void period must be at least 1;"});
    // Sizes equal to the maximum are accepted. A phase that the run does not enter was skipped
    // above and may be larger than the maximum.
    if (ph.phase_lattice_x > s.max_lattice_x || ph.phase_lattice_y > s.max_lattice_y)
      refuse_setting(con, lines, filename,
                     {"\nLattice of phase " + d + " is larger than the largest lattice:",
                      "Lattice_SizeX" + d + "=" + str(ph.phase_lattice_x) + " and Lattice_SizeY" + d + "=" +
                          str(ph.phase_lattice_y) + ", but Max_Lattice_SizeX=" + str(s.max_lattice_x) +
                          " and Max_Lattice_SizeY=" + str(s.max_lattice_y) + ";",
                      "Max_Lattice_SizeX and Max_Lattice_SizeY must be at least the sizes of every "
                      "phase the run reaches"});
  }
}

// Every sampled node of a regular design lies on the phase-0 lattice and
// holds a deme: a lineage sampled off the lattice would be counted outside
// the tables, and one sampled in an empty deme may have no move at all.
void check_sampled_nodes(const Settings& s, const KeywordLines& lines, Console& con,
                         const std::string& filename) {
  // The nodes of a specific design were compared with the lattice one by one in
  // check_sample_placement.
  if (s.specific_sample_design) return;
  const PhaseSettings& p0 = s.phase[0];
  // Node size in phase 0: the zone's own density and period inside it.
  auto node_size = [&](long long x, long long y) {
    // The bounds of the zone belong to the zone. Inside it both the deme size and the void period
    // are replaced, so a node may hold a deme by the zone's rules and none by those around it, or
    // the reverse.
    const bool in_zone =
        p0.zone && s.xmin_zone <= x && x <= s.xmax_zone && s.ymin_zone <= y && y <= s.ymax_zone;
    const int d = in_zone ? p0.zone_deme_size : p0.deme_size;
    const int v = in_zone ? p0.zone_void_period : p0.void_period;
    if (v == 1) return d;
    // With a void period of 2, node (2, 4) holds a deme and (3, 4) does not, because both
    // coordinates must be multiples. A period below 1 gives an empty node, which leads to a
    // refusal and not to a division by zero.
    return v > 1 && x % v == 0 && y % v == 0 ? d : 0;
  };
  // Walks the sampled grid node by node, which makes it stricter than the tests of step 11: it
  // catches a first coordinate below 1 whose last node lies well inside, as with a start of 0 and
  // five adjacent nodes.
  for (int c = 0; c < s.dim_sample1; ++c)
    for (int r = 0; r < s.dim_sample2; ++r) {
      const long long x = s.xmin_sample + static_cast<long long>(c) * s.sample_spacing_x;
      const long long y = s.ymin_sample + static_cast<long long>(r) * s.sample_spacing_y;
      const std::string node = "(x=" + str(x) + ", y=" + str(y) + ")";
      if (x < 1 || x > p0.phase_lattice_x || y < 1 || y > p0.phase_lattice_y) {
        // Shows the stretch covered along one axis as first..last: a start of 3, 4 nodes and
        // spacing 2 give 3..9. Both axes are printed, since the node in the heading does not tell
        // which setting pushed it outside.
        const auto span = [&](char axis, int first, int size, int spacing) {
          const std::string a(1, axis);
          return a + " = " + str(first) + ".." + str(first + (size - 1LL) * spacing) + " (" +
                 at(lines, "Min_Sample_Coordinate" + a, first) + ", " + at(lines, "Sample_Size" + a, size) +
                 ")";
        };
        refuse_setting(con, lines, filename,
                       {"\nSample position is misspecified:",
                        "the sampled node " + node + " lies outside the " + str(p0.phase_lattice_x) + " x " +
                            str(p0.phase_lattice_y) +
                            " lattice of phase 0 (Min_Sample_CoordinateX/Y, Sample_SizeX/Y, "
                            "Void_Sample_Node);"},
                       "the sample spans " + span('X', s.xmin_sample, s.dim_sample1, s.sample_spacing_x) +
                           " and " + span('Y', s.ymin_sample, s.dim_sample2, s.sample_spacing_y) + " with " +
                           at(lines, "Void_Sample_Node", s.sample_spacing) +
                           ", but lattice coordinates run from 1 to " + str(p0.phase_lattice_x) +
                           " along X and from 1 to " + str(p0.phase_lattice_y) + " along Y");
      }
      // Skipped with a density matrix, because the deme sizes then do not follow Ind_Per_Pop0 and
      // Void_Nodes0, and node_size would judge the node by the wrong numbers.
      if (!s.specific_density_design && node_size(x, y) <= 0) {
        const bool in_zone =
            p0.zone && s.xmin_zone <= x && x <= s.xmax_zone && s.ymin_zone <= y && y <= s.ymax_zone;
        const std::string sizes = in_zone ? "inside the zone, the node gets no deme from " +
                                                at(lines, "Ind_Per_Pop_Zone0", p0.zone_deme_size) + " and " +
                                                at(lines, "Void_Nodes_Zone0", p0.zone_void_period)
                                          : "the node gets no deme from " +
                                                at(lines, "Ind_Per_Pop0", p0.deme_size) + " and " +
                                                at(lines, "Void_Nodes0", p0.void_period);
        refuse_setting(
            con, lines, filename,
            {"\nSample position is misspecified:",
             "the sampled node " + node +
                 " holds no individual in phase 0 (Ind_Per_Pop0, Void_Nodes0 and the "
                 "zone settings);"},
            sizes +
                " (with a void period v, only nodes whose two coordinates are multiples of v hold a "
                "deme): start the sample (Min_Sample_CoordinateX/Y) and space it (Void_Sample_Node) "
                "on nodes that hold one");
      }
    }
}

// Takes the whole draft because the model is still optional there; past the first test it is
// stored in the settings as a plain value. Later checks, such as check_delta_h, read that stored
// model, so this one has to come before them. It also rewrites the allelic bounds for some models.
void check_mutation(SettingsDraft& draft, Console& con, const std::string& filename) {
  Settings& s = draft.s;
  const KeywordLines& lines = draft.lines;
  if (!draft.model_mut)
    refuse_setting(con, lines, filename,
                   {"\nNo settings for Mutation_Model were detected:",
                    "Please add a line Mutation_Model=" + model_names(", ") + ";"});
  const MutationModel m = *draft.model_mut;
  // The checks below ask what the model is like (its states, steps, use of the rate) and not which
  // model it is, so a new model is covered by describing it in its traits.
  const MutationModelTraits& traits = traits_of(m);
  s.model_mut = m;
  const std::string model = std::string("Mutation_Model=") + model_name(m);
  // Written as a negated range so that NaN is refused too: NaN fails both comparisons, whereas
  // "rate < 0 || rate > 1" would let it pass.
  if (!(s.mutation_rate >= 0 && s.mutation_rate <= 1))
    refuse_setting(con, lines, filename,
                   {"\nMutation_Rate is misspecified:",
                    "Mutation_Rate=" + str(s.mutation_rate) + " is not a probability (between 0 and 1);"});
  if (s.variable_mutation_rate && s.mutation_rate <= 0)
    refuse_setting(con, lines, filename,
                   {"\nMutation_Rate is misspecified:",
                    "Variable_Mutation_Rate=true needs a mean rate above 0, but Mutation_Rate=" +
                        str(s.mutation_rate) + ";"});
  if (traits.states == StateRange::upper && s.Kmax < 2)
    refuse_setting(con, lines, filename,
                   {"\nAllelic_Upper_Bound is misspecified:",
                    model + " needs at least two states, but Allelic_Upper_Bound=" + str(s.Kmax) + ";"});
  if (traits.steps == StepSizes::two_phase) {
    // The two-step condition matters for the order: the variance is judged only when some
    // mutations take several steps. With SMM_Probability_In_TPM=1 they are all single steps, and
    // any variance is accepted because it is not used.
    if (!(s.pSMM >= 0 && s.pSMM <= 1))
      refuse_setting(con, lines, filename,
                     {"\nSMM_Probability_In_TPM is misspecified:",
                      "SMM_Probability_In_TPM=" + str(s.pSMM) + " is not a probability (between 0 and 1);"});
    if (s.pSMM < 1 && s.var_geom_TPM <= 0)
      refuse_setting(con, lines, filename,
                     {"\nGeometric_Variance_In_TPM is misspecified:",
                      "Geometric_Variance_In_TPM=" + str(s.var_geom_TPM) + " with SMM_Probability_In_TPM=" +
                          str(s.pSMM) + ": the multi-step mutations need a variance above 0;"});
  }
  // A step is drawn again until it is at least 1, which takes about
  // sqrt(variance) draws: beyond this bound a mutation would take for ever.
  constexpr double kMaxGeometricVariance = 1e6;
  if (traits.steps == StepSizes::two_phase && s.pSMM < 1 && s.var_geom_TPM > kMaxGeometricVariance)
    refuse_setting(con, lines, filename,
                   {"\nGeometric_Variance_In_TPM is misspecified:",
                    "Geometric_Variance_In_TPM=" + str(s.var_geom_TPM) +
                        " is above 1e6: the step sizes could not be drawn in reasonable time;"});
  // The same limit as for the two-phase model, without a probability to look at, because each step
  // of this model is drawn from the geometric law. At the limit itself a step takes about 1000
  // draws.
  if (traits.steps == StepSizes::geometric && s.var_geom_GSM > kMaxGeometricVariance)
    refuse_setting(con, lines, filename,
                   {"\nGeometric_Variance_In_GSM is misspecified:",
                    "Geometric_Variance_In_GSM=" + str(s.var_geom_GSM) +
                        " is above 1e6: the step sizes could not be drawn in reasonable time;"});
  if (traits.steps == StepSizes::geometric && s.var_geom_GSM <= 0)
    refuse_setting(con, lines, filename,
                   {"\nGeometric_Variance_In_GSM is misspecified:",
                    "Geometric_Variance_In_GSM=" + str(s.var_geom_GSM) +
                        ": the step sizes of GSM need a variance above 0;"});

  // The bounds of the models whose states do not come from the settings.
  switch (traits.states) {
    case StateRange::biallelic:
      // One biallelic site: states 1 (ancestral) and 2 (derived), whatever
      // the allelic bounds say; the statistics count over these two.
      s.Kmin = 1;
      // Replaces the bounds from the file, so the tests of Min_Allele_Number below must not count
      // states from Kmin and Kmax as the user wrote them. The ancestral state is cleared with
      // them: a fixed state of 5 was valid for bounds of 1 to 10, but not for 1 to 2.
      s.Kmax = 2;
      s.fixed_mrca_state = 0;
      break;
    case StateRange::haplotypes:
      // Haplotypes are numbered 1, 2, ... in order of first appearance, so a
      // sample of n genes shows at most n of them.
      s.Kmin = 1;
      // check_counts has already held the number of sampled genes between 1 and INT_MAX / 2, so
      // the clamp changes nothing in this order of calls. It keeps the narrowing cast well defined
      // if that check is moved.
      s.Kmax = static_cast<int>(std::clamp(sampled_genes(s), 1LL, static_cast<long long>(INT_MAX)));
      s.fixed_mrca_state = 0;
      break;
    case StateRange::stepwise:
    case StateRange::upper:
    case StateRange::labels: break;
  }
  // Refused and not ignored: the user would otherwise believe that the loci differ in rate,
  // although the model does not use one.
  if (traits.rate == RateUse::unused && s.variable_mutation_rate)
    refuse_setting(con, lines, filename,
                   {"\nVariable_Mutation_Rate is misspecified:",
                    "Variable_Mutation_Rate=true with " + model + ": a " + model_name(m) +
                        " locus has one mutation whatever the rate, so no rate varies;"},
                   "Use Variable_Mutation_Rate=false, or a microsatellite model");
  // An empty reason marks a model whose states are sizes, for which the variance means something.
  // The text of the other models goes straight into the message.
  if (*traits.no_size_reason != '\0' && s.want_Var)
    refuse_setting(con, lines, filename,
                   {"\nAllelic_Variance is misspecified:",
                    "Allelic_Variance=true with " + model +
                        ": the variance in allelic size and M have no meaning for " + traits.no_size_reason + ";"},
                   "Use Allelic_Variance=false, or a microsatellite model");
  if (traits.minor_allele_filter) {
    if (!(s.snp_min_maf >= 0 && s.snp_min_maf <= 0.5))
      refuse_setting(con, lines, filename,
                     {"\nSNP_Min_Allele_Frequency is misspecified:",
                      "SNP_Min_Allele_Frequency=" + str(s.snp_min_maf) +
                          " is not a minor-allele frequency (between 0 and 0.5);"},
                     "Use SNP_Min_Allele_Frequency=0 (every locus kept) up to 0.5");
    // The rarer allele needs at least one copy beside the common one, so a single gene can show no
    // minor allele and a locus would be rejected each time it was drawn.
    if (s.snp_min_maf > 0 && sampled_genes(s) < 2)
      refuse_setting(con, lines, filename,
                     {"\nSNP_Min_Allele_Frequency is misspecified:",
                      "SNP_Min_Allele_Frequency=" + str(s.snp_min_maf) + " can never be reached: the sample holds only " +
                          str(sampled_genes(s)) + " gene;"},
                     "Use SNP_Min_Allele_Frequency=0, or sample at least two genes");
  }
  // The limit is the smaller of two states and the number of sampled genes. Min_Allele_Number=3
  // fails because of the model; 2 with a sample of one gene fails because of the sample, and the
  // message names the cause that applies.
  if (traits.states == StateRange::biallelic && s.min_allele > 1 &&
      s.min_allele > std::min(2LL, static_cast<long long>(sampled_genes(s))))
    refuse_setting(con, lines, filename,
                   {"\nMin_Allele_Number is misspecified:",
                    "Min_Allele_Number=" + str(s.min_allele) + " can never be reached: " +
                        (s.min_allele > 2 ? model + " has only 2 states"
                                          : "the sample holds only " + str(sampled_genes(s)) + " genes") +
                        ";"},
                   "Use Min_Allele_Number=2 or less");
  if (traits.sequence_sites && !(s.seq_length >= 1 && s.seq_length <= kMaxSequenceLength))
    refuse_setting(con, lines, filename,
                   {"\nSequence_Length is misspecified:",
                    "Sequence_Length=" + str(s.seq_length) + " is not a number of sites from 1 to " +
                        str(kMaxSequenceLength) + ";"},
                   "Use Sequence_Length=1000 (the default), or another length from 1 to " +
                       str(kMaxSequenceLength));
  // The rate is per site here, so the whole sequence counts: 0.01 over 1000 sites would mean 10
  // mutations per generation, although 0.01 alone is a valid probability.
  if (traits.rate == RateUse::per_site && s.mutation_rate * s.seq_length > 1)
    refuse_setting(con, lines, filename,
                   {"\nMutation_Rate is misspecified:",
                    "Mutation_Rate=" + str(s.mutation_rate) + " per site with Sequence_Length=" +
                        str(s.seq_length) + " gives a locus more than one mutation per generation;"},
                   "Use a Mutation_Rate per site of at most 1/Sequence_Length");
  if (!traits.nucleotide_sites && s.vcf_output)
    refuse_setting(con, lines, filename,
                   {"\nVCF_Output is misspecified:",
                    "VCF_Output=true with " + model +
                        ": VCF files hold nucleotide sites, which only Mutation_Model=SNP or DNA simulates;"},
                   "Use Mutation_Model=SNP or DNA, or VCF_Output=false (Genepop files hold microsatellites)");
  // Asks whether the line is in the file and not what it says, because the setting has a default:
  // the value alone cannot show that the user expected it to matter.
  if (!traits.sequence_sites && is_given(lines, "Sequence_Length"))
    refuse_setting(con, lines, filename,
                   {"\nSequence_Length is misspecified:",
                    "Sequence_Length=" + str(s.seq_length) + " with " + model +
                        ": the number of sites applies to Mutation_Model=DNA only;"},
                   "Remove the Sequence_Length line, or use Mutation_Model=DNA");
  if (!traits.minor_allele_filter && s.snp_min_maf != 0) {
    refuse_setting(con, lines, filename,
                   {"\nSNP_Min_Allele_Frequency is misspecified:",
                    "SNP_Min_Allele_Frequency=" + str(s.snp_min_maf) + " with " + model +
                        ": the minimum minor-allele frequency applies to Mutation_Model=SNP only;"},
                   "Remove the SNP_Min_Allele_Frequency line, or use Min_Allele_Number");
  }

  // Min_Allele_Number must be reachable, or a locus would be simulated
  // again for ever.
  if (s.min_allele > 1 && traits.states != StateRange::biallelic) {
    const bool stepwise = is_stepwise(m);
    // Computed in long long, since the distance between two int bounds can exceed an int. Bounds
    // of 1 and 10 give 10 states; reversed bounds give a number of 0 or less, which the message
    // shows as 0.
    const long long states = s.Kmax - static_cast<long long>(s.Kmin) + 1;
    std::string why;
    if (s.mutation_rate == 0)
      why = "with Mutation_Rate=0 every locus shows a single allele";
    else if (stepwise && s.min_allele > states)
      why = model + " with Allelic_Lower_Bound=" + str(s.Kmin) + " and Allelic_Upper_Bound=" + str(s.Kmax) +
            " has only " + str(std::max(states, 0LL)) + " states";
    else if (traits.states == StateRange::upper && s.min_allele > s.Kmax)
      why = model + " with Allelic_Upper_Bound=" + str(s.Kmax) + " has only " + str(s.Kmax) + " states";
    else if (s.min_allele > sampled_genes(s))
      why = "the sample holds only " + str(sampled_genes(s)) + " genes";
    // Still empty when none of the causes applies. They are tried in order, and a zero rate comes
    // first because no change of bounds or sample would help while it stands.
    if (!why.empty())
      refuse_setting(con, lines, filename,
                     {"\nMin_Allele_Number is misspecified:",
                      "Min_Allele_Number=" + str(s.min_allele) + " can never be reached: " + why + ";"});
  }

  // Genepop reads "000" as missing data and cannot read a negative state.
  const bool stepwise = is_stepwise(m);
  if (s.genepop_output && stepwise && s.Kmin < 0)
    refuse_setting(con, lines, filename,
                   {"\nAllelic_Lower_Bound is misspecified:",
                    "Allelic_Lower_Bound=" + str(s.Kmin) + " with " + model +
                        ": Genepop files cannot hold negative allelic states;",
                    "Use Allelic_Lower_Bound=1 or more, or genepop=false"});
  // Only a flag, as the run can go on. Negative lower bounds were refused just above, so with
  // bounds in order this singles out a lower bound of 0, the state that Genepop would take for
  // missing data.
  s.genepop_state0_warning = s.genepop_output && stepwise && (s.Kmin == 0 || s.Kmin > s.Kmax);
}

void check_dispersal(const Settings& s, const KeywordLines& lines, Console& con,
                     const std::string& filename) {
  for (int p = 0; p <= 3; ++p) {
    // A phase that the run does not enter may have an unknown kernel or odd parameters; they are
    // not used.
    if (!phase_reached(s, p)) continue;
    const PhaseSettings& ph = s.phase[static_cast<std::size_t>(p)];
    const std::string d = digit(p);
    const std::string kernel = "Dispersal_Distribution" + d + "=" + code_text(ph.kernel_char);
    // Has to come first in the loop: below, the optional is dereferenced to look up the traits of
    // the kernel, which is undefined when it is empty.
    if (!ph.dispersal_kernel)
      refuse_setting(con, lines, filename,
                     {"\nDispersal_Distribution" + d + " is misspecified:",
                      kernel + " is not a dispersal model: use " + kernel_codes_text() +
                          " (letter case matters);"});
    const DispersalReach r = dispersal_reach(s, p);
    if (is_kernel(ph.dispersal_kernel, KernelCode::Builtin0) && r.x < 2)
      refuse_setting(con, lines, filename,
                     {"\nDispersal_Distribution" + d + " is misspecified:",
                      kernel +
                          " needs a range of at least 2 nodes, but Total_Range_Dispersal=false "
                          "on a lattice with Lattice_SizeX" +
                          d + "=" + str(ph.phase_lattice_x) + " gives " + str(r.x) + ";"});
    // The parameters the kernel reads, within the ranges of their rows: the
    // range first, then the others in the kernel's order.
    const KernelTraits& k = kernel_traits(*ph.dispersal_kernel);
    // Judges one parameter against its row of traits, so limits and wording live in the kernel
    // tables and not here. Parameters that the kernel does not read are not looked at, whatever
    // the file gives them.
    const auto check = [&](const KernelRead& read) {
      const KernelParameterTraits& t = parameter_traits(read.parameter);
      if (!t.checked) return;
      const double v = parameter_value(ph, read.parameter);
      // A whole-number parameter is read again through its member pointer and printed as an
      // integer. The double in v would show 1234567 as 1.23457e+06.
      const std::string given = t.keyword + d + "=" + (t.whole != nullptr ? str(ph.*t.whole) : str(v)) +
                                " with " + kernel;
      const std::string heading = "\n" + (t.keyword + d) + " is misspecified:";
      if (!(v >= t.low && v <= t.high)) refuse_setting(con, lines, filename, {heading, given + t.refusal});
      // `open` belongs to the pairing of kernel and parameter: the same parameter may take its end
      // values with one kernel and not with another. With limits of 0 and 1 and `open` set, 0 and
      // 1 are refused and 0.5 passes.
      if (read.open && (v == t.low || v == t.high))
        refuse_setting(con, lines, filename, {heading, given + t.open_refusal});
    };
    for (const KernelRead& read : k.reads)
      if (read.parameter == KernelParameter::Range && s.total_disp) check(read);
    for (const KernelRead& read : k.reads)
      if (read.parameter != KernelParameter::Range) check(read);
    const bool geometric = is_kernel(ph.dispersal_kernel, KernelCode::Geometric);
    if (without_m0(s)) {
      // Without the null move, a move is drawn again until it is not 0.
      if (geometric && ph.emigration_rate > 0 && (ph.GeoG == 0 || ph.emigration_rate == 1))
        refuse_setting(
            con, lines, filename,
            {"\nDispersal_Distribution" + d + " is misspecified:",
             "2D_Dispersal=1DProductWithoutm0 with " + kernel + " needs 0 < Geometric_Shape" + d +
                 " and Total_Emigration_Rate" + d + " < 1, but Geometric_Shape" + d + "=" + str(ph.GeoG) +
                 " and Total_Emigration_Rate" + d + "=" + str(ph.emigration_rate) + ";"});
      // A geometric kernel with an emigration rate of 0 asks for no move, so there is no draw to
      // repeat and nothing to refuse. Other kernels are taken to ask for moves.
      const bool requested = geometric ? ph.emigration_rate > 0 : true;
      const bool redrawn = edge_traits(s.EdgeEffect).off_lattice == OffLatticeMove::DrawnAgain;
      // On a lattice one node wide along x, a move off the lattice counts as a move unless the
      // edge rule draws it again; in that case each one would be rejected and the drawing would go
      // on without end.
      const bool x_move = r.x >= 1 && (!redrawn || ph.phase_lattice_x >= 2);
      // Along y at least two nodes are required whatever the edge rule. One axis with a possible
      // move is enough for the loop to end, hence the "or" in the test below.
      const bool y_move = ph.phase_lattice_y >= 2 && r.y >= 1;
      if (requested && !(kernel_moves(s, p) && (x_move || y_move)))
        refuse_setting(con, lines, filename,
                       {"\nDispersal_Distribution" + d + " is misspecified:",
                        "2D_Dispersal=1DProductWithoutm0 draws moves other than 0, but " + kernel +
                            " has none on the " + str(ph.phase_lattice_x) + " x " + str(ph.phase_lattice_y) +
                            " lattice of phase " + d + " (the program would loop for ever);"});
    }
  }
}

// In the last phase the run reaches, lineages that sit in different demes
// must be able to meet, or the genealogy never ends.
void check_genealogy_ends(const Settings& s, const KeywordLines& lines, Console& con,
                          const std::string& filename) {
  // Only the last phase can last without limit, so lineages kept apart in an earlier one may still
  // meet later. The check must come after the lattice and kernel checks, whose values it builds
  // on.
  const int last = last_phase(s);
  const Mobility m = mobility(s, last);
  // If every deme can be reached from every other, lineages can meet from wherever they are, and
  // how they were sampled does not matter.
  if (m.connected) return;
  // Lineages that begin in one deme and cannot leave it will meet there, so a blocked last phase
  // is harmful only if something has spread them: the sample itself, or moves in an earlier phase
  // that the run enters.
  bool apart = sample_spans_demes(s);
  for (int p = 0; p < last && !apart; ++p)
    if (phase_reached(s, p) && mobility(s, p).moves_apart) apart = true;
  if (!apart) return;

  const PhaseSettings& ph = s.phase[static_cast<std::size_t>(last)];
  const std::string d = digit(last);
  const std::string kernel = "Dispersal_Distribution" + d + "=" + code_text(ph.kernel_char);
  const DispersalReach r = dispersal_reach(s, last);
  const int v = occupied_period(s, last);
  std::string why;
  // The causes go from general to particular: no movement at all, moves shorter than the gap
  // between demes, and a range of no use on this lattice. Each names the setting to change.
  if (!kernel_moves(s, last)) {
    why = kernel + " with Total_Emigration_Rate" + d + "=" + str(ph.emigration_rate) + " moves no lineage;";
  } else {
    // At least one axis is blocked at this point. If it is not x, it must be y, so there is no
    // third case.
    const int reach = m.x_blocked ? r.x : r.y;
    const char* axis = m.x_blocked ? "X" : "Y";
    if (v > 1)
      why = kernel + " moves at most " + str(reach) + " nodes along " + axis +
            ", less than the spacing Void_Nodes" + d + "=" + str(v) + " of the demes;";
    else
      why = kernel + " moves no lineage along " + axis + " on the " + str(ph.phase_lattice_x) + " x " +
            str(ph.phase_lattice_y) + " lattice of phase " + d + " (disp_max" + d + "=" + str(ph.DX_max) +
            ", Total_Range_Dispersal=" + str_bool(s.total_disp) + ");";
  }
  refuse_setting(con, lines, filename,
                 {"\nThe genealogy of the sample could never end:",
                  "in phase " + d + ", the last phase the run reaches (Gn1=" + str(s.Gn1) + ", Gn2=" +
                      str(s.Gn2) + ", Gn3=" + str(s.Gn3) + "), lineages in different demes can never meet:",
                  why});
}

// The DeltaH statistic stops the run for a model other than GSM, a sample
// size without an expected-diversity table, or a number of alleles beyond
// the table; the first two and the table bound are known now.
void check_delta_h(const Settings& s, const KeywordLines& lines, Console& con, const std::string& filename) {
  // Lists everything that must hold before DeltaH is computed. With one part missing, or with no
  // data set or locus to compute it for, a sample of 50 genes is no problem and the run is not
  // refused for it. The flags are read after check_statistics has corrected them.
  const bool computed = s.want_DeltaH && s.want_HexpNei && s.generic_computations && s.iterative_statistics &&
                        !s.specific_sample_design && s.data_set_count > 0 && s.n_locus > 0;
  if (!computed) return;
  if (!traits_of(s.model_mut).delta_h)
    refuse_setting(con, lines, filename,
                   {"\nDeltaH is misspecified:",
                    std::string("DeltaH=true needs Mutation_Model=GSM, but Mutation_Model=") +
                        model_name(s.model_mut) + ";"});
  const long long genes = sampled_genes(s);
  if (genes != 200 && genes != 60)
    refuse_setting(
        con, lines, filename,
        {"\nDeltaH is misspecified:",
         "DeltaH=true needs a sample of 200 or 60 genes, but the sample holds " + str(genes) + " genes;"});
  const int last = genes == 200 ? kLastAllelesOf200Genes : kLastAllelesOf60Genes;
  // Max_Allele_Number equal to the last entry is accepted: 155 passes with 200 genes and 156 is
  // refused. A number found at this point saves a run that would stop part of the way through.
  if (s.max_allele > last)
    refuse_setting(con, lines, filename,
                   {"\nMax_Allele_Number is misspecified:",
                    "Max_Allele_Number=" + str(s.max_allele) + " with DeltaH=true and " + str(genes) +
                        " genes: the expected diversities go up to " + str(last) + " alleles;"});
}

// The thread count: a number of threads, or 0 for every core; more than one
// thread only when every data set has its own random stream.
void check_parallel_run(const Settings& s, const KeywordLines& lines, Console& con,
                        const std::string& filename) {
  const int n = s.parallel_threads;
  if (n < 0)
    refuse_setting(
        con, lines, filename,
        {"\nParallel_Threads is misspecified:",
         "Parallel_Threads=" + str(n) + " is negative; give a number of threads, or 0 for every core;"});
  // One thread needs no independent streams, since the data sets then follow each other. Zero
  // stands for every core and is treated like more than one thread, even on a machine that has a
  // single core.
  if (n != 1 && !s.independent_data_sets)
    refuse_setting(con, lines, filename,
                   {"\nParallel_Threads is misspecified:",
                    "Parallel_Threads=" + str(n) + (n == 0 ? " (every core)" : "") +
                        " needs Independent_Data_Sets=true: otherwise every data set continues the random "
                        "stream of the data set before it, and the data sets cannot be simulated side by "
                        "side;"});
}

}  // namespace

// A phase counts as reached when it begins and lasts at least one generation. With Gn1 = Gn2 = 100
// and Gn3 = 2147483647, phase 1 is empty, phase 2 runs from 100 without end and phase 3 does not
// begin. The checks use this to leave the settings of unused phases alone.
bool phase_reached(const Settings& s, int p) {
  if (p == 0) return s.Gn1 > 1;
  const int start = s.Gn(p);
  if (start >= kNeverGn) return false;
  // Phase 3 has no successor that could cut it short, so beginning is enough.
  return p == 3 || s.Gn(p + 1) > start;
}

int last_phase(const Settings& s) {
  // Searches from the end because reached phases need not be adjacent: an empty phase 1 may lie
  // between phases 0 and 2. Phase 0 is the answer when no later one is reached.
  for (int p = 3; p >= 1; --p)
    if (phase_reached(s, p)) return p;
  return 0;
}

long long sampled_genes(const Settings& s) {
  // The cast applies to the first factor, so the grid is multiplied in long long. A specific
  // design counts its listed nodes instead, and a node listed twice counts twice.
  const long long nodes =
      s.specific_sample_design ? s.Spec_SampleSize : static_cast<long long>(s.dim_sample1) * s.dim_sample2;
  return static_cast<long long>(s.sampled_per_deme) * s.ploidy * nodes;
}

// Gives the longest move, in nodes, that one dispersal event can make along each axis. It starts
// from the range of the kernel and then applies limits that come from elsewhere. Zero means no
// move along that axis. The emigration rate plays no part; kernel_moves looks at it.
DispersalReach dispersal_reach(const Settings& s, int p) {
  const PhaseSettings& ph = s.phase[static_cast<std::size_t>(p)];
  const int X = ph.phase_lattice_x;
  const int Y = ph.phase_lattice_y;
  DispersalReach r;
  // The range the kernel's build gives on the phase's own lattice.
  const WideDispersalRange w = wide_dispersal_range(ph.dispersal_kernel, s.total_disp, ph.DX_max, X, Y);
  r.x = static_cast<int>(w.dx_max);
  r.y = static_cast<int>(w.dy_max);
  if (is_kernel(ph.dispersal_kernel, KernelCode::GeometricWide)) {
    // Weights beyond the largest lattice distance are not stored.
    const int L = std::max(X, Y) - 1;
    // On a 10 x 5 lattice L is 9 for both axes, because the longer side decides.
    r.x = std::min(r.x, L);
    r.y = std::min(r.y, L);
  }
  if (is_kernel(ph.dispersal_kernel, KernelCode::Geometric) && ph.GeoG == 0) {
    // Only the move of one node has a weight.
    r.x = std::min(r.x, 1);
    r.y = std::min(r.y, 1);
  }
  // The X+Y split can put the whole drawn distance on y.
  if (s.twoD_disp == TwoDMode::XPlusY) r.y = r.x;
  // Callers compare the reach with periods and with 1, and a negative range would only confuse
  // their messages, so it is shown as 0.
  r.x = std::max(r.x, 0);
  r.y = std::max(r.y, 0);
  return r;
}

// Takes the draft by value and works on its own copy: the caller's draft stays as it was read, and
// the corrected settings come back as the result. Returning at all means that no check refused.
Settings check_settings(SettingsDraft draft, Console& con, const std::string& filename) {
  Settings& s = draft.s;
  const KeywordLines& lines = draft.lines;
  // The numbered steps come first and store per-axis sample spacings, corrected statistic flags
  // and homogeneity flags. The later checks read these, so moving one of them up would make it
  // work on values straight from the file.
  check_size_changes_and_constant_dispersal(s, lines, con, filename);  // steps 1-4
  check_boundaries_order_and_outputs(s, lines, con, filename);         // steps 5-8
  check_sample_placement(s, lines, con, filename);                     // steps 9-11
  check_homogeneous_lattices(s, lines, con, filename);                 // step 12
  check_statistics(s, lines, con, filename);                           // step 13
  clear_console(con, 15);                                              // step 14
  derive_homogeneity(s, lines, con, filename);                         // steps 15-17

  // Begins the checks on values the run could not use. Counts come first because the sample size
  // feeds the mutation and DeltaH checks, and lattices come before sampled nodes and dispersal,
  // which take positive sizes and periods for granted.
  check_counts(s, lines, con, filename);
  check_lattices(s, lines, con, filename);
  check_sampled_nodes(s, lines, con, filename);
  check_mutation(draft, con, filename);
  check_kernel_parameters(s, lines, con, filename);
  check_dispersal(s, lines, con, filename);
  check_genealogy_ends(s, lines, con, filename);
  check_delta_h(s, lines, con, filename);
  check_parallel_run(s, lines, con, filename);
  check_study(s, lines, con, filename);
  // With a priors file, start_priors checks the rate once it knows whether
  // the priors draw it.
  if (draft.simulates && s.priors_file.empty()) check_mutation_rate(s, lines, con, filename);
  // A warning and not a refusal: the text goes to both outputs so that a batch log keeps it, and
  // the run continues after the pause.
  if (const std::vector<std::string> w = linear_size_change_warning(s, lines); !w.empty()) {
    std::string text = "\n";
    for (const std::string& line : w) text += line + "\n";
    refusal_print(con, text);
    con.pause_after_warning();
  }
  // Left to the end, when the sizes, the ploidy and the order of the phases have been accepted,
  // since the growth of a phase is computed from them.
  derive_size_changes(s);
  // std::move is needed here: draft.s is a member of a parameter, not a local variable of its own,
  // so a plain return would copy the settings with all their lists.
  return std::move(draft.s);
}

}  // namespace gridelle
