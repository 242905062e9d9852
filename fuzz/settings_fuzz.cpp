// The settings reader and its checks on arbitrary files, then the sizes of
// the run tables of the settings accepted. A fatal condition (FatalError) is
// an expected outcome; a crash, a hang or a sanitizer report is a failure.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/console.hpp"
#include "common/fatal.hpp"
#include "driver/run_limits.hpp"
#include "input/settings_reader.hpp"
#include "settings/settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("gridelle_settings_fuzz_" + std::to_string(getpid()) + ".txt"))
          .string();
  {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::ostringstream out, err;
  std::istringstream in;
  gridelle::Console con(out, err, in, false);
  gridelle::Settings s;
  try {
    gridelle::read_settings_file(s, con, path);
    gridelle::check_run_limits(con, s, 16ULL << 30);
  } catch (const gridelle::FatalError&) {
  }
  return 0;
}
