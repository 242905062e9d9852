#pragma once
// One run of the program: the settings, the random generator, the run summary
// file and every working table, owned together and passed by reference to the
// subsystems. Several runs may live in one process.
#include <fstream>
#include <string>
#include <vector>

#include "common/console.hpp"
#include "common/run_counters.hpp"
#include "driver/shards.hpp"
#include "dispersal/dispersal_state.hpp"
#include "dispersal/empirical_dispersal.hpp"
#include "driver/html_run_report.hpp"
#include "genealogy/lineages.hpp"
#include "genealogy/node_table.hpp"
#include "genealogy/phases.hpp"
#include "lattice/lattice.hpp"
#include "mutation/mutation.hpp"
#include "statistics/statistics_state.hpp"
#include "random/mtrand.hpp"
#include "settings/settings.hpp"

namespace gridelle {

class Run {
 public:
  // Opens (truncates) "simul_pars.txt" in the working directory.
  explicit Run(Console& con);

  // Start-up, the data sets and the end of the run. Returns 0 after a
  // normal run; fatal conditions raise FatalError.
  int main(int argc, char** argv);

  // Command line: the first argument of the SettingsFile=name form (tab or
  // equals sign) names the settings file; any other argument is ignored.
  void parse_command_line(const std::vector<std::string>& args);

  // Banner and settings summary.
  void affichage_ecran();

  // The model summary at the head of "simul_pars.txt".
  void write_model_summary(std::ostream& os) const;

  // Creates the run-lifetime tables (start-up step 8).
  void create_run_tables();
  // The data-set loop, each data set with its locus loop, statistics and
  // data files.
  void run_data_sets();
  // After the last data set: the run-level files.
  void end_run_files();

  // Independent data sets (Independent_Data_Sets=true): the data sets of
  // `range` (the whole run when not given) on the threads of
  // Parallel_Threads, committed in data-set order to the run-level files, or
  // for a shard to its record.
  void run_independent(const DataSetRange& range);

  Console& con;
  Settings settings;
  MTRand alea;
  std::ofstream simulpars;
  RunCounters counters;
  DataSetTables dataset;
  NodeTable noeud;
  LineageTables lin;
  LatticeState lat;
  DispersalState disp;
  GenealogyState gen;
  EmpiricalDispersal emp;
  MutationState ms;
  StatisticsState stat;
  HtmlReportCollector html;  // what Gridelle_Report.html shows, when asked for
  GenealogyOptions genealogy_options;  // the tests' --plain-moves and --verify-genealogy
};

// The model summary at the head of "simul_pars.txt".
void write_model_summary(const Settings& s, std::ostream& os);

}  // namespace gridelle
