#pragma once
// One data set from its first locus to its data files: the locus loop with
// its locus-attempt rule, the data set's statistics and their additions to
// the run sums, what the run files print about it, and its data files. Every
// way of running data sets goes through it: a run of one sequence of data
// sets, independent data sets on threads or in shards, and the benchmark.
//
// How the data sets of a run follow each other is the caller's choice of
// generator and start (DataSetStart): a run of one sequence hands every data
// set the run's generator, and its dispersal, lattice and genealogy states
// carry on from one data set to the next; an independent data set draws from
// a generator of its own and starts those states afresh, as the first data
// set of a run does.
#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "common/console.hpp"
#include "dispersal/dispersal_state.hpp"
#include "dispersal/empirical_dispersal.hpp"
#include "driver/html_run_report.hpp"
#include "genealogy/genealogy.hpp"
#include "genealogy/lineages.hpp"
#include "genealogy/node_table.hpp"
#include "genealogy/phases.hpp"
#include "lattice/lattice.hpp"
#include "mutation/data_set_tables.hpp"
#include "mutation/mutation.hpp"
#include "output/output_files.hpp"
#include "random/mtrand.hpp"
#include "settings/run_counters.hpp"
#include "settings/settings.hpp"
#include "settings/table_parameters.hpp"
#include "statistics/run_sums.hpp"
#include "statistics/statistics_state.hpp"
#include "statistics/summary_table.hpp"

namespace gridelle {

struct PriorsPlan;

// The run-lifetime values every data set reads.
struct RunFrame {
  const Settings& settings;
  int n_genes = 0;               // sampled genes
  int largest_side = 0;          // max(max_lattice_x, max_lattice_y)
  GenealogyOptions genealogy{};  // the route of the moves, the invariant checks
  const Matrix<int>* density_matrix = nullptr;  // Specific_Density_Design, read at the start
  // Priors_File: independent data sets draw some settings (none without).
  const PriorsPlan* priors = nullptr;
};

// The sampled genes and the larger lattice side of a run, with the
// genealogy's options.
RunFrame run_frame(const Settings& s, const GenealogyOptions& genealogy = {},
                   const Matrix<int>* density_matrix = nullptr);

// Every table of a data set, reused from one data set to the next.
struct DataSetState {
  RunCounters counters;   // rep: the data set; locus: the locus being simulated
  RunCounters genealogy;  // the genealogy's view of them (DataSetStart::fresh: every
                          // data set is the first)
  DataSetTables dataset;
  NodeTable node_table;  // the records of the locus being simulated
  LocusFiles locus_files;  // the files that take each locus when it is accepted
  LineageTables lin;
  LatticeState lat;
  DispersalState disp;
  GenealogyState gen;
  EmpiricalDispersal emp;
  MutationState ms;
  StatisticsState stat;
};

// How a data set starts.
enum class DataSetStart {
  carry_on,  // the states of the previous data set, as a run of one sequence has them
  fresh,     // the states as a run starts them (independent data sets)
};

// Watches, or takes over, the steps of a locus attempt. The defaults simulate
// the genealogy in one go and watch nothing.
class LocusObserver {
 public:
  virtual ~LocusObserver() = default;
  // The genealogy of the locus attempt; returns the MRCA generation.
  virtual int genealogy(GenealogyContext& ctx) { return simulate_genealogy(ctx); }
  // After the genealogy, and after the locus rate and mutation pass.
  virtual void genealogy_done(const MTRand&) {}
  virtual void mutations_done(const MTRand&) {}
  // Locus `locus` of data set `rep` is accepted (its genealogy is still in
  // the node table, and is reset once this returns).
  virtual void locus_accepted(int /*rep*/, int /*locus*/) {}
};

// The row of "Iterative_Statistics.txt" of one data set (per-locus arrays
// indexed by locus 1..n_locus).
struct IterativeRow {
  std::vector<double> hetero, HexpNei, DeltaH, Var, M, fis;
  std::vector<int> allele_count;
  double hetero_mean = 0, HexpNei_mean = 0, DeltaH_mean = 0, Var_mean = 0, M_mean = 0, fis_mean = 0;
  float allele_count_mean = 0;
};

// What the run files print about one data set.
struct DataSetLines {
  int rep = 0;
  // The text "simul_pars.txt" receives from this data set while no data set
  // before it has written the dispersal report (model summary and report),
  // and whether this data set wrote the report. Independent data sets only:
  // a run of one sequence writes it straight to the file.
  std::string run_summary;
  bool wrote_report = false;
  bool has_q1 = false;  // "Iterative_IdProb.txt" is written
  std::vector<double> Q1_mean;
  std::vector<std::int64_t> Q1_pairs;  // Tidy_Statistics: pairs per class (0 is written NA)
  bool has_row = false;  // "Iterative_Statistics.txt" is written
  IterativeRow row;
  // The values the data set drew from the priors file (empty without one),
  // for the parameter columns of the reference table.
  TableParameters parameters;
  // Reference_Table: the data set's statistic cells, tab-separated, and for
  // data set 1 the statistic names of the header; the committer writes them
  // after the data-set number and the parameter columns.
  bool has_table = false;
  std::string table_names;
  std::string table_statistics;
  // IBD_Regression: the slopes and intercepts of the regressions between
  // individuals and between demes, and the smallest and largest distances
  // used (NaN where undefined), for the block of "Various_Statistics.txt".
  bool has_regression = false;
  std::array<double, 8> regression{};  // individuals: slope, intercept, min, max; demes: the same
  bool has_report = false;  // Html_Report: what the page keeps of the data set
  HtmlDataSetFacts report;
};

// The lines of a data set whose statistics are in `st` (and its allele counts
// in `ds`); `wrote_report`: the data set wrote the dispersal report.
DataSetLines data_set_lines(const Settings& s, const RunCounters& rc, const StatisticsState& st,
                            const DataSetTables& ds, float allele_count_mean, bool wrote_report);

class DataSetSimulator {
 public:
  // `rng` is the generator the data sets draw from and `run_summary` the
  // stream that receives the model summary and the dispersal report; both
  // outlive the simulator.
  DataSetSimulator(Console& con, const RunFrame& frame, MTRand& rng, std::ostream& run_summary);
  DataSetSimulator(const DataSetSimulator&) = delete;
  DataSetSimulator& operator=(const DataSetSimulator&) = delete;

  // The tables that live as long as the simulator, created once.
  void allocate();
  // Data set `rep` at its start: its tables, node records and accumulators,
  // and the model summary while the dispersal report is not yet written.
  void reset(int rep, DataSetStart start);
  // The locus loop: every locus attempt simulates a genealogy, draws the
  // locus rate and runs the mutation pass; a locus with fewer than
  // Min_Allele_Number alleles is simulated again on node records reset.
  void simulate_loci(LocusObserver& observer);
  void simulate_loci();
  // After the last locus: the data set's state range under IAM, and its
  // realised dispersal (computed and written).
  void end_loci();
  // The data set's statistics and their additions to `run`.
  void statistics(PlainTotals& run);
  // What the run files print about the data set (with Reference_Table, its
  // statistics for the reference table, from the sampled genotypes).
  DataSetLines lines() const;
  // The data files (Genepop, Migrate, DG2002), then the realised-dispersal
  // tables of the data set are released.
  void write_data_files();

  // reset, simulate_loci, end_loci and statistics; after a signal, only
  // up to the locus loop (see interrupted).
  void simulate(int rep, DataSetStart start, PlainTotals& run);

  // The locus loop stopped before its end because the process received
  // SIGINT or SIGTERM (read before every locus attempt, and by the
  // genealogy every kInterruptCheckGenerations generations): the data set
  // is incomplete and must be dropped.
  bool interrupted() const { return interrupted_; }

  DataSetState& state() { return st_; }
  const DataSetState& state() const { return st_; }
  const Settings& settings() const { return s_; }
  Console& console() { return con_; }

 private:
  // The locus loop stops on a signal: the data set is incomplete.
  void drop_data_set();

  Console& con_;
  const Settings& s_;
  RunFrame frame_;
  MTRand& rng_;
  std::ostream& run_summary_;
  DataSetState st_;
  GenealogyContext ctx_;
  bool allocated_ = false;
  bool interrupted_ = false;
};

}  // namespace gridelle
