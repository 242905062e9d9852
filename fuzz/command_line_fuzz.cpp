// The command-line reading on arbitrary arguments (the input split at NUL
// bytes; the options taken out before, as the run does). Besides crashes,
// checks the rule itself: every argument must have the key SettingsFile (any
// letter case) before its first tab or equals sign, or it is refused; the
// first argument names the settings file with everything after the
// separator, and a bare key there is refused; no argument leaves the default
// name.
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/console.hpp"
#include "common/fatal.hpp"
#include "driver/run.hpp"

namespace {

bool is_settings_key(const std::string& key) {
  static const char kKey[] = "SETTINGSFILE";
  if (key.size() != sizeof kKey - 1) return false;
  for (std::size_t i = 0; i < key.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(key[i])) != kKey[i]) return false;
  return true;
}

// A run opens its summary file in the working directory: each input runs in
// a scratch directory and returns to the directory the fuzzer started in.
struct Dirs {
  std::filesystem::path scratch;
  std::filesystem::path start;
};
Dirs& dirs() {
  static Dirs d;
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string dir = (std::filesystem::temp_directory_path() / "gridelle_cmdline_fuzz_XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr) std::abort();
  dirs().scratch = dir;
  dirs().start = std::filesystem::current_path();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args;
  std::string cur;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(cur);
      cur.clear();
    } else {
      cur += static_cast<char>(data[i]);
    }
  }
  if (size > 0) args.push_back(cur);

  std::ostringstream out, err;
  std::istringstream in;
  gridelle::Console con(out, err, in, false);
  std::filesystem::current_path(dirs().scratch);
  gridelle::Run run(con);
  std::filesystem::current_path(dirs().start);
  const std::string before = run.settings.SettingsFilename;
  bool refused = false;
  try {
    run.parse_command_line(args);
  } catch (const gridelle::FatalError& e) {
    refused = true;
    if (e.status() != -1) std::abort();
  }

  std::string expected = before;
  bool expect_refusal = false;
  for (const std::string& a : args)
    if (!is_settings_key(a.substr(0, a.find_first_of("\t=")))) expect_refusal = true;
  if (!expect_refusal && !args.empty()) {
    const std::string& a = args.front();
    const std::size_t split = a.find_first_of("\t=");
    if (split == std::string::npos)
      expect_refusal = true;
    else
      expected = a.substr(split + 1);
  }
  if (refused != expect_refusal) std::abort();
  if (!refused && run.settings.SettingsFilename != expected) std::abort();
  return 0;
}
