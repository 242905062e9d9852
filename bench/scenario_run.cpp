#include "scenario_run.hpp"

#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
#include "input/settings_reader.hpp"
#include "mutation/mutation.hpp"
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

// Whole buffers through a socket (send without SIGPIPE if the other end is
// gone). False on failure or end of file.
bool write_all(int fd, const void* data, std::size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

bool read_all(int fd, void* data, std::size_t n) {
  char* p = static_cast<char*>(data);
  while (n > 0) {
    const ssize_t r = ::read(fd, p, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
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
  const DataSetState& d = run.data->state();
  const double n = d.counters.n_genes;
  const double L = s.n_locus;
  const double M = std::max({s.phase[0].phase_lattice_x, s.dim_sample1, s.dim_sample2});
  const double dx = d.disp.dx_max, dy = d.disp.dy_max;
  double b = 0;
  b += (s.max_lattice_x + 2.0) * (s.max_lattice_y + 2.0) * 4;  // deme_sizes
  f.node_table_part_bytes = (2 * n + 2) * (L + 2) * 60;
  b += f.node_table_part_bytes;                                                 // node_table
  if (!s.specific_sample_design) b += (M + 2) * 8 * 2 + (L + 2) * (M + 2) * 8;  // Q1_moy_glob, Q1_mean, Q1
  b += 4 * (L + 2) * 4;                                    // allele_count, allele_max, allele_min, mrca
  b += 7 * (L + 2) * 8;                                    // hetero .. Qind2
  b += (L + 1) * (s.Kmax + 1.0) * 8;                       // freq
  b += (2 * n + 2) * 16;                                   // sample_positions
  b += 2 * (2 * n + 2) * 16 + (2 * n + 2) * 4 + (n + 2) * 4;  // locus-attempt tables
  b += static_cast<double>(d.disp.axial_kernel.size()) * 16 + (2 * dx + 2) * 16 + (2 * dy + 2) * 16;
  double origin_tables = 0;
  if (!s.all_phases_homogeneous) {
    const double slots = (s.origin_slot_period + 2.0) * (s.origin_slot_period + 2.0);
    origin_tables = slots * (2 * dx + 2) * (2 * dy + 2) * 8         // cells
                    + (s.origin_slot_period + 2.0) * 8 + slots * 8  // outer levels
                    + slots * (2 * dx + 2) * 8;                     // row pointers
  }
  f.origin_tables_part_bytes = origin_tables;
  f.part_table_bytes = b + origin_tables;
  f.node_table_held_bytes = static_cast<double>(d.node_table.nodes()) *
                            static_cast<double>(d.node_table.loci()) * sizeof(NodeRecord);
  const OriginTables& t = d.disp.origin_tables;
  f.origin_tables_held_bytes =
      static_cast<double>(t.cells.capacity() * sizeof(double) + t.axis_x.capacity() * sizeof(double) +
                          t.axis_y.capacity() * sizeof(double) + t.denom_of_slot.capacity() * sizeof(double));
}

// The start-up of Run::main that matters to the locus loop (no banner, no
// clock): settings, seed, run tables. Returns the heap in use once the
// settings are read.
double start_run(Run& run, Figures& f, bool first) {
  run.settings = load_settings(run.con, "GridelleSettings.txt");
  const Settings& s = run.settings;
  run.rng.seed_value(static_cast<std::uint32_t>(s.Seeds));
  f.n_genes = run_frame(s).n_genes;
  if (first) f.rss_before_tables_kb = current_rss_kb();
  const double heap0 = heap_in_use();
  run.create_run_tables();
  return heap0;
}

// A round's locus loop is cut into chunks: a chunk ends at the end of the
// first generation that brings the lineage-generations of the round to a
// multiple of this, and the last one at the end of the loop. The cuts depend
// on the simulation only, so they fall at the same draws in every round; a
// chunk lasts some tens of milliseconds.
constexpr std::int64_t kChunkLineageGenerations = std::int64_t{1} << 20;

// The chunks of a round, timed as the locus loop runs. At each cut the clock
// of the simulation stops, the tight loop runs the chunk's draws from the
// generator as it was at the chunk's start (it must end in the state the
// simulation is in), and the clock starts again: the two measurements of a
// chunk are taken within milliseconds of each other, in the same state of the
// host. The first round counts the draws of each chunk there as well
// (outside both clocks); later rounds reuse its counts.
class Chunks {
 public:
  // `draws`: the draws of each chunk (filled by the first round).
  // `tight`: time the tight loop.
  Chunks(std::vector<std::int64_t>& draws, bool first, bool tight, std::vector<double>& sim_seconds,
         std::vector<double>& tight_seconds)
      : draws_(draws), first_(first), tight_(tight), sim_(sim_seconds), tight_s_(tight_seconds) {}

  void start(const MTRand& g) {
    from_ = g;
    sim_.clear();
    tight_s_.clear();
    if (first_) draws_.clear();
    t0_ = Clock::now();
  }

  // A chunk ends with the generator in state `g`.
  void cut(const MTRand& g) {
    sim_.push_back(std::chrono::duration<double>(Clock::now() - t0_).count());
    if (tight_) {
      const std::size_t c = sim_.size() - 1;
      if (first_) {
        const std::int64_t d = draws_between(from_, g);
        if (d < 0) throw std::runtime_error("draw count failed");
        draws_.push_back(d);
      } else if (c >= draws_.size()) {
        throw std::runtime_error("a round had more chunks than the first");
      }
      MTRand r = from_;
      const auto t1 = Clock::now();
      draw_uniforms(r, draws_[c]);
      tight_s_.push_back(std::chrono::duration<double>(Clock::now() - t1).count());
      if (!same_state(r, g)) throw std::runtime_error("the tight loop did not end where the simulation did");
      from_ = g;
    }
    t0_ = Clock::now();
  }

 private:
  std::vector<std::int64_t>& draws_;
  bool first_, tight_;
  std::vector<double>& sim_;
  std::vector<double>& tight_s_;
  MTRand from_;
  Clock::time_point t0_;
};

// The benchmark's view of the pipeline's locus loop: each genealogy run
// generation by generation through run_generations, cut where the
// lineage-generations reach the next chunk's cut; the generator marked after
// each genealogy and after each mutation pass; the heap after the first
// genealogy.
class LoopWatch : public LocusObserver {
 public:
  LoopWatch(Run& run, Chunks& chunks, std::vector<MTRand>& marks, double& heap_max)
      : run_(run), chunks_(chunks), marks_(marks), heap_max_(heap_max) {}

  int genealogy(GenealogyContext& ctx) override {
    start_locus(ctx);
    while (ctx.lin.lineage_count > 1) {
      lg += run_generations(ctx, next_cut_ - lg);
      if (lg >= next_cut_) [[unlikely]] {
        chunks_.cut(run_.rng);
        next_cut_ = (lg / kChunkLineageGenerations + 1) * kChunkLineageGenerations;
      }
    }
    const int generation = ctx.gen.currentGeneration;
    gens += generation;
    if (++attempts == 1) heap_max_ = std::max(heap_max_, heap_in_use());
    return generation;
  }
  void genealogy_done(const MTRand& g) override { marks_.push_back(g); }
  void mutations_done(const MTRand& g) override { marks_.push_back(g); }

  int attempts = 0;
  std::int64_t lg = 0, gens = 0;

 private:
  Run& run_;
  Chunks& chunks_;
  std::vector<MTRand>& marks_;
  double& heap_max_;
  std::int64_t next_cut_ = kChunkLineageGenerations;
};

// What one round leaves.
struct Round {
  int attempts = 0;
  std::int64_t lg = 0, gens = 0;
  MTRand start, end;          // the generator once seeded, and after the last locus
  std::vector<double> sim;    // each chunk's locus loop
  std::vector<double> tight;  // each chunk's tight loop
};

// One round: a run built afresh in a scratch directory of its own from the
// scenario's settings, and its locus loop, timed chunk by chunk. `marks`
// receives the generator after each genealogy and after each mutation pass.
// The first round also takes the memory figures. Returns false, with the
// error in `f`, on failure.
bool simulate_round(const Scenario& sc, bool first, bool tight, Figures& f, std::vector<MTRand>& marks,
                    std::vector<std::int64_t>& chunk_draws, Round& out) {
  // The chunk records are the benchmark's own: reserved before the heap in
  // use is first read, they are not counted as held by the run.
  out.sim.reserve(first ? 256 : chunk_draws.size());
  out.tight.reserve(out.sim.capacity());
  if (first) chunk_draws.reserve(256);
  Chunks chunks(chunk_draws, first, tight, out.sim, out.tight);
  ScratchDir dir;
  write_settings(sc);
  std::ostringstream con_out, con_err;
  std::istringstream in;
  Console con(con_out, con_err, in, false);
  try {
    Run run(con);
    const double heap0 = start_run(run, f, first);
    DataSetSimulator& sim = *run.data;
    sim.reset(1, DataSetStart::carry_on);
    double heap_max = heap_in_use();
    LoopWatch watch(run, chunks, marks, heap_max);
    marks.clear();
    marks.reserve(static_cast<std::size_t>(8 * run.settings.n_locus + 16));
    out.start = run.rng;
    chunks.start(run.rng);
    sim.simulate_loci(watch);
    chunks.cut(run.rng);
    out.end = run.rng;
    out.attempts = watch.attempts;
    out.lg = watch.lg;
    out.gens = watch.gens;
    f.loci = run.settings.n_locus;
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

// The genealogy and mutation draws of the first round, from its marks.
bool count_draws(const MTRand& start, const std::vector<MTRand>& marks, Figures& f) {
  MTRand at = start;
  for (std::size_t k = 0; k < marks.size(); ++k) {
    const std::int64_t d = draws_between(at, marks[k]);
    if (d < 0) return false;
    (k % 2 == 0 ? f.genealogy_draws : f.mutation_draws) += d;
    at = marks[k];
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

struct Measurement::State {
  std::vector<MTRand> marks;
  std::vector<std::int64_t> chunk_draws;
  MTRand start, end;
  int attempts = 0;
  std::int64_t lg = 0, gens = 0;
  // Chunk c of round r at [c * rounds + r].
  std::vector<double> sim, tight;
};

Measurement::Measurement(const Scenario& sc, const RunOptions& opt)
    : sc_(sc), opt_(opt), st_(std::make_unique<State>()) {
  opt_.rounds = std::clamp(opt_.rounds, 1, kMaxRounds);
}

Measurement::~Measurement() = default;

bool Measurement::round(int cpu) {
  if (failed_ || f_.rounds >= opt_.rounds) return false;
  State& st = *st_;
  const int r = f_.rounds;
  const int rounds = opt_.rounds;
  Round rd;
  if (!simulate_round(sc_, r == 0, opt_.count, f_, st.marks, st.chunk_draws, rd)) {
    failed_ = true;
    return false;
  }
  const std::size_t chunks = rd.sim.size();
  if (r == 0) {
    st.start = rd.start;
    st.end = rd.end;
    st.attempts = rd.attempts;
    st.lg = rd.lg;
    st.gens = rd.gens;
    f_.attempts = rd.attempts;
    f_.lineage_generations = rd.lg;
    f_.generations = rd.gens;
    f_.chunks = static_cast<int>(chunks);
    if (opt_.final_state) *opt_.final_state = rd.end;
    if (opt_.count) {
      std::int64_t in_chunks = 0;
      for (std::int64_t d : st.chunk_draws) in_chunks += d;
      if (!count_draws(rd.start, st.marks, f_) || in_chunks != f_.draws()) {
        set_error(f_, "draw count failed");
        failed_ = true;
        return false;
      }
    }
    st.sim.assign(chunks * static_cast<std::size_t>(rounds), 0);
    st.tight.assign(chunks * static_cast<std::size_t>(rounds), 0);
  } else if (!same_state(rd.start, st.start) || !same_state(rd.end, st.end) || rd.attempts != st.attempts ||
             rd.lg != st.lg || rd.gens != st.gens || chunks != static_cast<std::size_t>(f_.chunks)) {
    set_error(f_, "round " + std::to_string(r + 1) + " did not simulate what round 1 did");
    failed_ = true;
    return false;
  }
  for (std::size_t c = 0; c < chunks; ++c) {
    st.sim[c * rounds + r] = rd.sim[c];
    f_.sim_round[r] += rd.sim[c];
    if (opt_.count) {
      st.tight[c * rounds + r] = rd.tight[c];
      f_.tight_round[r] += rd.tight[c];
    }
  }
  f_.cpu_round[r] = cpu;
  f_.rounds = r + 1;
  if (r == 0) f_.peak_rss_kb = peak_rss_kb();
  return true;
}

Figures Measurement::finish() {
  Figures f = f_;
  if (failed_ || f.rounds == 0) {
    f.ok = false;
    if (f.error[0] == 0) set_error(f, "no round measured");
    return f;
  }
  // Each chunk counts with the round whose two measurements took the least
  // time together: the moment the host was quickest for that chunk.
  const State& st = *st_;
  const std::size_t rounds = static_cast<std::size_t>(opt_.rounds);
  f.sim_seconds = 0;
  f.tight_seconds = 0;
  for (std::size_t c = 0; c < static_cast<std::size_t>(f.chunks); ++c) {
    std::size_t best = 0;
    for (std::size_t r = 1; r < static_cast<std::size_t>(f.rounds); ++r)
      if (st.sim[c * rounds + r] + st.tight[c * rounds + r] < st.sim[c * rounds + best] + st.tight[c * rounds + best])
        best = r;
    f.sim_seconds += st.sim[c * rounds + best];
    f.tight_seconds += st.tight[c * rounds + best];
  }
  f.peak_rss_last_kb = peak_rss_kb();
  f.ok = true;
  return f;
}

Figures run_scenario(const Scenario& sc, const RunOptions& opt) {
  Measurement m(sc, opt);
  while (m.round()) {
  }
  return m.finish();
}

namespace {

// Runs `work` in a child process and returns the bytes of its result.
template <class T, class Work>
T in_child(Work work) {
  std::fflush(nullptr);
  int fds[2];
  T result{};
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return result;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return result;
  }
  if (pid == 0) {
    ::close(fds[0]);
    const T r = work();
    write_all(fds[1], &r, sizeof r);
    ::close(fds[1]);
    ::_exit(0);
  }
  ::close(fds[1]);
  if (!read_all(fds[0], &result, sizeof result)) result = T{};
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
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

// The CPUs this process may run on.
std::vector<int> allowed_cpus(const cpu_set_t& set) {
  std::vector<int> cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &set)) cpus.push_back(c);
  return cpus;
}

// Pins the calling thread to `cpu`. Returns it, or -1.
int pin_to(int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  return ::sched_setaffinity(0, sizeof set, &set) == 0 ? cpu : -1;
}

// Commands from the parent to a scenario's child process.
constexpr char kRound = 'r';   // measure one round, answer one byte
constexpr char kFinish = 'f';  // send the figures and end

// The child process of scenario number `index`: a round on each kRound, the
// figures on kFinish. With `pin`, each round runs pinned to one CPU, and the
// rounds move from CPU to CPU (round k of scenario i on the allowed CPU
// i + k, cyclically): one CPU of the machine can stay slow for minutes while
// the others are not, and a child left to the scheduler tends to wake up on
// the CPU it last ran on.
[[noreturn]] void serve_scenario(const Scenario& sc, std::size_t index, int rounds, bool pin, int fd) {
  cpu_set_t free_set;
  const bool have_free = ::sched_getaffinity(0, sizeof free_set, &free_set) == 0;
  const std::vector<int> cpus = have_free ? allowed_cpus(free_set) : std::vector<int>{};
  fixed_malloc_thresholds();
  RunOptions opt;
  opt.rounds = rounds;
  Measurement m(sc, opt);
  std::size_t k = 0;
  char cmd = 0;
  while (read_all(fd, &cmd, 1)) {
    if (cmd == kRound) {
      const int cpu = pin && !cpus.empty() ? pin_to(cpus[(index + k) % cpus.size()]) : -1;
      m.round(cpu);
      ++k;
      if (cpu >= 0) ::sched_setaffinity(0, sizeof free_set, &free_set);
      const char done = 1;
      if (!write_all(fd, &done, 1)) break;
    } else if (cmd == kFinish) {
      const Figures f = m.finish();
      write_all(fd, &f, sizeof f);
      break;
    }
  }
  ::close(fd);
  ::_exit(0);
}

}  // namespace

std::vector<Figures> run_scenarios_in_children(const std::vector<Scenario>& scenarios, int rounds, bool pin,
                                               const std::function<bool(int)>& before_round) {
  rounds = std::clamp(rounds, 1, kMaxRounds);
  struct Child {
    pid_t pid = -1;
    int fd = -1;  // our end of the socket pair
  };
  std::vector<Child> kids;
  for (const Scenario& sc : scenarios) {
    std::fflush(nullptr);
    int sv[2];
    Child kid;
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) == 0) {
      kid.pid = ::fork();
      if (kid.pid == 0) {
        ::close(sv[0]);
        for (const Child& k : kids)
          if (k.fd >= 0) ::close(k.fd);
        serve_scenario(sc, kids.size(), rounds, pin, sv[1]);
      }
      ::close(sv[1]);
      if (kid.pid > 0)
        kid.fd = sv[0];
      else
        ::close(sv[0]);
    }
    kids.push_back(kid);
  }
  auto drop = [](Child& k) {
    if (k.fd >= 0) ::close(k.fd);
    k.fd = -1;
  };
  for (int r = 0; r < rounds; ++r) {
    if (before_round && !before_round(r)) break;
    // Each round starts with another scenario, so that no scenario keeps the
    // same place in the cycle (the host's slow spells may come back with it).
    for (std::size_t j = 0; j < kids.size(); ++j) {
      Child& k = kids[(j + static_cast<std::size_t>(r)) % kids.size()];
      if (k.fd < 0) continue;
      const char cmd = kRound;
      char done = 0;
      if (!write_all(k.fd, &cmd, 1) || !read_all(k.fd, &done, 1)) drop(k);
    }
  }
  std::vector<Figures> out(scenarios.size());
  for (std::size_t i = 0; i < kids.size(); ++i) {
    Child& k = kids[i];
    const char cmd = kFinish;
    if (k.fd < 0 || !write_all(k.fd, &cmd, 1) || !read_all(k.fd, &out[i], sizeof out[i])) out[i] = Figures{};
    drop(k);
    if (k.pid > 0) {
      int status = 0;
      ::waitpid(k.pid, &status, 0);
    }
    if (!out[i].ok && out[i].error[0] == 0) set_error(out[i], "the child process ended without a result");
  }
  return out;
}

long baseline_rss_kb() {
  return in_child<long>([] { return peak_rss_kb(); });
}

long one_locus_peak_rss_kb(const Scenario& sc) {
  Scenario one = sc;
  one.loci = 1;
  one.settings = with_loci(sc.settings, 1);
  return in_child<long>([&one] {
    fixed_malloc_thresholds();
    RunOptions opt;
    opt.count = false;
    const Figures f = run_scenario(one, opt);
    return f.ok ? f.peak_rss_kb : -1L;
  });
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
    if (!same_state(run.rng, bench_end)) return "the generator states differ after the run";
  } catch (const std::exception& e) {
    return std::string("Run::main: ") + e.what();
  }
  return {};
}

}  // namespace gridelle::bench
