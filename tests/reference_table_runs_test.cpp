// ReferenceTable.txt as runs write it: the same bytes on any number of
// threads and from merged shards, one row per data set in order under a
// header, every other file unchanged by the keyword, and the groups and
// marker models it accepts.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "driver/shards.hpp"
#include "settings_support.hpp"
#include "support/test_paths.hpp"

namespace gridelle {
namespace {

namespace fs = std::filesystem;
using testing::base_without;
using testing::kBaseSettings;
using testing::read_file;
using testing::run_program;
using testing::scratch_dir;
using testing::write_file;

const std::string kRun = base_without({"Run_Number", "Locus_Number", "Data_File_Name"}) +
                         "Data_File_Name=ref\nRun_Number=7\nLocus_Number=6\n"
                         "Generic_Computations=true\nHexp_Nei=true\nIterative_Statistics=true\n"
                         "Bootstrap_Resamples=99\n";
const std::string kIndependent = kRun + "Independent_Data_Sets=true\n";

fs::path run_in(const std::string& name, const std::string& settings, const std::string& args = "") {
  const fs::path dir = scratch_dir(name);
  write_file(dir / "GridelleSettings.txt", settings);
  const testing::ProgramResult r = run_program(dir, args);
  EXPECT_EQ(r.status, 0) << name << "\n" << r.out;
  return dir;
}

std::vector<std::vector<std::string>> cells(const std::string& table) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(table);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> row;
    std::size_t at = 0;
    for (std::size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1)
      row.push_back(line.substr(at, tab - at));
    row.push_back(line.substr(at));
    rows.push_back(row);
  }
  return rows;
}

TEST(ReferenceTableRun, ThreadsAndMergedShardsWriteTheSameTable) {
  const fs::path one = run_in("ref_threads_1", kIndependent + "Reference_Table=true\nParallel_Threads=1\n");
  const std::string want = read_file(one / "ReferenceTable.txt");
  const auto rows = cells(want);
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(rows[0][0], "dataset");
  for (std::size_t k = 1; k < rows.size(); ++k) {
    EXPECT_EQ(rows[k][0], std::to_string(k));
    EXPECT_EQ(rows[k].size(), rows[0].size());
    for (const std::string& c : rows[k]) EXPECT_FALSE(c.empty() || c[0] == ' ') << want;
  }
  for (const char* n : {"3", "0"}) {
    const fs::path dir = run_in(std::string("ref_threads_") + n,
                                kIndependent + "Reference_Table=true\nParallel_Threads=" + n + "\n");
    EXPECT_EQ(read_file(dir / "ReferenceTable.txt"), want) << "Parallel_Threads=" << n;
  }
  // Three shards, one on two threads, merged in any order.
  std::string dirs;
  for (const std::string r : {"5-7", "1-2", "3-4"}) {
    const fs::path d = run_in("ref_shard_" + r,
                              kIndependent + "Reference_Table=true\n" + (r == "3-4" ? "Parallel_Threads=2\n" : ""),
                              "--data-sets=" + r);
    EXPECT_FALSE(fs::exists(d / "ReferenceTable.txt")) << r;
    dirs += " '" + d.string() + "'";
  }
  const fs::path merged = scratch_dir("ref_merged");
  const testing::ProgramResult m = run_program(merged, "--merge out" + dirs);
  ASSERT_EQ(m.status, 0) << m.out;
  EXPECT_EQ(read_file(merged / "out" / "ReferenceTable.txt"), want);
}

TEST(ReferenceTableRun, EveryOtherFileIsUnchangedByTheKeyword) {
  for (const std::string independent : {"true", "false"}) {
    const std::string settings = kRun + "Independent_Data_Sets=" + independent + "\n";
    const fs::path without = run_in("ref_without_" + independent, settings);
    const fs::path with = run_in("ref_with_" + independent, settings + "Reference_Table=true\n");
    EXPECT_FALSE(fs::exists(without / "ReferenceTable.txt"));
    ASSERT_TRUE(fs::exists(with / "ReferenceTable.txt"));
    EXPECT_EQ(cells(read_file(with / "ReferenceTable.txt")).size(), 8u);
    for (const auto& e : fs::directory_iterator(without)) {
      const std::string f = e.path().filename().string();
      if (!e.is_regular_file() || f == "GridelleSettings.txt" || f.rfind(".std", 0) == 0) continue;
      EXPECT_TRUE(read_file(with / f) == read_file(e.path())) << independent << ": " << f;
    }
  }
}

TEST(ReferenceTableRun, RegressionBlockOfTheStatisticsFile) {
  // The block follows the run summary, which it leaves as it was; its mean
  // slopes are those of the table's rows; merged shards give the same file.
  const fs::path plain = run_in("ref_block_without", kIndependent);
  const std::string settings = kIndependent + "Reference_Table=true\nIBD_Regression=true\n";
  const fs::path with = run_in("ref_block_with", settings);
  const std::string before = read_file(plain / "Various_Statistics.txt");
  const std::string after = read_file(with / "Various_Statistics.txt");
  ASSERT_TRUE(after.starts_with(before));
  const std::string block = after.substr(before.size());
  EXPECT_TRUE(block.starts_with("Isolation by distance (IBD_Regression): regressions on ln(distance)")) << block;
  const auto rows = cells(read_file(with / "ReferenceTable.txt"));
  std::size_t from = 0;
  for (const std::string column : {"ind_slope", "deme_slope"}) {
    std::size_t c = 0;
    while (c < rows[0].size() && rows[0][c] != column) ++c;
    ASSERT_LT(c, rows[0].size());
    double sum = 0;
    for (std::size_t k = 1; k < rows.size(); ++k) sum += std::stod(rows[k][c]);
    const std::size_t at = block.find("Mean slope and SE = ", from);
    ASSERT_NE(at, std::string::npos) << block;
    EXPECT_NEAR(std::stod(block.substr(at + 20)), sum / 7, 1e-8) << column << "\n" << block;
    from = at + 1;
  }
  EXPECT_NE(block.find("7 data sets with a slope, distances 2 to 5.65685"), std::string::npos) << block;
  // Without the table the block is the same.
  const fs::path alone = run_in("ref_block_alone", kIndependent + "IBD_Regression=true\n");
  EXPECT_EQ(read_file(alone / "Various_Statistics.txt"), after);
  std::string dirs;
  for (const std::string r : {"1-3", "4-7"})
    dirs += " '" + run_in("ref_block_" + r, settings, "--data-sets=" + r).string() + "'";
  const fs::path merged = scratch_dir("ref_block_merged");
  ASSERT_EQ(run_program(merged, "--merge out" + dirs).status, 0);
  EXPECT_EQ(read_file(merged / "out" / "Various_Statistics.txt"), after);
}

TEST(ReferenceTableRun, GroupsAndMarkerModels) {
  struct Case {
    std::string name, lines, first_columns;
  };
  const std::vector<Case> cases = {
      {"groups", "Reference_Table_Statistics=fst, diversity\n", "dataset\tHo\tHe\tAlleles\tFis\tVar\tM\tFst\n"},
      {"snp_haploid",
       "Mutation_Model=SNP\nPloidy=Haploid\nReference_Table_Statistics=diversity,fst,regression\n",
       "dataset\tHe\tAlleles\tFst\tdeme_slope\tdeme_intercept\tdeme_Dsigma2\tdeme_Dsigma2_low\t"
       "deme_Dsigma2_high\n"},
      {"iam_identity", "Mutation_Model=IAM\nReference_Table_Statistics=identity\n",
       "dataset\tQr0\tQr1\tQr2\tQr3\tQr4\n"},
      {"ehat", "Reference_Table_Statistics=ehat\n",
       "dataset\teind_slope\teind_intercept\teind_Dsigma2\teind_Dsigma2_low\teind_Dsigma2_high\n"},
  };
  for (const Case& c : cases) {
    const fs::path dir = run_in("ref_" + c.name, kIndependent + "Reference_Table=true\n" + c.lines);
    const std::string table = read_file(dir / "ReferenceTable.txt");
    EXPECT_TRUE(table.starts_with(c.first_columns)) << c.name << "\n" << table;
    const auto rows = cells(table);
    ASSERT_EQ(rows.size(), 8u) << c.name;
    // Every data set has a number in every column (the samples are polymorphic).
    for (std::size_t k = 1; k < rows.size(); ++k)
      for (std::size_t i = 1; i < rows[k].size(); ++i)
        if (rows[0][i].find("Dsigma2") == std::string::npos) {
          EXPECT_NE(rows[k][i], "NaN") << c.name << " " << rows[0][i];
        }
  }
  for (const auto& [line, says] : std::vector<std::pair<std::string, std::string>>{
           {"Reference_Table_Statistics=diversity,ld", "names the unknown group ld"},
           {"Reference_Table_Statistics= , ", "names no group"},
           {"Reference_Table_Statistics=fst,LD",
            "write a list of diversity, identity, fst, regression and ehat, for example "
            "Reference_Table_Statistics=diversity,fst"},
           {"Ploidy=Haploid\nReference_Table_Statistics=EHAT, ehat",
            "Add diversity, fst or regression to Reference_Table_Statistics, or use Ploidy=Diploid"},
           {"Ploidy=Haploid\nReference_Table_Statistics=ehat", "e-hat compares diploid individuals"},
           {"Bootstrap_Resamples=-1", "Bootstrap_Resamples is misspecified"},
           {"Regression_Min_Distance=-2", "Regression_Min_Distance is misspecified"}}) {
    const fs::path dir = scratch_dir("ref_refused");
    write_file(dir / "GridelleSettings.txt", kIndependent + "Reference_Table=true\n" + line + "\n");
    const testing::ProgramResult r = run_program(dir, "");
    EXPECT_EQ(r.status, 255) << line;
    EXPECT_NE(r.out.find(says), std::string::npos) << line << "\n" << r.out;
  }
}

}  // namespace
}  // namespace gridelle

namespace gridelle {
namespace {

TEST(ReferenceTableRun, SpecificSampleDesignHasNoIdentityColumns) {
  const fs::path example = testing::source_dir() / "examples" / "sample_design_density";
  std::string settings = read_file(example / "GridelleSettings.txt");
  settings = settings.substr(0, settings.find("EndOfSettings")) + "Reference_Table=true\n";
  for (const bool identity_only : {false, true}) {
    const fs::path dir = scratch_dir("ref_specific");
    fs::copy_file(example / "DensityMatrix.txt", dir / "DensityMatrix.txt");
    write_file(dir / "GridelleSettings.txt",
               settings + (identity_only ? "Reference_Table_Statistics=identity\n" : ""));
    const testing::ProgramResult r = run_program(dir, "");
    if (identity_only) {
      EXPECT_EQ(r.status, 255);
      EXPECT_NE(r.out.find("leaves the table without statistics"), std::string::npos) << r.out;
    } else {
      ASSERT_EQ(r.status, 0) << r.out;
      EXPECT_TRUE(read_file(dir / "ReferenceTable.txt").starts_with("dataset\tHo\tHe\tAlleles\tFis\tFst\t"));
    }
  }
}

TEST(ReferenceTableRun, ShardRecordKeepsTheParameterColumnsWithTheStatistics) {
  const fs::path dir = scratch_dir("ref_record");
  const fs::path previous = fs::current_path();
  fs::current_path(dir);
  std::ostringstream out, err;
  std::istringstream in;
  Console con(out, err, in, false);
  std::vector<DataSetLines> written(2);
  for (int k = 0; k < 2; ++k) {
    DataSetLines& l = written[static_cast<std::size_t>(k)];
    l.rep = k + 1;
    l.has_table = true;
    l.parameters = {{"Mutation_Rate", "Ind_Per_Pop0"}, {"0.0005", std::to_string(10 + k)}};
    l.table_statistics = "0.5\tNaN\t-3";
    if (k == 0) l.table_names = "He\tFst\tdeme_slope";
  }
  written[1].parameters = {};  // a data set without parameters keeps none
  {
    ShardRecordWriter w(con, "Run_Number=2\n", "", 2, DataSetRange{true, 1, 2});
    for (const DataSetLines& l : written) w.data_set(l);
    w.finish(RunSums{});
  }
  const ShardRecord r = read_shard_record(con, (dir / kShardRecordName).string());
  fs::current_path(previous);
  ASSERT_EQ(r.lines.size(), 2u);
  for (std::size_t k = 0; k < 2; ++k) {
    EXPECT_TRUE(r.lines[k].has_table);
    EXPECT_EQ(r.lines[k].parameters.names, written[k].parameters.names);
    EXPECT_EQ(r.lines[k].parameters.cells, written[k].parameters.cells);
    EXPECT_EQ(r.lines[k].table_names, written[k].table_names);
    EXPECT_EQ(r.lines[k].table_statistics, written[k].table_statistics);
  }
}

}  // namespace
}  // namespace gridelle
