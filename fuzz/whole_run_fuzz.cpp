// Whole runs from arbitrary settings files: the settings, the run tables, the
// genealogies, the mutations, the statistics and every output file of a tiny
// run. A fatal condition (FatalError) is an expected outcome; a crash, a
// hang, any other exception or a sanitizer report is a failure.
//
// The input is a settings file; a line "%DensityMatrix" (a comment for the
// settings reader) starts the text of DensityMatrix.txt. Settings that the
// reader accepts but that would make a run slow are skipped, so that each
// input runs in milliseconds: more than 2 data sets of 3 loci, 60 sampled
// genes, 400 lattice nodes or 30 individuals per deme; emigration rates
// below 0.05; retried loci with a mutation rate below 0.001; phases starting
// after generation 100000; large geometric variances of TPM and GSM. Inputs
// of known faults are skipped as well (see below), and so are data file
// names with a directory part: every file stays in the scratch directory of
// the target.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "common/console.hpp"
#include "common/fatal.hpp"
#include "driver/run.hpp"
#include "input/settings_checks.hpp"
#include "input/settings_reader.hpp"
#include "settings/settings.hpp"

namespace {

namespace fs = std::filesystem;

// The scratch directory of the runs, and the directory the fuzzer started
// in: each input runs in the first and returns to the second, so that the
// fuzzer's own relative paths (corpus, artifacts) keep their meaning.
struct Dirs {
  fs::path scratch;
  fs::path start;
};
Dirs& dirs() {
  static Dirs d;
  return d;
}

struct InScratch {
  InScratch() { fs::current_path(dirs().scratch); }
  ~InScratch() { fs::current_path(dirs().start); }
};

bool reads_emigration_rate(const std::optional<gridelle::KernelCode>& k) {
  return k && gridelle::reads_emigration_rate(*k);
}

bool sample_on_lattice(const gridelle::Settings& s) {
  const long long last_x = s.xmin_sample + (s.dim_sample1 - 1LL) * s.sample_spacing_x;
  const long long last_y = s.ymin_sample + (s.dim_sample2 - 1LL) * s.sample_spacing_y;
  return s.xmin_sample >= 1 && last_x <= s.phase[0].phase_lattice_x && s.ymin_sample >= 1 &&
         last_y <= s.phase[0].phase_lattice_y;
}

bool small_enough(const gridelle::Settings& s) {
  if (s.data_set_count > 2 || s.n_locus > 3) return false;
  if (gridelle::sampled_genes(s) > 60) return false;
  if (static_cast<long long>(s.max_lattice_x) * s.max_lattice_y > 400) return false;
  if (s.genepop_base_name.find('/') != std::string::npos) return false;
  if (s.min_allele > 1 && (s.mutation_rate < 0.001 || s.min_allele > 3)) return false;
  // A phase in which lineages of different demes cannot meet may last until
  // the next one starts, up to two billion generations later.
  for (const int g : {s.Gn1, s.Gn2, s.Gn3})
    if (g < gridelle::kNeverGn && g > 100000) return false;
  // A regular sample with nodes off the lattice is accepted by the checks
  // (a known fault, kept in fuzz/regressions/).
  if (!s.specific_sample_design && !sample_on_lattice(s)) return false;
  // The geometric step of TPM and GSM is drawn again until it is at least 1,
  // about sqrt(variance) times (never once 1 + 1/sqrt(variance) rounds to 1).
  const gridelle::StepSizes steps = gridelle::traits_of(s.model_mut).steps;
  if ((steps == gridelle::StepSizes::two_phase && s.pSMM < 1 && s.var_geom_TPM > 1e4) ||
      (steps == gridelle::StepSizes::geometric && s.var_geom_GSM > 1e4))
    return false;
  for (int p = 0; p < 4; ++p) {
    const gridelle::PhaseSettings& ph = s.phase[static_cast<std::size_t>(p)];
    if (p > 0 && s.Gn(p) >= gridelle::kNeverGn) continue;
    if (ph.deme_size > 30 || ph.zone_deme_size > 30) return false;
    if (static_cast<long long>(ph.phase_lattice_x) * ph.phase_lattice_y > 400) return false;
    const bool one_deme = ph.phase_lattice_x == 1 && ph.phase_lattice_y == 1;
    if (reads_emigration_rate(ph.dispersal_kernel) && ph.emigration_rate < 0.05 && !one_deme) return false;
    // Known faults, kept in fuzz/regressions/: code 'S' has no axial
    // distribution yet, so no lineage moves; lineages in empty demes that
    // no move leaves never meet the others.
    if (ph.dispersal_kernel == gridelle::KernelCode::Sichel) return false;
    if (ph.deme_size == 0 || (ph.zone && ph.zone_deme_size == 0)) return false;
  }
  return true;
}

// A density matrix with a 0 entry (an empty deme, see small_enough).
bool has_empty_deme(std::string_view text) {
  std::istringstream in{std::string(text)};
  std::string token;
  while (in >> token)
    if (token.find_first_not_of("+-0") == std::string::npos && token.find('0') != std::string::npos)
      return true;
  return false;
}

void clear_scratch() {
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(dirs().scratch, ec))
    fs::remove_all(e.path(), ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string dir = (fs::temp_directory_path() / "gridelle_run_fuzz_XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr) std::abort();
  dirs().scratch = dir;
  dirs().start = fs::current_path();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string_view marker = "%DensityMatrix";
  const std::size_t cut = input.find(marker);
  const InScratch in_scratch;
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
    // Sampled demes may be empty with a regular sample (see small_enough).
    if (s.specific_density_design && !s.specific_sample_design && cut != std::string_view::npos &&
        has_empty_deme(input.substr(cut)))
      return 0;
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
