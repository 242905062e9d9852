// One table of the slips a study's settings can hold that used to run to a
// normal ending with data that mean nothing: the program run on the base
// settings with some lines added or left out, and what it must do -- refuse
// before the run begins (status 255, the refusal on the console and on
// standard error, no data file, no run summary) or run with a "!!"
// warning (console, standard error and simul_pars.txt) -- next to the near
// misses it must still run without a word.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "settings_support.hpp"
#include "support/test_paths.hpp"

namespace gridelle {
namespace {

namespace fs = std::filesystem;
using testing::base_without;
using testing::kBaseSettings;

// Runs the whole program once per table row and judges it from outside: exit status, console text,
// standard error and the files left in the run directory. slips() builds the rows, and the
// instantiation at the end turns each one into a test of its own. The test body writes the base
// settings without the dropped keywords, then the row's lines, then the optional matrix and priors
// files, and branches on the outcome. Expected line numbers are computed from the base text by
// first_added_line, so they follow the base when it grows or shrinks.
enum class Outcome { Refused, Warned, Runs };

// Rows fill this aggregate with designated initializers, which C++ accepts only in declaration
// order, so moving a field breaks the rows that name it. The defaults describe a near miss: a row
// that states no outcome must run in silence.
struct Slip {
  // Serves as the GoogleTest parameter name and as the end of the scratch directory's name, so it
  // must be unique in the table and made of characters GoogleTest accepts, such as letters and
  // digits.
  std::string name = "";
  std::string lines = "";              // added after the base lines (the last line wins)
  std::vector<std::string> drop = {};  // base keywords left out
  Outcome outcome = Outcome::Runs;
  // Matched with find, so it may start or stop in the middle of a message. Refused and Warned rows
  // must give one, since an empty fragment is found in whatever the program prints; Runs rows
  // leave it unused.
  std::string text = "";               // a fragment of the refusal or of the warning
  std::string density = "";            // DensityMatrix.txt, none when empty
  // Skips the standard error check alone; the status, console and file checks of a refusal still
  // apply.
  bool console_only = false;           // a refusal not (yet) copied to standard error
  std::string priors = "";             // priors.txt, none when empty
  // False only skips the look into simul_pars.txt; it does not require the warning to be absent
  // there.
  bool in_summary = true;              // the warning is kept in simul_pars.txt as well
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Slip.
// It makes a failure name the row instead of dumping the object.
void PrintTo(const Slip& c, std::ostream* os) { *os << c.name; }


// The number the first added line has in the file.
int first_added_line(const std::vector<std::string>& drop) {
  const std::string base = base_without(drop);
  // Counts newlines, so the base text must end with one: a base of 20 lines gives 21. Each dropped
  // line moves the result up by one, which is why the dropped keywords are an argument.
  return static_cast<int>(std::count(base.begin(), base.end(), '\n')) + 1;
}

// A 10 x 10 matrix of 10 individuals with one deme (x, y) of `size`.
std::string matrix_with(int x, int y, int size) {
  std::string text;
  for (int row = 1; row <= 10; ++row) {
    // Rows of text are y and columns are x, the order the refusals use: the deme (x=4, y=6) is
    // reported as row 6, column 4.
    for (int col = 1; col <= 10; ++col) {
      // The blank goes before each number but the first, so no line starts or ends with one.
      if (col > 1) text += ' ';
      text += std::to_string(col == x && row == y ? size : 10);
    }
    text += "\n";
  }
  return text;
}

// Phase 1 from generation 100 with the dispersal of phase 0. A row appends one differing line
// after it, and as the last line wins, that line is the single difference the warning can report.
// It is six lines long, which the line offsets in the rows below count on.
const std::string kPhase1 =
    "Gn1=100\nDispersal_Distribution1=g\nTotal_Emigration_Rate1=0.5\nGeometric_Shape1=0.5\n"
    "disp_max1=4\nInd_Per_Pop1=10\n";
// Only switches the matrix on. The file itself comes from a row's density field, so a row with
// this line and no density tests a missing file.
const std::string kDensity = "Specific_Density_Design=true\n";

std::vector<Slip> slips() {
  // Valid only for rows that drop nothing, because a dropped base line shifts the lines after it.
  // Rows with several added lines count on from here: the second one is at added + 1.
  const int added = first_added_line({});
  std::vector<Slip> c;
  // ---- Void_Sample_Node left out: every sampled node on the first one.
  c.push_back({.name = "SampleSpacingLeftOut",
               .drop = {"Void_Sample_Node"},
               .outcome = Outcome::Refused,
               .text = "Void_Sample_Node is misspecified:\nVoid_Sample_Node=0 (no Void_Sample_Node "
                       "line, so 0) with Sample_SizeX=4: the 4 sampled nodes along X would all be "
                       "the node x=2"});
  // The same zero as in the row before, but written on a line, so the refusal must cite that line
  // instead of saying there is none.
  c.push_back({.name = "SampleSpacingZeroOnItsLine",
               .lines = "Void_Sample_Node=0\n",
               .outcome = Outcome::Refused,
               .text = "Void_Sample_Node=0 (line " + std::to_string(added) + ") with Sample_SizeX=4"});
  // With a single node along each axis there is no second node to fall on the first, so a spacing
  // of 0 does no harm.
  c.push_back({.name = "SampleSpacingZeroForOneNode",
               .lines = "Sample_SizeX=1\nSample_SizeY=1\n",
               .drop = {"Void_Sample_Node"}});
  // ---- Stepwise bounds that leave one state or none.
  c.push_back({.name = "StepwiseBoundsLeftOut",
               .drop = {"Allelic_Lower_Bound", "Allelic_Upper_Bound"},
               .outcome = Outcome::Refused,
               .text = "Allelic_Lower_Bound and Allelic_Upper_Bound are misspecified:\n"
                       "Allelic_Lower_Bound=0 (no Allelic_Lower_Bound line, so 0) and "
                       "Allelic_Upper_Bound=0 (no Allelic_Upper_Bound line, so 0) with "
                       "Mutation_Model=SMM leave a single allelic state, 0: every gene of every "
                       "locus carries it, and Genepop files write it 000 (missing data);"});
  // The lower bound 5 lies above the upper bound 3, so the range is empty. This is a different
  // message from that of a range holding one state.
  c.push_back({.name = "StepwiseBoundsCrossed",
               .lines = "Mutation_Model=GSM\nGeometric_Variance_In_GSM=0.36\nAllelic_Lower_Bound=5\n"
                        "Allelic_Upper_Bound=3\n",
               .outcome = Outcome::Refused,
               .text = "with Mutation_Model=GSM leave no allelic state: every gene keeps the state 0"});
  // Only the upper bound is added; the lower one comes from the base settings, and the expected
  // single state 1 relies on it being 1.
  c.push_back({.name = "TpmBoundsOfOneState",
               .lines = "Mutation_Model=TPM\nSMM_Probability_In_TPM=1\nAllelic_Upper_Bound=1\n",
               .outcome = Outcome::Refused,
               .text = "with Mutation_Model=TPM leave a single allelic state, 1"});
  // The closest passing neighbour of the row above: an upper bound of 1 leaves one state and is
  // refused, 2 leaves the states 1 and 2 and runs.
  c.push_back({.name = "StepwiseBoundsOfTwoStates", .lines = "Allelic_Upper_Bound=2\n"});
  // Drops the same two lines as StepwiseBoundsLeftOut. Only the model differs, which shows that
  // the bounds are demanded of the stepwise models and not of IAM.
  c.push_back({.name = "IamWithoutBounds",
               .lines = "Mutation_Model=IAM\n",
               .drop = {"Allelic_Lower_Bound", "Allelic_Upper_Bound"}});
  // ---- A kernel parameter left out of a phase the run reaches.
  const std::string missing = " line (the kernel would take 0);";
  // Nothing is dropped here: the new kernel asks for a parameter that the base kernel g does not
  // use.
  c.push_back({.name = "ParetoShapeLeftOut",
               .lines = "Dispersal_Distribution0=P\n",
               .outcome = Outcome::Refused,
               .text = "Pareto_Shape0 is missing:\nDispersal_Distribution0=P in phase 0, which the "
                       "run reaches, reads Pareto_Shape0, but the settings file has no Pareto_Shape0" +
                       missing + "\nAdd a line Pareto_Shape0=value"});
  c.push_back({.name = "GeometricShapeLeftOut",
               .drop = {"Geometric_Shape0"},
               .outcome = Outcome::Refused,
               .text = "Geometric_Shape0 is missing:\nDispersal_Distribution0=g in phase 0"});
  c.push_back({.name = "EmigrationRateLeftOut",
               .drop = {"Total_Emigration_Rate0"},
               .outcome = Outcome::Refused,
               .text = "Total_Emigration_Rate0 is missing:"});
  c.push_back({.name = "RangeLeftOut",
               .drop = {"disp_max0"},
               .outcome = Outcome::Refused,
               .text = "disp_max0 is missing:"});
  // The same missing disp_max0 as in the row above, accepted because Total_Range_Dispersal=false
  // makes the line unnecessary.
  c.push_back({.name = "RangeFromTheLattice",
               .lines = "Total_Range_Dispersal=false\n",
               .drop = {"disp_max0"}});
  // Two of the three Sichel parameters are given, so the check must look at each parameter and not
  // just at whether some are present.
  c.push_back({.name = "SichelParameterLeftOut",
               .lines = "Dispersal_Distribution0=S\nSichel_Gamma0=-2\nSichel_Xi0=1.5\n",
               .outcome = Outcome::Refused,
               .text = "Sichel_Omega0 is missing:\nDispersal_Distribution0=S in phase 0"});
  // Gn1=100 makes phase 1 a phase the run reaches. Constant_Dispersal=false keeps the warning
  // about differing kernels out of a row that is about the missing shape.
  c.push_back({.name = "WideGeometricShapeLeftOutInPhase1",
               .lines = "Gn1=100\nDispersal_Distribution1=f\nTotal_Emigration_Rate1=0.5\ndisp_max1=4\n"
                        "Ind_Per_Pop1=10\nConstant_Dispersal=false\n",
               .outcome = Outcome::Refused,
               .text = "Geometric_Shape1 is missing:\nDispersal_Distribution1=f in phase 1, which "
                       "the run reaches"});
  // Adds neither a Pareto_Shape2 nor a Gn2 line: a kernel without its parameter matters only in a
  // phase that is reached.
  c.push_back({.name = "KernelOfAPhaseNeverReached",
               .lines = "Dispersal_Distribution2=P\n"});
  // ---- More individuals sampled than a sampled deme holds.
  c.push_back({.name = "SampleAboveTheDemeSize",
               .lines = "Ind_Per_Pop_Sampled=11\n",
               .outcome = Outcome::Refused,
               .text = "Ind_Per_Pop_Sampled is misspecified:\nInd_Per_Pop_Sampled=11 (line " +
                       std::to_string(added) +
                       "), but the sampled deme (x=2, y=2) holds 10 individuals in phase 0 "
                       "(Ind_Per_Pop0=10);"});
  // The limit itself is allowed: 11 sampled of 10 is refused, 10 of 10 runs.
  c.push_back({.name = "SampleOfTheWholeDeme", .lines = "Ind_Per_Pop_Sampled=10\n"});
  // Ind_Per_Pop0=10 would be enough for 5 sampled individuals, but with the matrix on, the 3 in
  // the deme's own cell count.
  c.push_back({.name = "SampleAboveADemeOfTheMatrix",
               .lines = kDensity,
               .outcome = Outcome::Refused,
               .text = "Ind_Per_Pop_Sampled=5, but the sampled deme (x=4, y=6) holds 3 individuals "
                       "in DensityMatrix.txt (row 6, column 4);",
               .density = matrix_with(4, 6, 3)});
  // ---- A regular sample on an empty deme of the matrix.
  c.push_back({.name = "RegularSampleOnAnEmptyDemeOfTheMatrix",
               .lines = kDensity,
               .outcome = Outcome::Refused,
               .text = "Sample position is misspecified:\nthe sampled node (x=8, y=2) of the regular "
                       "sample holds no individual in DensityMatrix.txt (row 2, column 8);",
               .density = matrix_with(8, 2, 0)});
  // The matrix has an empty deme here too, but (3, 3) lies between the sampled nodes, whose x are
  // 2, 4, 6 and 8, so nothing is sampled from it.
  c.push_back({.name = "RegularSampleOnTheMatrix", .lines = kDensity, .density = matrix_with(3, 3, 0)});
  // ---- A missing matrix, or one of the wrong size: before the run begins.
  c.push_back({.name = "MatrixMissing",
               .lines = kDensity,
               .outcome = Outcome::Refused,
               .text = "Unable to open file DensityMatrix.txt"});
  // The lattice shrinks to 9 rows in all the phases listed while the matrix keeps 10. Its cells
  // all hold 10 individuals, so the size is the only thing left to refuse.
  c.push_back({.name = "MatrixOfTheWrongSize",
               .lines = kDensity + "Lattice_SizeY0=9\nLattice_SizeY1=9\nLattice_SizeY2=9\n"
                                   "Lattice_SizeY3=9\nMax_Lattice_SizeY=9\n",
               .outcome = Outcome::Refused,
               .text = "DensityMatrix.txt",
               .density = matrix_with(1, 1, 10),
               .console_only = true});
  // ---- No data set, or no locus, with output files.
  c.push_back({.name = "NoDataSetWithFiles",
               .lines = "Run_Number=0\n",
               .outcome = Outcome::Refused,
               .text = "Run_Number is misspecified:\nRun_Number=0 (line " + std::to_string(added) +
                       "): no data set would be simulated, but output files are asked for "
                       "(genepop=true (the default));\nGive Run_Number=1 or more, or set these "
                       "outputs to false"});
  // genepop is on by default and would be named as well; turning it off leaves
  // Generic_Computations as the one output in the message.
  c.push_back({.name = "NoLocusWithFiles",
               .lines = "Locus_Number=0\ngenepop=false\nGeneric_Computations=true\n",
               .outcome = Outcome::Refused,
               .text = "Locus_Number=0 (line " + std::to_string(added) +
                       "): the data sets would hold no locus, but output files are asked for "
                       "(Generic_Computations=true);"});
  // No data set is harmless once no output file asks for one.
  c.push_back({.name = "NoDataSetWithoutFiles", .lines = "Run_Number=0\ngenepop=false\n"});
  // ---- Constant dispersal over phases whose dispersal differs.
  const std::string consequence =
      "!! Constant_Dispersal=false gives the model as written !!";
  // Only the kernel line changes, yet the range is reported too: kernel b moves 1 x 1 nodes
  // although disp_max1=4 still stands.
  c.push_back({.name = "ConstantDispersalOverAnotherKernel",
               .lines = kPhase1 + "Dispersal_Distribution1=b\n",
               .outcome = Outcome::Warned,
               .text = "!! Constant_Dispersal=true, but phases 0 and 1 differ in kernel "
                       "(Dispersal_Distribution0=g, Dispersal_Distribution1=b) and range (4 x 4 and "
                       "1 x 1 nodes) !!\n"});
  // The kernel and its range stay those of phase 0, so the lattice alone must be named, 10 x 10
  // against 20 x 10.
  c.push_back({.name = "ConstantDispersalOverAnotherLattice",
               .lines = kPhase1 + "Max_Lattice_SizeX=20\nLattice_SizeX1=20\n",
               .outcome = Outcome::Warned,
               .text = "!! Constant_Dispersal=true, but phases 0 and 1 differ in lattice (10 x 10 "
                       "with Void_Nodes0=1, 20 x 10 with Void_Nodes1=1) !!\n"});
  c.push_back({.name = "ConstantDispersalOverAnotherShape",
               .lines = kPhase1 + "Geometric_Shape1=0.7\n",
               .outcome = Outcome::Warned,
               .text = "differ in kernel parameters (Geometric_Shape0=0.5 and Geometric_Shape1=0.7) "
                       "!!\n"});
  // Checks the complete warning: the difference, what it does to later loci, and the setting that
  // avoids it. The std::string in the middle is needed because two literals cannot be joined with
  // +.
  c.push_back({.name = "ConstantDispersalSaysTheFix",
               .lines = kPhase1 + "disp_max1=6\n",
               .outcome = Outcome::Warned,
               .text = "differ in range (4 x 4 and 6 x 6 nodes) !!\n" +
                       std::string("!! With Constant_Dispersal=true the dispersal tables are built "
                                   "once, in the first locus: every later locus draws its moves in "
                                   "every phase from the tables of the last phase the first locus "
                                   "reached !!\n") +
                       consequence});
  // Phase 1 has 20 individuals per deme instead of 10. Deme size is not part of the dispersal, so
  // there is nothing to warn about.
  c.push_back({.name = "ConstantDispersalOverTheSameDispersal", .lines = kPhase1 + "Ind_Per_Pop1=20\n"});
  // The kernels differ as in ConstantDispersalOverAnotherKernel, but with Constant_Dispersal=false
  // that is a legitimate model.
  c.push_back({.name = "VaryingDispersalOverPhases",
               .lines = kPhase1 + "Dispersal_Distribution1=b\nConstant_Dispersal=false\n"});
  // ---- A mutation rate of 0 (its line left out): loci of a single allele.
  const std::string no_rate = "Mutation_Rate=0 (no Mutation_Rate line: the default)";
  c.push_back({.name = "MutationRateLeftOut",
               .drop = {"Mutation_Rate"},
               .outcome = Outcome::Refused,
               .text = "Mutation_Rate is misspecified:\n" + no_rate +
                       " with Mutation_Model=SMM: no gene ever mutates, so every locus of every data set "
                       "would show a single allele, but files of genotypes or of their statistics are "
                       "asked for (genepop=true (the default));\nGive the mutation rate per generation, "
                       "for example Mutation_Rate=0.0005, or set these outputs to false\n"});
  // The zero now stands on a line of its own, and VCF_Output replaces genepop as the output that
  // makes it a refusal.
  c.push_back({.name = "MutationRateZeroWithStatistics",
               .lines = "Mutation_Rate=0\nMutation_Model=DNA\ngenepop=false\nVCF_Output=true\n",
               .outcome = Outcome::Refused,
               .text = "Mutation_Rate=0 (line " + std::to_string(added) +
                       ") with Mutation_Model=DNA: no gene ever mutates, so every locus of every data set "
                       "would show a single allele, but files of genotypes or of their statistics are "
                       "asked for (VCF_Output=true);"});
  // The only output asked for does not hold genotypes, so a zero rate is warned about and not
  // refused. The leading newline in the fragment checks that the warning starts on a line of its
  // own.
  c.push_back({.name = "MutationRateZeroWithoutGenotypeFiles",
               .lines = "Mutation_Rate=0\ngenepop=false\nEffective_Dispersal=true\n",
               .outcome = Outcome::Warned,
               .text = "\n!! Mutation_Rate=0 (line " + std::to_string(added) +
                       ") with Mutation_Model=SMM: no gene ever mutates, every locus shows a single allele "
                       "!!\n",
               .in_summary = false});
  c.push_back({.name = "SnpWithoutMutationRate",  // one mutation per locus, whatever the rate
               .lines = "Mutation_Model=SNP\n",
               .drop = {"Mutation_Rate"}});
  const std::string by_priors = "Independent_Data_Sets=true\nPriors_File=priors.txt\n";
  // The priors file draws Ind_Per_Pop0 only, so the rate would stay 0 in every data set. Having a
  // priors file is not enough; it has to draw this parameter.
  c.push_back({.name = "MutationRateLeftAtZeroByThePriors",
               .lines = by_priors,
               .drop = {"Mutation_Rate"},
               .outcome = Outcome::Refused,
               .text = no_rate + ", which Priors_File=priors.txt does not draw, with Mutation_Model=SMM",
               .priors = "[PARAMETERS]\n1 Ind_Per_Pop0 unif 5 20 output\n"});
  // Same settings and same dropped line as above, but here the priors supply the rate, so its
  // absence from the settings is no slip.
  c.push_back({.name = "MutationRateDrawnByThePriors",
               .lines = by_priors,
               .drop = {"Mutation_Rate"},
               .priors = "[PARAMETERS]\n0 Mutation_Rate logunif 0.0001 0.001 output\n"});
  // ---- Settings lines after EndOfSettings (an appended line): not read.
  c.push_back({.name = "SettingAfterEndOfSettings",
               .lines = "EndOfSettings\nRun_Number=4\n",
               .outcome = Outcome::Warned,
               .text = "\n!! 1 setting line of GridelleSettings.txt stands after EndOfSettings (line " +
                       std::to_string(added) + ") and is not read: Run_Number (line " +
                       std::to_string(added + 1) +
                       ") !!\n!! Nothing after EndOfSettings is read: move it above that line, or remove "
                       "the EndOfSettings line !!\n",
               .in_summary = false});
  // Ten lines count: six of kPhase1 and four more. The % comment is not counted but takes a line,
  // so Gn1 stands at added + 2. Eight are listed and the rest become "and 2 more". Locus_Number
  // written without an equals sign still counts, and run_number is reported in its regular
  // spelling.
  c.push_back({.name = "ManySettingsAfterEndOfSettings",
               .lines = "EndOfSettings\n% a comment\n" + std::string(kPhase1) + "  Locus_Number 3\n" +
                        "run_number=4\nRandom_Seeds=1\nPloidy=Haploid\n",
               .outcome = Outcome::Warned,
               .text = "10 setting lines of GridelleSettings.txt stand after EndOfSettings (line " +
                       std::to_string(added) + ") and are not read: Gn1 (line " + std::to_string(added + 2) +
                       "), Dispersal_Distribution1 (line " + std::to_string(added + 3) +
                       "), Total_Emigration_Rate1 (line " + std::to_string(added + 4) +
                       "), Geometric_Shape1 (line " + std::to_string(added + 5) + "), disp_max1 (line " +
                       std::to_string(added + 6) + "), Ind_Per_Pop1 (line " + std::to_string(added + 7) +
                       "), Locus_Number (line " + std::to_string(added + 8) + "), Run_Number (line " +
                       std::to_string(added + 9) + ") and 2 more !!\n",
               .in_summary = false});
  // ---- A linear size change whose whole-number rate is not the exact one.
  const std::string decline =
      kPhase1 + "Gn1=200\nInd_Per_Pop0=20\nInd_Per_Pop1=2\nContinuousDemeSizeVariation0=Linear\n";
  // (2 - 20) / 200 is -0.09, which whole-number division turns into 0, so the demes stay at 20.
  // kPhase1 fills added to added + 5, so the second Gn1 line, the one that wins, is at added + 6,
  // and the ones cited after it follow up to added + 9.
  c.push_back({.name = "LinearChangeWhoseRateTruncatesToZero",
               .lines = decline,
               .outcome = Outcome::Warned,
               .text = "\n!! ContinuousDemeSizeVariation0=Linear (line " + std::to_string(added + 9) +
                       ") from Ind_Per_Pop0=20 (line " + std::to_string(added + 7) +
                       ") to Ind_Per_Pop1=2 (line " + std::to_string(added + 8) +
                       ") over the 200 generations up to Gn1=200 (line " + std::to_string(added + 6) +
                       ") changes the deme size by the whole-number rate (2 - 20) / 200 = 0 individuals per "
                       "generation, not by -0.09: the demes keep 20 individuals for the whole phase !!\n"
                       "!! Linear_Size_Change_Rate=Exact gives the exact rate",
               .in_summary = false});
  // 205 / 100 is cut from 2.05 to 2. After 99 generations that gives 10 + 198 = 208 individuals,
  // where the exact rate gives 212.95, reported as 213.
  c.push_back({.name = "LinearChangeWhoseRateIsCut",
               .lines = kPhase1 + "Ind_Per_Pop1=215\nContinuousDemeSizeVariation0=Linear\n",
               .outcome = Outcome::Warned,
               .text =
                   "changes the deme size by the whole-number rate (215 - 10) / 100 = 2 individuals per "
                   "generation, not by 2.05: the demes reach 208 individuals at generation 99, not 213 !!\n",
               .in_summary = false});
  c.push_back({.name = "LinearChangeAtTheExactRate", .lines = decline + "Linear_Size_Change_Rate=Exact\n"});
  // The rate is cut exactly as in the warned row, but writing Integer makes it a stated choice,
  // which silences the warning.
  c.push_back({.name = "LinearChangeAtTheIntegerRateOnPurpose",
               .lines = decline + "Linear_Size_Change_Rate=Integer\n"});
  // (210 - 10) / 100 is exactly 2, so nothing is lost by the division and no warning is due.
  c.push_back({.name = "LinearChangeOfAWholeRate",
               .lines = kPhase1 + "Ind_Per_Pop1=210\nContinuousDemeSizeVariation0=Linear\n"});
  // Run_Number appears inside a sentence and not at the start of a line, so free notes after the
  // end marker must not be taken for lost settings.
  c.push_back({.name = "NotesAfterEndOfSettings",
               .lines = "EndOfSettings\nNotes: the run of 3 May, Run_Number as in the paper\n"});
  return c;
}

class StudySlip : public ::testing::TestWithParam<Slip> {};

TEST_P(StudySlip, RefusedWarnedOrRun) {
  const Slip& c = GetParam();
  // Each row gets a directory of its own, so files left by one row cannot satisfy or spoil the
  // file checks of another.
  const fs::path dir = testing::scratch_dir("slip_" + c.name);
  // The row's lines must come last: that is how they override the base, and where first_added_line
  // expects them.
  testing::write_file(dir / "GridelleSettings.txt", base_without(c.drop) + c.lines);
  if (!c.density.empty()) testing::write_file(dir / "DensityMatrix.txt", c.density);
  if (!c.priors.empty()) testing::write_file(dir / "priors.txt", c.priors);
  const testing::ProgramResult r = testing::run_program(dir, "");
  const bool has_summary = fs::exists(dir / "simul_pars.txt");
  // A refused run has no summary to read. The empty string then makes the search below fail for a
  // warned row whose summary was never written.
  const std::string summary = has_summary ? testing::read_file(dir / "simul_pars.txt") : "";
  switch (c.outcome) {
    case Outcome::Refused:
      // An exit status of -1 is seen as 255 where the system keeps only its low eight bits.
      EXPECT_EQ(r.status, 255) << r.out;
      EXPECT_NE(r.out.find(c.text), std::string::npos) << r.out;
      if (!c.console_only) {
        EXPECT_NE(r.err.find(c.text), std::string::npos) << r.err;
      }
      // Before the run begins: no banner, no data, no run summary.
      EXPECT_EQ(r.out.find("Summary settings"), std::string::npos) << r.out;
      EXPECT_FALSE(fs::exists(dir / "quick_1")) << "a data file was written";
      EXPECT_FALSE(has_summary) << summary;
      break;
    case Outcome::Warned:
      EXPECT_EQ(r.status, 0) << r.out;
      EXPECT_NE(r.out.find(c.text), std::string::npos) << r.out;
      EXPECT_NE(r.err.find(c.text), std::string::npos) << r.err;
      if (c.in_summary) {
        EXPECT_NE(summary.find(c.text), std::string::npos) << summary;
      }
      // The warning comes before the banner, which it does not hide.
      EXPECT_LT(r.out.find(c.text), r.out.find("Summary settings")) << r.out;
      break;
    case Outcome::Runs:
      EXPECT_EQ(r.status, 0) << r.out;
      // The warnings in this table all carry the "!!" mark, so its absence from the console covers
      // them without naming each one.
      EXPECT_EQ(r.out.find("!!"), std::string::npos) << r.out;
      EXPECT_EQ(r.err, "");
      // Status 0 and silence are not enough: the program must also report that it reached its end.
      EXPECT_NE(r.out.find("normal ending"), std::string::npos) << r.out;
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, StudySlip, ::testing::ValuesIn(slips()),
                         [](const ::testing::TestParamInfo<Slip>& param_info) {
                           // Uses the row's name instead of an index, so a failing test can be
                           // found in the table and adding a row does not rename the others.
                           return param_info.param.name;
                         });

}  // namespace
}  // namespace gridelle
