// Independent data sets on one or more threads. Worker threads simulate the
// data sets, each in its own bundle of tables, and hand back their results;
// the main thread commits the results in data-set order, so the run-level
// files (and the console) come out as with one thread.
#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "common/fatal.hpp"
#include "common/interrupt.hpp"
#include "driver/independent.hpp"
#include "driver/run_committer.hpp"
#include "driver/run.hpp"
#include "driver/shards.hpp"

namespace gridelle {

namespace {

std::string file_text(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  std::ostringstream s;
  if (f) s << f.rdbuf();
  return s.str();
}

// The data sets handed out to the workers and the results waiting for the
// committer.
struct WorkQueue {
  std::mutex m;
  std::condition_variable results;  // a result arrived
  std::condition_variable room;     // the committer moved on, or stop
  int next = 0;                     // next data set to hand out
  int last = 0;                     // last data set to simulate
  int committed = 0;                // data sets before this one are committed
  int window = 0;                   // data sets handed out ahead of the committer
  bool stop = false;
  std::map<int, DataSetResult> ready;
};

void worker(const RunFrame& frame, bool terminal, WorkQueue& q) {
  BufferedConsole console(terminal);
  std::unique_ptr<DataSetBundle> bundle;
  for (;;) {
    int k = 0;
    {
      std::unique_lock<std::mutex> lock(q.m);
      q.room.wait(lock, [&] { return q.stop || q.next > q.last || q.next < q.committed + q.window; });
      if (q.stop || q.next > q.last) return;
      k = q.next++;
    }
    DataSetResult r;
    bool in_files = false;
    try {
      if (!bundle) bundle = std::make_unique<DataSetBundle>(console.con, frame);
      if (interrupt_signal() != 0)
        r.interrupted = true;
      else
        simulate_data_set(*bundle, k, r);
      r.out_before = console.take_out();
      r.err_before = console.take_err();
      if (!r.interrupted) {
        in_files = true;
        bundle->sim.write_data_files();
      }
    } catch (...) {
      r.error = std::current_exception();
      r.failed_in_files = in_files;
    }
    (in_files ? r.out_after : r.out_before) = console.take_out();
    (in_files ? r.err_after : r.err_before) = console.take_err();
    const bool failed = static_cast<bool>(r.error) || r.interrupted;
    {
      std::lock_guard<std::mutex> lock(q.m);
      // Nothing after a data set that failed, or that a signal stopped, is
      // needed.
      if (failed) q.last = std::min(q.last, k);
      q.ready.emplace(k, std::move(r));
    }
    q.results.notify_all();
    q.room.notify_all();
    if (failed) return;
  }
}

}  // namespace

void Run::run_independent(const DataSetRange& range) {
  const Settings& s = settings;
  const int first = range.given ? range.first : 1;
  const int last = range.given ? range.last : s.data_set_count;
  const int count = last - first + 1;
  RunFrame frame = run_frame(settings, genealogy_options, &density_matrix);
  if (priors) frame.priors = &*priors;

  RunSums sums;
  std::optional<RunCommitter<ExactSum>> committer;
  if (!range.given) committer.emplace(con, settings, frame.n_genes, run_summary);
  // The record of the data sets committed, as a shard writes it. A whole run
  // keeps it until its end, when it is removed: a run stopped by a signal
  // leaves it, with the data sets completed, to be merged with the shard of
  // the data sets left.
  // The input files the record keeps beside the settings, and which their
  // hash covers: the density matrix, and after it the priors file, so that
  // shards drawn from different priors are not merged.
  std::string density = s.specific_density_design ? file_text(s.SpecificDensityFilename) : std::string();
  if (priors) density += "\nPriors_File " + s.priors_file + "\n" + file_text(s.priors_file);
  ShardRecordWriter record(con, file_text(s.SettingsFilename), density, s.data_set_count,
                           DataSetRange{true, first, last}, &s);
  if (s.Html_Report) record.settings_name(s.SettingsFilename);
  bool report_written = false;
  int next = first;  // the first data set not committed

  // Commits one data set: its statistics between its two parts of console
  // text, as a run prints them.
  auto commit = [&](DataSetResult& r) {
    con.print(r.out_before);
    con.eprint(r.err_before);
    if (r.error && !r.failed_in_files) {
      con.flush();
      std::rethrow_exception(r.error);
    }
    sums.add(r.add);
    if (committer) {
      committer->run_summary_text(r.lines);
      committer->data_set(r.lines, sums.totals);
    } else if (!report_written) {
      run_summary << r.lines.run_summary;
    }
    if (report_written)
      r.lines.run_summary.clear();
    else
      report_written = r.lines.wrote_report;
    record.data_set(r.lines);
    if (r.lines.has_report) html.data_sets.push_back(std::move(r.lines.report));
    next = r.lines.rep + 1;
    con.print(r.out_after);
    con.eprint(r.err_after);
    if (r.error) {
      con.flush();
      std::rethrow_exception(r.error);
    }
  };

  int threads = s.parallel_threads;
  if (threads == 0) {
    // Every core, but no more than the batch system gave the job.
    const EveryCoreThreads every = every_core_threads(available_cores(), std::getenv("SLURM_CPUS_PER_TASK"));
    threads = every.threads;
    if (!every.note.empty()) {
      con.gotoxy(0, 11);
      const std::string line = (con.terminal() ? "" : "\n") + every.note + "\n";
      if (every.warning)
        con.error(line);
      else
        con.print(line);
      con.flush();
    }
  }
  threads = std::max(1, std::min(threads, count));
  threads_used = threads;

  try {
    if (count > 0 && threads == 1) {
      // One thread: the data sets on this thread, with the run's console.
      DataSetBundle bundle(con, frame);
      for (int k = first; k <= last; ++k) {
        DataSetResult r;
        if (interrupt_signal() != 0)
          r.interrupted = true;
        else
          simulate_data_set(bundle, k, r);
        if (r.interrupted) {
          stop = RunStop{interrupt_signal(), k};
          break;
        }
        commit(r);
        bundle.sim.write_data_files();
      }
    } else if (count > 0) {
      WorkQueue q;
      q.next = first;
      q.last = last;
      q.committed = first;
      q.window = 8 * threads;
      std::vector<std::thread> pool;
      auto stop_all = [&] {
        {
          std::lock_guard<std::mutex> lock(q.m);
          q.stop = true;
        }
        q.room.notify_all();
        for (std::thread& t : pool)
          if (t.joinable()) t.join();
      };
      try {
        for (int t = 0; t < threads; ++t) pool.emplace_back(worker, std::cref(frame), con.terminal(), std::ref(q));
        for (int k = first; k <= last; ++k) {
          DataSetResult r;
          {
            std::unique_lock<std::mutex> lock(q.m);
            q.results.wait(lock, [&] { return q.ready.count(k) != 0; });
            r = std::move(q.ready[k]);
            q.ready.erase(k);
          }
          if (r.interrupted) {
            stop = RunStop{interrupt_signal(), k};
            break;
          }
          commit(r);
          {
            std::lock_guard<std::mutex> lock(q.m);
            q.committed = k + 1;
          }
          q.room.notify_all();
          const int done = k - first + 1;
          con.gotoxy(0, 14);
          con.printf(con.terminal() ? "Data sets done: %d of %d" : "\nData sets done: %d of %d\n", done,
                     count);
          con.flush();
        }
      } catch (...) {
        stop_all();
        throw;
      }
      stop_all();
    }
  } catch (...) {
    // A run that failed writes no record (the record of an earlier run of
    // the same data sets stays).
    record.discard();
    throw;
  }

  if (stop.signal != 0) {
    stop.next = next;
    if (committer) partial_reference_table = committer->stopped();
    const bool any = next > first;
    if (any)
      record.finish(sums, next - 1);
    else
      record.discard();
    report_stop(range, any);
  }
  if (committer) {
    EmpiricalDispersal emp;
    realised_dispersal(con, s, sums.realised, emp);
    committer->run_end(sums.totals, emp);
    if (s.Html_Report)
      write_run_report(con, s, &density_matrix, run_figures(sums.totals.sums), sums.totals.mrca_max,
                       s.effective_dispersal ? &emp : nullptr, html);
    record.remove_records();
  } else {
    record.finish(sums);
  }
}

}  // namespace gridelle
