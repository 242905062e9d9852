// Independent data sets on one or more threads. Worker threads simulate the
// data sets, each in its own bundle of tables, and hand back their results;
// the main thread commits the results in data-set order, so the run-level
// files (and the console) come out as with one thread.
#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "common/fatal.hpp"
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
      simulate_data_set(*bundle, k, r);
      r.out_before = console.take_out();
      r.err_before = console.take_err();
      in_files = true;
      bundle->sim.write_data_files();
    } catch (...) {
      r.error = std::current_exception();
      r.failed_in_files = in_files;
    }
    (in_files ? r.out_after : r.out_before) = console.take_out();
    (in_files ? r.err_after : r.err_before) = console.take_err();
    const bool failed = static_cast<bool>(r.error);
    {
      std::lock_guard<std::mutex> lock(q.m);
      // Nothing after a data set that failed is needed.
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
  const int last = range.given ? range.last : s.repet;
  const int count = last - first + 1;
  const RunFrame frame = run_frame(settings, genealogy_options, &density_matrix);

  RunSums sums;
  std::optional<RunCommitter<ExactSum>> committer;
  std::optional<ShardRecordWriter> shard;
  if (range.given) {
    const std::string density =
        s.Specific_Density_Designbool ? file_text(s.SpecificDensityFilename) : std::string();
    shard.emplace(con, file_text(s.SettingsFilename), density, s.repet, range);
  } else {
    committer.emplace(con, settings, frame.n_genes, simulpars);
  }
  bool shard_report_written = false;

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
      committer->simulpars_text(r.lines);
      committer->data_set(r.lines, sums.totals);
    } else {
      if (!shard_report_written) {
        simulpars << r.lines.simulpars;
        shard_report_written = r.lines.wrote_report;
      } else {
        r.lines.simulpars.clear();
      }
      shard->data_set(r.lines);
    }
    con.print(r.out_after);
    con.eprint(r.err_after);
    if (r.error) {
      con.flush();
      std::rethrow_exception(r.error);
    }
  };

  int threads = s.parallel_threads == 0 ? available_cores() : s.parallel_threads;
  threads = std::max(1, std::min(threads, count));

  if (count > 0 && threads == 1) {
    // One thread: the data sets on this thread, with the run's console.
    DataSetBundle bundle(con, frame);
    for (int k = first; k <= last; ++k) {
      DataSetResult r;
      simulate_data_set(bundle, k, r);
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

  if (committer) {
    EmpiricalDispersal emp;
    realised_dispersal(con, s, sums.realised, emp);
    committer->run_end(sums.totals, emp);
  } else {
    shard->finish(sums);
  }
}

}  // namespace gridelle
