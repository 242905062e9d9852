// Data and statistics files that cannot be written: a directory in the way
// of the file, or a full device (/dev/full behind a link of the file's
// name). The run stops with status 1 and the file's name, never with a
// truncated file behind a normal ending.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

TEST(WriteErrors, FullDevice) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  for (const FileCase& c : kFiles) {
    const fs::path dir = gridelle::testing::scratch_dir("write_errors_full_" + safe_name(c.file));
    gridelle::testing::write_file(dir / "GridelleSettings.txt", kAllFiles);
    fs::create_symlink("/dev/full", dir / c.file);
    const auto r = gridelle::testing::run_program(dir, "");
    EXPECT_EQ(r.status, 1) << c.file << "\n" << r.out;
    const std::string message = std::string(c.close_error_line ? "file close error.\n" : "") +
                                "cannot write the whole file: " + c.file + "\n";
    EXPECT_NE(r.out.find(message), std::string::npos) << c.file << "\n" << r.out;
    EXPECT_EQ(r.out.find("normal ending"), std::string::npos) << c.file;
  }
}

// The run summary is written as the run goes and closed at its end: a full
// device there must not end the run as a success either, in a whole run or
// in the merge of shards.
TEST(WriteErrors, FullDeviceUnderTheRunSummary) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  const fs::path dir = gridelle::testing::scratch_dir("write_errors_full_simul_pars");
  gridelle::testing::write_file(dir / "GridelleSettings.txt", kAllFiles);
  fs::create_symlink("/dev/full", dir / "simul_pars.txt");
  const auto r = gridelle::testing::run_program(dir, "");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("cannot write the whole file: simul_pars.txt\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("normal ending"), std::string::npos) << r.out;
}

}  // namespace
