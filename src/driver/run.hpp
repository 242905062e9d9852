#pragma once
// One run of the program: the settings, the random generator, the run summary
// file, the data-set pipeline with its tables and the run sums, owned
// together and passed by reference to the subsystems. Several runs may live
// in one process.
#include <optional>
#include <string>
#include <vector>

#include "common/console.hpp"
#include "driver/data_set_simulator.hpp"
#include "driver/html_run_report.hpp"
#include "driver/priors_draws.hpp"
#include "driver/shards.hpp"
#include "output/run_files.hpp"
#include "random/mtrand.hpp"
#include "settings/settings.hpp"
#include "statistics/run_sums.hpp"

namespace gridelle {

// What the command line asks of a run.
struct CommandLine {
  std::vector<std::string> args;  // the arguments left once the options are taken
  DataSetRange range;             // --data-sets=A-B
  int shard_ranges = 0;           // --shard-ranges=N (0: not given)
  bool input_files = false;       // --input-files: list the files a shard's folder needs
  GenealogyOptions genealogy;     // the tests' --plain-moves and --verify-genealogy
  std::string observed;           // --observed=FILE: a Genepop file to summarise, no simulation
  std::string coordinates;        // --coordinates=FILE: the demes of its populations
};

// The arguments after the program name: --data-sets=A-B, the tests'
// options (not shown by --help) and the SettingsFile=name arguments. Any
// other argument is refused with the usage line (FatalError, status -1).
// Reads and writes no file, so a refused command line leaves the files of an
// earlier run as they are.
CommandLine read_command_line(Console& con, int argc, const char* const* argv);

// The settings file that SettingsFile=name arguments (CommandLine::args)
// name: the first one, or `fallback` without one. A bare SettingsFile is
// refused (FatalError, status -1).
std::string settings_file_argument(Console& con, const std::vector<std::string>& args,
                                   const std::string& fallback);

// gridelle [SettingsFile=name] --shard-ranges=N: prints on standard output
// the --data-sets ranges of the run split into N shards as even as can be,
// one "A-B" a line (Run_Number lines when N is larger). The settings are
// read without a word on the console, unless they are refused; they must
// make independent data sets. Writes no file. Returns 0.
int print_shard_ranges(Console& con, const CommandLine& cl);

// The files a run of `s` reads: its settings file, then its priors file
// and its density matrix when it has them, as the settings name them.
std::vector<std::string> run_input_files(const Settings& s);

// gridelle [SettingsFile=name] --input-files: prints on standard output
// run_input_files of the settings, one a line, for a script that copies
// them into the folder of a shard. The settings are read as for
// --shard-ranges. Writes no file. Returns 0.
int print_input_files(Console& con, const CommandLine& cl);

// The usage lines, as --help starts with them.
std::string usage_lines();

// Where a run stopped by a signal stands: data sets before `next` are
// complete; `next` was dropped (or not begun).
struct RunStop {
  int signal = 0;  // 0: the run was not stopped
  int next = 0;
};

class Run {
 public:
  // Opens "simul_pars.txt" in the working directory, under its temporary
  // name until the run ends (an earlier file of that name stays until then;
  // a run that fails leaves none).
  explicit Run(Console& con);

  // Start-up, the data sets and the end of the run. Returns 0 after a
  // normal run; fatal conditions raise FatalError.
  int main(int argc, char** argv);

  // The arguments left once the options are taken (CommandLine::args):
  // each must be of the SettingsFile=name form (tab or equals sign) and the
  // first names the settings file; a bare SettingsFile, or any other
  // argument, is refused (FatalError, status -1).
  void parse_command_line(const std::vector<std::string>& args);

  // Refuses the run (status 1, with the system's reason) when the working
  // directory, where every output file goes, cannot be written: before any
  // draw, rather than after a whole data set.
  void check_output_folder();

  // Banner and settings summary.
  void show_settings_summary();

  // The model summary at the head of "simul_pars.txt".
  void write_model_summary(std::ostream& os) const;

  // Creates the data-set pipeline and the run-lifetime tables (start-up
  // step 8).
  void create_run_tables();
  // The data-set loop, each data set with its locus loop, statistics and
  // data files, then the run-level files.
  void run_data_sets();

  // Independent data sets (Independent_Data_Sets=true): the data sets of
  // `range` (the whole run when not given) on the threads of
  // Parallel_Threads, committed in data-set order to the run-level files, or
  // for a shard to its record.
  void run_independent(const DataSetRange& range);

  // After a run stopped by a signal: what is complete, what is not and how
  // to resume, on the console and in "simul_pars.txt", which is then put in
  // place; then raises FatalError with the signal's exit status.
  [[noreturn]] void report_stop(const DataSetRange& range, bool record_written);

  Console& con;
  Settings settings;
  MTRand rng;
  KeptFile run_summary{RunFile::SimulPars};
  int run_summary_errno = 0;  // why "simul_pars.txt" could not be created, or 0
  RunStop stop;             // set by the data-set loops when a signal arrived
  bool partial_reference_table = false;  // the stop left kPartialReferenceTableName
  int threads_used = 1;     // worker threads of independent data sets
  // The data-set pipeline, created with the run tables; every data set draws
  // from the run's generator and carries on from the one before.
  std::optional<DataSetSimulator> data;
  PlainTotals totals;        // the run sums, in data-set order
  HtmlReportCollector html;  // what Gridelle_Report.html shows, when asked for
  GenealogyOptions genealogy_options;  // the tests' --plain-moves and --verify-genealogy
  Matrix<int> density_matrix;          // Specific_Density_Design, read at the start
  std::optional<PriorsPlan> priors;    // Priors_File, read and every draw checked at the start
};

// The model summary at the head of "simul_pars.txt".
void write_model_summary(const Settings& s, std::ostream& os);

}  // namespace gridelle
