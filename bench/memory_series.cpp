/*
 * Measures how much memory and time whole simulation runs take as the number of loci grows, each
 * run in a forked child with a capped address space. The parent picks the points from a fixed
 * table of variants, starts the children, and reads two things back for each: a fixed-size result
 * through a pipe and the resource usage from wait4. Sorted by variant and loci, the points then go
 * to the text summary, which judges them against targets and returns the number missed, and to the
 * SVG plot. Both rely on that order.
 */
#include "memory_series.hpp"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/console.hpp"
#include "driver/run.hpp"

namespace gridelle::bench {

namespace fs = std::filesystem;

namespace {

constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;
// The plot's x axis spans five decades, so a count above 10^5 would fall outside the panel: 10^6
// would land at x = 736, past the right edge at 624.
constexpr int kLoci[] = {1, 100, 1000, 10000, 100000};
constexpr int kFullSeries = 100000;

// The variants: which outputs a run writes, on how many threads. "none" is
// the run of the tree-sequence variant without its writer; the two are
// timed, one point at a time. Each child may map at most `limit_gib` of
// address space (less when the machine has less available): the run then
// refuses tables it could not hold at the start, or fails its allocation,
// instead of taking the machine's memory; a build that holds every locus's
// node table has its 10^5-locus and 15-thread points stopped that way.
struct Variant {
  const char* name;
  // Pasted whole into the middle of the settings file, so each line must end in a newline.
  const char* lines;
  // Both bounds are inclusive; equal bounds give a single point.
  int min_loci, max_loci;
  int from_series;  // the --memory-series value from which the variant runs at all
  int data_sets, threads;
  // Timed variants run strictly one at a time, since their run times are compared with each other.
  bool timed;
  double limit_gib;
};

// The position in this table matters: it orders the rows of the summary and picks the colours of
// the plot, where the target lines use indices 0, 1 and 4 and the dashed line index 1. Moving or
// inserting a row means changing those indices too. The targets of the summary find their points
// by name.
constexpr Variant kVariants[] = {
    {"vcf+reftable", "genepop=false\nVCF_Output=true\nReference_Table=true\n", 1, 100000, 1, 1, 1, false, 6},
    {"vcf+reftable+genepop", "genepop=true\nVCF_Output=true\nReference_Table=true\n", 1, 100000, 1, 1, 1,
     false, 6},
    {"trees", "genepop=false\nTree_Sequence_Output=true\n", 1, 10000, 1, 1, 1, true, 6},
    {"none", "genepop=false\n", 1, 10000, 1, 1, 1, true, 6},
    {"vcf+reftable 15 thr",
     "genepop=false\nVCF_Output=true\nReference_Table=true\nIndependent_Data_Sets=true\n", 10000, 10000,
     kFullSeries, 15, 15, false, 8},
};

const Variant* find_variant(const std::string& name) {
  for (const Variant& v : kVariants)
    if (name == v.name) return &v;
  return nullptr;
}

// A name not in the table gets the index past the end, so its points sort last.
int variant_index(const std::string& name) {
  for (std::size_t i = 0; i < std::size(kVariants); ++i)
    if (name == kVariants[i].name) return static_cast<int>(i);
  return static_cast<int>(std::size(kVariants));
}

// The memory the machine has available now (MemAvailable), 0 if unknown.
double available_bytes() {
  // Read as triples of key, number and unit. MemAvailable stands near the top, before the lines
  // without a unit, which would throw the triples out of step. A failed open or a missing key
  // falls through to 0.
  std::ifstream f("/proc/meminfo");
  std::string key;
  double kb = 0;
  std::string unit;
  while (f >> key >> kb >> unit)
    if (key == "MemAvailable:") return kb * 1024.0;
  return 0;
}

// The result a child sends back.
struct ChildResult {
  // Sent as raw bytes between two processes, so the fields must stay free of pointers: a
  // std::string would mean nothing on the parent's side. The struct is far smaller than a pipe's
  // buffer, so the child's write need not wait for the parent, which reads only after the child
  // has ended.
  bool ok = false;
  double seconds = 0;
  double trees_bytes = 0;
  char error[240] = {};
};

// The first non-empty line of `text`.
std::string first_line(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (line.find_first_not_of(" \t\r") != std::string::npos) return line;
  return {};
}

// The child: its address space limited, a scratch directory, the settings
// file, Run::main. Never returns.
[[noreturn]] void child_main(const Variant& v, int loci, double limit, int fd) {
  ChildResult r;
  // Each call replaces the message before it, cut to 239 characters and the terminating zero. The
  // parent looks at it only when the result is not ok.
  auto say = [&r](const std::string& s) { std::snprintf(r.error, sizeof r.error, "%s", s.c_str()); };
  rlimit rl{};
  rl.rlim_cur = rl.rlim_max = static_cast<rlim_t>(limit);
  if (::setrlimit(RLIMIT_AS, &rl) != 0) say("setrlimit failed");
  // mkdtemp replaces the six X in place, so templ names the real directory only once the call has
  // succeeded.
  std::string templ = (fs::temp_directory_path() / "gridelle-memory-XXXXXX").string();
  if (::mkdtemp(templ.data()) != nullptr) {
    const fs::path dir = templ;
    std::ostringstream out, err;
    try {
      // The working directory belongs to this process alone: the parent and the other children
      // keep theirs, and runs side by side can use the same file names.
      fs::current_path(dir);
      // The stream is a temporary, flushed and closed at the end of this statement, so the file is
      // complete before the run starts.
      std::ofstream(dir / "GridelleSettings.txt", std::ios::binary) << memory_settings(v.name, loci);
      std::istringstream in;
      Console con(out, err, in, false);
      Run run(con);
      char name[] = "gridelle";
      char* argv[] = {name, nullptr};
      // Only Run::main is timed, not the writing of the settings file or the removal of the
      // scratch directory.
      const auto t0 = std::chrono::steady_clock::now();
      const int status = run.main(1, argv);
      r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      r.ok = status == 0;
      if (!r.ok) say("exit status " + std::to_string(status) + ": " + first_line(err.str()));
      std::error_code ec;
      // "mem" must match Data_File_Name in memory_settings. The error_code overload does not
      // throw, so a variant without a .trees file keeps trees_bytes at 0 and stays ok.
      const auto size = fs::file_size(dir / "mem_1.trees", ec);
      if (!ec) r.trees_bytes = static_cast<double>(size);
    } catch (const std::exception& e) {
      // An allocation refused under the address space limit can arrive here as std::bad_alloc.
      // What the run itself wrote to its error stream is preferred to the exception's text.
      const std::string line = first_line(err.str());
      say(line.empty() ? std::string(e.what()) : line);
    }
    std::error_code ec;
    // Leaves the scratch directory before removing it. The error_code forms keep a failed cleanup
    // from throwing before the result has been sent.
    fs::current_path(fs::temp_directory_path(), ec);
    fs::remove_all(dir, ec);
  } else {
    say("no scratch directory");
  }
  // _exit ends the process without running static destructors or flushing stdio buffers copied
  // from the parent at the fork. Status 1 tells the parent that the result was not written whole.
  const ssize_t n = ::write(fd, &r, sizeof r);
  ::_exit(n == static_cast<ssize_t>(sizeof r) ? 0 : 1);
}

// A point being run.
struct Child {
  // Copying or destroying a Child does not touch fd: finish_point closes it, or run_points when
  // the child is lost.
  pid_t pid = -1;
  int fd = -1;
  MemoryPoint point;
};

// Forks the child of one point and fills `c`. On false there is no child and no open pipe, and
// c.point carries the error, ready to be listed as a failed point. The parent closes its write end
// right after the fork: while that end stayed open, here or inherited by a later child,
// finish_point could not see the end of data from a child that died without writing.
bool start_point(const Variant& v, int loci, bool side_by_side, Child& c) {
  c.point = MemoryPoint{};
  c.point.variant = v.name;
  c.point.loci = loci;
  c.point.data_sets = v.data_sets;
  c.point.threads = v.threads;
  c.point.side_by_side = side_by_side;
  const double avail = available_bytes();
  // The cap is the smaller of the variant's limit and half the available memory: 6 GiB with 7 GiB
  // available gives 3.5 GiB, while an unknown availability (0) leaves 6 GiB.
  c.point.limit_bytes = v.limit_gib * kGiB;
  if (avail > 0) c.point.limit_bytes = std::min(c.point.limit_bytes, avail / 2);
  std::fprintf(stderr, "memory series: %s, %d loci (address space %.1f GiB)\n", v.name, loci,
               c.point.limit_bytes / kGiB);
  // Empties the stdio buffers before the fork, so that pending text is not copied into the child
  // and cannot come out twice.
  std::fflush(nullptr);
  int fds[2];
  if (::pipe(fds) != 0) {
    c.point.error = "no pipe";
    return false;
  }
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    c.point.error = "no fork";
    return false;
  }
  if (pid == 0) {
    ::close(fds[0]);
    child_main(v, loci, c.point.limit_bytes, fds[1]);
  }
  ::close(fds[1]);
  c.pid = pid;
  c.fd = fds[0];
  return true;
}

// The child has ended (its status and usage from wait4): its figures.
MemoryPoint finish_point(Child& c, int status, const rusage& ru) {
  ChildResult r;
  std::size_t got = 0;
  // A read may return less than asked, so the loop goes on until the struct is full or the data
  // ends.
  while (got < sizeof r) {
    const ssize_t n = ::read(c.fd, reinterpret_cast<char*>(&r) + got, sizeof r - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(c.fd);
  MemoryPoint p = c.point;
  // Filled in for failed points as well; Linux gives ru_maxrss in kilobytes.
  p.peak_rss_kb = ru.ru_maxrss;
  // Success needs a complete result, ok set in it and exit status 0. A child killed before its
  // write leaves `got` at 0 and is reported by its signal.
  if (got != sizeof r) {
    p.error = WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status)) : "no result";
  } else if (r.ok && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    p.ok = true;
    p.seconds = r.seconds;
    p.trees_bytes = r.trees_bytes;
  } else {
    p.error = r.error;
  }
  return p;
}

// Runs the points, at most `jobs` children at once, in the order given.
void run_points(const std::vector<std::pair<const Variant*, int>>& todo, int jobs,
                std::vector<MemoryPoint>& out) {
  std::vector<Child> running;
  std::size_t next = 0;
  const bool side_by_side = jobs > 1 && todo.size() > 1;
  while (next < todo.size() || !running.empty()) {
    while (next < todo.size() && static_cast<int>(running.size()) < jobs) {
      Child c;
      if (start_point(*todo[next].first, todo[next].second, side_by_side, c))
        running.push_back(c);
      else
        out.push_back(c.point);
      ++next;
    }
    // Empty here means that the last starts failed and no point is left, so there is no child to
    // wait for.
    if (running.empty()) continue;
    int status = 0;
    rusage ru{};
    // Takes whichever child ends first, and any child of the process counts: one started elsewhere
    // would be reaped here and its status dropped by the loop below.
    const pid_t pid = ::wait4(-1, &status, 0, &ru);
    if (pid < 0) {
      // No child left to wait for: those still listed gave no result.
      for (Child& c : running) {
        ::close(c.fd);
        c.point.error = "lost";
        out.push_back(c.point);
      }
      running.clear();
      continue;
    }
    for (std::size_t i = 0; i < running.size(); ++i) {
      if (running[i].pid != pid) continue;
      out.push_back(finish_point(running[i], status, ru));
      running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
}

// The point run for `variant` at `loci` (failed or not), or null when the
// series left it out.
const MemoryPoint* lookup(const std::vector<MemoryPoint>& points, const char* variant, int loci) {
  // The pointer leads into `points` and holds only while that vector is unchanged.
  for (const MemoryPoint& p : points)
    if (p.variant == variant && p.loci == loci) return &p;
  return nullptr;
}

double mb(long kb) { return static_cast<double>(kb) / 1024.0; }

// The SNP genotype matrix: 2000 genes of one byte each, a locus.
constexpr double kMatrixBytesPerLocus = 2000;

}  // namespace

// Seed, lattice and sample are the same for every variant. At equal loci the settings of trees and
// none therefore differ, apart from the comment line, only by Tree_Sequence_Output, which is what
// makes their times comparable.
std::string memory_settings(const std::string& variant, int loci) {
  const Variant* v = find_variant(variant);
  if (v == nullptr) throw std::invalid_argument("no variant " + variant);
  // A 10 x 10 torus of demes of 10 diploids, every individual sampled: 1000
  // diploids, 2000 genes; one SNP per locus.
  std::string s = "% memory series: " + variant + ", " + std::to_string(loci) + " loci\n";
  s += "Data_File_Name=mem\nRun_Number=" + std::to_string(v->data_sets) +
       "\nRandom_Seeds=3301\nLocus_Number=" + std::to_string(loci) + "\n";
  s += "Mutation_Model=SNP\nPloidy=Diploid\nParallel_Threads=" + std::to_string(v->threads) + "\n";
  s += v->lines;
  s += "Lattice_Boundaries=Circular\nMax_Lattice_SizeX=10\nMax_Lattice_SizeY=10\n"
       "Sample_SizeX=10\nSample_SizeY=10\nMin_Sample_CoordinateX=1\nMin_Sample_CoordinateY=1\n"
       "Void_Sample_Node=1\nInd_Per_Pop_Sampled=10\n"
       "Ind_Per_Pop0=10\nLattice_SizeX0=10\nLattice_SizeY0=10\nVoid_Nodes0=1\n"
       "Dispersal_Distribution0=g\nTotal_Emigration_Rate0=0.3\nGeometric_Shape0=0.5\ndisp_max0=3\n"
       "Gn1=2147483647\nGn2=2147483647\nGn3=2147483647\n";
  // Index 0 is written out above; indices 1 to 3 repeat its 10 x 10 lattice, so a new size has to
  // be set in both places.
  for (int ph = 1; ph < 4; ++ph)
    s += "Lattice_SizeX" + std::to_string(ph) + "=10\nLattice_SizeY" + std::to_string(ph) +
         "=10\nVoid_Nodes" + std::to_string(ph) + "=1\n";
  s += "EndOfSettings\n";
  return s;
}

std::vector<MemoryPoint> run_memory_series(const MemoryOptions& opt) {
  // Each point goes into one list: timed variants first, then those with several threads, then the
  // rest. A series up to 100000 loci gives 8 timed points, 10 side by side and 1 alone.
  std::vector<std::pair<const Variant*, int>> timed, side, alone;
  for (const Variant& v : kVariants) {
    // from_series is at least 1, so a max_loci of 0 leaves out every variant and the result is
    // empty.
    if (opt.max_loci < v.from_series) continue;
    for (int loci : kLoci) {
      if (loci < v.min_loci || loci > v.max_loci || loci > opt.max_loci) continue;
      (v.timed ? timed : v.threads > 1 ? alone : side).push_back({&v, loci});
    }
  }
  // The timed pair by loci, the point with the writer before the one without.
  std::stable_sort(timed.begin(), timed.end(),
                   [](const auto& a, const auto& b) { return a.second < b.second; });
  // The largest first, so that the longest runs start at once.
  std::stable_sort(side.begin(), side.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  std::vector<MemoryPoint> points;
  run_points(timed, 1, points);
  run_points(side, std::max(1, opt.jobs), points);
  run_points(alone, 1, points);
  // The points arrive in order of completion. Ascending loci within a variant are needed later:
  // the summary takes the last two entries as the two largest, and the plot joins its points in
  // sequence.
  std::stable_sort(points.begin(), points.end(), [](const MemoryPoint& a, const MemoryPoint& b) {
    const int ia = variant_index(a.variant), ib = variant_index(b.variant);
    return ia != ib ? ia < ib : a.loci < b.loci;
  });
  return points;
}

int print_memory_summary(const std::vector<MemoryPoint>& points, const MemoryOptions& opt) {
  std::printf(
      "\nMemory series: SNP, 10 x 10 torus, 1000 diploids sampled (10 per deme);\n"
      "each run in a child process of its own (peak = its ru_maxrss)\n");
  std::printf("%-22s %7s %9s %10s %9s %11s %12s\n", "variant", "loci", "sets/thr", "peak MB", "run s",
              "trees MB", "peak/trees");
  for (const MemoryPoint& p : points) {
    char sets[16];
    std::snprintf(sets, sizeof sets, "%d/%d", p.data_sets, p.threads);
    if (!p.ok) {
      std::printf("%-22s %7d %9s  failed (address space %.1f GiB): %s\n", p.variant.c_str(), p.loci, sets,
                  p.limit_bytes / kGiB, p.error.c_str());
      continue;
    }
    // Rows with a .trees size print no mark, as their variant is timed and so runs by itself.
    const char* mark = p.side_by_side ? " *" : "";
    if (p.trees_bytes > 0)
      std::printf("%-22s %7d %9s %10.1f %9.2f %11.1f %12.2f\n", p.variant.c_str(), p.loci, sets,
                  mb(p.peak_rss_kb), p.seconds, p.trees_bytes / 1048576.0,
                  1024.0 * static_cast<double>(p.peak_rss_kb) / p.trees_bytes);
    else
      std::printf("%-22s %7d %9s %10.1f %9.2f%s\n", p.variant.c_str(), p.loci, sets, mb(p.peak_rss_kb),
                  p.seconds, mark);
  }
  std::printf(
      "  vcf+reftable: genepop=false, VCF_Output=true, Reference_Table=true; +genepop: the same with\n"
      "  genepop=true; trees: Tree_Sequence_Output=true alone; none: no output (the trees run without\n"
      "  its writer); 15 thr: vcf+reftable, 15 independent data sets on Parallel_Threads=15.\n"
      "  MB are MiB. * : run beside other points (its time shares the cores; only the trees/none\n"
      "  times are compared, and those run one at a time).\n");

  int missed = 0;
  // Counts a miss as a side effect, so it must be called exactly once for each target judged.
  auto verdict = [&missed](bool pass) {
    missed += !pass;
    return pass ? "PASS" : "FAIL";
  };
  // A target without its point is not counted as missed, whereas a failed run is.
  auto not_measured = [&opt](const char* what) {
    std::printf("  ----  %s not measured (the series stops at %d loci)\n", what, opt.max_loci);
  };
  auto failed = [&](const char* what, const MemoryPoint& p) {
    std::printf("  %s  %s: the run failed: %s\n", verdict(false), what, p.error.c_str());
  };
  std::printf("\nMemory targets\n");
  // Peaks at 10^5 loci, with and without Genepop.
  const struct {
    const char* variant;
    const char* what;
    double limit_mb;
  } peaks[] = {{"vcf+reftable", "vcf+reftable: peak at 10^5 loci", 600},
               {"vcf+reftable+genepop", "vcf+reftable+genepop: peak at 10^5 loci", 1024}};
  for (const auto& t : peaks) {
    const MemoryPoint* p = lookup(points, t.variant, 100000);
    if (p == nullptr)
      not_measured(t.what);
    else if (!p->ok)
      failed(t.what, *p);
    else
      std::printf("  %s  %s %.1f MB (target < %.0f MB)\n", verdict(mb(p->peak_rss_kb) < t.limit_mb), t.what,
                  mb(p->peak_rss_kb), t.limit_mb);
  }
  // Growth a locus of vcf+reftable: the least-squares slope of the peak
  // over the points of 10^3 loci and more, judged; the slope between the
  // two largest shown beside it.
  {
    // Stays in ascending order of loci. A single failed point fails the target, even if enough
    // others remain for a slope.
    std::vector<const MemoryPoint*> big;
    const MemoryPoint* bad = nullptr;
    for (const MemoryPoint& p : points) {
      if (p.variant != "vcf+reftable" || p.loci < 1000) continue;
      if (p.ok)
        big.push_back(&p);
      else if (bad == nullptr)
        bad = &p;
    }
    if (bad != nullptr) {
      failed("vcf+reftable: growth a locus (a point of 10^3 loci or more)", *bad);
    } else if (big.size() < 2) {
      not_measured("vcf+reftable: growth a locus (two points of 10^3 loci or more)");
    } else {
      // Centring on the means takes out the memory that does not depend on the loci. With two
      // points the result equals the plain slope: 10240 KB at 1000 loci and 28240 KB at 10000
      // differ by 18432000 bytes over 9000 loci, 2048 bytes a locus or 1.02 x the matrix, within
      // the limit of 2400. The loci counts are distinct, so sxx is above zero.
      double sx = 0, sy = 0;
      for (const MemoryPoint* p : big) {
        sx += p->loci;
        sy += 1024.0 * static_cast<double>(p->peak_rss_kb);
      }
      const double n = static_cast<double>(big.size()), mx = sx / n, my = sy / n;
      double sxy = 0, sxx = 0;
      for (const MemoryPoint* p : big) {
        const double dx = p->loci - mx;
        sxy += dx * (1024.0 * static_cast<double>(p->peak_rss_kb) - my);
        sxx += dx * dx;
      }
      const double slope = sxy / sxx;
      const MemoryPoint* hi = big[big.size() - 1];
      const MemoryPoint* lo = big[big.size() - 2];
      const double pair = 1024.0 * static_cast<double>(hi->peak_rss_kb - lo->peak_rss_kb) /
                          static_cast<double>(hi->loci - lo->loci);
      std::printf(
          "  %s  vcf+reftable: growth %.0f bytes a locus (least squares, %d to %d loci), %.2f x the matrix's "
          "%.0f (target <= 1.2 x)\n"
          "        between %d and %d loci: %.0f bytes a locus, %.2f x\n",
          verdict(slope <= 1.2 * kMatrixBytesPerLocus), slope, big.front()->loci, hi->loci,
          slope / kMatrixBytesPerLocus, kMatrixBytesPerLocus, lo->loci, hi->loci, pair,
          pair / kMatrixBytesPerLocus);
    }
  }
  // The tree sequence at 10^4 loci: its peak against its file, its time
  // against the run without the writer.
  const MemoryPoint* t = lookup(points, "trees", 10000);
  const MemoryPoint* n = lookup(points, "none", 10000);
  // The checks run in this order so that the ratio is formed only with a file size above zero. A
  // peak of 125 MB for a file of 100 MB gives 1.25 and passes.
  if (t == nullptr) {
    not_measured("trees at 10^4 loci");
  } else if (!t->ok) {
    failed("trees at 10^4 loci: peak against its file", *t);
  } else if (t->trees_bytes <= 0) {
    std::printf("  %s  trees at 10^4 loci: no .trees file written\n", verdict(false));
  } else {
    const double ratio = 1024.0 * static_cast<double>(t->peak_rss_kb) / t->trees_bytes;
    std::printf("  %s  trees at 10^4 loci: peak %.1f MB, file %.1f MB, ratio %.2f (target < 1.3)\n",
                verdict(ratio < 1.3), mb(t->peak_rss_kb), t->trees_bytes / 1048576.0, ratio);
  }
  // A failed trees run misses this target as well as the one above; if only the run without the
  // writer failed, its error is shown.
  if (t != nullptr && n != nullptr) {
    if (!t->ok || !n->ok)
      failed("trees at 10^4 loci: time against the run without the writer", t->ok ? *n : *t);
    else
      std::printf(
          "  %s  trees at 10^4 loci: run %.2f s with the writer, %.2f s without, ratio %.2f (target <= "
          "1.4)\n",
          verdict(t->seconds <= 1.4 * n->seconds), t->seconds, n->seconds, t->seconds / n->seconds);
  }
  // Every thread.
  {
    const char* what = "vcf+reftable, 15 data sets of 10^4 loci on 15 threads: peak";
    const MemoryPoint* p = lookup(points, "vcf+reftable 15 thr", 10000);
    // This point needs a series up to 100000 although it has only 10^4 loci: with
    // --memory-series=10000 it is left out, hence a message of its own.
    if (p == nullptr)
      std::printf("  ----  %s not measured (run with the 10^5 points, --memory-series=100000)\n", what);
    else if (!p->ok)
      failed(what, *p);
    else
      std::printf("  %s  %s %.1f MB (target < 4096 MB)\n", verdict(mb(p->peak_rss_kb) < 4096), what,
                  mb(p->peak_rss_kb));
  }
  std::printf("  %d memory target(s) missed\n", missed);
  return missed;
}

std::string memory_svg(const std::vector<MemoryPoint>& points) {
  constexpr double kW = 560, kH = 340, kLeft = 64, kTop = 40;
  constexpr double kWidth = kLeft + kW + 170, kHeight = kTop + kH + 56;
  const char* colours[] = {"#1b6ca8", "#d1495b", "#2e8b57", "#8c6d1f", "#6a3d9a"};
  // `lo` starts above any peak. If no point is usable it stays there, and the check after the loop
  // sets it to 1, so that the logarithms below remain finite.
  double lo = 1e300, hi = 4096;  // room for the 4 GB line
  for (const MemoryPoint& p : points)
    if (p.ok && p.peak_rss_kb > 0) {
      lo = std::min(lo, mb(p.peak_rss_kb));
      hi = std::max(hi, mb(p.peak_rss_kb));
    }
  if (lo > hi) lo = 1;
  // The axis covers whole decades, and at least one, so py does not divide by zero. A smallest
  // peak of 30 MB and the 4096 MB line give 10 to 10000 MB.
  const double ylo = std::floor(std::log10(lo)), yhi = std::max(ylo + 1, std::ceil(std::log10(hi)));
  // One locus falls on the left edge at 64, 1000 loci at 64 + 3/5 * 560 = 400, and 10^5 on the
  // right edge at 624.
  auto px = [&](double loci) { return kLeft + std::log10(loci) / 5 * kW; };
  auto py = [&](double v) { return kTop + kH - (std::log10(v) - ylo) / (yhi - ylo) * kH; };
  std::ostringstream os;
  // Numbers come out with one decimal, which is why the decade labels go through llround: 100, not
  // 100.0.
  os.setf(std::ios::fixed);
  os.precision(1);
  os << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth << "\" height=\"" << kHeight
     << "\" viewBox=\"0 0 " << kWidth << ' ' << kHeight << "\" font-family=\"sans-serif\" font-size=\"11\">\n"
     << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
     << "<text x=\"" << kLeft + kW / 2 << "\" y=\"" << kTop - 16
     << "\" text-anchor=\"middle\" font-size=\"13\">peak resident memory (MB) against loci: SNP, 1000 "
        "diploids on a "
        "10 x 10 torus</text>\n"
     << "<rect x=\"" << kLeft << "\" y=\"" << kTop << "\" width=\"" << kW << "\" height=\"" << kH
     << "\" fill=\"none\" stroke=\"#444\"/>\n";
  for (int e = 0; e <= 5; ++e) {
    const double x = px(std::pow(10.0, e));
    os << "<line x1=\"" << x << "\" y1=\"" << kTop << "\" x2=\"" << x << "\" y2=\"" << kTop + kH
       << "\" stroke=\"#ddd\"/>\n<text x=\"" << x << "\" y=\"" << kTop + kH + 16
       << "\" text-anchor=\"middle\">10<tspan dy=\"-5\" font-size=\"8\">" << e << "</tspan></text>\n";
  }
  os << "<text x=\"" << kLeft + kW / 2 << "\" y=\"" << kTop + kH + 36
     << "\" text-anchor=\"middle\">loci</text>\n";
  for (int e = static_cast<int>(ylo); e <= static_cast<int>(yhi); ++e) {
    const double y = py(std::pow(10.0, e));
    os << "<line x1=\"" << kLeft << "\" y1=\"" << y << "\" x2=\"" << kLeft + kW << "\" y2=\"" << y
       << "\" stroke=\"#ddd\"/>\n<text x=\"" << kLeft - 6 << "\" y=\"" << y + 4 << "\" text-anchor=\"end\">"
       << std::llround(std::pow(10.0, e)) << "</text>\n";
  }
  // The targets on the peak, in the colour of their variant.
  const struct {
    double mb;
    // Index into `colours`, equal to the row of the variant in kVariants.
    int colour;
    const char* label;
  } lines[] = {{600, 0, "target 600 MB (10^5 loci)"},
               {1024, 1, "target 1 GB with Genepop (10^5 loci)"},
               {4096, 4, "target 4 GB, 15 threads (10^4 loci)"}};
  for (const auto& l : lines) {
    const double y = py(l.mb);
    os << "<line x1=\"" << kLeft << "\" y1=\"" << y << "\" x2=\"" << kLeft + kW << "\" y2=\"" << y
       << "\" stroke=\"" << colours[l.colour]
       << "\" stroke-opacity=\"0.6\" stroke-dasharray=\"5,4\"/>\n<text x=\"" << kLeft + 4 << "\" y=\""
       << y - 4 << "\" fill=\"" << colours[l.colour] << "\">" << l.label << "</text>\n";
  }
  // One line per variant; a variant of one point (15 threads) as a square.
  double ly = kTop + 10;
  for (std::size_t vi = 0; vi < std::size(kVariants); ++vi) {
    const Variant& v = kVariants[vi];
    const char* colour = colours[vi % std::size(colours)];
    // Collects the coordinates of the line while the markers go straight to `os`, since only the
    // final count tells whether there is a line to draw. A failed point is skipped and its
    // neighbours are joined directly.
    std::ostringstream line;
    line.setf(std::ios::fixed);
    line.precision(1);
    int count = 0;
    for (const MemoryPoint& p : points) {
      if (!p.ok || p.variant != v.name || p.peak_rss_kb <= 0) continue;
      const double x = px(p.loci), y = py(mb(p.peak_rss_kb));
      line << (count++ ? " " : "") << x << ',' << y;
      if (v.threads > 1)
        os << "<rect x=\"" << x - 4.5 << "\" y=\"" << y - 4.5
           << "\" width=\"9\" height=\"9\" fill=\"none\" stroke=\"" << colour
           << "\" stroke-width=\"1.6\"/>\n";
      else
        os << "<circle cx=\"" << x << "\" cy=\"" << y << "\" r=\"3.5\" fill=\"" << colour << "\"/>\n";
    }
    if (count > 1)
      // Genepop's line dashed, so that it shows where it lies on the line without Genepop.
      os << "<polyline points=\"" << line.str() << "\" fill=\"none\" stroke=\"" << colour
         << "\" stroke-width=\"1.6\"" << (vi == 1 ? " stroke-dasharray=\"6,4\"" : "") << "/>\n";
    // Legend, right of the panel.
    const double lx = kLeft + kW + 16;
    if (v.threads > 1)
      os << "<rect x=\"" << lx - 4.5 << "\" y=\"" << ly - 8.5
         << "\" width=\"9\" height=\"9\" fill=\"none\" stroke=\"" << colour << "\" stroke-width=\"1.6\"/>\n";
    else
      os << "<circle cx=\"" << lx << "\" cy=\"" << ly - 4 << "\" r=\"3.5\" fill=\"" << colour << "\"/>\n";
    os << "<text x=\"" << lx + 9 << "\" y=\"" << ly << "\">" << v.name << "</text>\n";
    // Every variant takes a legend row, with or without points, so the rows stay in place: the
    // first at y = 50, the fifth at 122.
    ly += 18;
  }
  os << "</svg>\n";
  return os.str();
}

}  // namespace gridelle::bench
