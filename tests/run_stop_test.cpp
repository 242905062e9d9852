// Runs that cannot go on, and how they end: a working directory where no
// file can be created is refused before any draw, and a run sent SIGINT or
// SIGTERM stops between two loci with the files of the data sets completed,
// a non-zero status and the way to resume; a run killed outright leaves no
// file cut short.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "common/output_file.hpp"
#include "settings_support.hpp"
#include "support/test_paths.hpp"
#include "support/test_scale.hpp"

namespace gridelle {
namespace {

namespace fs = std::filesystem;
using testing::kBaseSettings;
using testing::read_file;
using testing::write_file;

// A study with an ENTER-free end: nothing of it may be drawn or written.
const std::string kStudy = std::string(kBaseSettings) + "Data_File_Name=ro\n";

// What runs the program in `dir` as a user whom folder permissions stop:
// nothing for an ordinary user; under root (a container, a CI machine),
// setpriv to the unprivileged uid 65534. None when the tests run as root
// and that user cannot be had, or cannot reach the program or `dir`.
std::optional<std::string> unprivileged_prefix(const fs::path& dir) {
  if (geteuid() != 0) return std::string();
  const std::string prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  const std::string probe = prefix + "sh -c \"test -x '" + testing::gridelle_binary().string() + "' && cd '" +
                            dir.string() + "'\" >/dev/null 2>&1";
  if (std::system(probe.c_str()) != 0) return std::nullopt;
  return prefix;
}

// A folder that anyone may read and enter but no one but root may write.
constexpr fs::perms kReadOnlyFolder = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;

void expect_refused_before_any_draw(const testing::ProgramResult& r, const std::string& reason) {
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("cannot be written: simul_pars.txt cannot be created (" + reason + ")"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.err.find("cannot be created (" + reason + ")"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("Summary settings"), std::string::npos) << "refused before the banner";
}

TEST(OutputFolder, ReadOnlyFolderIsRefusedBeforeAnyDraw) {
  const fs::path dir = testing::scratch_dir("stop_read_only");
  const std::optional<std::string> as_user = unprivileged_prefix(dir);
  if (!as_user)
    GTEST_SKIP() << "running as root, whom folder permissions do not stop, and no unprivileged user can run the "
                    "program here";
  write_file(dir / "GridelleSettings.txt", kStudy);
  fs::permissions(dir, kReadOnlyFolder);
  // The test's own capture files must be writable: they go to the parent.
  const fs::path parent = dir.parent_path();
  const std::string cmd = "cd '" + dir.string() + "' && " + *as_user + "'" + testing::gridelle_binary().string() +
                          "' </dev/null >'" + (parent / "ro.out").string() + "' 2>'" +
                          (parent / "ro.err").string() + "'";
  const int raw = std::system(cmd.c_str());
  fs::permissions(dir, fs::perms::owner_all);
  testing::ProgramResult r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 1000 + raw;
  r.out = read_file(parent / "ro.out");
  r.err = read_file(parent / "ro.err");
  expect_refused_before_any_draw(r, "Permission denied");
  EXPECT_FALSE(fs::exists(dir / "ro_1"));
}

TEST(OutputFolder, RemovedFolderIsRefusedEvenForRoot) {
  // A working directory removed under the program: no file can be created
  // in it, whoever runs the program.
  const fs::path dir = testing::scratch_dir("stop_removed");
  const fs::path gone = dir / "gone";
  fs::create_directory(gone);
  write_file(dir / "GridelleSettings.txt", kStudy);
  const std::string cmd = "cd '" + gone.string() + "' && rmdir '" + gone.string() + "' && '" +
                          testing::gridelle_binary().string() + "' 'SettingsFile=" +
                          (dir / "GridelleSettings.txt").string() + "' </dev/null >'" +
                          (dir / "out.txt").string() + "' 2>'" + (dir / "err.txt").string() + "'";
  const int raw = std::system(cmd.c_str());
  testing::ProgramResult r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 1000 + raw;
  r.out = read_file(dir / "out.txt");
  r.err = read_file(dir / "err.txt");
  expect_refused_before_any_draw(r, "No such file or directory");
}

TEST(OutputFolder, FolderWhereNoNewFileCanBeCreated) {
  // simul_pars.txt itself can be written (a link to /dev/null), the folder
  // not: the probe file tells.
  const fs::path dir = testing::scratch_dir("stop_no_new_file");
  const std::optional<std::string> as_user = unprivileged_prefix(dir);
  if (!as_user)
    GTEST_SKIP() << "running as root, whom folder permissions do not stop, and no unprivileged user can run the "
                    "program here";
  write_file(dir / "GridelleSettings.txt", kStudy);
  fs::create_symlink("/dev/null", dir / "simul_pars.txt");
  fs::permissions(dir, kReadOnlyFolder);
  const std::string cmd = "cd '" + dir.string() + "' && " + *as_user + "'" + testing::gridelle_binary().string() +
                          "' </dev/null >/dev/null 2>'" + (dir.parent_path() / "nf.err").string() + "'";
  const int raw = std::system(cmd.c_str());
  fs::permissions(dir, fs::perms::owner_all);
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  EXPECT_NE(read_file(dir.parent_path() / "nf.err").find("(Permission denied)"), std::string::npos);
}

// A run in `dir`, standard input at its end, its output in files of `dir`.
pid_t start_run(const fs::path& dir, const std::string& args = "") {
  const pid_t pid = fork();
  if (pid == 0) {
    const std::string cmd = "exec '" + testing::gridelle_binary().string() + "' " + args +
                            " </dev/null >.stdout 2>.stderr";
    if (chdir(dir.c_str()) != 0) _exit(120);
    execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    _exit(121);
  }
  return pid;
}

int wait_status(pid_t pid) {
  int raw = 0;
  waitpid(pid, &raw, 0);
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : 1000 + raw;
}

int line_count(const std::string& text) {
  int n = 0;
  for (const char c : text) n += c == '\n';
  return n;
}

// Sends `signal` once `file` (or its temporary) is there with at least
// `lines` lines: a data file, or a line of Iterative_Statistics.txt, that
// only a data set completed writes.
int interrupt_run(const fs::path& dir, const std::string& file, int lines, int signal,
                  const std::string& args = "") {
  const pid_t pid = start_run(dir, args);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(300);
  // The file, or its temporary while the run writes it.
  const auto has_lines = [&](const fs::path& path) {
    std::ifstream f(path);
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return f.is_open() && line_count(text) >= lines;
  };
  const auto ready = [&] { return has_lines(dir / file) || has_lines(temporary_file_name(dir / file, pid)); };
  while (!ready() && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  kill(pid, signal);
  return wait_status(pid);
}

// The last data set completed, as the stop message gives it.
int last_completed(const std::string& out) {
  std::smatch m;
  static const std::regex done("data sets 1 to ([0-9]+) are complete");
  return std::regex_search(out, m, done) ? std::stoi(m[1]) : 0;
}

// Long enough that the signal finds it running (a data set takes a few
// milliseconds in an optimised build), short enough to be run whole (fewer
// loci in the slower sanitized build).
constexpr int kDataSets = 100;
std::string long_study(bool independent) {
  return std::string(kBaseSettings) + "Run_Number=" + std::to_string(kDataSets) +
         "\nLocus_Number=" + std::to_string(testing::scaled(48)) +
         "\nGeneric_Computations=true\nIterative_Statistics=true\n" +
         (independent ? "Independent_Data_Sets=true\n" : "");
}
const std::string kAll = std::to_string(kDataSets);

TEST(Interrupt, OneStreamStopsWithTheCompletedDataSetsAndSaysSo) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    const fs::path dir = testing::scratch_dir("stop_one_stream_" + std::to_string(signal));
    write_file(dir / "GridelleSettings.txt", long_study(false));
    const int status = interrupt_run(dir, "quick_2", 1, signal);
    const std::string out = read_file(dir / ".stdout");
    const std::string err = read_file(dir / ".stderr");
    EXPECT_EQ(status, 128 + signal) << out;
    EXPECT_EQ(out.find("normal ending"), std::string::npos);
    const std::string name = signal == SIGINT ? "SIGINT" : "SIGTERM";
    EXPECT_NE(out.find("!! The run was stopped by " + name + " during data set "), std::string::npos)
        << out;
    EXPECT_NE(err.find("cannot be resumed"), std::string::npos) << err;
    const int k = last_completed(out);
    ASSERT_GE(k, 2) << out;
    ASSERT_LT(k, kDataSets);
    // The data sets completed are written, the dropped one is not.
    EXPECT_TRUE(fs::exists(dir / ("quick_" + std::to_string(k))));
    EXPECT_FALSE(fs::exists(dir / ("quick_" + std::to_string(k + 1))));
    EXPECT_EQ(line_count(read_file(dir / "Iterative_Statistics.txt")), 1 + k);
    EXPECT_NE(out.find("with Run_Number=" + std::to_string(k)), std::string::npos) << out;
    // The run summary is whole, with the stop at its end.
    const std::string pars = read_file(dir / "simul_pars.txt");
    EXPECT_EQ(pars.rfind("nbr of samples/files simulated: " + kAll + "\n", 0), 0u) << pars;
    EXPECT_NE(pars.find("\nRun stopped by " + name + ": data sets 1 to " + std::to_string(k) +
                        " of " + kAll + " are complete\n"),
              std::string::npos)
        << pars;
  }
}

// The VCF file takes its records as the loci are accepted: the data set a
// signal drops leaves neither that file nor its temporary.
TEST(Interrupt, DroppedDataSetLeavesNoVcfFile) {
  const fs::path dir = testing::scratch_dir("stop_vcf");
  std::string study = long_study(false);
  study.replace(study.find("Mutation_Model=SMM"), 18, "Mutation_Model=SNP");
  write_file(dir / "GridelleSettings.txt", study + "VCF_Output=true\n");
  EXPECT_EQ(interrupt_run(dir, "quick_2", 1, SIGINT), 128 + SIGINT);
  const std::string out = read_file(dir / ".stdout");
  const int k = last_completed(out);
  ASSERT_GE(k, 2) << out;
  ASSERT_LT(k, kDataSets);
  EXPECT_TRUE(fs::exists(dir / ("quick_" + std::to_string(k) + ".vcf")));
  EXPECT_FALSE(fs::exists(dir / ("quick_" + std::to_string(k + 1) + ".vcf")));
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_NE(e.path().extension(), ".tmp") << "temporary left: " << e.path().filename();
}

TEST(Interrupt, IndependentRunResumesAsAShardAndMergesToTheWholeRun) {
  for (const int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    const std::string settings = long_study(true) + "Parallel_Threads=" + std::to_string(threads) + "\n";
    const fs::path dir = testing::scratch_dir("stop_independent_" + std::to_string(threads));
    write_file(dir / "GridelleSettings.txt", settings);
    // Two data sets committed: their lines of Iterative_Statistics.txt.
    const int status = interrupt_run(dir, "Iterative_Statistics.txt", 3, SIGINT);
    const std::string out = read_file(dir / ".stdout");
    EXPECT_EQ(status, 130) << out;
    EXPECT_EQ(out.find("normal ending"), std::string::npos);
    const int k = last_completed(out);
    ASSERT_GE(k, 2) << out;
    ASSERT_LT(k, kDataSets);
    const std::string resume = "gridelle --data-sets=" + std::to_string(k + 1) + "-" + kAll;
    EXPECT_NE(out.find(resume), std::string::npos) << out;
    const std::string record = read_file(dir / "ShardRecord.txt");
    EXPECT_NE(record.find("\ndata_sets 1 " + std::to_string(k) + "\n"), std::string::npos);

    // The rest as a shard, then the merge: the run-level files of the whole run.
    const fs::path rest = testing::scratch_dir("stop_independent_rest_" + std::to_string(threads));
    write_file(rest / "GridelleSettings.txt", settings);
    EXPECT_EQ(wait_status(start_run(rest, "--data-sets=" + std::to_string(k + 1) + "-" + kAll)), 0);
    const fs::path merged = testing::scratch_dir("stop_independent_merged_" + std::to_string(threads));
    EXPECT_EQ(wait_status(start_run(merged, "--merge . '" + dir.string() + "' '" + rest.string() + "'")), 0)
        << read_file(merged / ".stdout");
    const fs::path whole = testing::scratch_dir("stop_independent_whole_" + std::to_string(threads));
    write_file(whole / "GridelleSettings.txt", settings);
    EXPECT_EQ(wait_status(start_run(whole)), 0);
    EXPECT_FALSE(fs::exists(whole / "ShardRecord.txt")) << "a whole run leaves no record";
    for (const char* f : {"Various_Statistics.txt", "Iterative_Statistics.txt", "simul_pars.txt"})
      EXPECT_EQ(read_file(merged / f), read_file(whole / f)) << f;
  }
}

TEST(Interrupt, ShardKeepsTheRecordOfItsCompletedDataSets) {
  const fs::path dir = testing::scratch_dir("stop_shard");
  write_file(dir / "GridelleSettings.txt", long_study(true));
  const int status = interrupt_run(dir, "quick_6", 1, SIGTERM, "--data-sets=5-" + kAll);
  const std::string out = read_file(dir / ".stdout");
  EXPECT_EQ(status, 143) << out;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(out, m, std::regex("data sets 5 to ([0-9]+) are complete"))) << out;
  const int k = std::stoi(m[1]);
  EXPECT_NE(out.find("gridelle --data-sets=" + std::to_string(k + 1) + "-" + kAll + "\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("merge that folder with the other shards"), std::string::npos) << out;
  const std::string record = read_file(dir / "ShardRecord.txt");
  EXPECT_NE(record.find("\ndata_sets 5 " + std::to_string(k) + "\n"), std::string::npos);
  EXPECT_NE(record.find("\nend\nseal "), std::string::npos) << "a finished record, which the merge takes";
  EXPECT_FALSE(fs::exists(dir / "ShardRecord.txt.part"));
}

// A stopped run's reference table holds the data sets completed and says so
// by its name; an earlier run's whole table does not stay beside it.
TEST(Interrupt, StoppedRunNamesItsReferenceTablePartial) {
  for (const bool independent : {false, true}) {
    SCOPED_TRACE(independent);
    const fs::path dir =
        testing::scratch_dir(std::string("stop_reference_table_") + (independent ? "1" : "0"));
    write_file(dir / "GridelleSettings.txt", long_study(independent) + "Reference_Table=true\n");
    write_file(dir / "ReferenceTable.txt", "an earlier run's table\n");
    const int status = interrupt_run(dir, "quick_2", 1, SIGTERM);
    const std::string out = read_file(dir / ".stdout");
    EXPECT_EQ(status, 143) << out;
    const int k = last_completed(out);
    ASSERT_GE(k, 2) << out;
    ASSERT_LT(k, kDataSets);
    EXPECT_FALSE(fs::exists(dir / "ReferenceTable.txt"));
    const std::string table = read_file(dir / "ReferenceTable.partial.txt");
    EXPECT_EQ(line_count(table), 1 + k) << table;
    EXPECT_TRUE(table.starts_with("dataset\t")) << table;
    EXPECT_NE(table.find("\n" + std::to_string(k) + "\t"), std::string::npos) << table;
    EXPECT_NE(
        out.find("ReferenceTable.partial.txt holds the rows of data sets 1 to " + std::to_string(k) + ";"),
        std::string::npos)
        << out;
  }
}

// A run killed outright (SIGKILL, or a second Ctrl-C) leaves no file cut
// short under a final name: the files there are those of the data sets
// completed, the same as a whole run writes, and the files it was writing
// stay under temporary names, which the next run in the folder removes.
TEST(Interrupt, KilledRunLeavesOnlyWholeFilesAndItsTemporariesGoNextRun) {
  const std::string study = long_study(false) + "Migrate=true\n";
  const fs::path whole = testing::scratch_dir("stop_killed_whole");
  write_file(whole / "GridelleSettings.txt", study);
  ASSERT_EQ(wait_status(start_run(whole)), 0);

  const fs::path dir = testing::scratch_dir("stop_killed");
  write_file(dir / "GridelleSettings.txt", study);
  const pid_t pid = start_run(dir);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(300);
  while (!fs::exists(dir / "quick_3") && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  kill(pid, SIGKILL);
  EXPECT_EQ(wait_status(pid), 1000 + SIGKILL);
  int temporaries = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string f = e.path().filename().string();
    if (f == "GridelleSettings.txt" || f.starts_with(".std")) continue;
    if (f.find(".gridelle-" + std::to_string(pid) + ".tmp") != std::string::npos) {
      ++temporaries;
      continue;
    }
    ASSERT_TRUE(fs::exists(whole / f)) << f;
    EXPECT_EQ(read_file(e.path()), read_file(whole / f)) << f << " is cut short";
  }
  EXPECT_TRUE(fs::exists(temporary_file_name(dir / "simul_pars.txt", pid)));
  EXPECT_GE(temporaries, 2) << "the run summary and the iterative files at least";

  // The next run in the folder (here one that goes no further than its
  // settings file) removes them; a temporary of a process still running
  // (this test's), and a file that only looks like one, stay.
  const fs::path live = temporary_file_name(dir / "quick_9", getpid());
  write_file(live, "");
  write_file(dir / ".notes.tmp", "");
  EXPECT_EQ(wait_status(start_run(dir, "SettingsFile=absent.txt")), 255);
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_EQ(e.path().filename().string().find(".gridelle-" + std::to_string(pid)), std::string::npos)
        << e.path();
  EXPECT_TRUE(fs::exists(live));
  EXPECT_TRUE(fs::exists(dir / ".notes.tmp"));
}

}  // namespace
}  // namespace gridelle
