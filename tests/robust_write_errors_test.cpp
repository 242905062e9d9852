// Data and statistics files that cannot be written: a directory in the way
// of the file, or writes that fail as on a full device. The run stops with
// status 1 and the file's name, never with a truncated file behind a normal
// ending, and leaves no file cut short. A link under a file's name is
// replaced, never written through.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "settings_support.hpp"
#include "support/test_paths.hpp"

namespace {

namespace fs = std::filesystem;

// Every writer at once: Genepop, Migrate, DG2002 (one locus), the statistics
// files, the identity matrix and the realised dispersal files.
const std::string kAllFiles = std::string(gridelle::testing::kBaseSettings) +
                              "Locus_Number=1\nRun_Number=2\nMigrate=true\nBrevane=true\n"
                              "Generic_Computations=true\nIterative_Statistics=true\n"
                              "Iterative_Identity_Probability=true\nProb_Id_Matrix=true\n"
                              "Effective_Dispersal=true\n";

struct FileCase {
  const char* file;
  const char* open_message;   // printed when a directory is in the way
  bool close_error_line;      // the writer prints "file close error." first
};

const FileCase kFiles[] = {
    {"quick_1", "entete fichiers cannot open file: quick_1\n", true},
    {"quick_2", "entete fichiers cannot open file: quick_2\n", true},
    {"quick_m1", "entete fichiers cannot open file: quick_m1\n", true},
    {"quick_dg2", "ecriture_fichiers_DG2002SMM() cannot open file: quick_dg2\n", true},
    {"Various_Statistics.txt", "ecriture fichiers cannot open file: Various_Statistics.txt\n", false},
    {"Iterative_IdProb.txt", "ecriture fichiers cannot open file: Iterative_IdProb.txt\n", false},
    {"Iterative_Statistics.txt", "ecriture fichiers cannot open file: Iterative_Statistics.txt\n",
     false},
    {"Matrix_ProbId.txt", "Cannot open file :Matrix_ProbId.txt\n", false},
    {"EmpImmigRate_quick_1", "ecriture fichiers cannot open file: EmpImmigRate_quick_1\n", false},
    {"EmpDisp_quick_2", "ecriture fichiers cannot open file: EmpDisp_quick_2\n", false},
    {"MeanEmpImmigRate.txt", "ecriture fichiers cannot open file: MeanEmpImmigRate.txt\n", false},
    {"MeanEmpDisp.txt", "ecriture fichiers cannot open file: MeanEmpDisp.txt\n", false},
};

// A run in `dir` whose files may not grow beyond `limit` bytes, its console
// (standard output and error together) read through a pipe, which the
// limit does not touch. SIGXFSZ is ignored, so that a write past the limit
// fails (EFBIG) rather than ending the process.
struct LimitedRun {
  int status = 0;
  std::string out;
};

LimitedRun run_with_file_size_limit(const fs::path& dir, rlim_t limit) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {-1, "no pipe"};
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipe_fds[0]);
    dup2(pipe_fds[1], 1);
    dup2(pipe_fds[1], 2);
    const int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    if (chdir(dir.c_str()) != 0) _exit(120);
    signal(SIGXFSZ, SIG_IGN);
    const rlimit r{limit, limit};
    setrlimit(RLIMIT_FSIZE, &r);
    const std::string binary = gridelle::testing::gridelle_binary().string();
    execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
    _exit(121);
  }
  close(pipe_fds[1]);
  LimitedRun r;
  char buffer[4096];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
    r.out.append(buffer, static_cast<std::size_t>(n));
  close(pipe_fds[0]);
  int raw = 0;
  waitpid(pid, &raw, 0);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 1000 + raw;
  return r;
}

std::string safe_name(std::string s) {
  for (char& c : s)
    if (c == '.') c = '_';
  return s;
}

TEST(WriteErrors, EveryFileIsWrittenWithoutObstacle) {
  const fs::path dir = gridelle::testing::scratch_dir("write_errors_none");
  gridelle::testing::write_file(dir / "GridelleSettings.txt", kAllFiles);
  const auto r = gridelle::testing::run_program(dir, "");
  ASSERT_EQ(r.status, 0) << r.out;
  for (const FileCase& c : kFiles) EXPECT_TRUE(fs::is_regular_file(dir / c.file)) << c.file;
}

TEST(WriteErrors, DirectoryInTheWay) {
  for (const FileCase& c : kFiles) {
    const fs::path dir = gridelle::testing::scratch_dir("write_errors_dir_" + safe_name(c.file));
    gridelle::testing::write_file(dir / "GridelleSettings.txt", kAllFiles);
    fs::create_directory(dir / c.file);
    const auto r = gridelle::testing::run_program(dir, "");
    EXPECT_EQ(r.status, 1) << c.file << "\n" << r.out;
    EXPECT_NE(r.out.find(c.open_message), std::string::npos) << c.file << "\n" << r.out;
    EXPECT_EQ(r.out.find("normal ending"), std::string::npos) << c.file;
  }
}

// A link under a file's name (to a full device, or to a file elsewhere) is
// replaced by the file, whole: what it points to is never written.
TEST(WriteErrors, LinkUnderTheNameIsReplacedNotWrittenThrough) {
  const fs::path want = gridelle::testing::scratch_dir("write_errors_links_want");
  gridelle::testing::write_file(want / "GridelleSettings.txt", kAllFiles);
  ASSERT_EQ(gridelle::testing::run_program(want, "").status, 0);
  const fs::path elsewhere = gridelle::testing::scratch_dir("write_errors_links_elsewhere");
  std::vector<std::string> names = {"simul_pars.txt"};
  for (const FileCase& c : kFiles) names.push_back(c.file);
  for (const std::string& name : names) {
    for (const bool full : {false, true}) {
      SCOPED_TRACE(name + (full ? " -> /dev/full" : " -> a file elsewhere"));
      if (full && !fs::exists("/dev/full")) continue;
      const fs::path dir =
          gridelle::testing::scratch_dir("write_errors_link_" + safe_name(name) + (full ? "_full" : ""));
      gridelle::testing::write_file(dir / "GridelleSettings.txt", kAllFiles);
      const fs::path target = full ? fs::path("/dev/full") : elsewhere / safe_name(name);
      if (!full) gridelle::testing::write_file(target, "not the run's\n");
      fs::create_symlink(target, dir / name);
      const auto r = gridelle::testing::run_program(dir, "");
      EXPECT_EQ(r.status, 0) << r.out;
      ASSERT_FALSE(fs::is_symlink(dir / name)) << "a link to /dev/full is not to be read";
      EXPECT_EQ(gridelle::testing::read_file(dir / name), gridelle::testing::read_file(want / name));
      if (!full) {
        EXPECT_EQ(gridelle::testing::read_file(target), "not the run's\n");
      }
    }
  }
}

// A file that cannot be written whole (a file size limit: the writes past it
// fail as on a full device) stops the run with status 1 and its name, and
// leaves no file cut short: every file left under a final name is the same
// as in the run without the limit, and no temporary is left.
TEST(WriteErrors, WriteFailureLeavesOnlyWholeFiles) {
  struct LimitCase {
    const char* name;
    std::string settings;
    rlim_t limit;        // bytes
    const char* failed;  // the file named by the failure
    const char* left;    // a file written whole before the failure, or ""
  };
  const std::string base = gridelle::testing::base_without({"Locus_Number", "Run_Number"});
  const LimitCase cases[] = {
      // The first Genepop file is larger than the limit.
      {"first_data_file", base + "Locus_Number=40\nRun_Number=3\nGeneric_Computations=true\n", 8000,
       "quick_1", ""},
      // The data files fit; the iterative file outgrows the limit some
      // data sets into the run.
      {"iterative_file",
       base + "Locus_Number=1\nRun_Number=60\nGeneric_Computations=true\nIterative_Statistics=true\n", 3000,
       "Iterative_Statistics.txt", "quick_2"},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path want = gridelle::testing::scratch_dir(std::string("write_errors_limit_want_") + c.name);
    gridelle::testing::write_file(want / "GridelleSettings.txt", c.settings);
    ASSERT_EQ(gridelle::testing::run_program(want, "").status, 0);
    ASSERT_GT(fs::file_size(want / c.failed), c.limit) << "the case must reach the limit";

    const fs::path dir = gridelle::testing::scratch_dir(std::string("write_errors_limit_") + c.name);
    gridelle::testing::write_file(dir / "GridelleSettings.txt", c.settings);
    const LimitedRun r = run_with_file_size_limit(dir, c.limit);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find(std::string("cannot write the whole file: ") + c.failed + "\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("normal ending"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / c.failed));
    EXPECT_FALSE(fs::exists(dir / "simul_pars.txt")) << "the summary of a run that failed";
    if (*c.left) {
      EXPECT_TRUE(fs::exists(dir / c.left)) << c.left;
    }
    for (const auto& e : fs::directory_iterator(dir)) {
      const std::string f = e.path().filename().string();
      if (f == "GridelleSettings.txt" || f == ".stdout") continue;
      EXPECT_EQ(f.find(".gridelle-"), std::string::npos) << "temporary left: " << f;
      EXPECT_TRUE(fs::exists(want / f)) << f;
      if (fs::exists(want / f)) {
        EXPECT_EQ(gridelle::testing::read_file(e.path()), gridelle::testing::read_file(want / f))
            << f << " cut short";
      }
    }
  }
}

}  // namespace
