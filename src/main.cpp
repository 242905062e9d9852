// gridelle: simulation of genotypic data under isolation by distance models.
#include <iostream>
#include <new>
#include <stdexcept>
#include <string>

#include "common/bug_assert.hpp"
#include "common/console.hpp"
#include "common/fatal.hpp"
#include "common/interrupt.hpp"
#include "driver/help.hpp"
#include "driver/observed.hpp"
#include "driver/run.hpp"
#include "driver/shards.hpp"

int main(int argc, char** argv) {
  // --help and --version touch no file: answered before the run exists.
  if (const auto status = gridelle::answer_info_option(argc, argv, std::cout)) return *status;
  gridelle::Console& con = gridelle::Console::standard();
  try {
    // The merge of shards writes no run of its own (no "simul_pars.txt" here).
    if (gridelle::is_merge_command(argc, argv)) return gridelle::merge_main(con, argc, argv);
    // An argument the program does not know is refused before the run
    // exists, so the files of an earlier run are left as they are.
    const gridelle::CommandLine cl = gridelle::read_command_line(con, argc, argv);
    // The statistics of a Genepop file: no simulation, no run files.
    if (gridelle::is_observed_command(cl)) return gridelle::observed_main(con, cl);
    // The ranges of the shards, for a batch script: the settings are read,
    // nothing is written.
    if (cl.shard_ranges > 0) return gridelle::print_shard_ranges(con, cl);
    // The files a shard's folder needs, for the same scripts.
    if (cl.input_files) return gridelle::print_input_files(con, cl);
    // A shard of no data set (a split into more shards than data sets) has
    // nothing to do and leaves no file.
    if (cl.range.empty()) {
      con.printf("--data-sets=%d-%d holds no data set: nothing to run, no file written\n", cl.range.first,
                 cl.range.last);
      return 0;
    }
    // Ctrl-C and SIGTERM stop the run, with the files of the data sets
    // completed.
    gridelle::install_interrupt_handler();
    gridelle::Run run(con);
    return run.main(argc, argv);
  } catch (const gridelle::FatalError& e) {
    // The lines of the condition, unless the place that detected it printed
    // them.
    return gridelle::end_after_fatal_error(con, e);
  } catch (const std::bad_alloc&) {
    // Every working table reports its own allocation failure; this is the
    // last guard for any other storage the run could not get.
    con.error("You have probably run out of memory...\n...the program must terminate...\n");
    con.wait_after_error();
    return -1;
  } catch (const std::exception& e) {
    // A check of the program's own invariants that is not a FatalError: a
    // fault of the program, said as such rather than left to abort.
    con.error(std::string("\n(!) Internal error: ") + e.what() + "\n");
    con.wait_after_error();
    return gridelle::kBugStatus;
  }
}
