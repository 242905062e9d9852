#pragma once
// One run of the program: the settings, the random generator, the run summary
// file, the data-set pipeline with its tables and the run sums, owned
// together and passed by reference to the subsystems. Several runs may live
// in one process.
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/console.hpp"
#include "driver/data_set_simulator.hpp"
#include "driver/html_run_report.hpp"
#include "driver/shards.hpp"
#include "random/mtrand.hpp"
#include "settings/settings.hpp"
#include "statistics/run_sums.hpp"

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

  Console& con;
  Settings settings;
  MTRand alea;
  std::ofstream simulpars;
  // The data-set pipeline, created with the run tables; every data set draws
  // from the run's generator and carries on from the one before.
  std::optional<DataSetSimulator> data;
  PlainTotals totals;        // the run sums, in data-set order
  HtmlReportCollector html;  // what Gridelle_Report.html shows, when asked for
  GenealogyOptions genealogy_options;  // the tests' --plain-moves and --verify-genealogy
  Matrix<int> density_matrix;          // Specific_Density_Design, read at the start
};

// The model summary at the head of "simul_pars.txt".
void write_model_summary(const Settings& s, std::ostream& os);

}  // namespace gridelle
