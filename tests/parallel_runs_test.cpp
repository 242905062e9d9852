// Independent data sets run as a user runs them: on one thread, on several,
// and split into shards that are merged afterwards. Every file must come out
// byte for byte the same whatever the split; the refusals of the command line
// and of the merge are checked with their messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "settings_support.hpp"
#include "support/test_paths.hpp"

namespace gridelle {
namespace {

namespace fs = std::filesystem;
using testing::kBaseSettings;
using testing::read_file;
using testing::run_program;
using testing::scratch_dir;
using testing::write_file;

// A small run with every run-level file on: statistics with their iterative
// files, realised dispersal, the identity matrix, Migrate files.
const std::string kRun = std::string(kBaseSettings) +
                         "Data_File_Name=par\n"
                         "Run_Number=9\n"
                         "Locus_Number=4\n"
                         "Sample_SizeX=3\nSample_SizeY=3\nInd_Per_Pop_Sampled=2\n"
                         "Generic_Computations=true\nHexp_Nei=true\nAllelic_Variance=true\n"
                         "Iterative_Statistics=true\nIterative_Identity_Probability=true\n"
                         "Prob_Id_Matrix=true\nEffective_Dispersal=true\nMigrate=true\n"
                         "Independent_Data_Sets=true\n";

using Files = std::map<std::string, std::string>;

// Every file of `dir` but the inputs, the shard's own files and the
// captured streams.
Files outputs(const fs::path& dir) {
  Files files;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string f = e.path().filename().string();
    if (!e.is_regular_file() || f == "GridelleSettings.txt" || f == "ShardRecord.txt" ||
        f.rfind(".std", 0) == 0)
      continue;
    files[f] = read_file(e.path());
  }
  return files;
}

fs::path run_in(const std::string& name, const std::string& settings,
                const std::string& args = "", int expected_status = 0) {
  const fs::path dir = scratch_dir(name);
  write_file(dir / "GridelleSettings.txt", settings);
  const testing::ProgramResult r = run_program(dir, args);
  EXPECT_EQ(r.status, expected_status) << name << "\n" << r.out;
  return dir;
}

std::string without_progress(const std::string& console) {
  static const std::regex done("\nData sets done: [0-9]+ of [0-9]+\n");
  // The time, and with threads the processor time they used beside it.
  static const std::regex elapsed(
      "normal ending\\.\\.\\.[0-9.]+ seconds have elapsed( \\([0-9.]+ seconds of processor time on "
      "[0-9]+ threads\\))?");
  return std::regex_replace(std::regex_replace(console, done, ""), elapsed, "<time>");
}

void expect_same_files(const Files& got, const Files& want, const std::string& what) {
  std::set<std::string> got_names, want_names;
  for (const auto& [f, _] : got) got_names.insert(f);
  for (const auto& [f, _] : want) want_names.insert(f);
  EXPECT_EQ(got_names, want_names) << what;
  for (const auto& [f, text] : want)
    if (got.count(f)) {
      EXPECT_TRUE(got.at(f) == text) << what << ": " << f << " differs";
    }
}

TEST(ParallelRun, EveryThreadCountWritesTheSameFilesAndConsole) {
  const fs::path one = run_in("par_threads_1", kRun + "Parallel_Threads=1\n");
  const Files want = outputs(one);
  for (const char* f : {"Various_Statistics.txt", "Iterative_IdProb.txt", "Iterative_Statistics.txt",
                        "Matrix_ProbId.txt", "MeanEmpDisp.txt", "MeanEmpImmigRate.txt",
                        "simul_pars.txt", "par_9", "par_m9", "EmpDisp_par_9", "EmpImmigRate_par_9"})
    EXPECT_TRUE(want.count(f)) << f;
  const std::string console_one = without_progress(read_file(one / ".stdout"));
  std::string console_threads;
  for (const char* n : {"2", "7", "0"}) {
    const fs::path dir = run_in(std::string("par_threads_") + n, kRun + "Parallel_Threads=" + n + "\n");
    expect_same_files(outputs(dir), want, std::string("Parallel_Threads=") + n);
    const std::string console = read_file(dir / ".stdout");
    EXPECT_EQ(without_progress(console), console_one) << "Parallel_Threads=" << n;
    EXPECT_NE(console.find("\nData sets done: 9 of 9\n"), std::string::npos) << console;
  }
}

TEST(ParallelRun, OneShardAndFourMergedShardsGiveTheSingleRun) {
  const fs::path whole = run_in("par_whole", kRun + "Parallel_Threads=3\n");
  const Files want = outputs(whole);

  // One shard of every data set.
  const fs::path single = run_in("par_shard_all", kRun, "--data-sets=1-9");
  const fs::path merged_one = scratch_dir("par_merged_one");
  ASSERT_EQ(run_program(merged_one, "--merge out '" + single.string() + "'").status, 0);
  Files got = outputs(merged_one / "out");
  for (const auto& [f, text] : outputs(single))
    if (f != "simul_pars.txt") got[f] = text;
  expect_same_files(got, want, "one shard");

  // Four shards, given in any order, one of them on two threads.
  const std::vector<std::string> ranges = {"1-2", "3-5", "6-6", "7-9"};
  std::string dirs;
  Files data_files;
  for (const std::string& r : ranges) {
    const std::string threads = r == "3-5" ? "Parallel_Threads=2\n" : "";
    const fs::path d = run_in("par_shard_" + r, kRun + threads, "--data-sets=" + r);
    std::string quoted(1, '\'');
    quoted += d.string();
    quoted += "' ";
    dirs = quoted + dirs;
    for (const auto& [f, text] : outputs(d))
      if (f != "simul_pars.txt") data_files[f] = text;
  }
  const fs::path merged = scratch_dir("par_merged_four");
  const testing::ProgramResult m = run_program(merged, "--merge out " + dirs);
  ASSERT_EQ(m.status, 0) << m.out;
  EXPECT_NE(m.out.find("Merged 4 shards: data sets 1 to 9 of par_"), std::string::npos) << m.out;
  got = outputs(merged / "out");
  // The merge writes the run-level files only.
  for (const auto& [f, _] : got) EXPECT_EQ(data_files.count(f), 0u) << f;
  got.insert(data_files.begin(), data_files.end());
  expect_same_files(got, want, "four shards");
}

TEST(ParallelRun, DataSetsOptionRefusals) {
  struct Case {
    std::string settings, args, out;
  };
  const std::vector<Case> cases = {
      {kRun, "--data-sets=3", "\n(!) The command-line option --data-sets=3 is not of the form "
                              "--data-sets=A-B with whole numbers 1 <= A <= B\n"},
      {kRun, "--data-sets=5-4", "\n(!) The command-line option --data-sets=5-4 is not of the form "
                                "--data-sets=A-B with whole numbers 1 <= A <= B\n"},
      {kRun, "--data-sets=0-2", "\n(!) The command-line option --data-sets=0-2 is not of the form "
                                "--data-sets=A-B with whole numbers 1 <= A <= B\n"},
      {kRun, "--data-sets=8-10", "\n(!) --data-sets=8-10 goes beyond Run_Number=9\n"},
      {kRun + "Independent_Data_Sets=false\n", "--data-sets=1-2",
       "\n(!) --data-sets=1-2 runs a shard of the data sets, which needs "
       "Independent_Data_Sets=true in GridelleSettings.txt\n"},
  };
  for (const Case& c : cases) {
    const fs::path dir = scratch_dir("par_option");
    write_file(dir / "GridelleSettings.txt", c.settings);
    const testing::ProgramResult r = run_program(dir, c.args);
    EXPECT_EQ(r.status, 255) << c.args;
    EXPECT_TRUE(r.out.ends_with(c.out)) << c.args << "\n" << r.out;
    EXPECT_FALSE(fs::exists(dir / "ShardRecord.txt")) << c.args;
  }
}

TEST(ParallelRun, MergeRefusesGapsOverlapsOtherSettingsAndBrokenRecords) {
  const fs::path a = run_in("par_m_1_4", kRun, "--data-sets=1-4");
  const fs::path b = run_in("par_m_5_9", kRun, "--data-sets=5-9");
  const fs::path c = run_in("par_m_4_9", kRun, "--data-sets=4-9");
  const fs::path d = run_in("par_m_6_9", kRun, "--data-sets=6-9");
  // Another seed: other settings. Comments, letter case and the thread count
  // are not settings that change the files.
  const fs::path e = run_in("par_m_seed", kRun + "Random_Seeds=99\n", "--data-sets=5-9");
  const fs::path f = run_in("par_m_same", "% the same run\n" + kRun + "PARALLEL_THREADS=2\n",
                            "--data-sets=5-9");
  const fs::path broken = scratch_dir("par_m_broken");
  const std::string record = read_file(b / "ShardRecord.txt");
  write_file(broken / "ShardRecord.txt", record.substr(0, record.size() - 40));

  const fs::path out = scratch_dir("par_m_out");
  auto merge = [&](const std::vector<fs::path>& dirs) {
    std::string args = "--merge result";
    for (const fs::path& p : dirs) args += " '" + p.string() + "'";
    return run_program(out, args);
  };
  struct Case {
    std::vector<fs::path> dirs;
    int status;
    std::string out;
  };
  const std::vector<Case> cases = {
      {{a}, 255, "\n(!) Cannot merge: data sets 5 to 9 are in no shard\n"},
      {{d, a}, 255, "\n(!) Cannot merge: data sets 5 to 5 are in no shard\n"},
      {{a, c}, 255,
       "\n(!) Cannot merge: data sets 4 to 4 are in two shards, " + (a / "ShardRecord.txt").string() +
           " and " + (c / "ShardRecord.txt").string() + "\n"},
      {{a, e}, 255,
       "\n(!) Cannot merge: the shard " + (e / "ShardRecord.txt").string() +
           " was made with other settings than the shard " + (a / "ShardRecord.txt").string()},
      {{a, broken}, 1,
       "\n(!) Cannot merge: the shard record " + (broken / "ShardRecord.txt").string() +
           " is damaged or incomplete"},
      {{a, out / "nothing"}, 1,
       "\n(!) Cannot merge: " + (out / "nothing").string() + " holds no shard record (ShardRecord.txt)\n"},
  };
  for (const Case& k : cases) {
    const testing::ProgramResult r = merge(k.dirs);
    EXPECT_EQ(r.status, k.status) << r.out;
    EXPECT_TRUE(r.out.starts_with(k.out)) << r.out;
    EXPECT_FALSE(fs::exists(out / "result")) << r.out;
  }
  const testing::ProgramResult usage = run_program(out, "--merge result");
  EXPECT_EQ(usage.status, 255);
  EXPECT_TRUE(usage.out.starts_with("\n(!) Write the merge as: gridelle --merge OUTDIR DIR...\n"));

  const testing::ProgramResult ok = merge({f, a});
  EXPECT_EQ(ok.status, 0) << ok.out;
  EXPECT_TRUE(fs::exists(out / "result" / "Various_Statistics.txt"));
}

TEST(ParallelRun, AFailureOnAWorkerStopsTheRunAtItsDataSet) {
  // The Genepop file of data set 4 cannot be created: a folder has its name.
  for (const char* threads : {"1", "3"}) {
    const fs::path dir = scratch_dir(std::string("par_failure_") + threads);
    write_file(dir / "GridelleSettings.txt", kRun + "Parallel_Threads=" + threads + "\n");
    fs::create_directory(dir / "par_4");
    const testing::ProgramResult r = run_program(dir, "");
    EXPECT_EQ(r.status, 1) << threads;
    EXPECT_TRUE(r.out.ends_with("entete fichiers cannot open file: par_4\n")) << r.out;
    // Data sets 1 to 4 reached the iterative files, as in a run of one thread.
    const std::string rows = read_file(dir / "Iterative_Statistics.txt");
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 5) << threads;
  }
}

}  // namespace
}  // namespace gridelle
