#include "memory_series.hpp"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/console.hpp"
#include "driver/run.hpp"

namespace gridelle::bench {

namespace fs = std::filesystem;

namespace {

// The variants: which outputs a run writes. "none" is the run of the
// tree-sequence variant without its writer.
struct Variant {
  const char* name;
  const char* lines;
  int max_loci;  // the largest number of loci it runs at (the tree sequences stop at 10^4)
};

constexpr Variant kVariants[] = {
    {"vcf+reftable", "genepop=false\nVCF_Output=true\nReference_Table=true\n", 100000},
    {"vcf+reftable+genepop", "genepop=true\nVCF_Output=true\nReference_Table=true\n", 100000},
    {"trees", "genepop=false\nTree_Sequence_Output=true\n", 10000},
    {"none", "genepop=false\n", 10000},
};

const Variant* find_variant(const std::string& name) {
  for (const Variant& v : kVariants)
    if (name == v.name) return &v;
  return nullptr;
}

// The result a child sends back.
struct ChildResult {
  bool ok = false;
  double seconds = 0;
  double trees_bytes = 0;
};

// Runs one point in a child process: a scratch directory, the settings
// file, Run::main; the peak resident size is the child's, from wait4.
MemoryPoint run_point(const Variant& v, int loci) {
  MemoryPoint p;
  p.variant = v.name;
  p.loci = loci;
  std::fflush(nullptr);
  int fds[2];
  if (::pipe(fds) != 0) return p;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return p;
  }
  if (pid == 0) {
    ::close(fds[0]);
    ChildResult r;
    std::string templ = (fs::temp_directory_path() / "gridelle-memory-XXXXXX").string();
    if (::mkdtemp(templ.data()) != nullptr) {
      const fs::path dir = templ;
      try {
        fs::current_path(dir);
        std::ofstream(dir / "GridelleSettings.txt", std::ios::binary) << memory_settings(v.name, loci);
        std::ostringstream out, err;
        std::istringstream in;
        Console con(out, err, in, false);
        Run run(con);
        char name[] = "gridelle";
        char* argv[] = {name, nullptr};
        const auto t0 = std::chrono::steady_clock::now();
        const int status = run.main(1, argv);
        r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        r.ok = status == 0;
        std::error_code ec;
        const auto size = fs::file_size(dir / "mem_1.trees", ec);
        if (!ec) r.trees_bytes = static_cast<double>(size);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "memory series %s, %d loci: %s\n", v.name, loci, e.what());
      }
      std::error_code ec;
      fs::current_path(fs::temp_directory_path(), ec);
      fs::remove_all(dir, ec);
    }
    const ssize_t n = ::write(fds[1], &r, sizeof r);
    ::_exit(n == static_cast<ssize_t>(sizeof r) ? 0 : 1);
  }
  ::close(fds[1]);
  ChildResult r;
  const ssize_t n = ::read(fds[0], &r, sizeof r);
  ::close(fds[0]);
  int status = 0;
  rusage ru{};
  ::wait4(pid, &status, 0, &ru);
  if (n == static_cast<ssize_t>(sizeof r) && r.ok && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    p.ok = true;
    p.seconds = r.seconds;
    p.trees_bytes = r.trees_bytes;
    p.peak_rss_kb = ru.ru_maxrss;
  }
  return p;
}

const MemoryPoint* find_point(const std::vector<MemoryPoint>& points, const char* variant, int loci) {
  for (const MemoryPoint& p : points)
    if (p.ok && p.variant == variant && p.loci == loci) return &p;
  return nullptr;
}

double mb(long kb) { return static_cast<double>(kb) / 1024.0; }

}  // namespace

std::string memory_settings(const std::string& variant, int loci) {
  const Variant* v = find_variant(variant);
  if (v == nullptr) throw std::invalid_argument("no variant " + variant);
  // A 10 x 10 torus of demes of 10 diploids, every individual sampled: 1000
  // diploids, 2000 genes; one SNP per locus; one data set, one thread.
  std::string s = "% memory series: " + variant + ", " + std::to_string(loci) + " loci\n";
  s += "Data_File_Name=mem\nRun_Number=1\nRandom_Seeds=3301\nLocus_Number=" + std::to_string(loci) + "\n";
  s += "Mutation_Model=SNP\nPloidy=Diploid\nParallel_Threads=1\n";
  s += v->lines;
  s += "Lattice_Boundaries=Circular\nMax_Lattice_SizeX=10\nMax_Lattice_SizeY=10\n"
       "Sample_SizeX=10\nSample_SizeY=10\nMin_Sample_CoordinateX=1\nMin_Sample_CoordinateY=1\n"
       "Void_Sample_Node=1\nInd_Per_Pop_Sampled=10\n"
       "Ind_Per_Pop0=10\nLattice_SizeX0=10\nLattice_SizeY0=10\nVoid_Nodes0=1\n"
       "Dispersal_Distribution0=g\nTotal_Emigration_Rate0=0.3\nGeometric_Shape0=0.5\ndisp_max0=3\n"
       "Gn1=2147483647\nGn2=2147483647\nGn3=2147483647\n";
  for (int ph = 1; ph < 4; ++ph)
    s += "Lattice_SizeX" + std::to_string(ph) + "=10\nLattice_SizeY" + std::to_string(ph) +
         "=10\nVoid_Nodes" + std::to_string(ph) + "=1\n";
  s += "EndOfSettings\n";
  return s;
}

std::vector<MemoryPoint> run_memory_series(int max_loci) {
  std::vector<MemoryPoint> points;
  for (int loci = 1; loci <= max_loci && loci <= 100000; loci *= (loci == 1 ? 100 : 10)) {
    for (const Variant& v : kVariants) {
      if (loci > v.max_loci) continue;
      std::fprintf(stderr, "memory series: %s, %d loci\n", v.name, loci);
      points.push_back(run_point(v, loci));
    }
  }
  return points;
}

void print_memory_summary(const std::vector<MemoryPoint>& points) {
  std::printf(
      "\nMemory series: SNP, 10 x 10 torus, 1000 diploids sampled (10 per deme), one data set, one "
      "thread;\neach run in a child process of its own (peak = its ru_maxrss)\n");
  std::printf("%-22s %7s %10s %9s %11s %12s\n", "variant", "loci", "peak MB", "run s", "trees MB",
              "peak/trees");
  for (const MemoryPoint& p : points) {
    if (!p.ok) {
      std::printf("%-22s %7d  failed\n", p.variant.c_str(), p.loci);
      continue;
    }
    if (p.trees_bytes > 0)
      std::printf("%-22s %7d %10.1f %9.2f %11.1f %12.2f\n", p.variant.c_str(), p.loci, mb(p.peak_rss_kb),
                  p.seconds, p.trees_bytes / 1048576.0,
                  1024.0 * static_cast<double>(p.peak_rss_kb) / p.trees_bytes);
    else
      std::printf("%-22s %7d %10.1f %9.2f %11s %12s\n", p.variant.c_str(), p.loci, mb(p.peak_rss_kb),
                  p.seconds, "-", "-");
  }
  std::printf(
      "  vcf+reftable: genepop=false, VCF_Output=true, Reference_Table=true; +genepop: the same with\n"
      "  genepop=true; trees: Tree_Sequence_Output=true alone; none: no output (the trees run without\n"
      "  its writer)\n");

  // The targets of genotypes held locus by locus, shown as information
  // (INFO: met / not met); they count in no verdict.
  std::printf("\nMemory targets (information only, not counted as missed)\n");
  auto mark = [](bool met) { return met ? "met    " : "not met"; };
  const double genes = 2000;  // SNP states in one byte each: the matrix takes 2000 bytes a locus
  for (const char* variant : {"vcf+reftable", "vcf+reftable+genepop"}) {
    const double limit_mb = std::string(variant) == "vcf+reftable" ? 600 : 1024;
    if (const MemoryPoint* p = find_point(points, variant, 100000))
      std::printf("  INFO %s  %s: peak at 10^5 loci %.1f MB (target < %.0f MB)\n",
                  mark(mb(p->peak_rss_kb) < limit_mb), variant, mb(p->peak_rss_kb), limit_mb);
    else
      std::printf("  INFO -------  %s: peak at 10^5 loci not measured (--memory-series=100000)\n", variant);
  }
  // Growth per locus between the two largest points of the first variant.
  {
    const MemoryPoint* hi = nullptr;
    const MemoryPoint* lo = nullptr;
    for (const MemoryPoint& p : points) {
      if (!p.ok || p.variant != "vcf+reftable") continue;
      if (hi == nullptr || p.loci > hi->loci) {
        lo = hi;
        hi = &p;
      } else if (lo == nullptr || p.loci > lo->loci) {
        lo = &p;
      }
    }
    if (hi != nullptr && lo != nullptr) {
      const double per_locus = 1024.0 * static_cast<double>(hi->peak_rss_kb - lo->peak_rss_kb) /
                               static_cast<double>(hi->loci - lo->loci);
      std::printf(
          "  INFO %s  vcf+reftable: growth %d -> %d loci %.0f bytes a locus, %.2f x the matrix's %.0f "
          "(target <= 1.2 x)\n",
          mark(per_locus <= 1.2 * genes), lo->loci, hi->loci, per_locus, per_locus / genes, genes);
    }
  }
  const MemoryPoint* t = find_point(points, "trees", 10000);
  const MemoryPoint* n = find_point(points, "none", 10000);
  if (t != nullptr && t->trees_bytes > 0) {
    const double ratio = 1024.0 * static_cast<double>(t->peak_rss_kb) / t->trees_bytes;
    std::printf("  INFO %s  trees at 10^4 loci: peak %.1f MB, file %.1f MB, ratio %.2f (target < 1.3)\n",
                mark(ratio < 1.3), mb(t->peak_rss_kb), t->trees_bytes / 1048576.0, ratio);
  } else {
    std::printf("  INFO -------  trees at 10^4 loci not measured (--memory-series=10000)\n");
  }
  if (t != nullptr && n != nullptr && n->seconds > 0)
    std::printf(
        "  INFO %s  trees at 10^4 loci: run %.2f s with the writer, %.2f s without, ratio %.2f "
        "(target <= 1.4)\n",
        mark(t->seconds <= 1.4 * n->seconds), t->seconds, n->seconds, t->seconds / n->seconds);
}

}  // namespace gridelle::bench
