// The run's report page from complete runs of the program.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <numbers>
#include <sstream>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "common/sha256.hpp"
#include "support/test_paths.hpp"

namespace fs = std::filesystem;
using namespace gridelle::testing;

namespace {

std::string quickstart_with(const std::string& extra) {
  std::string text = read_file(source_dir() / "examples" / "quickstart" / "GridelleSettings.txt");
  const std::size_t end = text.rfind("\nEndOfSettings") + 1;
  return text.substr(0, end) + extra + "\nEndOfSettings\n";
}

TEST(HtmlReportRun, QuickstartDrawsEverySection) {
  const fs::path dir = scratch_dir("html_report_run");
  write_file(dir / "GridelleSettings.txt", quickstart_with(""));
  const auto r = run_program(dir, "");
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string page = read_file(dir / "Gridelle_Report.html");
  for (const char* section : {"Dispersal kernel of each phase", "Identity by distance",
                              "Realised dispersal", "Per-locus diversity", "Model summary"})
    EXPECT_NE(page.find(section), std::string::npos) << section;
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("http"), std::string::npos);
  // The same run without the report writes the same other files.
  const fs::path plain = scratch_dir("html_report_run_plain");
  write_file(plain / "GridelleSettings.txt", quickstart_with("Html_Report=false"));
  ASSERT_EQ(run_program(plain, "").status, 0);
  EXPECT_FALSE(fs::exists(plain / "Gridelle_Report.html"));
  for (const char* f : {"quick_1", "quick_2", "simul_pars.txt", "Various_Statistics.txt",
                        "MeanEmpDisp.txt", "Iterative_Statistics.txt"})
    EXPECT_EQ(read_file(dir / f), read_file(plain / f)) << f;
}

// A settings text with each keyword set to its value: the line of the
// keyword replaced, or added before EndOfSettings; an empty value removes it.
std::string with_settings(std::string text, const std::vector<std::pair<std::string, std::string>>& values) {
  for (const auto& [key, value] : values) {
    const std::string head = key + "=";
    std::size_t at = text.rfind("\n" + head);
    const std::string line = value.empty() ? std::string() : head + value + "\n";
    if (at != std::string::npos) {
      const std::size_t end = text.find('\n', at + 1);
      text.replace(at + 1, end - at, line);
    } else {
      text.insert(text.rfind("\nEndOfSettings") + 1, line);
    }
  }
  return text;
}

std::string quickstart_settings() {
  return read_file(source_dir() / "examples" / "quickstart" / "GridelleSettings.txt");
}

std::string between(const std::string& text, const std::string& before, const std::string& after) {
  const std::size_t a = text.find(before);
  if (a == std::string::npos) return {};
  const std::size_t b = text.find(after, a + before.size());
  return b == std::string::npos ? std::string() : text.substr(a + before.size(), b - a - before.size());
}

// The cells of the rows of the page's table of class `cls`.
std::vector<std::vector<std::string>> table_rows(const std::string& page, const std::string& cls) {
  std::vector<std::vector<std::string>> rows;
  const std::string body = between(page, "<table class=\"" + cls + "\">", "</table>");
  for (std::size_t at = body.find("<tr><td"); at != std::string::npos; at = body.find("<tr><td", at + 1)) {
    const std::string row = body.substr(at, body.find("</tr>", at) - at);
    std::vector<std::string> cells;
    for (std::size_t c = row.find("<td"); c != std::string::npos; c = row.find("<td", c + 1)) {
      const std::size_t open = row.find('>', c) + 1;
      cells.push_back(row.substr(open, row.find("</td>", open) - open));
    }
    rows.push_back(cells);
  }
  return rows;
}

// The number after "= " on the line of Various_Statistics.txt that starts
// with `head`, as the file writes it.
std::string statistic(const std::string& file, const std::string& head) {
  std::string v = between(file, head, "\n");
  v = v.substr(v.find('=') + 1);
  v.erase(0, v.find_first_not_of(' '));
  return v.substr(0, v.find_first_of(" ;"));
}

// The numbers of the page's lead paragraph "observed <b>x</b>" and
// "expected <b>y</b>".
double bold_after(const std::string& page, const std::string& word) {
  return std::stod(between(page, word + " <b>", "</b>"));
}

TEST(HtmlReportRun, TwoPhaseRunRecordsItsSeedPhasesAndEachPhasesNeighbourhood) {
  const std::vector<std::pair<std::string, std::string>> two_phases = {
      {"Data_File_Name", "two"},        {"Locus_Number", "6"},           {"Constant_Dispersal", "false"},
      {"Effective_Dispersal", "false"}, {"Gn1", "30"},                   {"Ind_Per_Pop1", "20"},
      {"Dispersal_Distribution1", "P"}, {"Total_Emigration_Rate1", "0.4"}, {"Pareto_Shape1", "2.5"},
      {"disp_max1", "3"}};
  const std::string settings = with_settings(quickstart_settings(), two_phases);
  const fs::path dir = scratch_dir("html_report_two_phases");
  write_file(dir / "GridelleSettings.txt", settings);
  const auto r = run_program(dir, "");
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string page = read_file(dir / "Gridelle_Report.html");

  EXPECT_NE(page.find("<b class=\"seed\">12345</b>"), std::string::npos);
  EXPECT_NE(page.find("<td>Gridelle version "), std::string::npos);
  const auto phases = table_rows(page, "values phases");
  ASSERT_EQ(phases.size(), 2u);
  EXPECT_EQ(phases[0], (std::vector<std::string>{"0", "0", "10 &#215; 10", "10", "g, geometric kernel",
                                                 "Total_Emigration_Rate0 = 0.5; Geometric_Shape0 = 0.5; "
                                                 "disp_max0 = 4"}));
  EXPECT_EQ(phases[1], (std::vector<std::string>{"1", "30", "10 &#215; 10", "20", "P, Pareto kernel",
                                                 "Total_Emigration_Rate1 = 0.4; Pareto_Shape1 = 2.5; "
                                                 "disp_max1 = 3"}));

  // phase, kernel, dx_max, sigma2, kurtosis, D, neighbourhood: each phase
  // with its own genes per deme (2 x 10, then 2 x 20).
  const auto disp = table_rows(page, "values dispersal");
  ASSERT_EQ(disp.size(), 2u);
  const double two_pi = 2 * std::numbers::pi;
  for (const auto& [row, genes] : {std::pair{disp[0], 20.0}, std::pair{disp[1], 40.0}}) {
    ASSERT_EQ(row.size(), 7u);
    EXPECT_DOUBLE_EQ(std::stod(row[5]), genes) << row[0];
    EXPECT_NEAR(std::stod(row[6]) / (two_pi * genes * std::stod(row[3])), 1.0, 1e-4) << row[0];
  }
  // Phase 0: the geometric kernel truncated at 4, M = g = 0.5:
  // sigma2 = M/Z sum k^2 g^(k-1), Z = sum g^(k-1) = 1.875.
  EXPECT_NEAR(std::stod(disp[0][3]), 0.5 / 1.875 * (1 + 4 * 0.5 + 9 * 0.25 + 16 * 0.125), 1e-4);

  // The run means, as Various_Statistics.txt gives them.
  const std::string various = read_file(dir / "Various_Statistics.txt");
  const auto means = table_rows(page, "values stats");
  ASSERT_EQ(means.size(), 4u);
  EXPECT_EQ(means[0][1], statistic(various, "Mean within-individual identity prob. (Q0)"));
  EXPECT_EQ(means[1][1], statistic(various, "Mean within-population identity prob. (Q1)"));
  EXPECT_EQ(means[2][1], statistic(various, "Mean Fis ="));
  EXPECT_EQ(means[3][1], statistic(various, "Mean Fis calculated as mean_num/mean_denom"));
  EXPECT_NE(means[1][2].find("identity of genes of different demes"), std::string::npos);
  EXPECT_NE(means[2][2].find("This is not an F<sub>IS</sub>"), std::string::npos);

  // The report writes nothing into the run's other files.
  const fs::path plain = scratch_dir("html_report_two_phases_plain");
  write_file(plain / "GridelleSettings.txt", with_settings(settings, {{"Html_Report", "false"}}));
  ASSERT_EQ(run_program(plain, "").status, 0);
  for (const char* f : {"two_1", "two_2", "simul_pars.txt", "Various_Statistics.txt"})
    EXPECT_EQ(read_file(dir / f), read_file(plain / f)) << f;
}

TEST(HtmlReportRun, SeedShownIsTheOneTheGeneratorUsed) {
  // Random_Seeds absent, and a seed beyond 2^32: the page gives 0 and 5, and
  // the data files are those of Random_Seeds=0 and Random_Seeds=5.
  struct Case {
    std::string seeds, same_as, shown;
  };
  for (const Case& c : {Case{"", "0", "0"}, Case{"3, 4294967301", "5", "5"}}) {
    std::string data[2];
    for (int i = 0; i < 2; ++i) {
      const fs::path dir = scratch_dir("html_report_seed_" + std::to_string(i));
      write_file(dir / "GridelleSettings.txt",
                 with_settings(quickstart_settings(), {{"Random_Seeds", i == 0 ? c.seeds : c.same_as},
                                                       {"Run_Number", "1"},
                                                       {"Locus_Number", "3"}}));
      ASSERT_EQ(run_program(dir, "").status, 0) << c.seeds;
      data[i] = read_file(dir / "quick_1");
      if (i == 0) {
        EXPECT_NE(read_file(dir / "Gridelle_Report.html").find("<b class=\"seed\">" + c.shown + "</b>"),
                  std::string::npos)
            << c.seeds;
      }
    }
    EXPECT_EQ(data[0], data[1]) << c.seeds;
  }
}

TEST(HtmlReportRun, RingFitsOnlyTheClassesUpToHalfTheLattice) {
  // A ring of 12 demes of 4 diploids, all sampled; nearest-neighbour
  // dispersal, sigma2 = M = 0.3, so the expected slope on a line is
  // 1/(2 D sigma2) = 1/(2 x 8 x 0.3).
  std::vector<std::pair<std::string, std::string>> ring = {
      {"Data_File_Name", "ring"},     {"Run_Number", "3"},          {"Locus_Number", "10"},
      {"Mutation_Rate", "0.005"},     {"Effective_Dispersal", "false"},
      {"Max_Lattice_SizeX", "12"},    {"Max_Lattice_SizeY", "1"},   {"Sample_SizeX", "12"},
      {"Sample_SizeY", "1"},          {"Min_Sample_CoordinateX", "1"}, {"Min_Sample_CoordinateY", "1"},
      {"Void_Sample_Node", "1"},      {"Ind_Per_Pop_Sampled", "2"}, {"Ind_Per_Pop0", "4"},
      {"Dispersal_Distribution0", "b"}, {"Total_Emigration_Rate0", "0.3"}};
  for (const char* p : {"0", "1", "2", "3"}) {
    ring.push_back({std::string("Lattice_SizeX") + p, "12"});
    ring.push_back({std::string("Lattice_SizeY") + p, "1"});
  }
  const fs::path dir = scratch_dir("html_report_ring");
  write_file(dir / "GridelleSettings.txt", with_settings(quickstart_settings(), ring));
  const auto r = run_program(dir, "");
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string page = read_file(dir / "Gridelle_Report.html");
  EXPECT_NE(page.find("least squares over distances 1&#8211;6)"), std::string::npos);
  EXPECT_NE(page.find("On this torus of side 12 the fit uses the distances up to half the lattice, 6; the "
                      "distances 7&#8211;12 count the same pairs"),
            std::string::npos);
  EXPECT_NEAR(bold_after(page, "expected"), 1 / (2 * 8 * 0.3), 1e-4);

  // The observed slope: least squares of (Q0 - Qr)/(1 - Q0) on r = 1..6,
  // from the identities of Various_Statistics.txt.
  const std::string various = read_file(dir / "Various_Statistics.txt");
  auto qr = [&](int k) {
    char head[64];
    std::snprintf(head, sizeof head, "(Qr%2d) =", k);
    return std::stod(between(various, head, ";"));
  };
  const double q0 = qr(0);
  double sx = 0, sa = 0, sxx = 0, sxa = 0;
  for (int k = 1; k <= 6; ++k) {
    const double a = (q0 - qr(k)) / (1 - q0);
    sx += k, sa += a, sxx += k * k, sxa += k * a;
  }
  const double slope = (sxa - sx * sa / 6) / (sxx - sx * sx / 6);
  EXPECT_NEAR(bold_after(page, "observed") / slope, 1.0, 1e-3);
  // The classes beyond half the ring are the same pairs the other way round.
  for (int k = 7; k <= 11; ++k) EXPECT_DOUBLE_EQ(qr(k), qr(12 - k)) << k;
}

TEST(HtmlReportRun, DensityMatrixNeighbourhoodUsesTheMeanOfTheSampledArea) {
  const fs::path example = source_dir() / "examples" / "sample_design_density";
  const fs::path dir = scratch_dir("html_report_density");
  write_file(dir / "GridelleSettings.txt",
             with_settings(read_file(example / "GridelleSettings.txt"), {{"Html_Report", "true"}}));
  write_file(dir / "DensityMatrix.txt", read_file(example / "DensityMatrix.txt"));
  const auto r = run_program(dir, "");
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string page = read_file(dir / "Gridelle_Report.html");
  // The sampled nodes span x 2-12, y 2-7: 66 nodes holding 364 individuals
  // (8 in columns 2-6, 4 in columns 8-12, 2 in column 7 at y = 3 and 7).
  const auto disp = table_rows(page, "values dispersal");
  ASSERT_EQ(disp.size(), 1u);
  EXPECT_NEAR(std::stod(disp[0][5]), 2 * 364.0 / 66, 1e-3);
  EXPECT_NE(page.find("Phase 0: D = 11.0303 = 2 \u00d7 5.51515, the mean deme size of DensityMatrix.txt over the "
                      "66 nodes of the sampled area (x 2\u201312, y 2\u20137, empty nodes included)."),
            std::string::npos);
  EXPECT_NE(page.find("sizes from DensityMatrix.txt, mean 5.51515 over the sampled area"), std::string::npos);
}

// The merge reads the settings and the density matrix its records keep from
// memory: a temporary folder that cannot be written changes nothing, and the
// merged page draws the same density matrix as the single run.
TEST(HtmlReportRun, MergeOfADensityDesignReadsTheRecordsFromMemory) {
  const fs::path example = source_dir() / "examples" / "sample_design_density";
  const std::string settings = with_settings(read_file(example / "GridelleSettings.txt"),
                                             {{"Html_Report", "true"},
                                              {"Independent_Data_Sets", "true"},
                                              {"Run_Number", "3"},
                                              {"Parallel_Threads", "1"}});
  const std::string density = read_file(example / "DensityMatrix.txt");
  const fs::path one = scratch_dir("html_report_density_one");
  write_file(one / "GridelleSettings.txt", settings);
  write_file(one / "DensityMatrix.txt", density);
  ASSERT_EQ(run_program(one, "").status, 0);

  const fs::path shards = scratch_dir("html_report_density_shards");
  std::string dirs;
  for (const char* range : {"1-1", "2-3"}) {
    const fs::path dir = shards / range;
    fs::create_directories(dir);
    write_file(dir / "GridelleSettings.txt", settings);
    write_file(dir / "DensityMatrix.txt", density);
    ASSERT_EQ(run_program(dir, std::string("--data-sets=") + range).status, 0) << range;
    dirs += " '" + dir.string() + "'";
  }
  const auto merge = run_program(shards, "--merge out" + dirs, "", "TMPDIR='" + (shards / "missing").string() + "'");
  ASSERT_EQ(merge.status, 0) << merge.out << merge.err;
  EXPECT_FALSE(fs::exists(shards / "missing"));
  EXPECT_EQ(read_file(shards / "out" / "Gridelle_Report.html"), read_file(one / "Gridelle_Report.html"));
  EXPECT_EQ(read_file(shards / "out" / "simul_pars.txt"), read_file(one / "simul_pars.txt"));
}

// Independent data sets give one page however they are run: on one thread,
// on several (Parallel_Threads=0: every CPU), or in shards merged afterwards.
TEST(HtmlReportRun, IndependentRunGivesOnePageOnThreadsAndFromShards) {
  const std::string settings =
      quickstart_with("Independent_Data_Sets=true\nRun_Number=5\nParallel_Threads=1\nIBD_Regression=true");
  const fs::path one = scratch_dir("html_report_ind_one");
  write_file(one / "GridelleSettings.txt", settings);
  ASSERT_EQ(run_program(one, "").status, 0);
  const std::string page = read_file(one / "Gridelle_Report.html");
  for (const char* section : {"Dispersal kernel of each phase", "Identity by distance", "Realised dispersal",
                              "Per-locus diversity (all 5 data sets)", "<section id=\"regression\">",
                              "id=\"fig-spread-slope\""})
    EXPECT_NE(page.find(section), std::string::npos) << section;

  for (const char* threads : {"0", "3"}) {
    const fs::path dir = scratch_dir(std::string("html_report_ind_threads_") + threads);
    write_file(dir / "GridelleSettings.txt",
               with_settings(settings, {{"Parallel_Threads", threads}}));
    ASSERT_EQ(run_program(dir, "").status, 0) << threads;
    EXPECT_EQ(read_file(dir / "Gridelle_Report.html"), page) << threads;
  }

  // Shards 4-5 and 1-3, merged (the first shard named last).
  const fs::path shards = scratch_dir("html_report_ind_shards");
  std::string dirs;
  for (const char* range : {"4-5", "1-3"}) {
    const fs::path dir = shards / range;
    fs::create_directories(dir);
    write_file(dir / "GridelleSettings.txt", settings);
    ASSERT_EQ(run_program(dir, std::string("--data-sets=") + range).status, 0) << range;
    EXPECT_FALSE(fs::exists(dir / "Gridelle_Report.html")) << range;
    dirs += " '" + dir.string() + "'";
  }
  const auto merge = run_program(shards, "--merge out" + dirs);
  ASSERT_EQ(merge.status, 0);
  EXPECT_NE(merge.out.find("Gridelle_Report.html written for the merged run"), std::string::npos) << merge.out;
  EXPECT_EQ(read_file(shards / "out" / "Gridelle_Report.html"), page);

  // A record without the page's data (its seal made again after the edit)
  // still merges, without the page.
  const fs::path old = scratch_dir("html_report_ind_old_record");
  std::string stripped;
  for (const char* range : {"4-5", "1-3"}) {
    std::string text = read_file(shards / range / "ShardRecord.txt"), kept;
    std::size_t at = 0;
    while (at < text.size()) {
      const std::size_t end = text.find('\n', at) + 1;
      const std::string line = text.substr(at, end - at);
      if (line.starts_with("settings_name ")) {
        at = text.find('\n', end) + 1;  // the name's own line too
        continue;
      }
      if (!line.starts_with("report ") && !line.starts_with("seal ")) kept += line;
      at = end;
    }
    kept += "seal " + gridelle::sha256_hex(kept) + "\n";
    fs::copy(shards / range, old / range, fs::copy_options::recursive);
    write_file(old / range / "ShardRecord.txt", kept);
    stripped += " '" + (old / range).string() + "'";
  }
  const auto merged = run_program(old, "--merge out" + stripped);
  ASSERT_EQ(merged.status, 0) << merged.out;
  EXPECT_FALSE(fs::exists(old / "out" / "Gridelle_Report.html"));
  EXPECT_NE(merged.out.find("No Gridelle_Report.html: the shard record"), std::string::npos) << merged.out;
  EXPECT_EQ(read_file(old / "out" / "Various_Statistics.txt"), read_file(one / "Various_Statistics.txt"));
}

// The values a figure writes in its marks' tooltips, after `head`, in the
// order of the marks of class `cls`.
std::vector<std::string> tooltips(const std::string& fig, const std::string& cls, const std::string& head) {
  std::vector<std::string> out;
  const std::string mark = "class=\"" + cls + "\"";
  for (std::size_t at = fig.find(mark); at != std::string::npos; at = fig.find(mark, at + 1)) {
    const std::string title = between(fig.substr(at), "<title>", "</title>");
    const std::size_t h = title.find(head);
    out.push_back(h == std::string::npos ? std::string() : title.substr(h + head.size()));
  }
  return out;
}

std::string figure_of(const std::string& page, const std::string& id) {
  return between(page, "id=\"" + id + "\"", "</figure>");
}

std::vector<std::vector<double>> numbers_of_lines(const std::string& text, bool skip_header) {
  std::vector<std::vector<double>> rows;
  std::istringstream in(text);
  std::string line;
  if (skip_header) std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream l(line);
    std::vector<double> row;
    for (double v = 0; l >> v;) row.push_back(v);
    if (!row.empty()) rows.push_back(row);
  }
  return rows;
}

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// On a tiny run the figures of the design, of every data set and of the
// loci give the values of the statistics and Genepop files.
TEST(HtmlReportRun, FiguresOfATinyRunGiveTheValuesOfItsFiles) {
  const fs::path dir = scratch_dir("html_report_tiny");
  write_file(dir / "GridelleSettings.txt",
             with_settings(quickstart_settings(),
                           {{"Run_Number", "3"}, {"Locus_Number", "4"}, {"Reference_Table", "true"}}));
  ASSERT_EQ(run_program(dir, "").status, 0);
  const std::string page = read_file(dir / "Gridelle_Report.html");
  const int L = 4;

  // The regression slope of each data set, as the reference table has it.
  std::istringstream table(read_file(dir / "ReferenceTable.txt"));
  std::string header, cell;
  std::getline(table, header);
  std::size_t column = 0;
  for (std::istringstream h(header); std::getline(h, cell, '\t') && cell != "ind_slope";) ++column;
  const std::vector<std::string> slopes = tooltips(figure_of(page, "fig-spread-slope"), "ds", ": ");
  ASSERT_EQ(slopes.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    std::string line;
    ASSERT_TRUE(std::getline(table, line));
    std::istringstream row(line);
    for (std::size_t c = 0; c <= column; ++c) std::getline(row, cell, '\t');
    EXPECT_NEAR(std::stod(slopes[k]) / std::stod(cell), 1.0, 1e-4) << k;
  }

  // Iterative_Statistics.txt: per data set Het, Hexp and Fis of each locus,
  // the allele counts, then Het_moy, Hexp_moy, fis_moy, nb_allele_moy.
  const auto rows = numbers_of_lines(read_file(dir / "Iterative_Statistics.txt"), true);
  ASSERT_EQ(rows.size(), 3u);
  const std::vector<std::string> he = tooltips(figure_of(page, "fig-spread-he"), "ds", ": ");
  const std::vector<std::string> fis = tooltips(figure_of(page, "fig-spread-fis"), "ds", ": ");
  ASSERT_EQ(he.size(), 3u);
  ASSERT_EQ(fis.size(), 3u);
  std::map<int, int> alleles;  // allele count -> loci over all data sets
  double hexp_sum = 0;
  for (std::size_t k = 0; k < 3; ++k) {
    ASSERT_EQ(rows[k].size(), 4u * L + 4) << k;
    EXPECT_NEAR(std::stod(he[k]), rows[k][4 * L + 1], 1e-4) << k;
    EXPECT_NEAR(std::stod(fis[k]), rows[k][4 * L + 2], 1e-4) << k;
    for (int l = 0; l < L; ++l) {
      ++alleles[static_cast<int>(rows[k][3 * L + l])];
      hexp_sum += rows[k][L + l];
    }
  }
  // Bars of one allele count each, in increasing order.
  const std::string af = figure_of(page, "fig-alleles");
  std::vector<std::string> bars = tooltips(af, "bar", "");
  ASSERT_EQ(bars.size(), alleles.size());
  std::size_t b = 0;
  for (const auto& [count, loci] : alleles) EXPECT_EQ(bars[b++], std::to_string(loci) + " loci") << count;
  EXPECT_NE(figure_of(page, "fig-het").find(std::to_string(3 * L) + " loci"), std::string::npos);
  EXPECT_NEAR(std::stod(between(figure_of(page, "fig-het"), "mean = ", "&")), hexp_sum / (3 * L), 1e-3);

  // Each sampled deme marked with its Genepop population number: the
  // coordinates of the population's individuals in the Genepop file.
  const std::string design = figure_of(page, "fig-design");
  const std::vector<std::string> demes = tooltips(design, "sampled", "deme ");
  ASSERT_EQ(demes.size(), 16u);
  std::istringstream genepop(read_file(dir / "quick_1"));
  std::string line;
  int pop = 0;
  bool first_of_pop = false;
  while (std::getline(genepop, line)) {
    if (line.rfind("pop", 0) == 0) {
      ++pop;
      first_of_pop = true;
      continue;
    }
    if (!first_of_pop) continue;
    first_of_pop = false;
    const std::string xy = line.substr(0, line.find(','));
    EXPECT_EQ(demes[static_cast<std::size_t>(pop - 1)],
              "(" + xy.substr(0, xy.find(' ')) + ", " + xy.substr(xy.find(' ') + 1) + "): Genepop population " +
                  std::to_string(pop));
  }
  EXPECT_EQ(pop, 16);
  EXPECT_NE(design.find("class=\"edge circular\""), std::string::npos);
  // The timeline marks the common ancestors of the run figures.
  const std::string history = figure_of(page, "fig-history");
  EXPECT_NE(history.find("largest MRCA " + between(page, "largest MRCA time</div><div class=\"cvalue\">", " ")),
            std::string::npos);
  // No exact identity under the stepwise model, and the page says why.
  EXPECT_EQ(figure_of(page, "fig-ibd").find("class=\"theory\""), std::string::npos);
  EXPECT_NE(page.find("The exact expectation is not drawn: identity in state equals identity by descent under the "
                      "infinite-allele model only (here SMM)."),
            std::string::npos);
}

// The design map and the note on the exact identity follow the settings.
TEST(HtmlReportRun, DesignMapAndIdentityNoteFollowTheSettings) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> settings;
    std::size_t demes, voids;  // rectangles: runs of equal nodes along a row
    std::string edge, note;
  };
  const std::vector<Case> cases = {
      {{{"Void_Nodes0", "2"}, {"Lattice_Boundaries", "Reflecting"}}, 25, 30, "reflecting",
       "the lattice is not circular (its edges are reflecting)"},
      {{{"Mutation_Model", "IAM"}, {"Void_Nodes0", "2"}}, 25, 30, "circular",
       "the demes of phase 0 are not all of one constant size"},
      {{{"Mutation_Model", "IAM"}, {"Variable_Mutation_Rate", "true"}}, 10, 0, "circular",
       "the mutation rate varies among loci"},
  };
  for (const Case& c : cases) {
    const fs::path dir = scratch_dir("html_report_design");
    write_file(dir / "GridelleSettings.txt", with_settings(quickstart_settings(), c.settings));
    const auto r = run_program(dir, "");
    ASSERT_EQ(r.status, 0) << c.note << r.out;
    const std::string page = read_file(dir / "Gridelle_Report.html");
    const std::string design = figure_of(page, "fig-design");
    EXPECT_EQ(count_of(design, "class=\"deme\""), c.demes) << c.note;
    EXPECT_EQ(count_of(design, "class=\"deme void\""), c.voids) << c.note;
    EXPECT_NE(design.find("class=\"edge " + c.edge + "\""), std::string::npos) << c.note;
    EXPECT_NE(page.find("The exact expectation is not drawn: " + c.note + "."), std::string::npos) << c.note;
  }
}

// Theory check: on a ring under infinite alleles the simulated identity of
// every distance class lies within a few standard errors of the exact one.
TEST(HtmlReportRun, IdentityOfARingMatchesItsExactExpectation) {
  std::vector<std::pair<std::string, std::string>> ring = {
      {"Data_File_Name", "ring"},      {"Run_Number", "40"},         {"Locus_Number", "100"},
      {"Mutation_Model", "IAM"},       {"Mutation_Rate", "0.005"},   {"Effective_Dispersal", "false"},
      {"Max_Lattice_SizeX", "12"},     {"Max_Lattice_SizeY", "1"},   {"Sample_SizeX", "12"},
      {"Sample_SizeY", "1"},           {"Min_Sample_CoordinateX", "1"}, {"Min_Sample_CoordinateY", "1"},
      {"Void_Sample_Node", "1"},       {"Ind_Per_Pop_Sampled", "2"}, {"Ind_Per_Pop0", "4"},
      {"Dispersal_Distribution0", "b"}, {"Total_Emigration_Rate0", "0.3"},
      {"Independent_Data_Sets", "true"}, {"Parallel_Threads", "0"}};
  for (const char* p : {"0", "1", "2", "3"}) {
    ring.push_back({std::string("Lattice_SizeX") + p, "12"});
    ring.push_back({std::string("Lattice_SizeY") + p, "1"});
  }
  const fs::path dir = scratch_dir("html_report_ring_theory");
  write_file(dir / "GridelleSettings.txt", with_settings(quickstart_settings(), ring));
  ASSERT_EQ(run_program(dir, "").status, 0);
  const std::string fig = figure_of(read_file(dir / "Gridelle_Report.html"), "fig-ibd");
  // Distances up to half the ring are filled points, the others open ones.
  std::vector<std::string> sim = tooltips(fig, "pt", "Qr = ");
  for (const std::string& v : tooltips(fig, "pt-out", "Qr = ")) sim.push_back(v);
  const std::vector<std::string> ex = tooltips(fig, "theory-pt", "Qr = ");
  ASSERT_EQ(sim.size(), 13u);   // distances 0 .. 12
  ASSERT_EQ(ex.size(), 13u);    // class 12: the pairs of one deme, a whole turn round
  for (std::size_t r = 0; r < sim.size(); ++r) {
    const double q = std::stod(sim[r]), se = std::stod(between(sim[r], "(SE ", ")")), e = std::stod(ex[r]);
    EXPECT_GT(e, 0.3) << r;
    EXPECT_LT(std::fabs(q - e), 4 * se) << r << ": " << q << " against " << e;
  }
}

}  // namespace
