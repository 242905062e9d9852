#include "support/test_paths.hpp"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace gridelle::testing {

std::filesystem::path source_dir() { return GRIDELLE_SOURCE_DIR; }
std::filesystem::path gridelle_binary() { return GRIDELLE_BINARY; }

std::filesystem::path scratch_dir(const std::string& name) {
  std::filesystem::path dir = std::filesystem::current_path() / "scratch" / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

void write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) throw std::runtime_error("cannot write " + path.string());
  f << text;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::map<std::string, std::string> run_outputs(const std::filesystem::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string f = e.path().filename().string();
    if (!e.is_regular_file() || f == "GridelleSettings.txt" || f == "priors.txt" || f == "ShardRecord.txt" ||
        f.rfind(".std", 0) == 0)
      continue;
    files[f] = read_file(e.path());
  }
  return files;
}

ProgramResult run_program(const std::filesystem::path& dir, const std::string& args,
                          const std::string& stdin_text, const std::string& env) {
  write_file(dir / ".stdin", stdin_text);
  // Files that record when they were written (the provenance of tree
  // sequences) take one fixed time, so that runs compare byte for byte.
  const std::string cmd = "cd '" + dir.string() + "' && unset SLURM_CPUS_PER_TASK && SOURCE_DATE_EPOCH=0 " + env +
                          " '" + gridelle_binary().string() + "' " + args + " <.stdin >.stdout 2>.stderr";
  const int raw = std::system(cmd.c_str());
  ProgramResult r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 1000 + raw;
  r.out = read_file(dir / ".stdout");
  r.err = read_file(dir / ".stderr");
  return r;
}

ScriptResult run_test_script(const std::string& script, const std::string& scratch) {
  const std::filesystem::path dir = scratch_dir(scratch);
  const std::filesystem::path log = dir / "script.log";
  const std::string cmd = "bash '" + (source_dir() / "tests" / script).string() + "' '" +
                          gridelle_binary().string() + "' '" + (dir / "work").string() + "' >'" + log.string() +
                          "' 2>&1";
  const int raw = std::system(cmd.c_str());
  ScriptResult r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 1000 + raw;
  r.log = read_file(log);
  return r;
}

}  // namespace gridelle::testing
