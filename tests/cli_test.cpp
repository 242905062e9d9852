// The program run as a user runs it: the command line, the settings file it
// names, a missing file, and standard input at its end.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>

#include "settings_support.hpp"
#include "support/test_paths.hpp"

namespace gridelle {
namespace {

namespace fs = std::filesystem;
using testing::kBaseSettings;
using testing::run_program;

std::string settings_named(const std::string& name) {
  return std::string(kBaseSettings) + "Data_File_Name=" + name + "\n";
}

std::string summary_of(const std::string& name) {
  return "Summary settings: genetic file name is " + name + "_;\n";
}

const char* const kEnd = "\n...Press ENTER to stop the program and close the window...";

TEST(CommandLine, NoArgumentReadsGridelleSettingsTxt) {
  const fs::path dir = testing::scratch_dir("cli_default");
  testing::write_file(dir / "GridelleSettings.txt", settings_named("fromdefault"));
  const testing::ProgramResult r = run_program(dir, "");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(summary_of("fromdefault")), std::string::npos) << r.out;
  EXPECT_TRUE(r.out.ends_with(kEnd)) << r.out;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << "escape sequences without a terminal";
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(fs::exists(dir / "simul_pars.txt"));
}

TEST(CommandLine, SettingsFileArgumentInAnyCaseWithEqualsOrTab) {
  const fs::path dir = testing::scratch_dir("cli_named");
  testing::write_file(dir / "GridelleSettings.txt", settings_named("fromdefault"));
  testing::write_file(dir / "my run.txt", settings_named("named"));
  testing::write_file(dir / "other.txt", settings_named("other"));
  for (const std::string args :
       {"'settingsfile=my run.txt'", "\"$(printf 'SETTINGSFILE\\tmy run.txt')\"",
        "'SettingsFile=my run.txt' 'SettingsFile=other.txt'"}) {
    const testing::ProgramResult r = run_program(dir, args);
    EXPECT_EQ(r.status, 0) << args << "\n" << r.out;
    EXPECT_NE(r.out.find(summary_of("named")), std::string::npos) << args << "\n" << r.out;
  }
}

TEST(CommandLine, UnknownArgumentsAreRefusedBeforeAnyFileIsTouched) {
  const fs::path dir = testing::scratch_dir("cli_other");
  testing::write_file(dir / "GridelleSettings.txt", settings_named("fromdefault"));
  testing::write_file(dir / "foo.txt", settings_named("foo"));
  const std::string earlier = "the summary of an earlier run\n";
  struct Case {
    std::string args, refused;
  };
  for (const Case& c : std::initializer_list<Case>{{"foo.txt", "foo.txt"},
                                                   {"'Settings=foo.txt'", "Settings=foo.txt"},
                                                   {"foo.txt 'SettingsFile=foo.txt'", "foo.txt"},
                                                   {"'SettingsFile=foo.txt' -x", "-x"},
                                                   {"--plain-moves --data-sets", "--data-sets"}}) {
    SCOPED_TRACE(c.args);
    testing::write_file(dir / "simul_pars.txt", earlier);
    const testing::ProgramResult r = run_program(dir, c.args);
    EXPECT_EQ(r.status, 255) << r.out;
    EXPECT_EQ(r.out.find("Summary settings"), std::string::npos) << r.out;
    if (c.refused != "--data-sets") {
      EXPECT_NE(r.out.find("(!) The command-line argument " + c.refused +
                           " is neither SettingsFile=name nor an option of the program\n"
                           "Usage: gridelle [SettingsFile=FILE] [--data-sets=A-B]\n"),
                std::string::npos)
          << r.out;
    }
    EXPECT_EQ(r.err, r.out) << "the refusal goes to standard error too";
    EXPECT_EQ(testing::read_file(dir / "simul_pars.txt"), earlier) << "the earlier run's file is kept";
  }
  // The tests' options and a SettingsFile argument after them still run.
  const testing::ProgramResult ok = run_program(dir, "--verify-genealogy 'SettingsFile=foo.txt'");
  EXPECT_EQ(ok.status, 0) << ok.out;
  EXPECT_NE(ok.out.find(summary_of("foo")), std::string::npos) << ok.out;
}

TEST(CommandLine, MissingFileSaysWhyWhereAndHowToStart) {
  const fs::path dir = testing::scratch_dir("cli_missing");
  const testing::ProgramResult r = run_program(dir, "'SettingsFile=absent.txt'", "k");
  const std::string lines =
      "\n(!) Unable to open the settings file absent.txt: No such file or directory\n"
      "The working directory is " +
      fs::canonical(dir).string() +
      "; a settings file named without a folder is read from there\n"
      "To start from an example study, copy its settings file, for example:\n"
      "    cp " +
      (testing::source_dir() / "examples" / "quickstart" / "GridelleSettings.txt").string() +
      " absent.txt\n"
      "(every folder of " +
      (testing::source_dir() / "examples").string() + " holds a study: see \"Examples\" in the README)\n";
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, lines) << "no \"Press ENTER\" prompt: standard input is not a terminal";
  EXPECT_EQ(r.err, lines);
  // A run that stops before its first data set leaves no run summary, nor
  // its temporary.
  EXPECT_FALSE(fs::exists(dir / "simul_pars.txt"));
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_EQ(e.path().filename().string().find(".gridelle-"), std::string::npos) << e.path();
}

TEST(CommandLine, MissingDefaultFile) {
  const fs::path dir = testing::scratch_dir("cli_missing_default");
  const testing::ProgramResult r = run_program(dir, "");
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(
      r.err.rfind("\n(!) Unable to open the settings file GridelleSettings.txt: No such file or directory\n",
                  0),
      0u)
      << r.err;
  EXPECT_NE(r.err.find(" GridelleSettings.txt\n(every folder of "), std::string::npos) << r.err;
}

TEST(CommandLine, SettingsFileWithoutSeparatorIsRefused) {
  const fs::path dir = testing::scratch_dir("cli_no_separator");
  testing::write_file(dir / "GridelleSettings.txt", settings_named("fromdefault"));
  const testing::ProgramResult r = run_program(dir, "SettingsFile");
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out,
            "\n(!) The command-line argument SettingsFile has no \"=\" or tab before a file name\n"
            "Write it as SettingsFile=name\n");
}

TEST(CommandLine, StandardInputAtItsEndNeverHangs) {
  const fs::path dir = testing::scratch_dir("cli_stdin_end");
  // Two pauses (a notice) and the final wait, all at the end of input.
  testing::write_file(
      dir / "notice.txt",
      std::string(kBaseSettings) + "Constant_Dispersal=false\nIterative_Statistics=true\n");
  const testing::ProgramResult ok = run_program(dir, "SettingsFile=notice.txt", "");
  EXPECT_EQ(ok.status, 0) << ok.out;
  EXPECT_TRUE(ok.out.starts_with("\nConstant dispersal is set to false")) << ok.out;
  EXPECT_TRUE(ok.out.ends_with(kEnd)) << ok.out;

  // A refusal waits for its key in main, then ends with status 255.
  testing::write_file(dir / "order.txt", std::string(kBaseSettings) + "Gn1=0\n");
  const testing::ProgramResult refused = run_program(dir, "SettingsFile=order.txt", "");
  EXPECT_EQ(refused.status, 255);
  const std::string order = "\nProblem : Gn1, Gn2, Gn3 are not in the good order; \n Programm aborted\n";
  EXPECT_TRUE(refused.out.starts_with(order)) << refused.out;
  EXPECT_NE(refused.out.find("Gn1=0 (line "), std::string::npos) << refused.out;
  EXPECT_EQ(refused.err, refused.out) << "a refusal goes to standard error as well";
}

}  // namespace
}  // namespace gridelle
