// Every output file is written in the working directory: a Data_File_Name
// that names a path (another folder, an absolute name, "..") is refused with
// the settings, before any file is written anywhere, and the names that only
// look like one run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "settings_support.hpp"
#include "support/test_paths.hpp"

namespace gridelle {
namespace {

namespace fs = std::filesystem;
using testing::base_without;
using testing::read_file;
using testing::run_program;
using testing::scratch_dir;
using testing::write_file;

TEST(OutputNames, DataFileNameThatLeavesTheFolderIsRefused) {
  const fs::path dir = scratch_dir("output_names_refused");
  const fs::path run = dir / "run";
  const fs::path elsewhere = dir / "esc";
  fs::create_directories(run);
  fs::create_directories(elsewhere);
  write_file(elsewhere / "escaped_1", "a file of another folder\n");
  const std::string before = "the summary of an earlier run\n";
  // An absolute name: one under the root, as the scratch folder's own name
  // may be longer than the 60 characters Data_File_Name takes.
  for (const std::string& name : {std::string("../esc/escaped"), std::string("/esc/escaped"),
                                  std::string("sub/x"), std::string("..\\esc\\escaped"), std::string("..")}) {
    SCOPED_TRACE(name);
    write_file(run / "GridelleSettings.txt", base_without({"Data_File_Name"}) + "Data_File_Name=" + name +
                                                 "\nVCF_Output=true\nMutation_Model=SNP\n");
    write_file(run / "simul_pars.txt", before);
    const testing::ProgramResult r = run_program(run, "");
    EXPECT_EQ(r.status, 255) << r.out;
    const std::string refusal =
        "\n(!) Data_File_Name=" + name +
        " names a file outside the working directory, where every output file is written\n";
    EXPECT_NE(r.out.find(refusal), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(refusal), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("Data_File_Name=" + name + " (line "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Summary settings"), std::string::npos) << "refused before the banner";
    // Nothing written, here or there.
    EXPECT_EQ(read_file(run / "simul_pars.txt"), before);
    EXPECT_EQ(read_file(elsewhere / "escaped_1"), "a file of another folder\n");
    int files = 0;
    for (const auto& e : fs::directory_iterator(elsewhere)) files += e.path().filename() != "escaped_1";
    EXPECT_EQ(files, 0);
  }
}

TEST(OutputNames, NamesThatOnlyLookLikePathsRun) {
  for (const std::string& name :
       {std::string("..x"), std::string(".hidden"), std::string("a..b"), std::string("c:d")}) {
    SCOPED_TRACE(name);
    const fs::path dir = scratch_dir("output_names_runs");
    write_file(dir / "GridelleSettings.txt",
               base_without({"Data_File_Name"}) + "Data_File_Name=" + name + "\n");
    const testing::ProgramResult r = run_program(dir, "");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(fs::is_regular_file(dir / (name + "_1")));
  }
}

}  // namespace
}  // namespace gridelle
