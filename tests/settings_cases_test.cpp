// One table of settings files: the base file with some lines added (a later
// line overrides an earlier one) or left out, and what reading it gives --
// the resulting parameters, or the exact lines of the refusal and the exit
// status -- with the number of key presses waited for.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "settings_support.hpp"

namespace gridelle {
namespace {

using testing::base_without;
using testing::kBaseSettings;

struct Case {
  // Becomes part of the GoogleTest test name, so it must be unique in the table and hold only
  // letters, digits and underscores. It is also passed to the reading helper and printed when a
  // test fails.
  std::string name = "";
  std::string lines = "";  // added after the base lines
  int status = 0;          // 0 accepted, -1 refused
  // Compared as a whole, not searched for a part, so an accepted file that prints nothing needs
  // the empty default and a refusal needs its last newline. The file name is put in after the
  // reading, because it is known from the outcome only.
  std::string out = "";    // the whole console output; "{file}" is the file name
  int keys = 0;            // key presses waited for
  // Called only when the expected status is 0. Left null, the row checks just that the file is
  // accepted with the expected console output and key presses.
  std::function<void(const Settings&)> check = nullptr;  // parameters of an accepted file
  std::vector<std::string> drop = {};                    // base keywords left out
  // When set, neither the base lines nor `drop` is used, so the text must bring each setting it
  // needs, or expect the refusal for a missing one.
  bool whole_file = false;                               // `lines` is the whole file
};

// GoogleTest finds this function by argument-dependent lookup when it prints a parameter. Case has
// no stream operator, so without it a failure would show the raw bytes of the object instead of
// the row's name.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The sentence shared by many refusals, with the placeholder still in it; the test replaces it
// together with the rest of `out`. It ends with a newline, so the text joined to it starts on a
// line of its own.
std::string check_file() { return "Check input file : {file} and start the program again....\n"; }


const std::string kSpecific3 =
    "Specific_Sample_Design=true\nSpecificSampleDesign_SampleSize=3\n"
    "Sample_Coordinates_X=2,4,6\n";
const std::string kPhase1Reached =
    "Gn1=100\nDispersal_Distribution1=g\nTotal_Emigration_Rate1=0.5\nGeometric_Shape1=0.5\n"
    "disp_max1=4\nInd_Per_Pop1=10\n";
const std::string kDeltaH =
    "Generic_Computations=true\nHexp_Nei=true\nDeltaH=true\nIterative_Statistics=true\n";
const std::string kGsm = "Mutation_Model=GSM\nGeometric_Variance_In_GSM=0.36\n";
const std::string k200Genes = "Sample_SizeX=5\nSample_SizeY=2\nInd_Per_Pop_Sampled=10\n";

// Returns the table by value, so the rows must own what they use: local strings are copied into
// them, and the lambdas capture by copy, since they run after this function has returned. The
// designated initializers must follow the order of the fields in Case, which is why `drop` stands
// last in a row even when it is the point of the test.
std::vector<Case> cases() {
  std::vector<Case> c;
  // ---- Reading lines and values.
  c.push_back({.name = "KeywordsAnyCaseAndLastLineWins",
               .lines = "RUN_NUMBER=3\nrun_number=10\ngenepop=FALSE\nGENEPOP=TRUE\n",
               .check = [](const Settings& s) {
                 // Both keywords are given twice in different spellings. Run_Number=3 is replaced
                 // by 10, and FALSE by TRUE, which shows that the spellings reach the same
                 // parameter and that a repeated keyword is no error.
                 EXPECT_EQ(s.data_set_count, 10);
                 EXPECT_TRUE(s.genepop_output);
               }});
  // A tab does the work of the equals sign between keyword and value.
  c.push_back({.name = "TabSeparator", .lines = "Run_Number\t10\n", .check = [](const Settings& s) {
                 EXPECT_EQ(s.data_set_count, 10);
               }});
  // The keyword is what stands before the separator, trailing blank included, so "Run_Number "
  // matches nothing. The two blanks in the expected first line are that trailing blank followed by
  // the one of the message itself; removing one breaks the comparison.
  c.push_back({.name = "BlankBeforeSeparatorIsUnknownKeyword",
               .lines = "Run_Number =10\n",
               .status = -1,
               .out = "\n(!) Unknown keyword Run_Number  in file {file}\n"
                      "Line 42 of {file}: remove the blank between Run_Number and its \"=\" (nothing "
                      "may stand between a keyword and its \"=\")\n"});
  c.push_back({.name = "LeadingBlanks",
               .lines = "   \t Locus_Number=5\n",
               .check = [](const Settings& s) { EXPECT_EQ(s.n_locus, 5); }});
  // None of these lines may change a setting: the two kinds of comment, an empty line, a line of
  // blanks, a line holding just a carriage return, and a line with nothing before its equals sign.
  // The count stays at the 2 of the base file, not 99.
  c.push_back({.name = "CommentsAndBlankLines",
               .lines = "% Run_Number=99\n/ Run_Number=99\n\n   \t \n\r\n=99\n",
               .check = [](const Settings& s) { EXPECT_EQ(s.data_set_count, 2); }});
  // A file with carriage return and newline at its line ends must read like one without. If the
  // carriage return stayed in the value, the base name would be "sample\r_" instead of "sample_".
  c.push_back({.name = "CarriageReturnBeforeLineEnd",
               .lines = "Data_File_Name=sample\r\nRun_Number=7\r\n",
               .check = [](const Settings& s) {
                 EXPECT_EQ(s.genepop_base_name, "sample_");
                 EXPECT_EQ(s.data_set_count, 7);
               }});
  // The list holds 12, 34 and 56, separated by a comma and a semicolon, and the last one becomes
  // the seed.
  c.push_back({.name = "SeedsLastIntegerOfTheList",
               .lines = "Random_Seeds=12,34;56\n",
               .check = [](const Settings& s) { EXPECT_EQ(s.Seeds, 56); }});
  c.push_back({.name = "MutationModelAnyCase",
               .lines = "Mutation_Model=gsm\nGeometric_Variance_In_GSM=0.36\n",
               .check = [](const Settings& s) { EXPECT_EQ(s.model_mut, MutationModel::GSM); }});
  c.push_back({.name = "MutationModelUnknown",
               .lines = "Mutation_Model=ABC\n",
               .status = -1,
               .out = "\nBad Argument for Mutation_Model in {file} :\n"
                      "Only SMM,IAM,KAM,TPM,GSM,SNP or DNA are yet implemented\n"
                      "Line 42 of {file}: Mutation_Model=ABC; write Mutation_Model=SMM, IAM, KAM, TPM, "
                      "GSM, SNP or DNA\n"});
  c.push_back({.name = "TwoDDispersalStoredSpelling",
               .lines = "2D_Dispersal=x+ydistprob\n",
               .check = [](const Settings& s) { EXPECT_EQ(s.twoD_disp, TwoDMode::XPlusY); }});
  // The short keyword 2D_Disp sets the same parameter as 2D_Dispersal, and the value is matched
  // without regard to case.
  c.push_back({.name = "TwoDDispAlias",
               .lines = "2D_Disp=1dproductwithoutm0\n",
               .check = [](const Settings& s) { EXPECT_EQ(s.twoD_disp, TwoDMode::ProductWithoutM0); }});
  // A refusal of a value outside its set has two parts: a general text with the possible options,
  // then a line that quotes the setting as written, with its place in the file and the values to
  // write instead. Both parts are compared exactly.
  c.push_back({.name = "TwoDDispersalUnknown",
               .lines = "2D_Dispersal=Diagonal\n",
               .status = -1,
               .out = "\nBad Argument for 2D_Dispersal in {file} :\nOnly Simple1DProduct, "
                      "1DProductWithoutm0 or X+YdistProb are possible options\n"
                      "Line 42 of {file}: 2D_Dispersal=Diagonal; write 2D_Dispersal=Simple1DProduct, "
                      "1DProductWithoutm0 or X+YdistProb\n"});
  // Apart from the rule itself, reading the line records that boundaries were given. A file
  // without such a line is refused, as OnlyComments shows, so the flag has to be set with the
  // rule.
  c.push_back({.name = "BoundariesAbsorbing1",
               .lines = "Lattice_Boundaries=absorbing1\n",
               .check = [](const Settings& s) {
                 EXPECT_EQ(s.EdgeEffect, EdgeRule::AbsorbingRedraw);
                 EXPECT_TRUE(s.boundaries_given);
               }});
  c.push_back({.name = "BoundariesReflectingThenAbsorbing2",
               .lines = "Lattice_Boundaries=Reflecting\n",
               .check = [](const Settings& s) {
                 EXPECT_EQ(s.EdgeEffect, EdgeRule::Reflecting);
               }});
  // The later line replaces the rule of the earlier one: Reflecting, then ABSORBING2, leaves
  // AbsorbingStay.
  c.push_back({.name = "BoundariesAbsorbing2",
               .lines = "Lattice_Boundaries=Reflecting\nLattice_Boundaries=ABSORBING2\n",
               .check = [](const Settings& s) {
                 EXPECT_EQ(s.EdgeEffect, EdgeRule::AbsorbingStay);
               }});
  // Every word of every edge rule, in any case.
  for (const EdgeRuleTraits& row : kEdgeRules)
    for (const std::string_view word : {row.word, row.other_word}) {
      // A rule can have an empty second word, which means no other spelling. Without this skip the
      // row would test a Lattice_Boundaries line with no value, and two such rows would bear the
      // same name.
      if (word.empty()) continue;
      // The table's words are read-only views, so the capitals are made in a copy.
      std::string upper(word);
      // toupper has undefined behaviour for a negative argument other than EOF, and plain char may
      // be signed; going through unsigned char keeps the argument in range.
      for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      // The capitals serve as value and as the end of the test name, so a word in the table must
      // hold only characters allowed in such a name, and no two words may differ by case alone.
      // The rule is captured by copy because `row` is gone when the check runs.
      c.push_back({.name = "BoundariesWord" + upper,
                   .lines = "Lattice_Boundaries=" + upper + "\n",
                   .check = [rule = row.rule](const Settings& s) { EXPECT_EQ(s.EdgeEffect, rule); }});
    }
  c.push_back({.name = "BoundariesUnknown",
               .lines = "Lattice_Boundaries=Toroidal\n",
               .status = -1,
               .out = "\nBad Argument for Lattice_Boundaries in {file} :\n"
                      "Only Circular, Absorbing (1 or 2) or Reflecting are possible options\n"
                      "Line 42 of {file}: Lattice_Boundaries=Toroidal; write "
                      "Lattice_Boundaries=Circular, Absorbing, Absorbing2 or Reflecting\n"});
  // The name ends at the first blank: "run 2" gives "run". The three base names then differ by
  // their endings, "_", "_m" and "_dg", which keeps the output files of one run apart.
  c.push_back(
      {.name = "DataFileNameFirstWord", .lines = "Data_File_Name=run 2\n", .check = [](const Settings& s) {
         EXPECT_EQ(s.genepop_base_name, "run_");
         EXPECT_EQ(s.migrate_base_name, "run_m");
         EXPECT_EQ(s.dg2002_base_name, "run_dg");
       }});
  // The longest name accepted. The limit applies to the name as written, not to the base names,
  // which come out longer: 60 characters plus "_dg" make 63 here.
  c.push_back(
      {.name = "DataFileNameOf60Characters",
       .lines = "Data_File_Name=" + std::string(60, 'a') + "\n",
       .check = [](const Settings& s) { EXPECT_EQ(s.dg2002_base_name, std::string(60, 'a') + "_dg"); }});
  // One character over the limit is refused, not cut. The message quotes 60 of the 61 characters,
  // then "..." and the length, so a very long value does not flood the console.
  c.push_back(
      {.name = "DataFileNameOf61Characters",
       .lines = "Data_File_Name=" + std::string(61, 'a') + "\n",
       .status = -1,
       .out = "\n(!) Data_File_Name is too long in file {file} :\nData_File_Name=" + std::string(60, 'a') +
              "... (61 bytes) has 61 characters; at most 60 are accepted\n"
              "Line 42 of {file}: give a shorter name\n"});
  // With no setting at all, many parameters are missing, yet the refusal is about
  // Lattice_Boundaries: that test comes before the ones for the lattice, the phases or the model.
  // A change in the order of the checks shows up here.
  c.push_back({.name = "OnlyComments",
               .lines = "% nothing\n/ but\n\n\t % comments\n",
               .status = -1,
               .out =
                   "\nNo settings for Lattice_Boundaries were detected in {file} :\n"
                   "Please add a line to specify if Boundaries are Circular, Absorbing or "
                   "Reflecting\nRefer to the user manual for more details; \n Programm aborted\n"
                   "In {file}: add a line Lattice_Boundaries=Circular, Absorbing, Absorbing2 or "
                   "Reflecting\n",
               .whole_file = true});
  // Reading stops at this word, in any case. The lines after it would be refused as unknown
  // keywords if they were read, so acceptance alone proves that they are not; the count stays at
  // the base value of 2.
  c.push_back({.name = "EndOfSettingsAnyCase",
               .lines = "endofsettings\nNo_Such_Keyword=1\nnotes: no keyword, no warning\n",
               .check = [](const Settings& s) { EXPECT_EQ(s.data_set_count, 2); }});
  // The rest of the line after a number is ignored, unless it would make
  // the number read another one (the misread numbers are in the last table).
  c.push_back({.name = "IntegerReadingStopsAtTheFirstOtherCharacter",
               .lines = "Run_Number=12 data sets\nLocus_Number=5 % five loci\nGn1=+2147483647\n",
               .check = [](const Settings& s) {
                 EXPECT_EQ(s.data_set_count, 12);
                 EXPECT_EQ(s.n_locus, 5);
               }});
  // Forms a real number may take: an exponent, a leading blank and no digit before the point, a
  // point with no digit after it but an exponent, and an "e" with no exponent behind it. In
  // "1.e-1x" the x ends the number at 0.1; in "3e" the number is 3 and the lone e is left over.
  c.push_back({.name = "RealForms",
               .lines = "Mutation_Rate=5e-4\nTotal_Emigration_Rate0= .25 % comment\n"
                        "Geometric_Shape0=1.e-1x\nPareto_Shape0=3e\n",
               .check = [](const Settings& s) {
                 EXPECT_EQ(s.mutation_rate, 0.0005);
                 EXPECT_EQ(s.phase[0].emigration_rate, 0.25);
                 EXPECT_EQ(s.phase[0].GeoG, 0.1);
                 EXPECT_EQ(s.phase[0].Pareto_Shape, 3.0);
               }});
  // The keyword itself is known, so the message says that the separator is missing instead of
  // calling the keyword unknown, and shows the form to write.
  c.push_back({.name = "KeywordWithoutSeparator",
               .lines = "genepop\n",
               .status = -1,
               .out = "\n(!) No \"=\" or tab after the keyword in the line \"genepop\" of file "
                      "{file}\nWrite it as genepop=value\n"
                      "Line 42 of {file}: the line holds no \"=\" or tab between the keyword and "
                      "its value\n"});
  // The quoted line has lost its leading blanks, and the first word is recognized as a keyword, so
  // the advice names Locus_Number alone and not "Locus_Number 5".
  c.push_back({.name = "KeywordAndValueWithoutSeparator",
               .lines = "  Locus_Number 5\n",
               .status = -1,
               .out = "\n(!) No \"=\" or tab after the keyword in the line \"Locus_Number 5\" of "
                      "file {file}\nWrite it as Locus_Number=value\n"
                      "Line 42 of {file}: the line holds no \"=\" or tab between the keyword and "
                      "its value\n"});
  // Here the first word is no keyword, so the refusal is the one for an unknown keyword. No
  // keyword is close enough to propose, and the message points to the README instead.
  c.push_back({.name = "UnknownLineWithoutSeparator",
               .lines = "hello world\n",
               .status = -1,
               .out = "\n(!) Unknown keyword hello world in file {file}\n"
                      "Line 42 of {file}: no keyword is near it; the README lists them all (\"Writing a "
                      "settings file\")\n"});
  c.push_back(
      {.name = "NumberWithoutDigits",
       .lines = "Run_Number=abc\n",
       .status = -1,
       .out = "\n(!) Bad value for Run_Number in file {file} :\nRun_Number=abc is not a number\n"
              "Line 42 of {file}: give a whole number (digits, with an optional sign), for example "
              "Run_Number=10\n"});
  // An empty value is refused rather than read as 0. The keyword was typed in lower case, and the
  // message gives it in its usual spelling.
  c.push_back(
      {.name = "EmptyNumber",
       .lines = "locus_number=\n",
       .status = -1,
       .out =
           "\n(!) Bad value for Locus_Number in file {file} :\nLocus_Number= is not a number\n"
           "Line 42 of {file}: give a whole number (digits, with an optional sign), for example "
           "Locus_Number=10\n"});
  // 99999999999 does not fit in 32 bits. It is refused instead of being wrapped or cut to
  // 2147483647, which for Gn1 would silently mean a phase that never begins.
  c.push_back({.name = "IntegerOutOfRange",
               .lines = "Gn1=99999999999\n",
               .status = -1,
               .out = "\n(!) Bad value for Gn1 in file {file} :\nGn1=99999999999 is outside the "
                      "range of whole numbers (-2147483648 to 2147483647)\n"
                      "Line 42 of {file}: give a whole number from -2147483648 to 2147483647\n"});
  // A sign, a point and an exponent without any digit before the exponent make no number; the 5
  // after the e does not count.
  c.push_back({.name = "RealWithoutDigits",
               .lines = "Mutation_Rate=-.e5\n",
               .status = -1,
               .out = "\n(!) Bad value for Mutation_Rate in file {file} :\nMutation_Rate=-.e5 is "
                      "not a number\n"
                      "Line 42 of {file}: give a number with a decimal point, for example "
                      "Mutation_Rate=0.5 or 5e-4\n"});
  // The point is refused because the list takes its last integer: read as a separator, the point
  // in 12.5 would leave 5 as the seed.
  c.push_back(
      {.name = "SeedListWithPoint",
       .lines = "Random_Seeds=12.5\n",
       .status = -1,
       .out =
           "\n(!) Bad value for Random_Seeds in file {file} :\nRandom_Seeds=12.5 holds a "
           "\".\": only whole numbers separated by commas, blanks or semicolons are accepted\n"
           "Line 42 of {file}: write whole numbers only, for example Random_Seeds=3,6,9\n"});
  // Text without a digit holds no integer to take as the seed, so it is refused instead of leaving
  // an earlier or default seed in place unnoticed.
  c.push_back({.name = "SeedListWithoutDigits",
               .lines = "Random_Seeds=none\n",
               .status = -1,
               .out = "\n(!) Bad value for Random_Seeds in file {file} :\nRandom_Seeds=none is not "
                      "a number\n"
                      "Line 42 of {file}: give a whole number, for example Random_Seeds=12345\n"});
  c.push_back(
      {.name = "FlagOutsideItsSet",
       .lines = "genepop=yes\n",
       .status = -1,
       .out = "\nBad Argument for genepop in {file} :\nOnly true or false are possible options\n"
              "Line 42 of {file}: genepop=yes; write genepop=true or genepop=false\n"});
  // The first part of the message names the setting Brevane although the line says
  // Brevane_AllStates; the last part quotes the line as written. The two names are expected
  // output, so making them agree here would fail the test.
  c.push_back(
      {.name = "FlagBadArgumentNames",
       .lines = "Brevane_AllStates=1\n",
       .status = -1,
       .out = "\nBad Argument for Brevane in {file} :\nOnly true or false are possible options\n"
              "Line 42 of {file}: Brevane_AllStates=1; write Brevane_AllStates=true or "
              "Brevane_AllStates=false\n"});
  // Another flag whose message bears a second name: Fis_Het in the first part,
  // Iterative_Statistics in the last.
  c.push_back(
      {.name = "FlagBadArgumentNameOfIterativeStatistics",
       .lines = "Iterative_Statistics=on\n",
       .status = -1,
       .out = "\nBad Argument for Fis_Het in {file} :\nOnly true or false are possible options\n"
              "Line 42 of {file}: Iterative_Statistics=on; write Iterative_Statistics=true or "
              "Iterative_Statistics=false\n"});
  // A flag without a value is neither true nor false and is refused. This flag's text ends with
  // "are yet implemented" where other flags say "are possible options".
  c.push_back({.name = "FlagYetImplemented",
               .lines = ".txt_extension=\n",
               .status = -1,
               .out = "\nBad Argument for .txt_extension in {file} :\nOnly true or false are yet "
                      "implemented\n"
                      "Line 42 of {file}: .txt_extension=; write .txt_extension=true or "
                      ".txt_extension=false\n"});
  // ---- The Genepop files' extension and names.
  struct Extension {
    const char* name;
    // For a refused row this must be the single Genepop_Extension line, ended by one newline,
    // because the value is cut out of it by position further down.
    const char* lines;
    std::optional<std::string> ext;  // the extension read; unset: refused
  };
  // Walks the edges of the rule "a point, then 1 to 8 letters or digits". ".Gen2abcd" has 8 after
  // the point and passes with its case kept; ".gen2abcde" has 9 and fails, as do no point, nothing
  // after the point, a slash and a second point. "NONE" gives an extension that is set but empty,
  // which differs from the unset value that marks a refused row.
  for (const Extension& e : std::initializer_list<Extension>{
           {"GenepopExtensionGen", "Genepop_Extension=.gen\n", ".gen"},
           {"GenepopExtensionTxtBesideTheFlag", ".txt_extension=true\nGenepop_Extension=.txt\n", ".txt"},
           {"GenepopExtensionNoneAnyCase", "Genepop_Extension=NONE\n", ""},
           {"GenepopExtensionEightCharacters", "Genepop_Extension=.Gen2abcd\n", ".Gen2abcd"},
           {"GenepopExtensionNine", "Genepop_Extension=.gen2abcde\n", std::nullopt},
           {"GenepopExtensionWithoutPoint", "Genepop_Extension=gen\n", std::nullopt},
           {"GenepopExtensionPointOnly", "Genepop_Extension=.\n", std::nullopt},
           {"GenepopExtensionEmpty", "Genepop_Extension=\n", std::nullopt},
           {"GenepopExtensionPath", "Genepop_Extension=./x\n", std::nullopt},
           {"GenepopExtensionTwoPoints", "Genepop_Extension=.tar.gz\n", std::nullopt},
           {"GenepopExtensionParent", "Genepop_Extension=..\n", std::nullopt},
       }) {
    if (e.ext) {
      // The expected extension is copied into the lambda, because the temporary list that holds
      // `e` no longer exists when the test runs.
      c.push_back({.name = e.name, .lines = e.lines, .check = [ext = *e.ext](const Settings& s) {
                     EXPECT_EQ(s.genepop_extension, ext);
                   }});
      continue;
    }
    // Cuts the value out of the line: "Genepop_Extension=" has 18 characters, and the 19 taken off
    // the length are those plus the newline. For ".tar.gz" the line has 26 characters, so 7
    // remain; for the empty value it has 19, so none remain, and the message shows nothing after
    // the equals sign.
    const std::string value = std::string(e.lines).substr(18, std::string(e.lines).size() - 19);
    c.push_back({.name = e.name,
                 .lines = e.lines,
                 .status = -1,
                 .out = "\n(!) Bad value for Genepop_Extension in file {file} :\nGenepop_Extension=" + value +
                        " is not an extension: a point then 1 to 8 letters or digits\n"
                        "Line 42 of {file}: write Genepop_Extension=.gen, Genepop_Extension=.txt or "
                        "Genepop_Extension=none\n"});
  }
  // The three pairs in which the old flag and the new keyword name different files. Each setting
  // is valid alone, so the refusal can come only after both are known, and it names both lines.
  for (const char* lines : {".txt_extension=true\nGenepop_Extension=.gen\n",
                            ".txt_extension=true\nGenepop_Extension=none\n",
                            ".txt_extension=false\nGenepop_Extension=.txt\n"}) {
    const std::string l(lines);
    // ".txt_extension=" has 15 characters, and the value runs to the first newline. With "true"
    // the newline is at position 19, which leaves 4 characters.
    const std::string flag = l.substr(15, l.find('\n') - 15);
    // Skips the first newline and the 18 characters of "Genepop_Extension=", hence 19; the length
    // also leaves out the last newline, hence 20. In the first pair the newline is at 19 and the
    // text has 43 characters, so the value starts at 38 and has 43 - 19 - 20 = 4 characters,
    // ".gen".
    const std::string ext = l.substr(l.find('\n') + 19, l.size() - l.find('\n') - 20);
    // The point of an extension is not allowed in a test name, so the name is put together from
    // words: TrueGen, TrueNone and FalseTxt.
    c.push_back({.name = "GenepopExtensionAgainstTxtExtension" + std::string(flag == "true" ? "True" : "False") +
                         (ext == ".gen" ? "Gen" : ext == "none" ? "None" : "Txt"),
                 .lines = l,
                 .status = -1,
                 .out = "\n(!) .txt_extension and Genepop_Extension give the Genepop files two different names\n"
                        "In {file}: .txt_extension=" + flag + " (line 42) and Genepop_Extension=" + ext +
                        " (line 43): leave one of the two lines out, or make them agree (.txt_extension=true "
                        "with Genepop_Extension=.txt)\n"});
  }
  for (const auto& [ext, keyword, more] :
       {std::tuple{".vcf", "VCF_Output", "Mutation_Model=SNP\n"}, std::tuple{".TREES", "Tree_Sequence_Output", ""}})
    c.push_back({.name = "GenepopExtensionOfThe" + std::string(keyword),
                 .lines = std::string(more) + "Genepop_Extension=" + ext + "\n" + keyword + "=true\n",
                 .status = -1,
                 .out = "\n(!) Genepop_Extension=" + std::string(ext) + " is the extension of the files of " +
                        keyword + "\nIn {file}: Genepop_Extension=" + ext + " (line " + (*more ? "43" : "42") +
                        ") and " + keyword + "=true (line " + (*more ? "44" : "43") +
                        ") would write two files of one name: give the Genepop files another extension, for "
                        "example Genepop_Extension=.gen\n"});
  // The extension stays unset even with .txt_extension=true: the flag is kept apart and does not
  // fill in the other parameter. Code that uses the extension must therefore handle the unset case
  // through the flag.
  c.push_back({.name = "GenepopExtensionUnsetFollowsTheFlag",
               .lines = ".txt_extension=true\nGenepop_Names=deme\n",
               .check = [](const Settings& s) {
                 EXPECT_FALSE(s.genepop_extension);
                 EXPECT_FALSE(s.genepop_unique_names);
               }});
  c.push_back({.name = "GenepopNamesUnique", .lines = "Genepop_Names=Unique\n", .check = [](const Settings& s) {
                 EXPECT_TRUE(s.genepop_unique_names);
               }});
  c.push_back({.name = "GenepopNamesUnknown",
               .lines = "Genepop_Names=distinct\n",
               .status = -1,
               .out = "\nBad Argument for Genepop_Names in {file} :\nOnly unique or deme are possible options\n"
                      "Line 42 of {file}: Genepop_Names=distinct; write Genepop_Names=unique or "
                      "Genepop_Names=deme\n"});
  c.push_back({.name = "ContinuousChangePhase0Unknown",
               .lines = "ContinuousDemeSizeVariation0=Quadratic\n",
               .status = -1,
               .out = "\nBad Argument for ContinuousDemeSizeVariation0 in {file} :\n"
                      "Only Linear,Exponential, Logistic or False are yet implemented\n"
                      "Line 42 of {file}: ContinuousDemeSizeVariation0=Quadratic; write "
                      "ContinuousDemeSizeVariation0=False, Linear, Exponential or Logistic\n"});
  c.push_back({.name = "ContinuousChangePhase1Unknown",
               .lines = "ContinuousDemeSizeVariation1=no\n",
               .status = -1,
               .out = "\nBad Argument for ContinuousDemeSizeVariation1 in {file} :\n"
                      "Only Linear,Exponential, Logistic or False are yet implemented\n"
                      "Line 42 of {file}: ContinuousDemeSizeVariation1=no; write "
                      "ContinuousDemeSizeVariation1=False, Linear, Exponential or Logistic\n"});
  // One line sets two parameters, the number of gene copies and the flag, which must stay in
  // agreement.
  c.push_back({.name = "Haploid", .lines = "Ploidy=haploid\n", .check = [](const Settings& s) {
                 EXPECT_EQ(s.ploidy, 1);
                 EXPECT_FALSE(s.is_diploid);
               }});
  c.push_back(
      {.name = "PloidyUnknown",
       .lines = "Ploidy=Triploid\n",
       .status = -1,
       .out =
           "\nBad Argument for Ploidy in {file} :\nOnly Diploid or Haploid are yet implemented\n"
           "Line 42 of {file}: Ploidy=Triploid; write Ploidy=Diploid or Haploid\n"});
  // True is a valid value for a flag, yet it is refused, since the option no longer exists. The
  // keyword is still known so that files with false can be read.
  c.push_back({.name = "AllelicNumberFolderTrue",
               .lines = "Allelic_Number_Folder=true\n",
               .status = -1,
               .out =
                   "\nAllelic_Number_Folder is no more implemented :\n"
                   "Please contact the maintainer of Gridelle if you really need this option.\n"
                   "Line 42 of {file}: write Allelic_Number_Folder=false, or leave the line out\n"});
  // The digit at the end of a keyword selects the phase, also behind the word Zone and in
  // capitals. Blanks before the kernel letter are skipped. The values of phases 1 to 3 are stored
  // though no phase after 0 begins here, and for the same reason the incomplete settings of those
  // phases are not refused.
  c.push_back({.name = "PhaseKeywords",
               .lines = "Ind_Per_Pop2=7\nDispersal_Distribution3=  P\nSichel_Xi1=-2.5\n"
                        "LogisticGrowthRate2=0.1\nRandom_Translation=true\nZone3=false\n"
                        "Void_Nodes_Zone1=3\nIND_PER_POP_ZONE2=4\n",
               .check = [](const Settings& s) {
                 EXPECT_EQ(s.phase[2].deme_size, 7);
                 EXPECT_EQ(s.phase[3].dispersal_kernel, KernelCode::Pareto);
                 EXPECT_EQ(s.phase[1].Sichel_Xi, -2.5);
                 EXPECT_EQ(s.phase[2].LogisticGrowthRate, 0.1);
                 EXPECT_TRUE(s.random_translation);
                 EXPECT_EQ(s.phase[1].zone_void_period, 3);
                 EXPECT_EQ(s.phase[2].zone_deme_size, 4);
               }});
  // The lines switch on flags that are off elsewhere, and the check also covers parameters that no
  // added line sets: the total dispersal range, the 2D mode and the name of the density file.
  // Locus_Number=1 is needed because Brevane=true is refused with more than one locus.
  c.push_back({.name = "FlagsAndDefaults",
               .lines = "Migrate=true\nMigrate_Lettre=TRUE\nBrevane=true\nLocus_Number=1\n"
                        "Effective_Dispersal=true\n.txt_extension=true\n",
               .check = [](const Settings& s) {
                 EXPECT_TRUE(s.migrate_output);
                 EXPECT_TRUE(s.migrate_letters);
                 EXPECT_TRUE(s.dg2002_output);
                 EXPECT_TRUE(s.effective_dispersal);
                 EXPECT_TRUE(s.txt_extension);
                 EXPECT_TRUE(s.build_dispersal_once);
                 EXPECT_TRUE(s.total_disp);
                 EXPECT_EQ(s.twoD_disp, TwoDMode::Simple1DProduct);
                 EXPECT_EQ(s.SpecificDensityFilename, "DensityMatrix.txt");
               }});

  // ---- Coordinate lists of the specific sample design.
  c.push_back({.name = "SpecificDesignLists",
               .lines = kSpecific3 + "Sample_Coordinates_Y=4 4 4\n",
               .check = [](const Settings& s) {
                 // An ASSERT, because the next two lines index the vector and would read past its
                 // end if the lists had not been stored. The X list is in slot 1 and the Y list in
                 // slot 2.
                 ASSERT_EQ(s.Spec_Sample_Coord.size(), 3u);
                 EXPECT_EQ(s.Spec_Sample_Coord[1], (std::vector<int>{2, 4, 6}));
                 EXPECT_EQ(s.Spec_Sample_Coord[2], (std::vector<int>{4, 4, 4}));
                 EXPECT_EQ(s.xmin_sample, 2);
                 EXPECT_EQ(s.ymin_sample, 4);
               }});
  // A second list replaces the first instead of being added to it, and the first coordinate
  // derived from it moves from 2 to 6. The lists here use commas, blanks and semicolons as
  // separators.
  c.push_back({.name = "SpecificDesignListGivenAgain",
               .lines = kSpecific3 + "Sample_Coordinates_Y=4 4 4\nSample_Coordinates_X=6;8;10\n",
               .check = [](const Settings& s) {
                 EXPECT_EQ(s.Spec_Sample_Coord[1], (std::vector<int>{6, 8, 10}));
                 EXPECT_EQ(s.xmin_sample, 6);
               }});
  // The start shared by the two X miscounts; the rows add the line that gives the count found and
  // the count asked for.
  const std::string x_miscount =
      "\nX Sample Coordinates are misspecified:\nThe number of X "
      "coordinates does not correspond to Spec_SampleSize\n" +
      check_file();
  c.push_back({.name = "TooFewXCoordinates",
               .lines = "Specific_Sample_Design=true\nSpecificSampleDesign_SampleSize=3\n"
                        "Sample_Coordinates_X=2,4\n",
               .status = -1,
               .out = x_miscount +
                   "Line 44 of {file}: Sample_Coordinates_X holds 2 numbers, but "
                   "SpecificSampleDesign_SampleSize=3 (line 43) asks for 3: give one X coordinate per "
                   "sampled node, and give SpecificSampleDesign_SampleSize before the lists\n"});
  c.push_back({.name = "TooManyXCoordinates",
               .lines = "Specific_Sample_Design=true\nSpecificSampleDesign_SampleSize=3\n"
                        "Sample_Coordinates_X=2,4,6,8\n",
               .status = -1,
               .out = x_miscount +
                   "Line 44 of {file}: Sample_Coordinates_X holds 4 numbers, but "
                   "SpecificSampleDesign_SampleSize=3 (line 43) asks for 3: give one X coordinate per "
                   "sampled node, and give SpecificSampleDesign_SampleSize before the lists\n"});
  // "-2-2" holds two numbers: a minus sign starts a new number even without a separator. The count
  // is therefore 2 against the 3 asked for, and the negative values themselves are not what is
  // reported.
  c.push_back({.name = "TooFewYCoordinates",
               .lines = kSpecific3 + "Sample_Coordinates_Y=-2-2\n",
               .status = -1,
               .out = "\nY Sample Coordinates are misspecified:\nThe number of Y coordinates does "
                      "not correspond to Spec_SampleSize\n" +
                      check_file() +
                          "Line 45 of {file}: Sample_Coordinates_Y holds 2 numbers, but "
                          "SpecificSampleDesign_SampleSize=3 (line 43) asks for 3: give one Y "
                          "coordinate per sampled node, and give SpecificSampleDesign_SampleSize before "
                          "the lists\n"});
  // While Specific_Sample_Design is off, a coordinate line is passed over without looking at its
  // value, so even "1.5" and "x" raise no complaint and nothing is stored.
  c.push_back({.name = "ListBeforeSpecificDesignIsSkipped",
               .lines = "Sample_Coordinates_X=1.5\nSample_Coordinates_Y=x\n",
               .check = [](const Settings& s) { EXPECT_TRUE(s.Spec_Sample_Coord.empty()); }});
  c.push_back({.name = "YListBeforeXList",
               .lines = "Specific_Sample_Design=true\nSpecificSampleDesign_SampleSize=1\n"
                        "Sample_Coordinates_Y=2\nSample_Coordinates_X=2\n",
               .status = -1,
               .out = "\nY Sample Coordinates are misspecified:\nThe Sample_Coordinates_Y line "
                      "comes before any Sample_Coordinates_X line read with "
                      "Specific_Sample_Design=true;\nGive Specific_Sample_Design, "
                      "SpecificSampleDesign_SampleSize, Sample_Coordinates_X and then "
                      "Sample_Coordinates_Y\n" +
                      check_file() +
                          "Line 44 of {file}: move this line after the Sample_Coordinates_X line\n"});
  // A missing list can be noticed only at the end of the file, so the last line begins with "In
  // {file}" and gives the place of the flag that needs the list, instead of "Line N".
  c.push_back(
      {.name = "SpecificDesignWithoutYList",
       .lines = kSpecific3,
       .status = -1,
       .out = "\nSpecific sample design is misspecified:\nSpecific_Sample_Design=true needs "
              "both coordinate lists, but no Sample_Coordinates_Y line was read;\nGive "
              "Specific_Sample_Design, SpecificSampleDesign_SampleSize, "
              "Sample_Coordinates_X and then Sample_Coordinates_Y\n" +
              check_file() + "In {file}: Specific_Sample_Design is on line 42\n"});
  // The size is missing and counts as 0. The message says that this is the default, so that nobody
  // looks for a line that is not there.
  c.push_back(
      {.name = "SpecificDesignWithoutNodes",
       .lines = "Specific_Sample_Design=true\n",
       .status = -1,
       .out = "\nSpecific sample design is misspecified:\nSpecificSampleDesign_SampleSize=0: "
              "Specific_Sample_Design=true needs at least one sampled node;\n" +
              check_file() +
              "In {file}: SpecificSampleDesign_SampleSize is not in the file (the default), "
              "Specific_Sample_Design is on line 42\n"});
  c.push_back(
      {.name = "SampleSizeChangedAfterTheLists",
       .lines = kSpecific3 + "Sample_Coordinates_Y=2,2,2\nSpecificSampleDesign_SampleSize=4\n",
       .status = -1,
       .out = "\nSpecific sample design is misspecified:\nSpecificSampleDesign_SampleSize=4 "
              "was given after the coordinate lists, which hold 3 and 3 nodes;\n" +
              check_file() + "In {file}: SpecificSampleDesign_SampleSize is on line 46\n"});
  // The X list is given again so that just its third value, 12, is wrong: the first value is still
  // a multiple of the spacing, and the count is right. The refusal names the node, counted from 1,
  // with both coordinates.
  c.push_back(
      {.name = "SpecificNodeOutsideTheLattice",
       .lines = kSpecific3 + "Sample_Coordinates_Y=2,2,2\nSample_Coordinates_X=2,4,12\n",
       .status = -1,
       .out = "\nX Sample Coordinates are misspecified:\nSample_Coordinates_X: sampled node 3 "
              "at (x=12, y=2) lies outside the 10 x 10 lattice of the sampling time "
              "(Lattice_SizeX0 x Lattice_SizeY0);\n" +
              check_file() + "In {file}: Sample_Coordinates_X is on line 46\n"});
  // Lattice coordinates start at 1, so y=0 is already outside. The second node is at fault, not
  // the first, whose position is also subject to the spacing test.
  c.push_back(
      {.name = "SpecificNodeBelowTheLattice",
       .lines = kSpecific3 + "Sample_Coordinates_Y=2,0,2\n",
       .status = -1,
       .out = "\nY Sample Coordinates are misspecified:\nSample_Coordinates_Y: sampled node 2 "
              "at (x=4, y=0) lies outside the 10 x 10 lattice of the sampling time "
              "(Lattice_SizeX0 x Lattice_SizeY0);\n" +
              check_file() + "In {file}: Sample_Coordinates_Y is on line 45\n"});
  // The first coordinate must be a multiple of the sample spacing: 3 is not one of 2, and the
  // message offers the multiples on each side, 2 and 4. The value lies inside the lattice, so the
  // lattice check does not hide this one.
  c.push_back({.name = "FirstXCoordinateNotOnTheSpacing",
               .lines = kSpecific3 + "Sample_Coordinates_Y=2,2,2\nSample_Coordinates_X=3,4,6\n",
               .status = -1,
               .out = "\nX Sample Coordinates are misspecified:\nThe first X coordinate (=3) does "
                      "not match void_sample_node=2;\n" +
                      check_file() +
                      "In {file}: Sample_Coordinates_X (line 46) starts at 3, which is not a multiple "
                      "of Void_Sample_Node=2 (line 21): start the list at a multiple of the spacing (2 "
                      "or 4)\n"});
  // The same rule along Y, with 5 between 4 and 6. The first part of the message is worded
  // differently from the X one and does not give the value.
  c.push_back({.name = "FirstYCoordinateNotOnTheSpacing",
               .lines = kSpecific3 + "Sample_Coordinates_Y=5,2,2\n",
               .status = -1,
               .out = "\nY Sample Coordinates are misspecified:\nThe first Y coordinate does not "
                      "match void_sample_node\n" +
                      check_file() +
                      "In {file}: Sample_Coordinates_Y (line 45) starts at 5, which is not a multiple "
                      "of Void_Sample_Node=2 (line 21): start the list at a multiple of the spacing (4 "
                      "or 6)\n"});

  // ---- Consistency checks, in their order.
  c.push_back(
      {.name = "LinearChangeWithoutGn1",
       .lines = "ContinuousDemeSizeVariation0=Linear\n",
       .status = -1,
       .out =
           "\nContinuousDemeSizeVariation0 and/or Gn1 are misspecified:\n"
           "Gn1 should be < 2147483647 with ContinuousDemeSizeVariation0!=0\n"
           "This is because the continuous change in deme size is yet configured from\n"
           "Ind_Per_Pop0 to Ind_Per_Pop1 from G0 to Gn1 and not from a user defined growth rate\n"
           "infinitely long growth or decline is thus not yet configured.\n" +
           check_file() +
               "In {file}: ContinuousDemeSizeVariation0=Linear (line 42) needs phase 1 to begin, but "
               "Gn1=2147483647 (line 30) means never: give Gn1 the generation where the change ends, or "
               "use ContinuousDemeSizeVariation0=Logistic or False\n"});
  // A logistic change has its own growth rate and needs no end, unlike a linear or exponential
  // one, which gets its rate from the sizes and dates of two phases. So it is accepted while Gn1
  // still means never.
  c.push_back({.name = "LogisticChangeWithoutGn1",
               .lines = "ContinuousDemeSizeVariation0=Logistic\n",
               .check = [](const Settings& s) { EXPECT_EQ(s.phase[0].ContSizeChange, GrowthLaw::Logistic); }});
  // The growth of a phase is derived once; a phase that lasts no generation
  // (Gn2 = Gn1) has none, and its rate is not divided by its zero length.
  c.push_back({.name = "GrowthOfEachPhaseDerivedOnce",
               .lines = kPhase1Reached +
                        "ContinuousDemeSizeVariation0=Linear\nInd_Per_Pop1=210\n"
                        "ContinuousDemeSizeVariation1=Linear\nGn2=100\nGn3=100\n"
                        "Ind_Per_Pop3=30\nDispersal_Distribution3=b\nTotal_Emigration_Rate3=0.5\n"
                        "Constant_Dispersal=false\n",
               .check = [](const Settings& s) {
                 // The start is generation 0 with the 10 individuals of the base file. The target
                 // is the last Ind_Per_Pop1, 210, which replaces the 10 set in kPhase1Reached.
                 const SizeChange& g0 = s.phase[0].growth;
                 EXPECT_EQ(g0.mode, GrowthLaw::Linear);
                 EXPECT_EQ(g0.growthStart, 0);
                 EXPECT_EQ(g0.startingSize, 10);
                 EXPECT_EQ(g0.growthRate, 2.0);  // (210 - 10) / (100 - 0)
                 // Phase 1 asks for a linear change but begins and ends at generation 100, so its
                 // rate would divide by 0; its growth is None. Phase 2 has no length either. Phase
                 // 3 is the one that follows, which is why the row gives it a size and a kernel.
                 EXPECT_EQ(s.phase[1].growth.mode, GrowthLaw::None);
                 EXPECT_EQ(s.phase[2].growth.mode, GrowthLaw::None);
               }});
  // The value is typed in lower case and reported as Exponential, so the message is written from
  // the law that was recognized and not from the text of the line.
  c.push_back(
      {.name = "ExponentialChangeOfPhase1WithoutGn2",
       .lines = kPhase1Reached + "ContinuousDemeSizeVariation1=exponential\n",
       .status = -1,
       .out =
           "\nContinuousDemeSizeVariation1 and/or Gn2 are misspecified:\n"
           "Gn2 should be < 2147483647 with ContinuousDemeSizeVariation1!=0\n"
           "This is because the continuous change in deme size is yet configured from\n"
           "Ind_Per_Pop1 to Ind_Per_Pop2 from Gn1 to Gn2 and not from a user defined growth rate\n"
           "infinitely long growth or decline is thus not yet configured.\n" +
           check_file() +
               "In {file}: ContinuousDemeSizeVariation1=Exponential (line 48) needs phase 2 to begin, "
               "but Gn2=2147483647 (line 31) means never: give Gn2 the generation where the change "
               "ends, or use ContinuousDemeSizeVariation1=Logistic or False\n"});
  // Refused even though phase 2 itself never begins in this file. The text starts directly with
  // the sentence on Gn3, without the heading that the same refusal has for phases 0 and 1.
  c.push_back(
      {.name = "ExponentialChangeOfPhase2WithoutGn3",
       .lines = "ContinuousDemeSizeVariation2=Exponential\n",
       .status = -1,
       .out =
           "Gn3 should be < 2147483647 with ContinuousDemeSizeVariation2!=0\n"
           "This is because the continuous change in deme size is yet configured from\n"
           "Ind_Per_Pop2 to Ind_Per_Pop3 from Gn2 to Gn3 and not from a user defined growth rate\n"
           "infinitely long growth or decline is thus not yet configured.\n" +
           check_file() +
               "In {file}: ContinuousDemeSizeVariation2=Exponential (line 42) needs phase 3 to begin, "
               "but Gn3=2147483647 (line 32) means never: give Gn3 the generation where the change "
               "ends, or use ContinuousDemeSizeVariation2=Logistic or False\n"});
  // Not a refusal: the setting is corrected, a notice is printed and one key press is awaited. The
  // status stays 0, and the test expects nothing on standard error, so a notice must go to the
  // console output alone.
  c.push_back({.name = "ConstantDispersalForced",
               .lines = "Constant_Dispersal=false\n",
               .out = "\nConstant dispersal is set to false but there is no change in time or a "
                      "single population:\nConstant dispersal is now set to true\n"
                      "Press ENTER to continue computations....\n",
               .keys = 1,
               .check = [](const Settings& s) { EXPECT_TRUE(s.build_dispersal_once); }});
  c.push_back({.name = "ConstantDispersalKeptWithPhases",
               .lines = kPhase1Reached + "Constant_Dispersal=false\n",
               .check = [](const Settings& s) { EXPECT_FALSE(s.build_dispersal_once); }});
  // The shared start has no newline at its end; the rows below bring it with their first
  // character.
  const std::string order =
      "\nProblem : Gn1, Gn2, Gn3 are not in the good order; \n Programm aborted";
  // Generation 0 belongs to phase 0, the sampling time, so Gn1 must be at least 1. Equal dates are
  // allowed between the later phases but not here.
  c.push_back({.name = "Gn1Zero", .lines = "Gn1=0\n", .status = -1, .out = order +
                       "\nIn {file}: Gn1=0 (line 42): phase 1 begins at generation 1 at the earliest; "
                       "the phases begin in the order 0 < Gn1 <= Gn2 <= Gn3; 2147483647 means never\n"});
  c.push_back({.name = "Gn2BeforeGn1", .lines = "Gn1=100\nGn2=50\n", .status = -1, .out = order +
                       "\nIn {file}: Gn1=100 (line 42) comes after Gn2=50 (line 43); the phases begin "
                       "in the order 0 < Gn1 <= Gn2 <= Gn3; 2147483647 means never\n"});
  c.push_back({.name = "AncestralStateOutsideTheBounds",
               .lines = "Allelic_Lower_Bound=1\nAllelic_Upper_Bound=4\nAllelic_State_MRCA=5\n",
               .status = -1,
               .out = "\nProblem : Kini is not between Kmin and Kmax; \n Programm aborted"
                      "\nIn {file}: Allelic_State_MRCA=5 (line 44) lies outside Allelic_Lower_Bound=1 "
                      "(line 42) .. Allelic_Upper_Bound=4 (line 43): give a state between the bounds, "
                      "or Allelic_State_MRCA=0 to draw it\n"});
  // The bounds are included: 4 is accepted as ancestral state with an upper bound of 4. A state of
  // 5 is refused in the row above.
  c.push_back({.name = "AncestralStateWithinTheBounds",
               .lines = "Allelic_Upper_Bound=4\nAllelic_State_MRCA=4\nMin_Allele_Number=0\n",
               .check = [](const Settings& s) { EXPECT_EQ(s.fixed_mrca_state, 4); }});
  c.push_back(
      {.name = "BrevaneWithTwoLoci",
       .lines = "Brevane=true\nLocus_Number=2\n",
       .status = -1,
       .out = "\nCannot write multilocus files for DG2002 (=> Set n_locus=1)\n Programm aborted"
              "\nIn {file}: Brevane=true (line 42) writes files of one locus, but Locus_Number=2 (line "
              "43): set Locus_Number=1, or Brevane=false\n"});
  // With a lattice and a sample one node wide, the spacing along X becomes 1 while the spacing
  // along Y keeps the 2 of the base file. The first X coordinate has to be moved to 1, since the
  // base value of 2 would be off this lattice.
  c.push_back({.name = "OneNodeWideLattice",
               .lines = "Lattice_SizeX0=1\nSample_SizeX=1\nMin_Sample_CoordinateX=1\n",
               .check = [](const Settings& s) {
                 EXPECT_EQ(s.sample_spacing_x, 1);
                 EXPECT_EQ(s.sample_spacing_y, 2);
               }});
  const std::string sample3 =
      "Sample_SizeX=4\nVoid_Sample_Node=3\nSample_SizeY=4\nMin_Sample_CoordinateY=1\n";
  c.push_back({.name = "RegularSampleFitsExactly",
               .lines = sample3 + "Min_Sample_CoordinateX=1\n",
               .check = [](const Settings& s) { EXPECT_EQ(s.sample_spacing_x, 3); }});
  // Starting one node later, the last node is at 2 + 3 x 3 = 11, beyond 10. The advice, at most 1,
  // is 10 - 9.
  c.push_back({.name = "RegularSampleBeyondTheLattice",
               .lines = sample3 + "Min_Sample_CoordinateX=2\n",
               .status = -1,
               .out = "\nProblem with sample position on the lattice: X/Ymin_sample > dimReseauG0"
                      "\ndimRes1G0=10; xmin_sample=2; dim_sample1=4 void_sample_nodeX=3;"
                      "\ndimRes2G0=10; ymin_sample=1; dim_sample2=4; void_sample_nodeY=3;"
                      "\n Programm aborted"
                      "\nIn {file}: the last sampled node along X is at 11 (Min_Sample_CoordinateX=2 "
                      "(line 46), then 3 steps of 3), beyond the lattice of phase 0 (Lattice_SizeX0=10 "
                      "(line 23)): give Min_Sample_CoordinateX of at most 1\n"});
  // Six nodes at a spacing of 2 need (6 - 1) x 2 + 1 = 11 nodes, more than the 10 of the lattice
  // wherever the sample starts. That is why this refusal differs from the one for a bad starting
  // point.
  c.push_back({.name = "RegularSampleWiderThanTheLattice",
               .lines = "Sample_SizeX=6\n",
               .status = -1,
               .out = "\nproblem with lattice dimensions: dim_Sample > dim_Reseau"
                      "\ndimRes1G0=10; xmin_sample=2; dim_sample1=6 void_sample_nodeX=2;"
                      "\ndimRes2G0=10; ymin_sample=2; dim_sample2=4; void_sample_nodeY=2;"
                      "\n Programm aborted"
                      "\nIn {file}: the sample needs 11 nodes along X (Sample_SizeX=6 (line 42) nodes, "
                      "Void_Sample_Node=2 (line 21)), but the lattice of phase 0 has 10 "
                      "(Lattice_SizeX0=10 (line 23)): sample fewer or closer nodes, or enlarge "
                      "Lattice_SizeX0 (and Max_Lattice_SizeX)\n"});
  c.push_back({.name = "RegularSampleBelowZero",
               .lines = "Min_Sample_CoordinateX=-10\n",
               .status = -1,
               .out = "\nProblem with sample position on the lattice: X/Ymin_sample < 0"
                      "\ndimRes1G0=10; xmin_sample=-10; dim_sample1=4 vide_sample=2;"
                      "\ndimRes2G0=10; ymin_sample=2; dim_sample2=4; vide_sample=2;"
                      "\n Programm aborted"
                      "\nIn {file}: Min_Sample_CoordinateX=-10 (line 42): lattice coordinates start at "
                      "1\n"});
  // The Y test of the placement check lets this sample through (it needs more
  // sampled rows than the spacing); its second row, y = 12, is off the
  // lattice and refused by the check of every sampled node.
  c.push_back({.name = "YTestNeedsMoreSampledRowsThanTheSpacing",
               .lines = "Sample_SizeY=2\nMin_Sample_CoordinateY=10\n",
               .status = -1,
               .out = "\nSample position is misspecified:\nthe sampled node (x=2, y=12) lies "
                      "outside the 10 x 10 lattice of phase 0 (Min_Sample_CoordinateX/Y, "
                      "Sample_SizeX/Y, Void_Sample_Node);\nCheck input file : {file} and start "
                      "the program again....\n"
                      "In {file}: the sample spans X = 2..8 (Min_Sample_CoordinateX=2 (line 18), "
                      "Sample_SizeX=4 (line 16)) and Y = 10..12 (Min_Sample_CoordinateY=10 (line 43), "
                      "Sample_SizeY=2 (line 42)) with Void_Sample_Node=2 (line 21), but lattice "
                      "coordinates run from 1 to 10 along X and from 1 to 10 along Y\n"});
  // The zone covers X = 1..10 and Y = 1..3, so it holds the first sampled node (2, 2). Its own
  // period of 1 puts a deme on each node, but with 0 individuals, which leaves nobody to sample.
  // Outside the zone the phase's Void_Nodes0=2 applies, and the nodes with even coordinates there
  // are not at fault.
  c.push_back({.name = "SampledNodeWithoutIndividuals",
               .lines = "Lattice_SizeX0=10\nVoid_Nodes0=2\nZone0=true\nMin_Zone_CoordinateX=1\n"
                        "Max_Zone_CoordinateX=10\nMin_Zone_CoordinateY=1\nMax_Zone_CoordinateY=3\n"
                        "Void_Nodes_Zone0=1\nInd_Per_Pop_Zone0=0\n",
               .status = -1,
               .out = "\nSample position is misspecified:\nthe sampled node (x=2, y=2) holds no "
                      "individual in phase 0 (Ind_Per_Pop0, Void_Nodes0 and the zone settings);\n"
                      "Check input file : {file} and start the program again....\n"
                      "In {file}: inside the zone, the node gets no deme from Ind_Per_Pop_Zone0=0 (line "
                      "50) and Void_Nodes_Zone0=1 (line 49) (with a void period v, only nodes whose two "
                      "coordinates are multiples of v hold a deme): start the sample "
                      "(Min_Sample_CoordinateX/Y) and space it (Void_Sample_Node) on nodes that hold "
                      "one\n"});
  // The value is a valid real number and passes the reading; the upper limit is a check of its
  // own, made because drawing steps with such a variance would take too long. The message prints
  // the parsed number, 1e+300, not the text 1e300.
  c.push_back({.name = "GeometricVarianceTooLarge",
               .lines = "Mutation_Model=GSM\nGeometric_Variance_In_GSM=1e300\n",
               .status = -1,
               .out = "\nGeometric_Variance_In_GSM is misspecified:\nGeometric_Variance_In_GSM=1e+300 "
                      "is above 1e6: the step sizes could not be drawn in reasonable time;\n"
                      "Check input file : {file} and start the program again....\n"
                      "In {file}: Geometric_Variance_In_GSM is on line 43\n"});
  const std::string void_lattice =
      "\nproblem of non homogeneous lattice in regards to Vide : dimReseau != k*vide\n Programm "
      "aborted";
  // 10 is not a multiple of 3; the neighbours 9 and 12 are offered. This check covers the phases
  // that are never reached too, unlike the one on the maximum lattice size.
  c.push_back({.name = "VoidNodesOfAPhaseNeverReached",
               .lines = "Lattice_SizeX1=10\nVoid_Nodes1=3\n",
               .status = -1,
               .out = void_lattice +
                   "\nIn {file}: Lattice_SizeX1=10 (line 42) is not a multiple of Void_Nodes1=3 (line "
                   "43): the lattice sizes of a phase are whole multiples of its void period (here 9 or "
                   "12), even though phase 1 is never reached\n"});
  // The row is pushed with its name and dropped keyword, and the two lines below complete it
  // through back(). They must directly follow this one, before another row is added. The missing
  // period counts as 0, and no lattice size is accepted as a multiple of it.
  c.push_back({.name = "VoidNodesMissing", .drop = {"Void_Nodes3"}});
  c.back().status = -1;
  c.back().out = void_lattice +
                 "\nIn {file}: Void_Nodes3 is missing from {file} (so 0): every phase needs its Void_Nodes3 "
                 "line, 1 or more (1: every node holds a deme), even though phase 3 is never reached\n";
  // The statistics are switched off with a single notice and the run goes on. The last two lines,
  // 1DProductWithoutm0 with kernel b, are refused under a regular sample in
  // WithoutM0NeedsTheGeometricKernel, but accepted here with the specific design.
  c.push_back({.name = "SpecificDesignTurnsStatisticsOff",
               .lines = kSpecific3 +
                        "Sample_Coordinates_Y=2,2,2\nGeneric_Computations=true\n"
                        "Hexp_Nei=true\nIterative_Statistics=true\nIterative_Identity_Probability=true\n"
                        "Prob_Id_Matrix=true\n2D_Dispersal=1DProductWithoutm0\nDispersal_Distribution0=b\n",
               .out = "\n\n\nSpecific_Sample_Design=true is not compatible with Generic_Computations=true,\n"
                      "Hexp_Nei=true,DeltaH=true,Allelic_Variance=true, Pob_id_Matrix=true or "
                      "Iterative_Statistics=true \nAll computations of genetic statistics will be set "
                      "to false....\nPress ENTER to continue computations....\n",
               .keys = 1,
               .check = [](const Settings& s) {
                 // One expectation for six flags: it fails if any of them is still on. The
                 // iterative identity probability is not among the statistics switched off and
                 // must survive.
                 EXPECT_FALSE(s.generic_computations || s.want_HexpNei || s.want_DeltaH || s.want_Var ||
                              s.iterative_statistics || s.Prob_Id_Matrix);
                 EXPECT_TRUE(s.iterative_identity);
               }});
  // Three statistics lack Generic_Computations, but one notice is printed, and it names Hexp_Nei:
  // the first correction already satisfies the other two.
  c.push_back({.name = "HexpNeiAndDeltaHNeedGenericComputations",
               .lines = "Hexp_Nei=true\nDeltaH=true\nAllelic_Variance=true\n",
               .out = "\nHexp_Nei=true needs Generic_Computations=true\nGeneric_Computations will be "
                      "set to true....\nPress ENTER to continue computations....\n",
               .keys = 1,
               .check = [](const Settings& s) { EXPECT_TRUE(s.generic_computations); }});
  c.push_back({.name = "IterativeStatisticsNeedsGenericComputations",
               .lines = "Iterative_Statistics=true\n",
               .out = "\nIterative_Statistics=true needs Generic_Computations=true\nGeneric_Computations "
                      "will be set to true....\nPress ENTER to continue computations....\n",
               .keys = 1,
               .check = [](const Settings& s) { EXPECT_TRUE(s.generic_computations); }});
  // Two separate corrections give two notices and two key presses, in this order.
  // Iterative_Statistics gets no notice of its own, because the one for Allelic_Variance has
  // already turned Generic_Computations on.
  c.push_back(
      {.name = "TwoNoticesTwoKeys",
       .lines = "Constant_Dispersal=false\nAllelic_Variance=true\nIterative_Statistics=true\n",
       .out = "\nConstant dispersal is set to false but there is no change in time or a "
              "single population:\nConstant dispersal is now set to true\n"
              "Press ENTER to continue computations....\n"
              "\nAllelic_Variance=true needs Generic_Computations=true\nGeneric_Computations "
              "will be set to true....\nPress ENTER to continue computations....\n",
       .keys = 2});
  // Both settings are valid alone; the refusal concerns the pair. A dispersal without the zero
  // move exists for the geometric kernel g only, so either of the two lines may be changed.
  c.push_back({.name = "WithoutM0NeedsTheGeometricKernel",
               .lines = "2D_Dispersal=1DProductWithoutm0\nDispersal_Distribution0=b\n",
               .status = -1,
               .out = "\ntwoD_disp==\"1DProductWithoutm0\"  is yet implemented for the geometric "
                      "distribution only\nI exit....\n"
                      "In {file}: 2D_Dispersal=1DProductWithoutm0 (line 42) needs "
                      "Dispersal_Distribution0=g, but Dispersal_Distribution0=b (line 43): use "
                      "2D_Dispersal=Simple1DProduct or X+YdistProb, or the kernel g\n"});
  // Phase 2 never begins here, yet its zone counts. The two bytes of one letter are written as
  // escapes so that the comparison does not depend on the encoding of the source file; the escape
  // ends before the "r", which is no hexadecimal digit.
  c.push_back(
      {.name = "ZonesInTwoPhases",
       .lines = "Zone0=true\nZone2=true\n",
       .status = -1,
       .out = "Gridelle is not yet designed to take into account temporal changes with "
              "diff\xC3\x88rent non-homogeneous density configurations.\nPlease contact the "
              "maintainer of Gridelle to adapt the program for such cases.\nEnd of the program\n"
              "In {file}: phase 0: Zone0=true (line 42); phase 2: Zone2=true (line 43). Only one phase "
              "may have void nodes, a zone or the density matrix (phases that never begin count too): "
              "give the others Void_Nodes=1 and Zone=false\n"});
  // The base file alone, without added lines. It fixes the values the next rows move away from:
  // all phases homogeneous and a slot period of 0.
  c.push_back({.name = "AllPhasesHomogeneous", .check = [](const Settings& s) {
                 EXPECT_EQ(s.all_phases_homogeneous, 1);
                 EXPECT_EQ(s.origin_slot_period, 0);
                 for (const PhaseSettings& p : s.phase) EXPECT_TRUE(p.homogeneous);
               }});
  // One phase with void nodes is enough to make the whole run non-homogeneous, and the slot period
  // becomes the void period, 2. Phase 0 keeps its own flag. Gn1 is moved from 100 to 500 by the
  // later line.
  c.push_back({.name = "VoidNodesInPhase1",
               .lines = kPhase1Reached + "Gn1=500\nVoid_Nodes1=2\nConstant_Dispersal=false\n",
               .check = [](const Settings& s) {
                 EXPECT_EQ(s.all_phases_homogeneous, 0);
                 EXPECT_EQ(s.origin_slot_period, 2);
                 EXPECT_TRUE(s.phase[0].homogeneous);
                 EXPECT_FALSE(s.phase[1].homogeneous);
               }});
  // A density matrix makes phase 0 non-homogeneous without any void node, and the slot period is
  // then the size of the largest lattice, 10.
  c.push_back({.name = "DensityMatrixSlotsFromTheLargestLattice",
               .lines = "Specific_Density_Design=true\n",
               .check = [](const Settings& s) {
                 EXPECT_EQ(s.all_phases_homogeneous, 0);
                 EXPECT_FALSE(s.phase[0].homogeneous);
                 EXPECT_EQ(s.origin_slot_period, 10);
               }});
  // The void nodes are in phase 1 and the size change in phase 0, yet they exclude each other: the
  // rule holds for the whole run and not phase by phase.
  c.push_back(
      {.name = "VoidNodesInPhase1WithSizeChange",
       .lines = kPhase1Reached + "Gn1=500\nVoid_Nodes1=2\nContinuousDemeSizeVariation0=Logistic\n",
       .status = -1,
       .out = "Gridelle is not yet designed to take into account continuous deme size changes "
              "with non-homogeneous density configurations.\nCheck ContinuousDemeSizeVariation, "
              "Void_nodes and Specific_Density_Design specifications in {file}\nEnd of the "
              "program\n"
              "In {file}: phase 1: Void_Nodes1=2 (line 49); and ContinuousDemeSizeVariation0=Logistic "
              "(line 50): remove the continuous change (ContinuousDemeSizeVariation=False), or make "
              "every phase homogeneous\n"});

  // ---- Settings the run could not use.
  const std::string too_large =
      "Max_Lattice_SizeX and Max_Lattice_SizeY must be at least the sizes of every phase the run "
      "reaches\n";
  c.push_back(
      {.name = "LatticeLargerThanTheMaximum",
       .lines = "Lattice_SizeX0=12\n",
       .status = -1,
       .out = "\nLattice of phase 0 is larger than the largest lattice:\nLattice_SizeX0=12 and "
              "Lattice_SizeY0=10, but Max_Lattice_SizeX=10 and Max_Lattice_SizeY=10;\n" +
              too_large + check_file() +
              "In {file}: Lattice_SizeX0 is on line 42, Lattice_SizeY0 is on line 24, Max_Lattice_SizeX "
              "is on line 14, Max_Lattice_SizeY is on line 15\n"});
  // Phase 1 begins at generation 100, so its lattice must fit in the largest one: 20 exceeds 10
  // along Y. The next row gives phase 2 a lattice that is too large and is accepted, because that
  // phase never begins.
  c.push_back(
      {.name = "ReachedPhaseLargerThanTheMaximum",
       .lines = kPhase1Reached + "Lattice_SizeY1=20\n",
       .status = -1,
       .out = "\nLattice of phase 1 is larger than the largest lattice:\nLattice_SizeX1=10 and "
              "Lattice_SizeY1=20, but Max_Lattice_SizeX=10 and Max_Lattice_SizeY=10;\n" +
              too_large + check_file() +
              "In {file}: Lattice_SizeX1 is on line 33, Lattice_SizeY1 is on line 48, Max_Lattice_SizeX "
              "is on line 14, Max_Lattice_SizeY is on line 15\n"});
  c.push_back({.name = "UnreachedPhaseLargerThanTheMaximum", .lines = "Lattice_SizeX2=20\n"});
  c.push_back(
      {.name = "ReachedPhaseWithoutLattice",
       .lines = kPhase1Reached + "Lattice_SizeX1=0\n",
       .status = -1,
       .out = "\nLattice of phase 1 is misspecified:\nLattice_SizeX1=0 and Lattice_SizeY1=10: "
              "both sizes must be at least 1;\n" +
              check_file() + "In {file}: Lattice_SizeX1 is on line 48, Lattice_SizeY1 is on line 34\n"});
  // A negative number is valid for the reader of whole numbers and is refused later, where the
  // meaning of each setting is known. Hence the message on the setting and not one on a bad value.
  c.push_back({.name = "NegativeCount",
               .lines = "Run_Number=-1\n",
               .status = -1,
               .out = "\nRun_Number is misspecified:\nRun_Number=-1 is negative; it is a number of "
                      "data sets;\n" +
                      check_file() + "In {file}: Run_Number is on line 42\n"});
  c.push_back(
      {.name = "NegativeDemeSize",
       .lines = "Ind_Per_Pop0=-5\n",
       .status = -1,
       .out = "\nInd_Per_Pop0 is misspecified:\nInd_Per_Pop0=-5 is negative; it is a number "
              "of individuals per deme;\n" +
              check_file() + "In {file}: Ind_Per_Pop0 is on line 42\n"});
  // Without output files (a run of no data set with files is refused).
  c.push_back({.name = "NoDataSetIsAccepted", .lines = "Run_Number=0\ngenepop=false\n"});
  // Without the line the ploidy is 0, and 5 x 0 x 4 x 4 gives no gene, so the fault shows up in
  // the size of the sample. Dropping the line moves the ones after it up, which gives 19, 15 and
  // 16 here.
  c.push_back(
      {.name = "MissingPloidy",
       .status = -1,
       .out = "\nThe sample holds no gene:\nInd_Per_Pop_Sampled=5 individuals x ploidy 0 (no "
              "Ploidy line) x Sample_SizeX=4 x Sample_SizeY=4 nodes gives 0 genes;\n" +
              check_file() +
              "In {file}: Ind_Per_Pop_Sampled is on line 19, Sample_SizeX is on line 15, Sample_SizeY is "
              "on line 16\n",
       .drop = {"Ploidy"}});
  c.push_back({.name = "MissingMutationModel",
               .status = -1,
               .out = "\nNo settings for Mutation_Model were detected:\nPlease add a line "
                      "Mutation_Model=SMM, IAM, KAM, TPM, GSM, SNP or DNA;\n" +
                      check_file() + "In {file}: Mutation_Model is not in the file (the default)\n",
               .drop = {"Mutation_Model"}});
  c.push_back({.name = "MutationRateAboveOne",
               .lines = "Mutation_Rate=1.5\n",
               .status = -1,
               .out = "\nMutation_Rate is misspecified:\nMutation_Rate=1.5 is not a probability "
                      "(between 0 and 1);\n" +
                      check_file() + "In {file}: Mutation_Rate is on line 42\n"});
  // A rate of 0 is allowed when it is fixed, but a variable rate is drawn around a mean, which
  // must be above 0.
  c.push_back(
      {.name = "VariableRateWithoutMean",
       .lines = "Variable_Mutation_Rate=true\nMutation_Rate=0\n",
       .status = -1,
       .out = "\nMutation_Rate is misspecified:\nVariable_Mutation_Rate=true needs a mean rate "
              "above 0, but Mutation_Rate=0;\n" +
              check_file() +
              "In {file}: Variable_Mutation_Rate is on line 42, Mutation_Rate is on line 43\n"});
  // Under KAM the upper bound is the number of states. With one state a mutation would have no
  // other state to go to.
  c.push_back(
      {.name = "KamWithOneState",
       .lines = "Mutation_Model=KAM\nAllelic_Upper_Bound=1\n",
       .status = -1,
       .out = "\nAllelic_Upper_Bound is misspecified:\nMutation_Model=KAM needs at least two "
              "states, but Allelic_Upper_Bound=1;\n" +
              check_file() + "In {file}: Mutation_Model is on line 42, Allelic_Upper_Bound is on line 43\n"});
  // A single-step probability of 0.8 leaves 0.2 for multi-step mutations, whose sizes need a
  // variance, and the default is 0. The next row sets the probability to 1: no multi-step mutation
  // is left, and the missing variance is accepted.
  c.push_back(
      {.name = "TpmMultiStepWithoutVariance",
       .lines = "Mutation_Model=TPM\nSMM_Probability_In_TPM=0.8\n",
       .status = -1,
       .out = "\nGeometric_Variance_In_TPM is misspecified:\nGeometric_Variance_In_TPM=0 with "
              "SMM_Probability_In_TPM=0.8: the multi-step mutations need a variance above 0;\n" +
              check_file() +
              "In {file}: Geometric_Variance_In_TPM is not in the file (the default), "
              "SMM_Probability_In_TPM is on line 43\n"});
  c.push_back(
      {.name = "TpmSingleStepOnly", .lines = "Mutation_Model=TPM\nSMM_Probability_In_TPM=1\n"});
  c.push_back(
      {.name = "TpmProbabilityAboveOne",
       .lines = "Mutation_Model=TPM\nSMM_Probability_In_TPM=1.2\n",
       .status = -1,
       .out = "\nSMM_Probability_In_TPM is misspecified:\nSMM_Probability_In_TPM=1.2 is not a "
              "probability (between 0 and 1);\n" +
              check_file() + "In {file}: SMM_Probability_In_TPM is on line 43\n"});
  c.push_back(
      {.name = "GsmWithoutVariance",
       .lines = "Mutation_Model=GSM\n",
       .status = -1,
       .out = "\nGeometric_Variance_In_GSM is misspecified:\nGeometric_Variance_In_GSM=0: the "
              "step sizes of GSM need a variance above 0;\n" +
              check_file() + "In {file}: Geometric_Variance_In_GSM is not in the file (the default)\n"});
  // Under SMM both bounds are included, so 1 to 3 gives 3 - 1 + 1 = 3 states, and a minimum of 4
  // alleles could never be met. MinAllelesEqualToTheStates shows that asking for exactly 3 is
  // accepted.
  c.push_back(
      {.name = "MinAllelesAboveTheStates",
       .lines = "Allelic_Upper_Bound=3\nMin_Allele_Number=4\n",
       .status = -1,
       .out = "\nMin_Allele_Number is misspecified:\nMin_Allele_Number=4 can never be reached: "
              "Mutation_Model=SMM with Allelic_Lower_Bound=1 and Allelic_Upper_Bound=3 has only "
              "3 states;\n" +
              check_file() +
              "In {file}: Min_Allele_Number is on line 43, Mutation_Model is on line 9, "
              "Allelic_Lower_Bound is on line 10, Allelic_Upper_Bound is on line 42\n"});
  // SNP: two states whatever the bounds; what has no meaning for one
  // biallelic site is refused.
  c.push_back({.name = "SnpTakesTwoStatesAndItsMinimumFrequency",
               .lines = "Mutation_Model=snp\nSNP_Min_Allele_Frequency=0.1\nMin_Allele_Number=2\n",
               .check = [](const Settings& s) {
                 EXPECT_EQ(s.model_mut, MutationModel::SNP);
                 EXPECT_EQ(s.Kmin, 1);
                 EXPECT_EQ(s.Kmax, 2);
                 EXPECT_EQ(s.snp_min_maf, 0.1);
               }});
  c.push_back({.name = "SnpRefusesAllelicVariance",
               .lines = "Mutation_Model=SNP\nAllelic_Variance=true\nGeneric_Computations=true\n",
               .status = -1,
               .out = "\nAllelic_Variance is misspecified:\nAllelic_Variance=true with Mutation_Model=SNP: the "
                      "variance in allelic size and M have no meaning for a biallelic site;\n" +
                      check_file() + "In {file}: Use Allelic_Variance=false, or a microsatellite model\n"
                      "In {file}: Allelic_Variance is on line 43, Mutation_Model is on line 42\n"});
  c.push_back({.name = "SnpRefusesVariableRate",
               .lines = "Mutation_Model=SNP\nVariable_Mutation_Rate=true\n",
               .status = -1,
               .out = "\nVariable_Mutation_Rate is misspecified:\nVariable_Mutation_Rate=true with "
                      "Mutation_Model=SNP: a SNP locus has one mutation whatever the rate, so no rate "
                      "varies;\n" +
                      check_file() + "In {file}: Use Variable_Mutation_Rate=false, or a microsatellite model\n"
                      "In {file}: Variable_Mutation_Rate is on line 43, Mutation_Model is on line 42\n"});
  // The minor allele is the rarer of two, so its frequency cannot exceed one half; 0.6 would
  // refuse each locus.
  c.push_back({.name = "SnpMinimumFrequencyAboveOneHalf",
               .lines = "Mutation_Model=SNP\nSNP_Min_Allele_Frequency=0.6\n",
               .status = -1,
               .out = "\nSNP_Min_Allele_Frequency is misspecified:\nSNP_Min_Allele_Frequency=0.6 is not a "
                      "minor-allele frequency (between 0 and 0.5);\n" +
                      check_file() + "In {file}: Use SNP_Min_Allele_Frequency=0 (every locus kept) up to 0.5\n"
                      "In {file}: SNP_Min_Allele_Frequency is on line 43\n"});
  c.push_back({.name = "SnpMinimumFrequencyUnderAMicrosatelliteModel",
               .lines = "SNP_Min_Allele_Frequency=0.05\n",
               .status = -1,
               .out = "\nSNP_Min_Allele_Frequency is misspecified:\nSNP_Min_Allele_Frequency=0.05 with "
                      "Mutation_Model=SMM: the minimum minor-allele frequency applies to "
                      "Mutation_Model=SNP only;\n" +
                      check_file() +
                      "In {file}: Remove the SNP_Min_Allele_Frequency line, or use Min_Allele_Number\n"
                      "In {file}: SNP_Min_Allele_Frequency is on line 42, Mutation_Model is on line 9\n"});
  c.push_back({.name = "VcfOutputUnderAMicrosatelliteModel",
               .lines = "VCF_Output=true\n",
               .status = -1,
               .out = "\nVCF_Output is misspecified:\nVCF_Output=true with Mutation_Model=SMM: VCF files hold "
                      "nucleotide sites, which only Mutation_Model=SNP or DNA simulates;\n" +
                      check_file() +
                      "In {file}: Use Mutation_Model=SNP or DNA, or VCF_Output=false (Genepop files hold "
                      "microsatellites)\n"
                      "In {file}: VCF_Output is on line 42, Mutation_Model is on line 9\n"});
  // The upper bound is the number of sampled genes, 5 individuals x 2 copies x 16 nodes = 160,
  // since a sample cannot show more haplotypes than genes. The rate is per site: 0.00001 x 1000
  // sites = 0.01 per locus, well below the limit of 1.
  c.push_back({.name = "DnaStatesAreHaplotypesOfTheDefaultLength",
               .lines = "Mutation_Model=dna\nMutation_Rate=0.00001\nVCF_Output=true\n",
               .check = [](const Settings& s) {
                 EXPECT_EQ(s.model_mut, MutationModel::DNA);
                 EXPECT_EQ(s.seq_length, 1000);
                 EXPECT_EQ(s.Kmin, 1);
                 EXPECT_EQ(s.Kmax, 160);  // at most one haplotype per sampled gene
               }});
  c.push_back({.name = "DnaSequenceLengthZero",
               .lines = "Mutation_Model=DNA\nSequence_Length=0\n",
               .status = -1,
               .out = "\nSequence_Length is misspecified:\nSequence_Length=0 is not a number of sites from 1 "
                      "to 10000000;\n" +
                      check_file() +
                      "In {file}: Use Sequence_Length=1000 (the default), or another length from 1 to "
                      "10000000\n"
                      "In {file}: Sequence_Length is on line 43\n"});
  // The check multiplies the rate per site by the length: 0.001 x 5000 = 5 mutations per
  // generation, above 1. For this length the largest accepted rate would be 1/5000 = 0.0002.
  c.push_back({.name = "DnaMoreThanOneMutationPerGeneration",
               .lines = "Mutation_Model=DNA\nSequence_Length=5000\nMutation_Rate=0.001\n",
               .status = -1,
               .out = "\nMutation_Rate is misspecified:\nMutation_Rate=0.001 per site with Sequence_Length=5000 "
                      "gives a locus more than one mutation per generation;\n" +
                      check_file() + "In {file}: Use a Mutation_Rate per site of at most 1/Sequence_Length\n"
                      "In {file}: Mutation_Rate is on line 44, Sequence_Length is on line 43\n"});
  c.push_back({.name = "DnaRefusesAllelicVariance",
               .lines = "Mutation_Model=DNA\nAllelic_Variance=true\nGeneric_Computations=true\n",
               .status = -1,
               .out = "\nAllelic_Variance is misspecified:\nAllelic_Variance=true with Mutation_Model=DNA: the "
                      "variance in allelic size and M have no meaning for sequence haplotypes;\n" +
                      check_file() + "In {file}: Use Allelic_Variance=false, or a microsatellite model\n"
                      "In {file}: Allelic_Variance is on line 43, Mutation_Model is on line 42\n"});
  c.push_back({.name = "SequenceLengthUnderAnotherModel",
               .lines = "Mutation_Model=SNP\nSequence_Length=300\n",
               .status = -1,
               .out = "\nSequence_Length is misspecified:\nSequence_Length=300 with Mutation_Model=SNP: the "
                      "number of sites applies to Mutation_Model=DNA only;\n" +
                      check_file() + "In {file}: Remove the Sequence_Length line, or use Mutation_Model=DNA\n"
                      "In {file}: Sequence_Length is on line 43, Mutation_Model is on line 42\n"});
  c.push_back({.name = "SnpMinAllelesAboveTwo",
               .lines = "Mutation_Model=SNP\nMin_Allele_Number=3\n",
               .status = -1,
               .out = "\nMin_Allele_Number is misspecified:\nMin_Allele_Number=3 can never be reached: "
                      "Mutation_Model=SNP has only 2 states;\n" +
                      check_file() + "In {file}: Use Min_Allele_Number=2 or less\n"
                      "In {file}: Min_Allele_Number is on line 43, Mutation_Model is on line 42\n"});
  c.push_back({.name = "MinAllelesEqualToTheStates",
               .lines = "Allelic_Upper_Bound=3\nMin_Allele_Number=3\n"});
  // KAM has as many states as its upper bound, so the message leaves out the lower bound that the
  // SMM message mentions.
  c.push_back(
      {.name = "MinAllelesAboveKamStates",
       .lines = "Mutation_Model=KAM\nAllelic_Upper_Bound=3\nMin_Allele_Number=4\n",
       .status = -1,
       .out = "\nMin_Allele_Number is misspecified:\nMin_Allele_Number=4 can never be reached: "
              "Mutation_Model=KAM with Allelic_Upper_Bound=3 has only 3 states;\n" +
              check_file() +
              "In {file}: Min_Allele_Number is on line 44, Mutation_Model is on line 42, "
              "Allelic_Upper_Bound is on line 43\n"});
  // Under IAM the states set no limit, but a sample of 160 genes cannot show 161 alleles.
  c.push_back({.name = "MinAllelesAboveTheGenes",
               .lines = "Mutation_Model=IAM\nMin_Allele_Number=161\n",
               .status = -1,
               .out = "\nMin_Allele_Number is misspecified:\nMin_Allele_Number=161 can never be "
                      "reached: the sample holds only 160 genes;\n" +
                      check_file() + "In {file}: Min_Allele_Number is on line 43\n"});
  // Without mutation each gene keeps the ancestral state, so a second allele never appears and a
  // minimum of 2 could not be met.
  c.push_back(
      {.name = "MinAllelesWithoutMutation",
       .lines = "Mutation_Rate=0\nMin_Allele_Number=2\n",
       .status = -1,
       .out = "\nMin_Allele_Number is misspecified:\nMin_Allele_Number=2 can never be reached: "
              "with Mutation_Rate=0 every locus shows a single allele;\n" +
              check_file() + "In {file}: Min_Allele_Number is on line 43, Mutation_Rate is on line 42\n"});
  // The fault depends on three settings together: the bound, a model that uses it, and Genepop
  // output, which is on by default. The two rows after this one change one of the others, the
  // output or the model, and are accepted with the same bound.
  c.push_back({.name = "NegativeStatesInGenepopFiles",
               .lines = "Allelic_Lower_Bound=-5\n",
               .status = -1,
               .out = "\nAllelic_Lower_Bound is misspecified:\nAllelic_Lower_Bound=-5 with "
                      "Mutation_Model=SMM: Genepop files cannot hold negative allelic states;\n"
                      "Use Allelic_Lower_Bound=1 or more, or genepop=false\n" +
                      check_file() +
                      "In {file}: Allelic_Lower_Bound is on line 42, Mutation_Model is on line 9, "
                      "genepop is not in the file (the default)\n"});
  c.push_back({.name = "NegativeStatesWithoutGenepop",
               .lines = "Allelic_Lower_Bound=-5\ngenepop=false\n",
               .check = [](const Settings& s) { EXPECT_FALSE(s.genepop_state0_warning); }});
  c.push_back({.name = "NegativeBoundUnderIam",
               .lines = "Allelic_Lower_Bound=-5\nMutation_Model=IAM\n",
               .check = [](const Settings& s) { EXPECT_FALSE(s.genepop_state0_warning); }});
  // A lower bound of 0 is accepted, unlike a negative one. The warning is kept in the parameters
  // and not printed while reading, so the expected console output is empty.
  c.push_back({.name = "StateZeroWarningRemembered",
               .lines = "Allelic_Lower_Bound=0\n",
               .check = [](const Settings& s) { EXPECT_TRUE(s.genepop_state0_warning); }});
  c.push_back({.name = "NoStateZeroWarning",
               .check = [](const Settings& s) { EXPECT_FALSE(s.genepop_state0_warning); }});
  // Keywords and words ignore letter case, but kernel codes do not: g is the geometric kernel and
  // G is nothing. The codes P and S exist in capitals only.
  c.push_back(
      {.name = "KernelCodeNotInTheTable",
       .lines = "Dispersal_Distribution0=G\n",
       .status = -1,
       .out = "\nDispersal_Distribution0 is misspecified:\nDispersal_Distribution0=G is not a "
              "dispersal model: use 0 to 9, a, b, g, f, P or S (letter case matters);\n" +
              check_file() + "In {file}: Dispersal_Distribution0 is on line 42\n"});
  c.push_back(
      {.name = "ReachedPhaseWithoutKernel",
       .lines = "Gn1=100\n",
       .status = -1,
       .out = "\nDispersal_Distribution1 is misspecified:\nDispersal_Distribution1=(nothing) is "
              "not a dispersal model: use 0 to 9, a, b, g, f, P or S (letter case matters);\n" +
              check_file() + "In {file}: Dispersal_Distribution1 is not in the file (the default)\n"});
  // With Gn1=1 the run goes straight from the sampling time to phase 1, so the kernel of phase 0
  // is never used and an unknown code is no reason to refuse. The code is kept as typed while the
  // decoded kernel stays unset; code that uses the kernel must not assume a value there.
  c.push_back({.name = "PhaseZeroSkippedByGn1One",
               .lines = kPhase1Reached + "Gn1=1\nDispersal_Distribution0=?\n",
               .check = [](const Settings& s) {
                 EXPECT_FALSE(s.phase[0].dispersal_kernel.has_value());
                 EXPECT_EQ(s.phase[0].kernel_char, '?');
               }});
  // The range is cut by the lattice: a size of 2 along X allows a move of 1 node, whatever the
  // disp_max1=4 of kPhase1Reached. Kernel 0 needs moves of 2.
  c.push_back(
      {.name = "KernelZeroWithAShortRange",
       .lines = kPhase1Reached + "Lattice_SizeX1=2\nLattice_SizeY1=2\nDispersal_Distribution1=0\n"
                                 "Total_Range_Dispersal=false\n",
       .status = -1,
       .out = "\nDispersal_Distribution1 is misspecified:\nDispersal_Distribution1=0 needs a range "
              "of at least 2 nodes, but Total_Range_Dispersal=false on a lattice with "
              "Lattice_SizeX1=2 gives 1;\n" +
              check_file() +
              "In {file}: Dispersal_Distribution1 is on line 50, Total_Range_Dispersal is on line 51, "
              "Lattice_SizeX1 is on line 48\n"});
  c.push_back({.name = "EmigrationRateAboveOne",
               .lines = "Total_Emigration_Rate0=1.5\n",
               .status = -1,
               .out = "\nTotal_Emigration_Rate0 is misspecified:\nTotal_Emigration_Rate0=1.5 with "
                      "Dispersal_Distribution0=g is not a probability (between 0 and 1);\n" +
                      check_file() +
                      "In {file}: Total_Emigration_Rate0 is on line 42, Dispersal_Distribution0 is on "
                      "line 26\n"});
  // This kernel does not use the emigration rate, so even 7 is accepted. The same kind of value is
  // refused for kernel g in EmigrationRateAboveOne.
  c.push_back({.name = "BuiltInKernelIgnoresTheRate",
               .lines = "Dispersal_Distribution0=2\nTotal_Emigration_Rate0=7\n"});
  c.push_back({.name = "GeometricShapeAboveOne",
               .lines = "Geometric_Shape0=1.5\n",
               .status = -1,
               .out = "\nGeometric_Shape0 is misspecified:\nGeometric_Shape0=1.5 with "
                      "Dispersal_Distribution0=g is not between 0 and 1;\n" +
                      check_file() +
                      "In {file}: Geometric_Shape0 is on line 42, Dispersal_Distribution0 is on line "
                      "26\n"});
  c.push_back(
      {.name = "LatticeWideGeometricWithShapeOne",
       .lines = "Dispersal_Distribution0=f\nGeometric_Shape0=1\n",
       .status = -1,
       .out = "\nGeometric_Shape0 is misspecified:\nGeometric_Shape0=1 with "
              "Dispersal_Distribution0=f: this kernel needs a shape strictly between 0 and 1;\n" +
              check_file() +
              "In {file}: Geometric_Shape0 is on line 43, Dispersal_Distribution0 is on line 42\n"});
  c.push_back(
      {.name = "NegativeDispMax",
       .lines = "disp_max0=-1\n",
       .status = -1,
       .out = "\ndisp_max0 is misspecified:\ndisp_max0=-1 with Dispersal_Distribution0=g is "
              "negative; it is a distance in nodes;\n" +
              check_file() + "In {file}: disp_max0 is on line 42, Dispersal_Distribution0 is on line 26\n"});
  c.push_back(
      {.name = "WithoutM0AndShapeZero",
       .lines = "2D_Dispersal=1DProductWithoutm0\nGeometric_Shape0=0\n",
       .status = -1,
       .out =
           "\nDispersal_Distribution0 is misspecified:\n2D_Dispersal=1DProductWithoutm0 with "
           "Dispersal_Distribution0=g needs 0 < Geometric_Shape0 and Total_Emigration_Rate0 < 1, "
           "but Geometric_Shape0=0 and Total_Emigration_Rate0=0.5;\n" +
           check_file() +
           "In {file}: 2D_Dispersal is on line 42, Dispersal_Distribution0 is on line 26, "
           "Geometric_Shape0 is on line 43, Total_Emigration_Rate0 is on line 27\n"});
  // The mode draws again until the move is not 0. With a range of 0 no other move exists, so the
  // drawing would never end, and the file is refused before the run starts.
  c.push_back(
      {.name = "WithoutM0AndNoRange",
       .lines = "2D_Dispersal=1DProductWithoutm0\ndisp_max0=0\n",
       .status = -1,
       .out = "\nDispersal_Distribution0 is misspecified:\n2D_Dispersal=1DProductWithoutm0 draws "
              "moves other than 0, but Dispersal_Distribution0=g has none on the 10 x 10 lattice "
              "of phase 0 (the program would loop for ever);\n" +
              check_file() +
              "In {file}: 2D_Dispersal is on line 42, Dispersal_Distribution0 is on line 26\n"});
  // The lineages of different demes must be able to meet in the last phase reached, which goes on
  // without end. Here that is phase 0, and a rate of 0 leaves each lineage where it was sampled.
  c.push_back(
      {.name = "NoEmigration",
       .lines = "Total_Emigration_Rate0=0\n",
       .status = -1,
       .out = "\nThe genealogy of the sample could never end:\nin phase 0, the last phase the "
              "run reaches (Gn1=2147483647, Gn2=2147483647, Gn3=2147483647), lineages in "
              "different demes can never meet:\nDispersal_Distribution0=g with "
              "Total_Emigration_Rate0=0 moves no lineage;\n" +
              check_file() +
              "In {file}: Gn1 is on line 30, Gn2 is on line 31, Gn3 is on line 32, "
              "Dispersal_Distribution0 is on line 26, Total_Emigration_Rate0 is on line 42\n"});
  // The same rate of 0 is accepted when the whole sample is in one deme: the lineages are together
  // from the start and nothing separates them.
  c.push_back({.name = "NoEmigrationWithTheSampleInOneDeme",
               .lines = "Total_Emigration_Rate0=0\nSample_SizeX=1\nSample_SizeY=1\n"});
  // The demes of phase 1 are 5 nodes apart and a move covers at most 4, so no lineage can reach
  // another deme. The next row raises the range to 5, equal to the spacing, and is accepted.
  c.push_back(
      {.name = "RangeShorterThanTheVoidPeriod",
       .lines = kPhase1Reached + "Void_Nodes1=5\n",
       .status = -1,
       .out = "\nThe genealogy of the sample could never end:\nin phase 1, the last phase the "
              "run reaches (Gn1=100, Gn2=2147483647, Gn3=2147483647), lineages in different "
              "demes can never meet:\nDispersal_Distribution1=g moves at most 4 nodes along X, "
              "less than the spacing Void_Nodes1=5 of the demes;\n" +
              check_file() +
              "In {file}: Gn1 is on line 42, Gn2 is on line 31, Gn3 is on line 32, "
              "Dispersal_Distribution1 is on line 43, Void_Nodes1 is on line 48\n"});
  c.push_back({.name = "RangeEqualToTheVoidPeriod",
               .lines = kPhase1Reached + "Void_Nodes1=5\ndisp_max1=5\nConstant_Dispersal=false\n"});
  // The sample is in one deme, but phase 0 moves lineages before phase 1 begins at generation 100.
  // They can be apart by then, and phase 1 has no move to bring them back together, so the
  // exemption for a single sampled deme does not hold.
  c.push_back(
      {.name = "EarlierPhaseMovesLineagesApart",
       .lines = kPhase1Reached + "Dispersal_Distribution1=b\nTotal_Emigration_Rate1=0\n"
                                 "Sample_SizeX=1\nSample_SizeY=1\n",
       .status = -1,
       .out = "\nThe genealogy of the sample could never end:\nin phase 1, the last phase the "
              "run reaches (Gn1=100, Gn2=2147483647, Gn3=2147483647), lineages in different "
              "demes can never meet:\nDispersal_Distribution1=b with Total_Emigration_Rate1=0 "
              "moves no lineage;\n" +
              check_file() +
              "In {file}: Gn1 is on line 42, Gn2 is on line 31, Gn3 is on line 32, "
              "Dispersal_Distribution1 is on line 48, Total_Emigration_Rate1 is on line 49\n"});
  // No move is needed when the last phase has a single deme: all lineages are in it, and a rate of
  // 0 is accepted.
  c.push_back(
      {.name = "LastPhaseOfOneDeme",
       .lines = kPhase1Reached + "Lattice_SizeX1=1\nLattice_SizeY1=1\nTotal_Emigration_Rate1=0\n"
                                 "Constant_Dispersal=false\n"});
  // Without total range dispersal the range follows the size along X. With two nodes it was 1 in
  // KernelZeroWithAShortRange; with one node there is no move left, although Y has 10 nodes and
  // disp_max0 is 4.
  c.push_back(
      {.name = "ColumnLatticeWithoutRange",
       .lines = "Total_Range_Dispersal=false\nLattice_SizeX0=1\nSample_SizeX=1\n"
                "Min_Sample_CoordinateX=1\n",
       .status = -1,
       .out = "\nThe genealogy of the sample could never end:\nin phase 0, the last phase the "
              "run reaches (Gn1=2147483647, Gn2=2147483647, Gn3=2147483647), lineages in "
              "different demes can never meet:\nDispersal_Distribution0=g moves no lineage along "
              "Y on the 1 x 10 lattice of phase 0 (disp_max0=4, Total_Range_Dispersal=false);\n" +
              check_file() +
              "In {file}: Gn1 is on line 30, Gn2 is on line 31, Gn3 is on line 32, "
              "Dispersal_Distribution0 is on line 26, disp_max0 is on line 29, Total_Range_Dispersal is "
              "on line 42\n"});
  c.push_back({.name = "DeltaHUnderAnotherModel",
               .lines = kDeltaH,
               .status = -1,
               .out = "\nDeltaH is misspecified:\nDeltaH=true needs Mutation_Model=GSM, but "
                      "Mutation_Model=SMM;\n" +
                      check_file() + "In {file}: DeltaH is on line 44, Mutation_Model is on line 9\n"});
  // The expected values are held for samples of 200 or 60 genes. The base sample has 160, so the
  // model is right here and the size is not.
  c.push_back(
      {.name = "DeltaHWithASampleWithoutTable",
       .lines = kDeltaH + kGsm,
       .status = -1,
       .out = "\nDeltaH is misspecified:\nDeltaH=true needs a sample of 200 or 60 genes, but the "
              "sample holds 160 genes;\n" +
              check_file() + "In {file}: DeltaH is on line 44\n"});
  // One allele beyond the 155 covered for 200 genes. The next row asks for exactly 155 and is
  // accepted, so the limit is included.
  c.push_back(
      {.name = "DeltaHBeyondTheTable",
       .lines = kDeltaH + kGsm + k200Genes + "Max_Allele_Number=156\n",
       .status = -1,
       .out = "\nMax_Allele_Number is misspecified:\nMax_Allele_Number=156 with DeltaH=true and "
              "200 genes: the expected diversities go up to 155 alleles;\n" +
              check_file() + "In {file}: Max_Allele_Number is on line 51, DeltaH is on line 44\n"});
  c.push_back({.name = "DeltaHAtTheEndOfTheTable",
               .lines = kDeltaH + kGsm + k200Genes + "Max_Allele_Number=155\n"});
  // This file has the wrong model and 160 genes, two reasons for a refusal, but without
  // Iterative_Statistics DeltaH is not computed, and neither is checked.
  c.push_back({.name = "DeltaHNeverComputedIsNotChecked",
               .lines = "Generic_Computations=true\nHexp_Nei=true\nDeltaH=true\n"});
  // ---- Independent data sets and threads.
  c.push_back({.name = "IndependentDataSetsAndThreads",
               .lines = "independent_data_sets=TRUE\nParallel_Threads=7\n",
               .check = [](const Settings& s) {
                 EXPECT_TRUE(s.independent_data_sets);
                 EXPECT_EQ(s.parallel_threads, 7);
               }});
  c.push_back({.name = "DefaultsAreOneStreamAndOneThread", .check = [](const Settings& s) {
                 EXPECT_FALSE(s.independent_data_sets);
                 EXPECT_EQ(s.parallel_threads, 1);
               }});
  // The 0 that stands for every core is stored as it is, so the code that starts the threads has
  // to turn it into a number.
  c.push_back({.name = "EveryCoreWithIndependentDataSets",
               .lines = "Independent_Data_Sets=true\nParallel_Threads=0\n",
               .check = [](const Settings& s) { EXPECT_EQ(s.parallel_threads, 0); }});
  c.push_back({.name = "OneThreadWithoutIndependentDataSets", .lines = "Parallel_Threads=1\n"});
  // More than one thread needs data sets that do not depend on each other. On one random stream a
  // data set starts where the one before it stopped, so it cannot be started early. One thread is
  // accepted without the flag in the row above.
  c.push_back({.name = "ThreadsWithoutIndependentDataSets",
               .lines = "Parallel_Threads=4\n",
               .status = -1,
               .out = "\nParallel_Threads is misspecified:\nParallel_Threads=4 needs "
                      "Independent_Data_Sets=true: otherwise every data set continues the random "
                      "stream of the data set before it, and the data sets cannot be simulated "
                      "side by side;\n" +
                      check_file() +
                      "In {file}: Parallel_Threads is on line 42, Independent_Data_Sets is not in the "
                      "file (the default)\n"});
  c.push_back({.name = "EveryCoreWithoutIndependentDataSets",
               .lines = "Independent_Data_Sets=false\nParallel_Threads=0\n",
               .status = -1,
               .out = "\nParallel_Threads is misspecified:\nParallel_Threads=0 (every core) needs "
                      "Independent_Data_Sets=true: otherwise every data set continues the random "
                      "stream of the data set before it, and the data sets cannot be simulated "
                      "side by side;\n" +
                      check_file() +
                      "In {file}: Parallel_Threads is on line 43, Independent_Data_Sets is on line 42\n"});
  // Independent_Data_Sets=true is given so that the sign of the count is the sole fault; without
  // it the refusal for missing independence would also apply.
  c.push_back({.name = "NegativeThreadCount",
               .lines = "Independent_Data_Sets=true\nParallel_Threads=-2\n",
               .status = -1,
               .out = "\nParallel_Threads is misspecified:\nParallel_Threads=-2 is negative; give "
                      "a number of threads, or 0 for every core;\n" +
                      check_file() + "In {file}: Parallel_Threads is on line 43\n"});
  c.push_back({.name = "IndependentDataSetsIsAFlag",
               .lines = "Independent_Data_Sets=yes\n",
               .status = -1,
               .out = "\nBad Argument for Independent_Data_Sets in {file} :\nOnly true or false are "
                      "possible options\n"
                      "Line 42 of {file}: Independent_Data_Sets=yes; write Independent_Data_Sets=true "
                      "or Independent_Data_Sets=false\n"});

  // ---- Numbers that would be read as another number than the one written
  // are refused; the rest of a line after a number is still ignored.
  c.push_back({.name = "DecimalCommaInAReal",
               .lines = "Mutation_Rate=0,0005\n",
               .status = -1,
               .out = "\n(!) Bad value for Mutation_Rate in file {file} :\n"
                      "Mutation_Rate=0,0005 has a decimal comma and would be read as 0;\n"
                      "Line 42 of {file}: the decimal separator is a point: write Mutation_Rate=0.0005\n"});
  // The message quotes the whole rest of the line, comment included, but the value it proposes is
  // the number alone, 0.4.
  c.push_back({.name = "DecimalCommaInAPhaseReal",
               .lines = "Total_Emigration_Rate0=0,4 % four tenths\n",
               .status = -1,
               .out = "\n(!) Bad value for Total_Emigration_Rate0 in file {file} :\n"
                      "Total_Emigration_Rate0=0,4 % four tenths has a decimal comma and would be read as "
                      "0;\n"
                      "Line 42 of {file}: the decimal separator is a point: write "
                      "Total_Emigration_Rate0=0.4\n"});
  // A reader of digits would stop at the e and run 1 data set instead of 1000. The exponent gives
  // a whole number, so the message can propose the value written out.
  c.push_back({.name = "ExponentInAWholeNumber",
               .lines = "Run_Number=1e3\n",
               .status = -1,
               .out = "\n(!) Bad value for Run_Number in file {file} :\n"
                      "Run_Number=1e3 has an exponent and would be read as 1;\n"
                      "Line 42 of {file}: Run_Number takes a whole number, written with digits only (no "
                      "point, comma or exponent): write Run_Number=1000\n"});
  c.push_back({.name = "SignedExponentInAWholeNumber",
               .lines = "Gn1=2E+2\n",
               .status = -1,
               .out = "\n(!) Bad value for Gn1 in file {file} :\n"
                      "Gn1=2E+2 has an exponent and would be read as 2;\n"
                      "Line 42 of {file}: Gn1 takes a whole number, written with digits only (no point, "
                      "comma or exponent): write Gn1=200\n"});
  // 12.7 has no whole number to stand for it, so unlike the exponent rows the message ends without
  // a value to write.
  c.push_back({.name = "DecimalPartInAWholeNumber",
               .lines = "Run_Number=12.7\n",
               .status = -1,
               .out = "\n(!) Bad value for Run_Number in file {file} :\n"
                      "Run_Number=12.7 has a decimal part and would be read as 12;\n"
                      "Line 42 of {file}: Run_Number takes a whole number, written with digits only (no "
                      "point, comma or exponent)\n"});
  // A decimal part is refused even when it is 0 and the reading would give the right number: the
  // test is on the form, not on the value.
  c.push_back({.name = "ZeroDecimalPartInAWholeNumber",
               .lines = "Locus_Number=5.0\n",
               .status = -1,
               .out = "\n(!) Bad value for Locus_Number in file {file} :\n"
                      "Locus_Number=5.0 has a decimal part and would be read as 5;\n"
                      "Line 42 of {file}: Locus_Number takes a whole number, written with digits only (no "
                      "point, comma or exponent)\n"});
  // In a whole number a comma between digits is refused too, since 1,000 would be read as 1.
  // Nothing is proposed in its place.
  c.push_back({.name = "ThousandsCommaInAWholeNumber",
               .lines = "Run_Number=1,000\n",
               .status = -1,
               .out = "\n(!) Bad value for Run_Number in file {file} :\n"
                      "Run_Number=1,000 has a comma and would be read as 1;\n"
                      "Line 42 of {file}: Run_Number takes a whole number, written with digits only (no "
                      "point, comma or exponent)\n"});
  // The counterpart of the refusals above: a comma, point or e counts as part of the number only
  // if a digit follows. So "3, then more" is 3, "0.5," is 0.5, "2.0e" is 2 and "10." is 10. In a
  // seed list the comma stays a separator, and 1,2,3 gives 3.
  c.push_back({.name = "NumbersFollowedByOtherText",
               .lines = "Locus_Number=5 % five loci\nRun_Number=3, then more\nMutation_Rate=5e-4 % rate\n"
                        "Geometric_Shape0=0.5,\nPareto_Shape0=2.0e\nGn1=2147483647 % never\n"
                        "Random_Seeds=1,2,3\nInd_Per_Pop0=10.\n",
               .check = [](const Settings& s) {
                 EXPECT_EQ(s.n_locus, 5);
                 EXPECT_EQ(s.data_set_count, 3);
                 EXPECT_EQ(s.mutation_rate, 0.0005);
                 EXPECT_EQ(s.phase[0].GeoG, 0.5);
                 EXPECT_EQ(s.phase[0].Pareto_Shape, 2.0);
                 EXPECT_EQ(s.Seeds, 3);
                 EXPECT_EQ(s.phase[0].deme_size, 10);
               }});
  // ---- The line after a refusal: the nearest keyword, missing settings,
  // and the sizes in the words of the settings.
  c.push_back({.name = "UnknownKeywordNearAPhaseKeyword",
               .lines = "Lattice_SizeX=10\n",
               .status = -1,
               .out = "\n(!) Unknown keyword Lattice_SizeX in file {file}\n"
                      "Line 42 of {file}: did you mean Lattice_SizeX0?\n"});
  // Letter case does not count in the distance: apart from the capitals, just the final s differs
  // from Mutation_Rate.
  c.push_back({.name = "UnknownKeywordWithAnotherCase",
               .lines = "mutation_rates=0.001\n",
               .status = -1,
               .out = "\n(!) Unknown keyword mutation_rates in file {file}\n"
                      "Line 42 of {file}: did you mean Mutation_Rate?\n"});
  // A missing Gn1 counts as 0 and fails the same test as Gn1=0, but the last line of the message
  // says that the setting is absent instead of pointing to a line of the file.
  c.push_back({.name = "Gn1Missing",
               .status = -1,
               .out = "\nProblem : Gn1, Gn2, Gn3 are not in the good order; \n"
                      " Programm aborted\n"
                      "Gn1 is missing from {file} (so 0): give the generation at which the phase begins, "
                      "or 2147483647 for a phase that never begins; the phases begin in the order 0 < Gn1 "
                      "<= Gn2 <= Gn3; 2147483647 means never\n",
               .drop = {"Gn1"}});
  c.push_back({.name = "Gn3BeforeGn2",
               .lines = "Gn1=100\nGn2=500\nGn3=400\n",
               .status = -1,
               .out = "\nProblem : Gn1, Gn2, Gn3 are not in the good order; \n"
                      " Programm aborted\n"
                      "In {file}: Gn2=500 (line 43) comes after Gn3=400 (line 44); the phases begin in the "
                      "order 0 < Gn1 <= Gn2 <= Gn3; 2147483647 means never\n"});
  // The heading speaks of the first coordinate although the number of nodes is negative: one
  // heading serves the lower limits of both. The last line tells which setting is at fault.
  c.push_back({.name = "SampleSizeNegative",
               .lines = "Sample_SizeX=-3\n",
               .status = -1,
               .out = "\nProblem with sample position on the lattice: X/Ymin_sample < 0\n"
                      "dimRes1G0=10; xmin_sample=2; dim_sample1=-3 vide_sample=2;\n"
                      "dimRes2G0=10; ymin_sample=2; dim_sample2=4; vide_sample=2;\n"
                      " Programm aborted\n"
                      "In {file}: Sample_SizeX=-3 (line 42) is negative: it is the number of sampled nodes "
                      "along X, 1 or more\n"});
  c.push_back({.name = "SampleSizeMissing",
               .status = -1,
               .out = "\nProblem with sample position on the lattice: X/Ymin_sample < 0\n"
                      "dimRes1G0=10; xmin_sample=2; dim_sample1=4 vide_sample=2;\n"
                      "dimRes2G0=10; ymin_sample=2; dim_sample2=0; vide_sample=2;\n"
                      " Programm aborted\n"
                      "In {file}: Sample_SizeY=0 (no Sample_SizeY line: the default): give the number of "
                      "sampled nodes along Y, 1 or more (1 for a single node)\n",
               .drop = {"Sample_SizeY"}});
  // Ten nodes at a spacing of 4 need (10 - 1) x 4 + 1 = 37 nodes, more than 30. The maximum
  // lattice is enlarged along with the lattice, so that the sample is the one thing that does not
  // fit.
  c.push_back({.name = "SampleNeedsMoreNodesThanTheLattice",
               .lines = "Lattice_SizeX0=30\nMax_Lattice_SizeX=30\nSample_SizeX=10\nVoid_Sample_Node=4\n",
               .status = -1,
               .out = "\nproblem with lattice dimensions: dim_Sample > dim_Reseau\n"
                      "dimRes1G0=30; xmin_sample=2; dim_sample1=10 void_sample_nodeX=4;\n"
                      "dimRes2G0=10; ymin_sample=2; dim_sample2=4; void_sample_nodeY=4;\n"
                      " Programm aborted\n"
                      "In {file}: the sample needs 37 nodes along X (Sample_SizeX=10 (line 44) nodes, "
                      "Void_Sample_Node=4 (line 45)), but the lattice of phase 0 has 30 (Lattice_SizeX0=30 "
                      "(line 42)): sample fewer or closer nodes, or enlarge Lattice_SizeX0 (and "
                      "Max_Lattice_SizeX)\n"});
  // Only Void_Nodes is required of a phase that never begins.
  c.push_back({.name = "LatticeOfPhasesNeverReachedLeftOut",
               .check = [](const Settings& s) { EXPECT_EQ(s.phase[3].phase_lattice_x, 0); },
               .drop = {"Lattice_SizeX1", "Lattice_SizeY1", "Lattice_SizeX2", "Lattice_SizeY2",
                        "Lattice_SizeX3", "Lattice_SizeY3"}});
  // Once phase 1 is reached, its missing sizes count as 0 and are refused. The same sizes are
  // missing in the row above, which is accepted because the phase never begins.
  c.push_back({.name = "ReachedPhaseWithoutItsLatticeSizes",
               .lines = kPhase1Reached,
               .status = -1,
               .out = "\nLattice of phase 1 is misspecified:\nLattice_SizeX1=0 and Lattice_SizeY1=0: both "
                      "sizes must be at least 1;\n" +
                      check_file() +
                      "In {file}: Lattice_SizeX1 is not in the file (the default), Lattice_SizeY1 is not "
                      "in the file (the default)\n",
               .drop = {"Lattice_SizeX1", "Lattice_SizeY1"}});
  // The text is that of VoidNodesMissing without the remark on a phase never reached, since phase
  // 1 begins here.
  c.push_back({.name = "VoidNodesOfAReachedPhaseMissing",
               .lines = kPhase1Reached,
               .status = -1,
               .out = "\nproblem of non homogeneous lattice in regards to Vide : dimReseau != k*vide\n"
                      " Programm aborted\n"
                      "In {file}: Void_Nodes1 is missing from {file} (so 0): every phase needs its "
                      "Void_Nodes1 line, 1 or more (1: every node holds a deme)\n",
               .drop = {"Void_Nodes1"}});
  return c;
}

// Carries the row to the test and holds no state of its own: what one test reads cannot reach the
// next.
class SettingsCase : public ::testing::TestWithParam<Case> {};

// Runs one row. The comparisons are EXPECTs, so a wrong status does not hide the text that
// explains it, and a failure reports all the differences at once.
TEST_P(SettingsCase, ReadsAndChecks) {
  const Case& c = GetParam();
  // The added lines come after the base lines because a later line overrides an earlier one. The
  // base text must end with a newline, or the first added line would be joined to its last one.
  const std::string text = c.whole_file ? c.lines : base_without(c.drop) + c.lines;
  const testing::ReadOutcome r = testing::read_settings_text(c.name, text);
  EXPECT_EQ(r.status, c.status);
  // The placeholder is replaced here, since the outcome tells which file was read.
  EXPECT_EQ(r.out, testing::with_file(c.out, r.file));
  // A refusal's lines go to standard error as well (notices before it do
  // not); an accepted file writes nothing there.
  if (c.status == 0) {
    EXPECT_EQ(r.err, "");
  } else {
    // Needed before the next test: any text ends with the empty string, so a refusal that wrote
    // nothing to standard error would pass it.
    EXPECT_FALSE(r.err.empty());
    EXPECT_TRUE(r.out.ends_with(r.err)) << r.err;
  }
  EXPECT_EQ(r.keys, c.keys);
  // Two guards: the parameters of a refused file are not looked at, and calling an empty
  // std::function would throw.
  if (c.status == 0 && c.check) c.check(r.s);
}

// Copies the rows into the test parameters. A full test name is, for example,
// Table/SettingsCase.ReadsAndChecks/TabSeparator, which can be given to the GoogleTest filter to
// run one row.
INSTANTIATE_TEST_SUITE_P(Table, SettingsCase, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& param_info) {
                           // Replaces the default numbering of the tests, so adding a row in the
                           // middle renames none of the others. GoogleTest stops the program on a
                           // repeated or invalid name.
                           return param_info.param.name;
                         });

}  // namespace
}  // namespace gridelle
