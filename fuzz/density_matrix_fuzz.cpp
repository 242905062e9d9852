// The density matrix reader on arbitrary files, for a few lattice shapes and
// both sample designs.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/console.hpp"
#include "common/fatal.hpp"
#include "common/storage.hpp"
#include "input/density_matrix.hpp"
#include "settings/settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("gridelle_density_fuzz_" + std::to_string(getpid()) + ".txt"))
          .string();
  {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data + 2), static_cast<std::streamsize>(size - 2));
  }
  gridelle::Settings s;
  s.SpecificDensityFilename = path;
  s.phase[0].phase_lattice_x = 1 + data[0] % 6;
  s.phase[0].phase_lattice_y = 1 + data[1] % 6;
  s.max_lattice_x = s.phase[0].phase_lattice_x;
  s.max_lattice_y = s.phase[0].phase_lattice_y;
  if (data[0] & 0x80) {
    s.specific_sample_design = true;
    s.Spec_SampleSize = 1;
    s.Spec_Sample_Coord = {{}, {1}, {s.phase[0].phase_lattice_y}};
  }
  std::ostringstream out, err;
  std::istringstream in;
  gridelle::Console con(out, err, in, false);
  gridelle::Matrix<int> deme_sizes;
  deme_sizes.allocate(con, s.max_lattice_x + 2, s.max_lattice_y + 2, "a", "b");
  try {
    gridelle::getDensityFromFile(s, con, deme_sizes);
  } catch (const gridelle::FatalError&) {
  }
  return 0;
}
