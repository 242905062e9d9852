#pragma once
// Helpers shared by the tests: the source tree, the built program, scratch
// directories and whole-program runs.
#include <filesystem>
#include <map>
#include <string>

namespace gridelle::testing {

std::filesystem::path source_dir();
std::filesystem::path gridelle_binary();

// A fresh empty directory under the build tree, named after the test.
std::filesystem::path scratch_dir(const std::string& name);

void write_file(const std::filesystem::path& path, const std::string& text);
std::string read_file(const std::filesystem::path& path);

// Every file a run wrote in `dir`, by name, with its bytes: the inputs
// (GridelleSettings.txt, priors.txt), a shard's own record and the streams
// run_program captures are left out, so that two runs compare file by file.
std::map<std::string, std::string> run_outputs(const std::filesystem::path& dir);

struct ProgramResult {
  int status = 0;  // exit status as a shell sees it (0..255)
  std::string out;
  std::string err;
};

// Runs the gridelle binary in `dir` with the given argument string (already
// quoted for the shell), standard input from `stdin_text`, and the
// environment of the tests with the shell assignments `env` ("NAME=value
// ..."). A batch system's CPU count of the environment is left out, and
// SOURCE_DATE_EPOCH is 0 unless `env` sets it.
ProgramResult run_program(const std::filesystem::path& dir, const std::string& args,
                          const std::string& stdin_text = "", const std::string& env = "");

// Runs the shell script tests/<script> with bash, given the gridelle binary
// and the folder `work` below a scratch folder `scratch` as its arguments;
// its output goes to a log. Status 77 means the script could not get the
// tools it needs (the test is then skipped).
struct ScriptResult {
  int status = 0;
  std::string log;
};
ScriptResult run_test_script(const std::string& script, const std::string& scratch);

}  // namespace gridelle::testing
