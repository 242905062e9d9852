// The data sets of a run of one sequence: every data set on the run's
// generator, carrying on from the one before, its statistics added to the
// run sums in data-set order and its lines written to the run files at once.
#include "common/interrupt.hpp"
#include "driver/progress.hpp"
#include "driver/run.hpp"
#include "driver/run_committer.hpp"

namespace gridelle {

namespace {

// The estimate of the time left, after every accepted locus.
class ProgressObserver : public LocusObserver {
 public:
  ProgressObserver(Console& con, int n_locus, long long total_loci)
      : progress_(con), n_locus_(n_locus), total_(total_loci) {}
  void locus_accepted(int rep, int locus) override {
    progress_.update(static_cast<long long>(rep - 1) * n_locus_ + locus, total_);
  }

 private:
  Progress progress_;
  int n_locus_;
  long long total_;
};

}  // namespace

void Run::create_run_tables() {
  const Settings& s = settings;
  data.emplace(con, run_frame(s, genealogy_options, &density_matrix), rng, run_summary);
  start_run_totals(con, totals, s);
  data->allocate();
}

void Run::run_data_sets() {
  const Settings& s = settings;
  DataSetSimulator& sim = *data;
  RunCommitter<PlainSum> committer(con, s, run_frame(s).n_genes, run_summary);
  ProgressObserver progress(con, s.n_locus, static_cast<long long>(s.data_set_count) * s.n_locus);
  for (int rep = 1; rep <= s.data_set_count; ++rep) {
    // A signal drops the data set in progress; the run-level files are put
    // in place as the data sets before it made them.
    if (interrupt_signal() != 0) {
      stop = RunStop{interrupt_signal(), rep};
      partial_reference_table = committer.stopped();
      return;
    }
    sim.reset(rep, DataSetStart::carry_on);
    sim.simulate_loci(progress);
    if (sim.interrupted()) {
      stop = RunStop{interrupt_signal(), rep};
      partial_reference_table = committer.stopped();
      return;
    }
    sim.end_loci();
    sim.statistics(totals);
    const DataSetLines lines = sim.lines();
    if (lines.has_report) html.data_sets.push_back(lines.report);
    committer.data_set(lines, totals);
    sim.write_data_files();
  }
  committer.run_end(totals, sim.state().emp);
}

}  // namespace gridelle
