// Whole runs from arbitrary settings files: the settings, the run tables, the
// genealogies, the mutations, the statistics and every output file of a tiny
// run. A fatal condition (FatalError) is an expected outcome; a crash, a
// hang, any other exception or a sanitizer report is a failure.
//
// The input is a settings file; a line "%DensityMatrix" (a comment for the
// settings reader) starts the text of DensityMatrix.txt. Settings that the
// reader accepts but that would make a run slow are skipped, so that each
// input runs in milliseconds: at most 2 data sets of 3 loci, 60 sampled
// genes, 400 lattice nodes and 30 individuals per deme, emigration rates of
// at least 0.05, retried loci only with a mutation rate of at least 0.001,
// and no phase with the dispersal code 'S' (see below). Data file names with
// a directory part are skipped too: every file stays in the scratch
// directory of the target.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "common/console.hpp"
#include "common/fatal.hpp"
#include "driver/run.hpp"
#include "settings/settings.hpp"
#include "settings/settings_checks.hpp"
#include "settings/settings_reader.hpp"

namespace {

namespace fs = std::filesystem;

fs::path& scratch() {
  static fs::path dir;
  return dir;
}

bool reads_emigration_rate(char c) { return c == 'P' || c == 'b' || c == 'g' || c == 'f'; }

bool small_enough(const gridelle::Settings& s) {
  if (s.repet > 2 || s.n_locus > 3) return false;
  if (gridelle::sampled_genes(s) > 60) return false;
  if (static_cast<long long>(s.dim_reseau1) * s.dim_reseau2 > 400) return false;
  if (s.fichier_genepop.find('/') != std::string::npos) return false;
  if (s.min_allele > 1 && (s._mu < 0.001 || s.min_allele > 3)) return false;
  for (int p = 0; p < 4; ++p) {
    const gridelle::PhaseSettings& ph = s.phase[static_cast<std::size_t>(p)];
    if (p > 0 && s.Gn(p) >= gridelle::kNeverGn) continue;
    if (ph.dens > 30 || ph.dens_zone > 30) return false;
    if (static_cast<long long>(ph.dimRes1G) * ph.dimRes2G > 400) return false;
    const bool one_deme = ph.dimRes1G == 1 && ph.dimRes2G == 1;
    if (reads_emigration_rate(ph.mod) && ph.Mig < 0.05 && !one_deme) return false;
    // Code 'S' has no axial distribution yet: no lineage moves and the
    // genealogy of a sample over several demes never ends (a known fault,
    // kept in fuzz/regressions/).
    if (ph.mod == 'S') return false;
  }
  return true;
}

void clear_scratch() {
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(scratch(), ec))
    fs::remove_all(e.path(), ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char dir[] = "/tmp/gridelle_run_fuzz_XXXXXX";
  if (mkdtemp(dir) == nullptr || chdir(dir) != 0) std::abort();
  scratch() = dir;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string_view marker = "%DensityMatrix";
  const std::size_t cut = input.find(marker);
  clear_scratch();
  {
    std::ofstream f("GridelleSettings.txt", std::ios::binary);
    f << input.substr(0, cut);
  }
  if (cut != std::string_view::npos) {
    std::string_view rest = input.substr(cut + marker.size());
    if (!rest.empty() && rest.front() == '\n') rest.remove_prefix(1);
    std::ofstream f("DensityMatrix.txt", std::ios::binary);
    f << rest;
  }

  std::ostringstream out, err;
  std::istringstream in;
  gridelle::Console con(out, err, in, false);
  {
    gridelle::Settings s;
    try {
      gridelle::read_settings_file(s, con, "GridelleSettings.txt");
    } catch (const gridelle::FatalError&) {
      return 0;  // the settings target covers refused settings
    }
    if (!small_enough(s)) return 0;
  }
  std::ostringstream run_out, run_err;
  gridelle::Console run_con(run_out, run_err, in, false);
  try {
    gridelle::Run run(run_con);
    char arg0[] = "gridelle";
    char* argv[] = {arg0, nullptr};
    const int status = run.main(1, argv);
    if (status != 0) std::abort();
  } catch (const gridelle::FatalError&) {
  }
  return 0;
}
