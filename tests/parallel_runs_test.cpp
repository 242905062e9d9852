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

#include "driver/independent.hpp"
#include "driver/shards.hpp"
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
  const Files want = testing::run_outputs(one);
  for (const char* f : {"Various_Statistics.txt", "Iterative_IdProb.txt", "Iterative_Statistics.txt",
                        "Matrix_ProbId.txt", "MeanEmpDisp.txt", "MeanEmpImmigRate.txt",
                        "simul_pars.txt", "par_9", "par_m9", "EmpDisp_par_9", "EmpImmigRate_par_9"})
    EXPECT_TRUE(want.count(f)) << f;
  const std::string console_one = without_progress(read_file(one / ".stdout"));
  std::string console_threads;
  for (const char* n : {"2", "7", "0"}) {
    const fs::path dir = run_in(std::string("par_threads_") + n, kRun + "Parallel_Threads=" + n + "\n");
    expect_same_files(testing::run_outputs(dir), want, std::string("Parallel_Threads=") + n);
    const std::string console = read_file(dir / ".stdout");
    EXPECT_EQ(without_progress(console), console_one) << "Parallel_Threads=" << n;
    EXPECT_NE(console.find("\nData sets done: 9 of 9\n"), std::string::npos) << console;
  }
}

TEST(ParallelRun, OneShardAndFourMergedShardsGiveTheSingleRun) {
  const fs::path whole = run_in("par_whole", kRun + "Parallel_Threads=3\n");
  const Files want = testing::run_outputs(whole);

  // One shard of every data set.
  const fs::path single = run_in("par_shard_all", kRun, "--data-sets=1-9");
  const fs::path merged_one = scratch_dir("par_merged_one");
  ASSERT_EQ(run_program(merged_one, "--merge out '" + single.string() + "'").status, 0);
  expect_same_files(testing::run_outputs(merged_one / "out"), want, "one shard");

  // Four shards, given in any order, one of them on two threads. The merged
  // folder is the whole run; the shards keep their files as they were.
  const std::vector<std::string> ranges = {"1-2", "3-5", "6-6", "7-9"};
  std::string dirs;
  std::map<fs::path, Files> shard_files;
  for (const std::string& r : ranges) {
    const std::string threads = r == "3-5" ? "Parallel_Threads=2\n" : "";
    const fs::path d = run_in("par_shard_" + r, kRun + threads, "--data-sets=" + r);
    std::string quoted = "'";
    quoted += d.string();
    quoted += "' ";
    dirs.insert(0, quoted);
    shard_files[d] = testing::run_outputs(d);
  }
  const fs::path merged = scratch_dir("par_merged_four");
  const testing::ProgramResult m = run_program(merged, "--merge out " + dirs);
  ASSERT_EQ(m.status, 0) << m.out;
  // Each data set has its Genepop, Migrate and two realised-dispersal files.
  EXPECT_NE(m.out.find("par_shard_3-5: data sets 3 to 5, 12 files of the data sets\n"), std::string::npos)
      << m.out;
  EXPECT_TRUE(m.out.ends_with("\nMerged 4 shards: data sets 1 to 9 of par_, in " + (merged / "out").string() +
                              ": the run-level files written, 36 files of the data sets copied from "
                              "the shards and checked (the shards' files are left as they are)\n"))
      << m.out;
  expect_same_files(testing::run_outputs(merged / "out"), want, "four shards");
  for (const auto& [d, files] : shard_files) expect_same_files(testing::run_outputs(d), files, d.string());

  // Merged again into the same folder: the files are there and the same.
  const testing::ProgramResult again = run_program(merged, "--merge out " + dirs);
  ASSERT_EQ(again.status, 0) << again.out;
  EXPECT_NE(again.out.find(" 0 files of the data sets copied from the shards and checked, 36 already "
                           "there and the same"),
            std::string::npos)
      << again.out;
  expect_same_files(testing::run_outputs(merged / "out"), want, "merged twice");
}

// The VCF files, the sample files and the tree sequences of a SNP run are
// files of the data sets too (the tree sequences dated by SOURCE_DATE_EPOCH,
// so that runs made apart are the same).
TEST(ParallelRun, MergedSnpShardsGiveTheSingleRunWithItsVcfAndTreeFiles) {
  const std::string snp = std::string(kBaseSettings) +
                          "Data_File_Name=snp\nRun_Number=3\nLocus_Number=6\nMutation_Model=SNP\n"
                          "VCF_Output=true\nTree_Sequence_Output=true\nIndependent_Data_Sets=true\n";
  auto run = [&](const std::string& name, const std::string& args) {
    const fs::path dir = scratch_dir(name);
    write_file(dir / "GridelleSettings.txt", snp);
    EXPECT_EQ(run_program(dir, args, "", "SOURCE_DATE_EPOCH=0").status, 0) << name;
    return dir;
  };
  const Files want = testing::run_outputs(run("par_snp_whole", ""));
  EXPECT_TRUE(want.count("snp_3.vcf") && want.count("snp_3.samples.tsv") && want.count("snp_3.trees"));
  const fs::path a = run("par_snp_1_1", "--data-sets=1-1");
  const fs::path b = run("par_snp_2_3", "--data-sets=2-3");
  const fs::path merged = scratch_dir("par_snp_merged");
  const testing::ProgramResult m =
      run_program(merged, "--merge out '" + a.string() + "' '" + b.string() + "'");
  ASSERT_EQ(m.status, 0) << m.out;
  expect_same_files(testing::run_outputs(merged / "out"), want, "SNP shards");
}

TEST(ParallelRun, DataSetsOptionRefusals) {
  struct Case {
    std::string settings, args, out;
  };
  const std::vector<Case> cases = {
      {kRun, "--data-sets=3", "\n(!) The command-line option --data-sets=3 is not of the form "
                              "--data-sets=A-B with whole numbers 1 <= A <= B\n"},
      {kRun, "--data-sets=5-3", "\n(!) The command-line option --data-sets=5-3 is not of the form "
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

// What a batch script needs: the ranges of N shards from the settings, and
// a shard left without data sets that ends at once, leaving no file.
TEST(ParallelRun, ShardRangesAndTheEmptyShard) {
  struct Case {
    int data_set_count, n;
    std::string ranges;
  };
  for (const Case& c : std::vector<Case>{{9, 1, "1-9"},
                                         {9, 4, "1-2 3-4 5-6 7-9"},
                                         {10, 3, "1-3 4-6 7-10"},
                                         {3, 5, "1-1 2-2 3-3"},
                                         {10000, 40, ""}}) {
    std::string got;
    int next = 1;
    for (const DataSetRange& r : shard_ranges(c.data_set_count, c.n)) {
      EXPECT_EQ(r.first, next) << c.data_set_count << " in " << c.n;
      EXPECT_LE(r.first, r.last);
      next = r.last + 1;
      if (!got.empty()) got += ' ';
      got += std::to_string(r.first);
      got += '-';
      got += std::to_string(r.last);
    }
    EXPECT_EQ(next, c.data_set_count + 1);
    if (!c.ranges.empty()) {
      EXPECT_EQ(got, c.ranges);
    }
  }
  EXPECT_EQ(shard_ranges(10000, 40)[39].first, 9751);

  const fs::path dir = scratch_dir("par_ranges");
  write_file(dir / "study.txt", kRun);
  const testing::ProgramResult r = run_program(dir, "SettingsFile=study.txt --shard-ranges=4");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "1-2\n3-4\n5-6\n7-9\n");
  EXPECT_EQ(r.err, "");
  // An empty range: what the shards beyond the data sets would be given.
  const testing::ProgramResult empty = run_program(dir, "SettingsFile=study.txt --data-sets=10-9");
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.out, "--data-sets=10-9 holds no data set: nothing to run, no file written\n");
  std::set<std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) files.insert(e.path().filename().string());
  EXPECT_EQ(files, (std::set<std::string>{"study.txt", ".stdin", ".stdout", ".stderr"}));

  write_file(dir / "GridelleSettings.txt", kRun + "Independent_Data_Sets=false\n");
  for (const auto& [args, message] : std::vector<std::pair<std::string, std::string>>{
           {"--shard-ranges=4", "\n(!) --shard-ranges=4 splits a run of independent data sets, which "
                                "needs Independent_Data_Sets=true in GridelleSettings.txt\n"},
           {"--shard-ranges=0", "\n(!) The command-line option --shard-ranges=0 is not of the form "
                                "--shard-ranges=N with a whole number N >= 1\n"},
           {"--shard-ranges=2 --data-sets=1-2", "\n(!) --shard-ranges=N prints the ranges of the shards "
                                                "and runs none: give it without --data-sets\n"},
           {"SettingsFile=absent.txt --shard-ranges=2", "absent.txt"}}) {
    const testing::ProgramResult refused = run_program(dir, args);
    EXPECT_NE(refused.status, 0) << args;
    EXPECT_NE(refused.err.find(message), std::string::npos) << args << "\n" << refused.err;
    EXPECT_FALSE(fs::exists(dir / "simul_pars.txt")) << args;
  }
}

// --input-files: the files a shard's folder needs, as the settings name
// them, and nothing else on standard output; nothing is read but the
// settings, nothing written.
TEST(ParallelRun, InputFilesAreTheSettingsAndTheFilesTheyName) {
  const fs::path dir = scratch_dir("par_inputs");
  struct Case {
    std::string lines;
    std::string out;
  };
  const Case cases[] = {
      {"", "study.txt\n"},
      {"Priors_File=in/p.txt\n", "study.txt\nin/p.txt\n"},
      {"Specific_Density_Design=true\n", "study.txt\nDensityMatrix.txt\n"},
      {"Priors_File=/data/p.txt\nSpecific_Density_Design=true\n",
       "study.txt\n/data/p.txt\nDensityMatrix.txt\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    write_file(dir / "study.txt", kRun + c.lines);
    const testing::ProgramResult r = run_program(dir, "SettingsFile=study.txt --input-files");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
  std::set<std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) files.insert(e.path().filename().string());
  EXPECT_EQ(files, (std::set<std::string>{"study.txt", ".stdin", ".stdout", ".stderr"}));
  const testing::ProgramResult with_range =
      run_program(dir, "SettingsFile=study.txt --input-files --data-sets=1-2");
  EXPECT_EQ(with_range.status, 255);
  EXPECT_NE(with_range.err.find("--input-files prints the input files of the settings and runs nothing"),
            std::string::npos)
      << with_range.err;
  const testing::ProgramResult absent = run_program(dir, "SettingsFile=absent.txt --input-files");
  EXPECT_NE(absent.status, 0);
  EXPECT_NE(absent.err.find("absent.txt"), std::string::npos) << absent.err;
  EXPECT_FALSE(absent.out.starts_with("absent.txt\n")) << absent.out;
}

// Parallel_Threads=0 under a batch system that says how many CPUs it gave.
TEST(ParallelRun, EveryCoreStopsAtTheCpusOfTheBatchJob) {
  if (available_cores() < 2) GTEST_SKIP() << "one processor: no thread count to cap";
  const std::string settings = kRun + "Parallel_Threads=0\n";
  const std::string threads_2 = "seconds of processor time on 2 threads)";
  struct Case {
    std::string env, line;
    bool two_threads;
  };
  const std::vector<Case> cases = {
      {"SLURM_CPUS_PER_TASK=2",
       "\nParallel_Threads=0: at most 2 worker threads, as SLURM_CPUS_PER_TASK=2 gives this job 2 CPUs "
       "(this process may use ",
       true},
      {"SLURM_CPUS_PER_TASK=1",
       "\nParallel_Threads=0: at most 1 worker thread, as SLURM_CPUS_PER_TASK=1 gives this job 1 CPU ", false},
      {"SLURM_CPUS_PER_TASK=2x",
       "\n!! Parallel_Threads=0: SLURM_CPUS_PER_TASK=2x is not a whole number of CPUs; ignored, ", false},
  };
  const Files want = testing::run_outputs(run_in("par_cpus_one", kRun));
  for (const Case& c : cases) {
    const fs::path dir = scratch_dir("par_cpus");
    write_file(dir / "GridelleSettings.txt", settings);
    const testing::ProgramResult r = run_program(dir, "", "", c.env);
    ASSERT_EQ(r.status, 0) << c.env << "\n" << r.out;
    EXPECT_NE(r.out.find(c.line), std::string::npos) << c.env << "\n" << r.out;
    if (c.two_threads) {
      EXPECT_NE(r.out.find(threads_2), std::string::npos) << r.out;
    }
    if (c.env == "SLURM_CPUS_PER_TASK=1") {
      EXPECT_EQ(r.out.find("threads)"), std::string::npos) << r.out;
    }
    // The warning goes to standard error too; the note only to the console.
    EXPECT_EQ(r.err.find("SLURM_CPUS_PER_TASK") != std::string::npos, c.env.ends_with("x")) << r.err;
    expect_same_files(testing::run_outputs(dir), want, c.env);
  }
  // Without the variable nothing is said.
  const fs::path dir = run_in("par_cpus_none", settings);
  EXPECT_EQ(read_file(dir / ".stdout").find("SLURM"), std::string::npos);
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
  const fs::path g = run_in("par_m_6_7", kRun, "--data-sets=6-7");
  const fs::path broken = scratch_dir("par_m_broken");
  const std::string record = read_file(b / "ShardRecord.txt");
  write_file(broken / "ShardRecord.txt", record.substr(0, record.size() - 40));
  // A shard that failed before its first data set leaves no record.
  const fs::path failed = scratch_dir("par_m_failed");
  // Every shard of the cluster recipe failed: their folders name their ranges.
  const fs::path failed_1_4 = scratch_dir("par_m_all_failed") / "shard_1-4";
  const fs::path failed_5_9 = failed_1_4.parent_path() / "shard_5-9";
  fs::create_directories(failed_1_4);
  fs::create_directories(failed_5_9);
  // A shard that lost a data file.
  const fs::path lost = scratch_dir("par_m_lost");
  fs::copy(b, lost);
  fs::remove(lost / "par_m7");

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
      {{a, c},
       255,
       "\n(!) Cannot merge: data sets 4 to 4 are in two shards, " + (a / "ShardRecord.txt").string() +
           " and " + (c / "ShardRecord.txt").string() + "\n"},
      {{a, e},
       255,
       "\n(!) Cannot merge: the shard " + (e / "ShardRecord.txt").string() +
           " was made with other settings than the shard " + (a / "ShardRecord.txt").string()},
      {{a, broken},
       1,
       "\n(!) Cannot merge: the shard record " + (broken / "ShardRecord.txt").string() +
           " is damaged or incomplete"},
      {{g, failed, a},
       255,
       "\n(!) Cannot merge: data sets 5 to 5 and 8 to 9 are in no shard\n" + failed.string() +
           " holds no shard record: a shard that failed or never ran\n"
           "Data sets to run again, each range with --data-sets=RANGE in a folder of its own: 5-5 8-9\n"},
      {{a, lost},
       1,
       "\n(!) Cannot merge: " + (lost / "par_m7").string() +
           ", a file of data set 7, is missing from the shard " + (lost / "ShardRecord.txt").string() + "\n"},
      {{a, out / "nothing"},
       1,
       "\n(!) Cannot merge: " + (out / "nothing").string() + " holds no shard record (ShardRecord.txt)\n"},
      {{failed_5_9, failed, failed_1_4},
       1,
       "\n(!) Cannot merge: " + failed_5_9.string() + " holds no shard record (ShardRecord.txt)\n" +
           "\n(!) Cannot merge: " + failed.string() + " holds no shard record (ShardRecord.txt)\n" +
           "\n(!) Cannot merge: " + failed_1_4.string() + " holds no shard record (ShardRecord.txt)\n" +
           "Data sets to run again, each range with --data-sets=RANGE in a folder of its own: 1-4 5-9\n"},
  };
  for (const Case& k : cases) {
    const testing::ProgramResult r = merge(k.dirs);
    EXPECT_EQ(r.status, k.status) << r.out;
    EXPECT_TRUE(r.out.starts_with(k.out)) << r.out;
    EXPECT_TRUE(r.err.starts_with(k.out)) << r.err;
    EXPECT_FALSE(fs::exists(out / "result")) << r.out;
  }
  // The damaged record's data sets are told as missing.
  EXPECT_TRUE(merge({a, broken}).out.ends_with("own: 5-9\n"));
  // A merged folder is never a shard's.
  const testing::ProgramResult into_shard = run_program(out, "--merge '" + a.string() + "' '" + a.string() +
                                                             "' '" + b.string() + "'");
  EXPECT_EQ(into_shard.status, 255);
  EXPECT_TRUE(into_shard.out.starts_with("\n(!) Cannot merge into " + a.string() +
                                         ": it is the folder of the shard "))
      << into_shard.out;
  EXPECT_FALSE(fs::exists(a / "Various_Statistics.txt"));
  // A file of the merged folder that is not the shard's is left as it is.
  fs::create_directories(out / "result");
  write_file(out / "result" / "par_m2", "another run\n");
  const testing::ProgramResult differs = merge({a, b});
  EXPECT_EQ(differs.status, 1);
  EXPECT_TRUE(differs.out.starts_with("\n(!) Cannot merge: " + (out / "result" / "par_m2").string() +
                                      " already exists and differs from " + (a / "par_m2").string() +
                                      " of the shard " + (a / "ShardRecord.txt").string() +
                                      ": remove it, or merge into another folder\n"))
      << differs.out;
  EXPECT_EQ(read_file(out / "result" / "par_m2"), "another run\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(out / "result"), fs::directory_iterator()), 1);
  fs::remove_all(out / "result");
  const testing::ProgramResult usage = run_program(out, "--merge result");
  EXPECT_EQ(usage.status, 255);
  EXPECT_TRUE(usage.out.starts_with("\n(!) Write the merge as: gridelle --merge OUTDIR DIR...\n"));

  // A folder without a record beside shards of every data set: left out.
  const testing::ProgramResult ok = merge({f, failed, a});
  EXPECT_EQ(ok.status, 0) << ok.out;
  EXPECT_TRUE(ok.err.starts_with("\n!! " + failed.string() +
                                 " holds no shard record: left out, the other shards hold every data set !!\n"))
      << ok.err;
  EXPECT_TRUE(fs::exists(out / "result" / "Various_Statistics.txt"));
  EXPECT_TRUE(fs::exists(out / "result" / "par_9"));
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
    // The data files of the data sets before it stay; the run-level files
    // of a run that failed are left nowhere, nor their temporaries.
    for (const char* f : {"par_1", "par_2", "par_3"}) EXPECT_TRUE(fs::is_regular_file(dir / f)) << f;
    for (const char* f : {"Iterative_Statistics.txt", "Various_Statistics.txt", "simul_pars.txt"})
      EXPECT_FALSE(fs::exists(dir / f)) << f << " " << threads;
    for (const auto& e : fs::directory_iterator(dir))
      EXPECT_EQ(e.path().filename().string().find(".gridelle-"), std::string::npos) << e.path();
  }
}

}  // namespace
}  // namespace gridelle
