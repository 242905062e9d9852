// The benchmark suite: every scenario in a child process of its own, their
// rounds in turn, then the generator against std::mt19937 in the same tight
// loop, then the targets.
//
//   gridelle_bench [Google Benchmark flags] [--loci-scale=X] [--rounds=N] [--scale-rounds=N]
//                  [--scale-svg=FILE] [--no-pin] [--strict]
//       (--rounds: rounds per scenario, all measured; by default 9, fewer
//       (at least 5) if the rounds take more than 140 s; --scale-rounds:
//       rounds per scenario of the scale series, 3 by default;
//       --scale-svg: the plot of the scale series to FILE; --no-pin: rounds
//       not pinned to one CPU; --strict: exit status 1 when a target is
//       missed)
//   gridelle_bench --verify   (each scenario at one locus through Run::main
//       and through the benchmark's locus loop: the same draws?)
//   gridelle_bench --run-scenario=NAME [--loci=N]   (one scenario in this
//       process, simulation only: for perf and callgrind)
//   gridelle_bench --print-settings=NAME   (the scenario's settings file)
//   --memory-series=N: the memory series up to N loci (100000 by default,
//       the whole series with its 15-thread point; 0: not run);
//       --memory-jobs=N: its points without a time target run N at once (3
//       by default); --memory-svg=FILE: its plot to FILE; --memory-only: the
//       memory series alone (--strict applies to its targets)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "draws.hpp"
#include "memory_series.hpp"
#include "scale_report.hpp"
#include "scenario_run.hpp"
#include "scenarios.hpp"

namespace gb = gridelle::bench;

namespace {

constexpr std::int64_t kBlock = 1 << 16;  // uniforms per iteration of the generator benchmarks

// The benchmarks run twice. The first pass only learns which benchmarks the
// command line selects (every benchmark skips itself, nothing is shown); the
// selected scenarios are then measured together, their rounds in turn; the
// second pass runs the generator benchmarks and reports the scenarios'
// figures.
struct Results {
  bool selecting = true;
  std::vector<std::string> selected;           // scenarios, in the order of the first pass
  std::map<std::string, double> ns_per_draw;   // generator -> median ns per uniform
  std::map<std::string, gb::Figures> figures;  // scenario -> figures
};

// Shows nothing (the first pass).
class Silent : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>&) override {}
};

// The console table, and the figures collected on the way.
class Reporter : public benchmark::ConsoleReporter {
 public:
  explicit Reporter(Results& r) : r_(r) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const std::string name = run.run_name.str();
      if (name.rfind("generator/", 0) == 0 && run.aggregate_name == "median")
        r_.ns_per_draw[name.substr(10, name.find('/', 10) - 10)] =
            run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit) / kBlock;
    }
    ConsoleReporter::ReportRuns(runs);
  }

 private:
  Results& r_;
};

template <class Gen>
void generator_benchmark(benchmark::State& state, const Results& r) {
  if (r.selecting) {
    state.SkipWithError("selection pass");
    return;
  }
  Gen g(20250101u);
  for (auto _ : state) gb::draw_uniforms(g, kBlock);
  state.SetItemsProcessed(state.iterations() * kBlock);
}

// How the scenarios are measured.
struct Measure {
  int rounds = gb::kDefaultRounds;
  bool rounds_given = false;  // --rounds: no time budget
  int scale_rounds = 3;       // rounds of each scenario of the scale series (no time budget)
  bool pin = true;
};

// Without --rounds: no new round after this many seconds of rounds, once
// every scenario has kMinRounds.
constexpr double kRoundsBudgetSeconds = 140;
constexpr int kMinRounds = 5;

void scenario_benchmark(benchmark::State& state, const gb::Scenario& sc, Results& r) {
  if (r.selecting) {
    if (std::find(r.selected.begin(), r.selected.end(), sc.name) == r.selected.end()) r.selected.push_back(sc.name);
    state.SkipWithError("selection pass");
    return;
  }
  gb::Figures f;
  auto it = r.figures.find(sc.name);
  if (it != r.figures.end()) f = it->second;
  for (auto _ : state) state.SetIterationTime(f.ok ? f.sim_seconds : 0);
  if (!f.ok) {
    state.SkipWithError(f.error);
    return;
  }
  const double lg = static_cast<double>(f.lineage_generations);
  state.counters["ms/locus"] = 1e3 * f.sim_seconds / f.loci;
  state.counters["LG/s"] = lg / f.sim_seconds;
  state.counters["draws/LG"] = static_cast<double>(f.draws()) / lg;
  state.counters["peak_MB"] = static_cast<double>(f.peak_rss_kb) / 1024.0;
  state.counters["efficiency"] = f.efficiency();
  state.counters["eff_lo"] = f.min_round_efficiency();
  state.counters["eff_hi"] = f.max_round_efficiency();
}

// Prints the tables and the targets; returns the number of missed targets.
int print_summary(const Results& r, const std::vector<gb::Scenario>& scenarios, long baseline_kb) {
  std::printf("\n%-24s %6s %10s %10s %10s %8s %8s %8s %8s %7s %10s  %-20s\n", "scenario", "loci", "ms/locus",
              "LG/locus", "LG/s", "ns/LG", "draws/LG", "mut.draw", "ns/draw", "peak MB", "efficiency",
              "per round: min  med  max");
  for (const gb::Scenario& sc : scenarios) {
    auto it = r.figures.find(sc.name);
    if (it == r.figures.end()) continue;
    const gb::Figures& f = it->second;
    if (!f.ok) {
      std::printf("%-24s  failed: %s\n", sc.name.c_str(), f.error);
      continue;
    }
    const double lg = static_cast<double>(f.lineage_generations);
    std::printf("%-24s %6d %10.3f %10.4g %10.4g %8.2f %8.3f %7.1f%% %8.3f %7.1f %10.3f  %9.3f %5.3f %5.3f\n",
                sc.name.c_str(), f.loci, 1e3 * f.sim_seconds / f.loci, lg / f.loci, lg / f.sim_seconds,
                1e9 * f.sim_seconds / lg, static_cast<double>(f.draws()) / lg,
                100.0 * static_cast<double>(f.mutation_draws) / static_cast<double>(f.draws()),
                f.tight_ns_per_draw(), static_cast<double>(f.peak_rss_kb) / 1024.0, f.efficiency(), f.min_round_efficiency(),
                f.median_round_efficiency(), f.max_round_efficiency());
  }
  // Every round, in the order measured.
  std::printf("\nRounds: the CPU of each round, its locus loop and tight loop (ms), their ratio; then the sums\n"
              "over the chunks, each in its fastest round, which make the figures above\n");
  for (const gb::Scenario& sc : scenarios) {
    auto it = r.figures.find(sc.name);
    if (it == r.figures.end() || !it->second.ok) continue;
    const gb::Figures& f = it->second;
    char chunks[32];
    std::snprintf(chunks, sizeof chunks, "%d chunks", f.chunks);
    std::printf("  %-24s %-11s cpu  ", sc.name.c_str(), chunks);
    for (int k = 0; k < f.rounds; ++k) {
      if (f.cpu_round[k] >= 0)
        std::printf(" %7d", f.cpu_round[k]);
      else
        std::printf(" %7s", "-");
    }
    std::printf("\n  %-36s sim  ", "");
    for (int k = 0; k < f.rounds; ++k) std::printf(" %7.1f", 1e3 * f.sim_round[k]);
    std::printf("   chunks %7.1f\n  %-36s tight", 1e3 * f.sim_seconds, "");
    for (int k = 0; k < f.rounds; ++k) std::printf(" %7.1f", 1e3 * f.tight_round[k]);
    std::printf("   chunks %7.1f\n  %-36s ratio", 1e3 * f.tight_seconds, "");
    for (int k = 0; k < f.rounds; ++k) std::printf(" %7.3f", f.round_efficiency(k));
    std::printf("   chunks %7.3f\n", f.efficiency());
    std::printf("  %-36s peak resident %.1f MB after the first round, %.1f MB after the last\n", "",
                static_cast<double>(f.peak_rss_kb) / 1024.0, static_cast<double>(f.peak_rss_last_kb) / 1024.0);
  }
  for (const gb::Scenario& sc : scenarios) std::printf("  %-24s %s\n", sc.name.c_str(), sc.description.c_str());
  std::printf(
      "  LG = lineage-generations (sum over generations of the lineages present); draws count every\n"
      "  uniform of the locus loop (genealogy, locus rate, mutation pass; mut.draw = share of the last two);\n"
      "  each scenario runs in a child process of its own, R rounds taken in turn with the other scenarios;\n"
      "  a round is a fresh run of the locus loop (same seed, same draws) cut into chunks of 2^20 LG, each\n"
      "  timed and followed at once by the tight loop of its uniforms, timed; a chunk counts with the round\n"
      "  in which the two took least time together. ms/locus, LG/s, ns/LG and ns/draw (one MTRand uniform\n"
      "  in the tight loop) come from the sums over the chunks; efficiency = tight loop / locus loop;\n"
      "  per round = the same ratio in each round alone.\n"
      "  Peak MB = ru_maxrss of the scenario's own child process at the end of its first round\n"
      "  (an idle child: %.1f MB).\n",
      static_cast<double>(baseline_kb) / 1024.0);

  int missed = 0;
  auto verdict = [&missed](bool pass) {
    missed += !pass;
    return pass ? "PASS" : "FAIL";
  };
  std::printf("\nTargets\n");
  auto fig = [&](const std::string& name) -> const gb::Figures* {
    auto it = r.figures.find(name);
    return it != r.figures.end() && it->second.ok ? &it->second : nullptr;
  };
  // Generator.
  auto mt = r.ns_per_draw.find("MTRand");
  auto st = r.ns_per_draw.find("std_mt19937");
  if (mt != r.ns_per_draw.end() && st != r.ns_per_draw.end())
    std::printf("  %s  generator: MTRand %.3f ns/uniform, std::mt19937 %.3f ns/uniform (ratio %.3f, target <= 1)\n",
                verdict(mt->second <= st->second), mt->second, st->second, mt->second / st->second);
  // Efficiency.
  const std::vector<std::pair<std::string, double>> eff{{"s1_deme_iam", 0.5},
                                                        {"s2_torus_pareto", 0.5},
                                                        {"s3_torus_void_nodes", 0.25},
                                                        {"s4_chain_absorbing", 0.5},
                                                        {"s6_torus_500", 0.5}};
  // A scenario that was run and gave no figures misses its targets.
  for (const auto& [name, f] : r.figures)
    if (!f.ok) std::printf("  %s  %s gave no figures: %s\n", verdict(false), name.c_str(), f.error);
  for (const auto& [name, target] : eff)
    if (const gb::Figures* f = fig(name))
      std::printf("  %s  efficiency %-22s %.3f (target >= %.2f)\n", verdict(f->efficiency() >= target),
                  name.c_str(), f->efficiency(), target);
  if (const gb::Figures* f = fig("s5_deme_smm_mu01"))
    std::printf("  ----  efficiency %-22s %.3f (no target)\n", "s5_deme_smm_mu01", f->efficiency());
  // Linearity. The host's speed drifts, by tens of percent between the two
  // scenarios' chunks, and moves the ratio of their ns/LG with it; each
  // chunk's tight loop ran right after it on the same CPU, so the time per
  // LG in uniforms of those loops (ns/LG over the tight loop's ns per
  // uniform) is the cost of a lineage-generation with the host's speed taken
  // out. That ratio is judged; the ns/LG figures are shown beside it.
  const gb::Figures* a = fig("s2_torus_pareto");
  const gb::Figures* b = fig("s2b_torus_pareto_40x40");
  if (a && b) {
    const double ta = 1e9 * a->sim_seconds / static_cast<double>(a->lineage_generations);
    const double tb = 1e9 * b->sim_seconds / static_cast<double>(b->lineage_generations);
    const double ua = ta / a->tight_ns_per_draw();
    const double ub = tb / b->tight_ns_per_draw();
    std::printf("  %s  linearity: %.2f uniforms' time per LG with 20x20 spaced 5 (%d genes), %.2f with 40x40 "
                "spaced 2 (%d genes): ratio %.3f (target <= 1.20)\n",
                verdict(ub <= 1.2 * ua), ua, a->n_genes, ub, b->n_genes, ub / ua);
    std::printf("        in ns per LG: %.2f and %.2f, ratio %.3f (the host's drift between the two included)\n", ta,
                tb, tb / ta);
  }
  // Memory.
  if (const gb::Figures* f = fig("s6_torus_500"))
    std::printf("  %s  peak memory s6_torus_500: %.1f MB (target < 100 MB)\n", verdict(f->peak_rss_kb < 100 * 1024),
                static_cast<double>(f->peak_rss_kb) / 1024.0);
  if (const gb::Figures* f = fig("s3_torus_void_nodes")) {
    const double mb = 1048576.0;
    std::printf(
        "  %s  memory s3_torus_void_nodes: heap held by the run %.2f MB; its tables at the program's sizes\n"
        "        %.2f MB (per-origin dispersal tables %.2f MB, held %.2f MB; node table %.2f MB, held %.2f "
        "MB):\n"
        "        ratio %.3f (target <= 1.10);\n"
        "        peak resident %.2f MB, %.2f MB above the resident size before the run tables\n",
        verdict(f->heap_held_bytes <= 1.1 * f->part_table_bytes), f->heap_held_bytes / mb,
        f->part_table_bytes / mb, f->origin_tables_part_bytes / mb, f->origin_tables_held_bytes / mb,
        f->node_table_part_bytes / mb, f->node_table_held_bytes / mb,
        f->heap_held_bytes / f->part_table_bytes, static_cast<double>(f->peak_rss_kb) / 1024.0,
        static_cast<double>(f->peak_rss_kb - f->rss_before_tables_kb) / 1024.0);
  }
  std::printf("  %d target(s) missed\n", missed);
  return missed;
}

bool starts_with(const char* arg, const char* prefix) { return std::strncmp(arg, prefix, std::strlen(prefix)) == 0; }

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  double scale = 1.0;
  bool verify = false;
  bool print = false;
  bool strict = false;
  Measure measure;
  std::string only;
  std::string scale_svg;
  int loci = 0;
  gb::MemoryOptions memory;
  std::string memory_svg;
  bool memory_only = false;
  for (int i = 1; i < argc; ++i) {
    if (starts_with(argv[i], "--loci-scale=")) {
      scale = std::atof(argv[i] + 13);
    } else if (starts_with(argv[i], "--rounds=")) {
      measure.rounds = std::atoi(argv[i] + 9);
      measure.rounds_given = true;
      if (measure.rounds < 1 || measure.rounds > gb::kMaxRounds) {
        std::fprintf(stderr, "--rounds must be between 1 and %d\n", gb::kMaxRounds);
        return 2;
      }
    } else if (starts_with(argv[i], "--scale-rounds=")) {
      measure.scale_rounds = std::atoi(argv[i] + 15);
      if (measure.scale_rounds < 1 || measure.scale_rounds > gb::kMaxRounds) {
        std::fprintf(stderr, "--scale-rounds must be between 1 and %d\n", gb::kMaxRounds);
        return 2;
      }
    } else if (starts_with(argv[i], "--scale-svg=")) {
      scale_svg = argv[i] + 12;
    } else if (std::strcmp(argv[i], "--no-pin") == 0) {
      measure.pin = false;
    } else if (std::strcmp(argv[i], "--strict") == 0) {
      strict = true;
    } else if (std::strcmp(argv[i], "--verify") == 0) {
      verify = true;
    } else if (starts_with(argv[i], "--run-scenario=")) {
      only = argv[i] + 15;
    } else if (starts_with(argv[i], "--print-settings=")) {
      only = argv[i] + 17;
      print = true;
    } else if (starts_with(argv[i], "--memory-series=")) {
      memory.max_loci = std::atoi(argv[i] + 16);
      if (memory.max_loci < 0 || memory.max_loci > 100000) {
        std::fprintf(stderr, "--memory-series must be between 0 and 100000\n");
        return 2;
      }
    } else if (starts_with(argv[i], "--memory-jobs=")) {
      memory.jobs = std::atoi(argv[i] + 14);
      if (memory.jobs < 1 || memory.jobs > 16) {
        std::fprintf(stderr, "--memory-jobs must be between 1 and 16\n");
        return 2;
      }
    } else if (starts_with(argv[i], "--memory-svg=")) {
      memory_svg = argv[i] + 13;
    } else if (std::strcmp(argv[i], "--memory-only") == 0) {
      memory_only = true;
    } else if (starts_with(argv[i], "--loci=")) {
      loci = std::atoi(argv[i] + 7);
    } else {
      std::fprintf(stderr, "unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  std::vector<gb::Scenario> scenarios = gb::all_scenarios(scale);

  const std::vector<gb::Scenario> scale_series = gb::scale_scenarios(scale);

  if (!only.empty()) {
    std::vector<gb::Scenario> every = scenarios;
    every.insert(every.end(), scale_series.begin(), scale_series.end());
    for (gb::Scenario sc : every) {
      if (sc.name != only) continue;
      if (loci > 0) {
        sc.loci = loci;
        sc.settings = gb::with_loci(sc.settings, loci);
      }
      if (print) {
        std::fputs(sc.settings.c_str(), stdout);
        return 0;
      }
      gb::RunOptions opt;
      opt.count = false;
      const gb::Figures f = gb::run_scenario(sc, opt);
      if (!f.ok) {
        std::fprintf(stderr, "%s\n", f.error);
        return 1;
      }
      std::printf("%s: %d loci in %.3f s, %.4g lineage-generations, %.2f ns per lineage-generation\n",
                  sc.name.c_str(), f.loci, f.sim_seconds, static_cast<double>(f.lineage_generations),
                  1e9 * f.sim_seconds / static_cast<double>(f.lineage_generations));
      return 0;
    }
    std::fprintf(stderr, "no scenario %s\n", only.c_str());
    return 2;
  }

  if (verify) {
    int bad = 0;
    std::vector<gb::Scenario> every = scenarios;
    every.insert(every.end(), scale_series.begin(), scale_series.end());
    for (const gb::Scenario& sc : every) {
      const std::string msg = gb::verify_scenario(sc);
      std::printf("verify %-24s %s\n", sc.name.c_str(), msg.empty() ? "same draws as Run::main" : msg.c_str());
      bad += !msg.empty();
    }
    return bad ? 1 : 0;
  }

  // The memory series: its table, its targets and its plot; returns the
  // number of targets missed.
  auto memory_series = [&]() {
    const std::vector<gb::MemoryPoint> points = gb::run_memory_series(memory);
    const int missed = gb::print_memory_summary(points, memory);
    if (!memory_svg.empty()) {
      if (FILE* out = std::fopen(memory_svg.c_str(), "w")) {
        const std::string svg = gb::memory_svg(points);
        std::fwrite(svg.data(), 1, svg.size(), out);
        std::fclose(out);
        std::printf("  the plot of the memory series: %s\n", memory_svg.c_str());
      } else {
        std::fprintf(stderr, "cannot write %s\n", memory_svg.c_str());
      }
    }
    return missed;
  };
  if (memory_only) {
    const auto t0 = std::chrono::steady_clock::now();
    const int missed = memory_series();
    std::printf("  memory series: %.0f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    return strict && missed > 0 ? 1 : 0;
  }

  Results results;
  benchmark::RegisterBenchmark("generator/MTRand",
                               [&results](benchmark::State& st) { generator_benchmark<gridelle::MTRand>(st, results); })
      ->Repetitions(5)
      ->ReportAggregatesOnly(true);
  benchmark::RegisterBenchmark("generator/std_mt19937",
                               [&results](benchmark::State& st) { generator_benchmark<std::mt19937>(st, results); })
      ->Repetitions(5)
      ->ReportAggregatesOnly(true);
  for (const gb::Scenario& sc : scenarios)
    benchmark::RegisterBenchmark(("scenario/" + sc.name).c_str(),
                                 [&sc, &results](benchmark::State& st) { scenario_benchmark(st, sc, results); })
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
  for (const gb::Scenario& sc : scale_series)
    benchmark::RegisterBenchmark(("scale/" + sc.name).c_str(),
                                 [&sc, &results](benchmark::State& st) { scenario_benchmark(st, sc, results); })
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kSecond);

  // Which benchmarks the command line selects.
  Silent silent;
  benchmark::RunSpecifiedBenchmarks(&silent);
  results.selecting = false;

  // The selected scenarios, measured together; then those of the scale
  // series, together.
  std::vector<gb::Scenario> selected, selected_scale;
  for (const std::string& name : results.selected) {
    for (const gb::Scenario& sc : scenarios)
      if (sc.name == name) selected.push_back(sc);
    for (const gb::Scenario& sc : scale_series)
      if (sc.name == name) selected_scale.push_back(sc);
  }
  const long baseline = gb::baseline_rss_kb();
  if (!selected.empty()) {
    // Rounds given on the command line are all measured; otherwise the
    // rounds stop at a time budget once there are enough of them, so that a
    // slow host does not stretch the run much.
    const auto t0 = std::chrono::steady_clock::now();
    const std::vector<gb::Figures> figures =
        gb::run_scenarios_in_children(selected, measure.rounds, measure.pin, [&](int r) {
          const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
          if (!measure.rounds_given && r >= kMinRounds && elapsed > kRoundsBudgetSeconds) {
            std::fprintf(stderr, "scenarios: %d rounds, the time budget of %.0f s is spent\n", r,
                         kRoundsBudgetSeconds);
            return false;
          }
          std::fprintf(stderr, "scenarios: round %d of %d (%zu scenarios, %.0f s so far)\n", r + 1, measure.rounds,
                       selected.size(), elapsed);
          return true;
        });
    for (std::size_t i = 0; i < selected.size(); ++i) results.figures[selected[i].name] = figures[i];
  }
  if (!selected_scale.empty()) {
    // Its scenarios last seconds a round: a few rounds, all measured.
    const auto t0 = std::chrono::steady_clock::now();
    const std::vector<gb::Figures> figures =
        gb::run_scenarios_in_children(selected_scale, measure.scale_rounds, measure.pin, [&](int r) {
          const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
          std::fprintf(stderr, "scale series: round %d of %d (%zu scenarios, %.0f s so far)\n", r + 1,
                       measure.scale_rounds, selected_scale.size(), elapsed);
          return true;
        });
    for (std::size_t i = 0; i < selected_scale.size(); ++i) results.figures[selected_scale[i].name] = figures[i];
  }

  Reporter reporter(results);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  int missed = print_summary(results, scenarios, baseline);
  std::vector<gb::ScalePoint> points;
  for (const gb::Scenario& sc : scale_series) {
    auto it = results.figures.find(sc.name);
    if (it == results.figures.end()) continue;
    // The node table grows with loci times genes: the memory the lattice
    // takes is compared at one locus.
    const long one = sc.loci == 1 ? it->second.peak_rss_kb : gb::one_locus_peak_rss_kb(sc);
    points.push_back({&sc, &it->second, one});
  }
  if (!points.empty()) {
    missed += gb::print_scale_summary(points);
    if (!scale_svg.empty()) {
      if (FILE* out = std::fopen(scale_svg.c_str(), "w")) {
        const std::string svg = gb::scale_svg(points);
        std::fwrite(svg.data(), 1, svg.size(), out);
        std::fclose(out);
        std::printf("  the plot of the scale series: %s\n", scale_svg.c_str());
      } else {
        std::fprintf(stderr, "cannot write %s\n", scale_svg.c_str());
      }
    }
  }
  // The memory series: whole runs with their output files.
  if (memory.max_loci > 0) {
    const auto t0 = std::chrono::steady_clock::now();
    missed += memory_series();
    std::printf("  memory series: %.0f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  benchmark::Shutdown();
  return strict && missed > 0 ? 1 : 0;
}
