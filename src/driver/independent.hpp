#pragma once
// Independent data sets (Independent_Data_Sets=true): data set k draws from
// its own generator, seeded with the two words (Seeds mod 2^32, k), and starts
// from fresh dispersal, lattice and genealogy states, so that what it writes
// depends on the settings and k alone.
//
// A data set is simulated in a DataSetBundle (the data-set pipeline with its
// own generator), sized once per thread and reused. What the data set adds to
// the run comes out as a DataSetResult: its contributions to the run sums and
// the lines the run files print about it. One committer then feeds the run files in
// data-set order, whatever thread simulated each data set, so the files do
// not depend on the number of threads; and since the run sums are exact
// (ExactSum), they do not depend either on how the data sets were grouped
// into shards.
#include <array>
#include <cstdint>
#include <exception>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/console.hpp"
#include "dispersal/empirical_dispersal.hpp"
#include "driver/data_set_simulator.hpp"
#include "driver/exact_sum.hpp"
#include "random/mtrand.hpp"
#include "settings/settings.hpp"
#include "statistics/run_sums.hpp"

namespace gridelle {

using DispCounts = std::vector<std::array<std::uint64_t, 4>>;

// The realised-dispersal sums of a set of data sets: displacement counts
// ([j][1] x and [j][2] y) and immigration counts ([x * (dim2 + 1) + y]).
struct RealisedCounts {
  DispCounts effective;
  std::vector<std::uint64_t> immigration;
  std::vector<std::uint64_t> all_effective_moves;

  void add(const RealisedCounts& o);
};

// What one data set adds to the run sums.
struct DataSetContribution {
  PlainTotals totals;  // the data set's shares, each sum started at 0
  RealisedCounts realised;
};

// The run sums of a set of data sets: exact sums of the floating-point
// values, plain sums of the counts, the largest MRCA.
struct RunSums {
  RunTotals<ExactSum> totals;
  RealisedCounts realised;

  void add(const DataSetContribution& c);
  void add(const RunSums& other);
};

struct DataSetResult {
  DataSetContribution add;
  DataSetLines lines;
  // Console text of a data set simulated on a worker thread: up to its
  // statistics, and from its data files on.
  std::string out_before, err_before, out_after, err_after;
  // A fatal condition (or any failure) while the data set was simulated,
  // raised again when the data set is committed.
  std::exception_ptr error;
  bool failed_in_files = false;  // the failure came while writing its data files
  // A signal stopped the data set before its end (or before its start): it
  // is dropped, and nothing of it is committed.
  bool interrupted = false;
};

// The pipeline of one thread's data sets, with the generator each data set
// seeds afresh and the text it gives "simul_pars.txt", reused from one data
// set to the next.
struct DataSetBundle {
  DataSetBundle(Console& con, const RunFrame& run)
      : settings(run.settings),
        frame{settings, run.n_genes, run.largest_side, run.genealogy, run.density_matrix, run.priors},
        sim(con, frame, rng, run_summary) {}
  // The settings of the data set: the run's, with the values it drew from
  // the priors file in place when there is one.
  Settings settings;
  RunFrame frame;  // the run's, reading `settings`
  MTRand rng{0u};
  std::ostringstream run_summary;
  DataSetSimulator sim;
};

// A console on strings, for a worker thread; its pauses return at once.
struct BufferedConsole {
  explicit BufferedConsole(bool terminal) : con(out, err, in, terminal) {}
  std::ostringstream out;
  std::ostringstream err;
  std::istringstream in;
  Console con;
  std::string take_out() {
    std::string t = out.str();
    out.str("");
    return t;
  }
  std::string take_err() {
    std::string t = err.str();
    err.str("");
    return t;
  }
};

// Data set k from its own seed, up to and including its statistics; fills
// r.add and r.lines. Fatal conditions are raised (FatalError). After a
// signal, r.interrupted is set and the rest is left unfilled.
void simulate_data_set(DataSetBundle& b, int k, DataSetResult& r);

// The realised dispersal of a run from its sums, for the run files.
void realised_dispersal(Console& con, const Settings& s, const RealisedCounts& sums,
                        EmpiricalDispersal& emp);

// Number of processors this process may run on (at least 1).
int available_cores();

// The worker threads of Parallel_Threads=0: the processors this process may
// run on (`cores`), but no more than a batch system gave the job when it
// says so: `slurm_cpus` is the value of SLURM_CPUS_PER_TASK (null when not
// set), used when it is a positive whole number. `note` gets the line that
// tells the console (empty without the variable); `warning` is set when the
// variable holds something else and is ignored.
struct EveryCoreThreads {
  int threads = 1;
  std::string note;
  bool warning = false;
};
EveryCoreThreads every_core_threads(int cores, const char* slurm_cpus);

}  // namespace gridelle
