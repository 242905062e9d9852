#include "scenario_run.hpp"

#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "common/console.hpp"
#include "common/fatal.hpp"
#include "draws.hpp"
#include "driver/run.hpp"
#include "genealogy/genealogy.hpp"
#include "mutation/mutation.hpp"
#include "settings/settings_reader.hpp"
#include "statistics/identity.hpp"
#include "statistics/statistics_files.hpp"
#include "statistics/statistics_state.hpp"

namespace gridelle::bench {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;



// A fresh temporary directory, made the working directory for the lifetime
// of the object; removed afterwards.
class ScratchDir {
 public:
  ScratchDir() : previous_(fs::current_path()) {
    std::string templ = (fs::temp_directory_path() / "gridelle-bench-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("cannot create a temporary directory");
    path_ = templ;
    fs::current_path(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    fs::current_path(previous_, ec);
    fs::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

 private:
  fs::path previous_;
  fs::path path_;
};

void write_settings(const Scenario& sc) {
  std::ofstream f("GridelleSettings.txt", std::ios::binary);
  f << sc.settings;
}

long current_rss_kb() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

long peak_rss_kb() {
  rusage ru{};
  ::getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

double heap_in_use() {
  const struct mallinfo2 mi = ::mallinfo2();
  return static_cast<double>(mi.uordblks + mi.hblkhd);
}

void set_error(Figures& f, const std::string& what) {
  std::snprintf(f.error, sizeof f.error, "%s", what.c_str());
  f.ok = false;
}

// Bytes of every working table of the run at the sizes the program gives
// them (counts of the run driver's table list, 4-byte ints, 8-byte reals,
// extended reals as 16 bytes, node records of 15 ints, coordinate records of
// 4 ints), for the tables the scenario's settings create.
void part_tables(const Run& run, Figures& f) {
  const Settings& s = run.settings;
  const double n = run.counters.n_genes;
  const double L = s.n_locus;
  const double M = std::max({s.phase[0].dimRes1G, s.dim_sample1, s.dim_sample2});
  const double dx = run.disp.dx_max, dy = run.disp.dy_max;
  double b = 0;
  b += (s.dim_reseau1 + 2.0) * (s.dim_reseau2 + 2.0) * 4;  // densite
  f.noeud_part_bytes = (2 * n + 2) * (L + 2) * 60;
  b += f.noeud_part_bytes;                                 // noeud
  if (!s.Specific_Sample_Designbool) b += (M + 2) * 8 * 2 + (L + 2) * (M + 2) * 8;  // Q1_moy_glob, Q1_moy, Q1
  b += 4 * (L + 2) * 4;                                    // nbre_allele, allele_max, allele_min, mrca
  b += 7 * (L + 2) * 8;                                    // hetero .. Qind2
  b += (L + 1) * (s.Kmax + 1.0) * 8;                       // freq
  b += (2 * n + 2) * 16;                                   // coord_individus
  b += 2 * (2 * n + 2) * 16 + (2 * n + 2) * 4 + (n + 2) * 4;  // locus-attempt tables
  b += static_cast<double>(run.disp.migra.size()) * 16 + (2 * dx + 2) * 16 + (2 * dy + 2) * 16;
  double tabdis = 0;
  if (!s.fixe_global) {
    const double slots = (s.sym + 2.0) * (s.sym + 2.0);
    tabdis = slots * (2 * dx + 2) * (2 * dy + 2) * 8       // cells
             + (s.sym + 2.0) * 8 + slots * 8               // outer levels
             + slots * (2 * dx + 2) * 8;                   // row pointers
  }
  f.tabdis_part_bytes = tabdis;
  f.part_table_bytes = b + tabdis;
  f.noeud_held_bytes =
      static_cast<double>(run.noeud.nodes()) * static_cast<double>(run.noeud.loci()) * sizeof(NodeRecord);
  const TabDis& t = run.disp.tabdis;
  f.tabdis_held_bytes = static_cast<double>(t.cells.capacity() * sizeof(double) +
                                            t.axis_x.capacity() * sizeof(double) +
                                            t.axis_y.capacity() * sizeof(double) +
                                            t.denom_of_slot.capacity() * sizeof(double));
}

// The start-up of Run::main that matters to the locus loop (no banner, no
// clock): settings, seed, derived counts, run tables. Returns the heap in use
// once the settings are read.
double start_run(Run& run, Figures& f, bool first) {
  Settings& s = run.settings;
  read_settings_file(s, run.con, "GridelleSettings.txt");
  run.alea.seed_value(static_cast<std::uint32_t>(s.Seeds));
  const int per_node = s.dens_sample * s.ploidy;
  run.counters.n_genes = s.Specific_Sample_Designbool ? per_node * s.Spec_SampleSize
                                                      : per_node * s.dim_sample1 * s.dim_sample2;
  run.counters.grande_dim = std::max(s.dim_reseau1, s.dim_reseau2);
  run.counters.Kmin_settings = s.Kmin;
  run.counters.Kmax_settings = s.Kmax;
  f.n_genes = run.counters.n_genes;
  if (first) f.rss_before_tables_kb = current_rss_kb();
  const double heap0 = heap_in_use();
  run.create_run_tables();
  return heap0;
}

// The head of the first data set of the run driver: its tables, the node
// records, the data-set accumulators and the model summary.
void start_data_set(Run& run) {
  Settings& s = run.settings;
  Console& con = run.con;
  const int n_locus = s.n_locus;
  const int n_genes = run.counters.n_genes;
  run.counters.rep = 1;
  s.Kmin = run.counters.Kmin_settings;
  s.Kmax = run.counters.Kmax_settings;
  if (s.effective_disp)
    run.emp.start_data_set(con, run.counters.grande_dim, s.dim_reseau1, s.dim_reseau2);
  DataSetTables& ds = run.dataset;
  allocate(con, ds.nbre_allele, n_locus + 2, alloc_msg::ivector);
  allocate(con, ds.allele_max, n_locus + 2, alloc_msg::ivector);
  allocate(con, ds.allele_min, n_locus + 2, alloc_msg::ivector);
  allocate(con, ds.mrca, n_locus + 2, alloc_msg::ivector);
  allocate(con, ds.coord_individus, 2 * static_cast<std::ptrdiff_t>(n_genes) + 2, alloc_msg::istructure);
  allocate_dataset_statistics(con, run.stat, s);
  ini_struct_noeud(run.noeud, n_genes, n_locus);
  ini_moy(run.stat, s, ds, run.ms.nbre_allele_moy);
  if (!run.counters.simulparsWrittenBool) run.write_model_summary(run.simulpars);
}

// A round's locus loop is cut into chunks: a chunk ends at the end of the
// first generation that brings the lineage-generations of the round to a
// multiple of this. The cuts depend on the simulation only, so they fall at
// the same draws in every round; a chunk lasts some tens of milliseconds.
constexpr std::int64_t kChunkLineageGenerations = std::int64_t{1} << 20;

// What the locus loop of a round records, in buffers that every round reuses
// (so that their memory does not grow with the rounds, and every round does
// the same work).
struct Recorder {
  std::vector<MTRand> marks;              // generator after each genealogy and after each mutation pass
  std::vector<MTRand> cuts;               // generator at each chunk cut
  std::vector<std::size_t> cut_after;     // marks recorded before each cut
  std::vector<Clock::time_point> stamps;  // start of the loop, each cut, end of the loop
};

// What one round of simulation leaves.
struct Round {
  int attempts = 0;
  std::int64_t lg = 0, gens = 0;
  MTRand start, end;  // the generator once seeded, and after the last locus
};

// One round: a run built afresh in a scratch directory of its own from the
// scenario's settings, and its locus loop, timed chunk by chunk. The first
// round also takes the memory figures. Returns false, with the error in `f`,
// on failure.
bool simulate_round(const Scenario& sc, bool first, Figures& f, Recorder& rec, Round& out) {
  ScratchDir dir;
  write_settings(sc);
  std::ostringstream con_out, con_err;
  std::istringstream in;
  Console con(con_out, con_err, in, false);
  try {
    Run run(con);
    const double heap0 = start_run(run, f, first);
    start_data_set(run);
    double heap_max = heap_in_use();
    Settings& s = run.settings;
    RunCounters& rc = run.counters;
    LineageTables& lin = run.lin;
    GenealogyContext ctx{s,       rc,      run.dataset, run.noeud, lin, run.lat, run.disp, run.gen,
                         run.emp, run.alea, con,        run.simulpars};
    const int n_locus = s.n_locus;
    const int n_genes = rc.n_genes;

    rec.marks.clear();
    rec.marks.reserve(static_cast<std::size_t>(8 * n_locus + 16));
    rec.cuts.clear();
    rec.cuts.reserve(256);
    rec.cut_after.clear();
    rec.cut_after.reserve(256);
    rec.stamps.clear();
    rec.stamps.reserve(258);
    out.start = run.alea;
    std::int64_t lg = 0, gens = 0, next_cut = kChunkLineageGenerations;
    int attempts = 0;

    rec.stamps.push_back(Clock::now());
    rc.locus = 1;
    while (rc.locus <= n_locus) {
      const int locus = rc.locus;
      // simulate_genealogy, generation by generation.
      start_locus(ctx);
      while (lin.nbre_noeud_restant > 1) {
        lg += lin.nbre_noeud_restant;
        run_generation(ctx);
        if (lg >= next_cut) {
          rec.stamps.push_back(Clock::now());
          rec.cuts.push_back(run.alea);
          rec.cut_after.push_back(rec.marks.size());
          next_cut = (lg / kChunkLineageGenerations + 1) * kChunkLineageGenerations;
        }
      }
      const int generation = run.gen.currentGeneration;
      gens += generation;
      if (++attempts == 1) heap_max = std::max(heap_max, heap_in_use());
      rec.marks.push_back(run.alea);
      run.ms.mu = locus_rate(s, run.alea);
      mutation_pass(con, s, rc, run.dataset, run.noeud, lin.nbre_noeud_existant, run.alea, run.ms);
      rec.marks.push_back(run.alea);
      if (run.ms.nbre_allele_loc < s.min_allele) {
        ini_struct_noeud2(run.noeud, n_genes, locus);
        continue;
      }
      run.dataset.mrca[static_cast<std::size_t>(locus)] = generation;
      run.dataset.mrca_moy += static_cast<double>(static_cast<std::uint32_t>(generation) /
                                                  static_cast<std::uint32_t>(n_locus));
      if (s.calculoui && s.diploidebool) calcul_coa_individuel(con, run.stat, s, rc, run.noeud);
      run.dataset.mrca_max = std::max(run.dataset.mrca_max, generation);
      ++rc.locus;
    }
    rec.stamps.push_back(Clock::now());
    out.end = run.alea;
    out.attempts = attempts;
    out.lg = lg;
    out.gens = gens;
    f.loci = n_locus;
    if (first) {
      f.heap_held_bytes = std::max(heap_max, heap_in_use()) - heap0;
      part_tables(run, f);
    }
    return true;
  } catch (const FatalError& e) {
    std::string text = con_out.str();
    if (text.size() > 300) text = text.substr(text.size() - 300);
    set_error(f, std::string("fatal error: ") + e.what() + " | " + text);
  } catch (const std::exception& e) {
    set_error(f, e.what());
  }
  return false;
}

double seconds_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Counts the draws of the first round: genealogy and mutation draws into
// `f`, and the draws of each chunk. False if a count fails.
bool count_draws(const Round& rd, const Recorder& rec, Figures& f, std::vector<std::int64_t>& chunk_draws) {
  chunk_draws.assign(rec.cuts.size() + 1, 0);
  MTRand at = rd.start;
  std::int64_t pos = 0, chunk_start = 0;
  std::size_t j = 0;
  auto advance = [&](const MTRand& to, std::int64_t& into) {
    const std::int64_t d = draws_between(at, to);
    if (d < 0) return false;
    into += d;
    pos += d;
    at = to;
    return true;
  };
  for (std::size_t k = 0; k < rec.marks.size(); ++k) {
    // The cuts fall inside genealogies, before the mark that ends one.
    for (; j < rec.cuts.size() && rec.cut_after[j] == k; ++j) {
      if (!advance(rec.cuts[j], f.genealogy_draws)) return false;
      chunk_draws[j] = pos - chunk_start;
      chunk_start = pos;
    }
    if (!advance(rec.marks[k], k % 2 == 0 ? f.genealogy_draws : f.mutation_draws)) return false;
  }
  if (j != rec.cuts.size()) return false;
  chunk_draws.back() = pos - chunk_start;
  return true;
}

// The tight loop of a round: from the round's first state, the draws of each
// chunk, timed chunk by chunk into `seconds`. Each chunk must end where the
// round's simulation was at the cut, and the last where it ended. Returns
// false if not.
bool tight_loop(const Round& rd, const Recorder& rec, const std::vector<std::int64_t>& chunk_draws,
                std::vector<double>& seconds) {
  seconds.assign(chunk_draws.size(), 0);
  MTRand g = rd.start;
  for (std::size_t c = 0; c < chunk_draws.size(); ++c) {
    const auto t0 = Clock::now();
    draw_uniforms(g, chunk_draws[c]);
    seconds[c] = seconds_between(t0, Clock::now());
    if (!same_state(g, c + 1 < chunk_draws.size() ? rec.cuts[c] : rd.end)) return false;
  }
  return true;
}

}  // namespace

double Figures::min_round_efficiency() const {
  double m = rounds > 0 ? round_efficiency(0) : 0;
  for (int r = 1; r < rounds; ++r) m = std::min(m, round_efficiency(r));
  return m;
}

double Figures::max_round_efficiency() const {
  double m = 0;
  for (int r = 0; r < rounds; ++r) m = std::max(m, round_efficiency(r));
  return m;
}

double Figures::median_round_efficiency() const {
  if (rounds <= 0) return 0;
  double e[kMaxRounds];
  for (int r = 0; r < rounds; ++r) e[r] = round_efficiency(r);
  std::sort(e, e + rounds);
  return rounds % 2 ? e[rounds / 2] : 0.5 * (e[rounds / 2 - 1] + e[rounds / 2]);
}

double Figures::best_round_efficiency() const {
  if (rounds <= 0) return 0;
  const double sim = *std::min_element(sim_round, sim_round + rounds);
  const double tight = *std::min_element(tight_round, tight_round + rounds);
  return sim > 0 ? tight / sim : 0;
}

Figures run_scenario(const Scenario& sc, const RunOptions& opt) {
  Figures f;
  const int rounds = std::clamp(opt.rounds, 1, kMaxRounds);
  Recorder rec;
  Round first;
  std::vector<std::int64_t> chunk_draws;
  std::vector<double> sim_best, tight_best, tight;
  for (int r = 0; r < rounds; ++r) {
    Round rd;
    if (!simulate_round(sc, r == 0, f, rec, rd)) return f;
    const std::size_t chunks = rec.stamps.size() - 1;
    if (r == 0) {
      first = rd;
      f.attempts = rd.attempts;
      f.lineage_generations = rd.lg;
      f.generations = rd.gens;
      f.chunks = static_cast<int>(chunks);
      if (opt.final_state) *opt.final_state = rd.end;
      if (opt.count && !count_draws(rd, rec, f, chunk_draws)) {
        set_error(f, "draw count failed");
        return f;
      }
      sim_best.assign(chunks, 1e300);
      tight_best.assign(chunks, 1e300);
    } else if (!same_state(rd.start, first.start) || !same_state(rd.end, first.end) ||
               rd.attempts != first.attempts || rd.lg != first.lg || rd.gens != first.gens ||
               chunks != sim_best.size()) {
      set_error(f, "round " + std::to_string(r + 1) + " did not simulate what round 1 did");
      return f;
    }
    for (std::size_t c = 0; c < chunks; ++c) {
      const double t = seconds_between(rec.stamps[c], rec.stamps[c + 1]);
      sim_best[c] = std::min(sim_best[c], t);
    }
    f.sim_round[r] = seconds_between(rec.stamps.front(), rec.stamps.back());
    if (opt.count) {
      if (!tight_loop(rd, rec, chunk_draws, tight)) {
        set_error(f, "the tight loop did not end where the simulation did");
        return f;
      }
      for (std::size_t c = 0; c < chunks; ++c) {
        tight_best[c] = std::min(tight_best[c], tight[c]);
        f.tight_round[r] += tight[c];
      }
    }
    f.rounds = r + 1;
  }
  for (double t : sim_best) f.sim_seconds += t;
  if (opt.count)
    for (double t : tight_best) f.tight_seconds += t;
  f.peak_rss_kb = peak_rss_kb();
  f.ok = true;
  return f;
}

namespace {

// Runs `work` in a child process and returns the bytes of its result.
template <class T, class Work>
T in_child(Work work) {
  std::fflush(nullptr);
  int fds[2];
  T result{};
  if (::pipe(fds) != 0) return result;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return result;
  }
  if (pid == 0) {
    ::close(fds[0]);
    const T r = work();
    const char* p = reinterpret_cast<const char*>(&r);
    std::size_t left = sizeof r;
    while (left > 0) {
      const ssize_t w = ::write(fds[1], p, left);
      if (w <= 0) break;
      p += w;
      left -= static_cast<std::size_t>(w);
    }
    ::close(fds[1]);
    ::_exit(0);
  }
  ::close(fds[1]);
  char* p = reinterpret_cast<char*>(&result);
  std::size_t got = 0;
  while (got < sizeof result) {
    const ssize_t r = ::read(fds[0], p + got, sizeof result - got);
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (got != sizeof result) result = T{};
  return result;
}

// Malloc's default thresholds move: freeing a block it had mapped on its own
// raises the size from which it maps blocks, and the size of free heap top
// it keeps. A round that frees the run's tables would then leave the next
// round's tables in the heap instead, beside free memory it keeps resident,
// and the peak resident size would grow with the rounds. Fixed at their
// initial values, every round allocates as the first did.
void fixed_malloc_thresholds() {
  ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  ::mallopt(M_TRIM_THRESHOLD, 128 * 1024);
}

// Pins the calling thread to the CPU it runs on. Returns that CPU, or -1.
int pin_to_current_cpu() {
  const int cpu = ::sched_getcpu();
  if (cpu < 0) return -1;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  return ::sched_setaffinity(0, sizeof set, &set) == 0 ? cpu : -1;
}

}  // namespace

Figures run_scenario_in_child(const Scenario& sc, int rounds, bool pin) {
  Figures f = in_child<Figures>([&] {
    const int cpu = pin ? pin_to_current_cpu() : -1;
    fixed_malloc_thresholds();
    RunOptions opt;
    opt.rounds = rounds;
    Figures r = run_scenario(sc, opt);
    r.cpu = cpu;
    return r;
  });
  if (!f.ok && f.error[0] == 0) set_error(f, "the child process ended without a result");
  return f;
}

long baseline_rss_kb() {
  return in_child<long>([] { return peak_rss_kb(); });
}

std::string verify_scenario(const Scenario& one) {
  Scenario sc = one;
  sc.loci = 1;
  sc.settings = with_loci(sc.settings, 1);
  // The benchmark's locus loop.
  MTRand bench_end;
  RunOptions opt;
  opt.count = false;
  opt.final_state = &bench_end;
  const Figures f = run_scenario(sc, opt);
  if (!f.ok) return std::string("benchmark loop: ") + f.error;
  // The program's run driver.
  ScratchDir dir;
  write_settings(sc);
  std::ostringstream out, err;
  std::istringstream in;
  Console con(out, err, in, false);
  try {
    Run run(con);
    char name[] = "gridelle";
    char* argv[] = {name, nullptr};
    if (run.main(1, argv) != 0) return "Run::main did not return 0";
    if (!same_state(run.alea, bench_end)) return "the generator states differ after the run";
  } catch (const std::exception& e) {
    return std::string("Run::main: ") + e.what();
  }
  return {};
}

}  // namespace gridelle::bench
