// Independent data sets: the simulation of one data set in its own bundle,
// and the sums a run adds up from its data sets.
#include "driver/independent.hpp"

#include <sched.h>

#include <algorithm>
#include <cstdint>
#include <thread>

#include "common/storage.hpp"
#include "driver/priors_draws.hpp"
#include "statistics/statistics_state.hpp"

namespace gridelle {

namespace {

template <class T>
void add_counts(std::vector<T>& to, const std::vector<T>& from) {
  if (to.size() < from.size()) to.resize(from.size(), T{});
  for (std::size_t i = 0; i < from.size(); ++i) to[i] += from[i];
}

void add_disp_counts(DispCounts& to, const DispCounts& from) {
  if (to.size() < from.size()) to.resize(from.size(), std::array<std::uint64_t, 4>{});
  for (std::size_t i = 0; i < from.size(); ++i)
    for (std::size_t a = 0; a < 4; ++a) to[i][a] += from[i][a];
}

std::vector<std::uint64_t> flat(const Matrix<std::uint64_t>& m) {
  std::vector<std::uint64_t> v;
  v.reserve(m.rows() * m.cols());
  for (std::size_t i = 0; i < m.rows(); ++i)
    for (const std::uint64_t c : m[i]) v.push_back(c);
  return v;
}

void unflat(const std::vector<std::uint64_t>& v, Matrix<std::uint64_t>& m) {
  std::size_t k = 0;
  for (std::size_t i = 0; i < m.rows(); ++i)
    for (std::uint64_t& c : m[i]) c = k < v.size() ? v[k++] : 0;
}

}  // namespace

void RealisedCounts::add(const RealisedCounts& o) {
  add_disp_counts(effective, o.effective);
  add_counts(immigration, o.immigration);
  add_counts(all_effective_moves, o.all_effective_moves);
}

void RunSums::add(const DataSetContribution& c) {
  totals.merge(c.totals);
  realised.add(c.realised);
}

void RunSums::add(const RunSums& o) {
  totals.merge(o.totals);
  realised.add(o.realised);
}

void simulate_data_set(DataSetBundle& b, int k, DataSetResult& r) {
  // Drawn before anything else, from a generator of their own: the values
  // depend on the seed and k alone.
  TableParameters parameters;
  if (b.frame.priors != nullptr) {
    DrawnDataSet d = draw_data_set(*b.frame.priors, k, b.sim.console());
    b.settings = std::move(d.settings);
    parameters = std::move(d.parameters);
  }
  const Settings& s = b.sim.settings();
  const std::array<std::uint32_t, 2> key = {static_cast<std::uint32_t>(s.Seeds),
                                            static_cast<std::uint32_t>(k)};
  b.rng.seed_key(key);
  b.run_summary.str("");
  DataSetContribution& c = r.add;
  // The data set's shares of the run sums, each started at 0.
  start_run_totals(b.sim.console(), c.totals, s);
  b.sim.simulate(k, DataSetStart::fresh, c.totals);
  if (b.sim.interrupted()) {
    r.interrupted = true;
    return;
  }

  const EmpiricalDispersal& emp = b.sim.state().emp;
  if (s.effective_dispersal) {
    c.realised.effective = emp.effective_over_run;
    c.realised.immigration = flat(emp.effectiveImmigration_over_run);
    c.realised.all_effective_moves = flat(emp.allEffectiveMoves_over_run);
  }
  r.lines = b.sim.lines();
  r.lines.run_summary = b.run_summary.str();
  r.lines.parameters = std::move(parameters);
}

void realised_dispersal(Console& con, const Settings& s, const RealisedCounts& sums,
                        EmpiricalDispersal& emp) {
  if (!s.effective_dispersal) return;
  emp.start_run(con, std::max(s.max_lattice_x, s.max_lattice_y), s.max_lattice_x, s.max_lattice_y);
  for (std::size_t j = 0; j < emp.effective_over_run.size(); ++j)
    emp.effective_over_run[j] =
        j < sums.effective.size() ? sums.effective[j] : std::array<std::uint64_t, 4>{};
  unflat(sums.immigration, emp.effectiveImmigration_over_run);
  unflat(sums.all_effective_moves, emp.allEffectiveMoves_over_run);
}

int available_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? static_cast<int>(n) : 1;
}

EveryCoreThreads every_core_threads(int cores, const char* slurm_cpus) {
  EveryCoreThreads e;
  e.threads = std::max(1, cores);
  if (slurm_cpus == nullptr) return e;
  const std::string v = slurm_cpus;
  const bool digits = !v.empty() && v.size() <= 9 && v.find_first_not_of("0123456789") == std::string::npos;
  const int given = digits ? std::stoi(v) : 0;
  if (given < 1) {
    e.note = format("!! Parallel_Threads=0: SLURM_CPUS_PER_TASK=%s is not a whole number of CPUs; "
                    "ignored, %d worker threads at most (the CPUs this process may use) !!",
                    v.c_str(), e.threads);
    e.warning = true;
    return e;
  }
  e.note = format("Parallel_Threads=0: at most %d worker thread%s, as SLURM_CPUS_PER_TASK=%d gives "
                  "this job %d CPU%s (this process may use %d)",
                  std::min(given, e.threads), std::min(given, e.threads) == 1 ? "" : "s", given, given,
                  given == 1 ? "" : "s", e.threads);
  e.threads = std::min(given, e.threads);
  return e;
}

}  // namespace gridelle
