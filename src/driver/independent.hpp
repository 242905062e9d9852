#pragma once
// Independent data sets (Independent_Data_Sets=true): data set k draws from
// its own generator, seeded with the two words (Seeds mod 2^32, k), and starts
// from fresh dispersal, lattice and genealogy states, so that what it writes
// depends on the settings and k alone.
//
// A data set is simulated in a DataSetBundle (every table that lives for one
// data set: generator, node table, lineage tables, lattice, dispersal and
// genealogy states, realised-dispersal counters, statistics of the data set),
// sized once per thread and reused. What the data set adds to the run comes
// out as a DataSetResult: its contributions to the run sums and the lines the
// run files print about it. One committer then feeds the run files in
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
#include "common/run_counters.hpp"
#include "dispersal/dispersal_state.hpp"
#include "dispersal/empirical_dispersal.hpp"
#include "driver/exact_sum.hpp"
#include "genealogy/lineages.hpp"
#include "genealogy/node_table.hpp"
#include "genealogy/phases.hpp"
#include "lattice/lattice.hpp"
#include "mutation/mutation.hpp"
#include "random/mtrand.hpp"
#include "settings/settings.hpp"
#include "statistics/statistics_state.hpp"

namespace gridelle {

// The run sums of floating-point values, in the order of the shard record.
enum RunScalar : int {
  kMrcaSum,      // mrca_moy_glob: sum of mrca_moy / repet
  kCoaSum,       // coa_moy_glob
  kQindSum,      // Qind_moy_glob
  kHeteroSum,    // hetero_moy_glob
  kHexpNeiSum,   // HexpNei_moy_glob
  kHexpNeiSq,    // HexpNei_moy_glob_var (sum of squares)
  kDeltaHSum,    // DeltaH_moy_glob
  kDeltaHSq,     // DeltaH_moy_glob_var
  kVarSum,       // Var_moy_glob
  kVarSq,        // Var_moy_glob_var
  kMSum,         // M_moy_glob
  kMSq,          // M_moy_glob_var
  kFisSum,       // fis_moy_glob
  kFisNumerSum,  // fis_moy_numer_glob
  kFisDenomSum,  // fis_moy_denom_glob
  kQpopSum,      // Qpop_moy_glob
  kRunScalars
};

// Names of the sums in the shard record.
extern const std::array<const char*, kRunScalars> kRunScalarNames;

using DispCounts = std::vector<std::array<std::uint64_t, 4>>;

// What one data set adds to the run sums.
struct DataSetContribution {
  std::array<double, kRunScalars> scalar{};
  std::vector<double> Q1;       // Q1_moy / repet per distance class
  std::vector<double> QMatrix;  // QMatrix_Moy / repet per deme-pair cell
  DispCounts effective;         // displacement counts, [j][1] x and [j][2] y
  std::vector<std::uint64_t> immigration;        // [x * (dim2 + 1) + y]
  std::vector<std::uint64_t> cumul_immigration;  // same layout
  int mrca_max = 0;
};

// The run sums of a set of data sets: exact sums of the floating-point
// values, plain sums of the counts, the largest MRCA.
struct RunSums {
  std::array<ExactSum, kRunScalars> scalar;
  std::vector<ExactSum> Q1;
  std::vector<ExactSum> QMatrix;
  DispCounts effective;
  std::vector<std::uint64_t> immigration;
  std::vector<std::uint64_t> cumul_immigration;
  int mrca_max = 0;

  void add(const DataSetContribution& c);
  void add(const RunSums& other);
};

// The row of "Iterative_Statistics.txt" of one data set (per-locus arrays
// indexed by locus 1..n_locus).
struct IterativeRow {
  std::vector<double> hetero, HexpNei, DeltaH, Var, M, fis;
  std::vector<int> nbre_allele;
  double hetero_moy = 0, HexpNei_moy = 0, DeltaH_moy = 0, Var_moy = 0, M_moy = 0, fis_moy = 0;
  float nbre_allele_moy = 0;
};

// What the run files print about one data set.
struct DataSetLines {
  int rep = 0;
  // The text "simul_pars.txt" receives from this data set while no data set
  // before it has written the dispersal report (model summary and report),
  // and whether this data set wrote the report.
  std::string simulpars;
  bool wrote_report = false;
  bool has_q1 = false;  // "Iterative_IdProb.txt" is written
  std::vector<double> Q1_moy;
  bool has_row = false;  // "Iterative_Statistics.txt" is written
  IterativeRow row;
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
};

// Every table of one data set, reused from one data set to the next.
struct DataSetBundle {
  explicit DataSetBundle(Console& console) : con(console) {}
  Console& con;
  Settings s;                // Kmin and Kmax change under IAM
  MTRand alea{0u};
  RunCounters counters;      // rep is the data set
  RunCounters genealogy;     // the genealogy's view: every data set is the first
  DataSetTables dataset;
  NodeTable noeud;
  LineageTables lin;
  LatticeState lat;
  DispersalState disp;
  GenealogyState gen;
  EmpiricalDispersal emp;
  MutationState ms;
  StatisticsState stat;
  std::ostringstream simulpars;
  bool allocated = false;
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

// The run-lifetime values a data set needs from the run.
struct RunFrame {
  const Settings& settings;  // as read (Kmin, Kmax as the file gave them)
  int n_genes = 0;
  int grande_dim = 0;
  GenealogyOptions genealogy{};
};

// Data set k from its own seed, up to and including its statistics; fills
// r.add and r.lines. Fatal conditions are raised (FatalError).
void simulate_data_set(const RunFrame& run, DataSetBundle& b, int k, DataSetResult& r);
// The data files of the data set just simulated (Genepop, Migrate, DG2002).
void write_data_files(DataSetBundle& b);

// Feeds the run-level files from the data sets, in data-set order: the run
// summary text, the iterative statistics files, and after the last data set
// "Various_Statistics.txt", the mean realised dispersal and the identity
// matrix. Used by a whole run and by the merge of shards.
class RunCommitter {
 public:
  RunCommitter(Console& con, const Settings& s, int n_genes, std::ostream& simulpars);

  // The summary text of a data set, while the report is not yet written.
  void simulpars_text(const DataSetLines& lines);
  // The statistics lines of data set `lines.rep`; `sums` must hold every data
  // set of the run when it is the last one.
  void data_set(const DataSetLines& lines, const RunSums& sums);
  // After the last data set: the files made from the run sums alone.
  void run_end(const RunSums& sums);

 private:
  Console& con_;
  const Settings& s_;
  std::ostream& simulpars_;
  bool report_written_ = false;
  RunCounters rc_;
  DataSetTables ds_;
  StatisticsState stat_;
  EmpiricalDispersal emp_;
  std::vector<ExactSum> running_q1_;
};

// Number of processors this process may run on (at least 1).
int available_cores();

}  // namespace gridelle
