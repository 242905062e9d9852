#pragma once
// Consistency checks run once the last settings line has been read: they
// refuse settings that cannot run, correct a few (with a notice and a
// pause), and derive sample_spacing_x, sample_spacing_y, homogeneous0..homogeneous3, all_phases_homogeneous
// and origin_slot_period.
#include <optional>
#include <string>

#include "common/console.hpp"
#include "input/refusal.hpp"
#include "input/study_checks.hpp"
#include "settings/settings.hpp"

namespace gridelle {

// The values of a settings file as decoded, before the checks: the
// settings, and the choices a file may leave out, which the checks require.
struct SettingsDraft {
  Settings s;
  std::optional<MutationModel> model_mut;  // Mutation_Model, none without its line
  KeywordLines lines;                      // the keywords read and their lines
  // The settings are for a simulation; false for the statistics of a
  // Genepop file (--observed), where nothing mutates and the checks of the
  // mutation rate have nothing to say.
  bool simulates = true;
};

// Every check in its order; `filename` is the settings file named in the
// messages. A refusal prints its lines and raises FatalError(-1). Returns the
// checked configuration with its derived values.
Settings check_settings(SettingsDraft draft, Console& con, const std::string& filename);

// Derives phase[p].growth (p = 0..2) from the size changes, sizes and phase
// starts; the last step of check_settings, also for settings built without a
// file.
void derive_size_changes(Settings& s);

// True when some generation of a genealogy lies in phase p (0..3): phase 0
// when Gn1 > 1; a later phase when it begins (Gn < 2147483647) and the next
// phase does not begin at the same generation.
bool phase_reached(const Settings& s, int p);

// The last phase a long genealogy reaches.
int last_phase(const Settings& s);

// The most genes a deme may hold (individuals x ploidy): the genealogy
// draws parent slots among them and the run's summaries multiply deme sizes
// in int, which this keeps clear of the int range with room for the
// rounding of a continuous size change. A larger deme size of a phase the
// run reaches (or that a size change aims at), of phase 0 always, of a
// zone, or of the density matrix is refused.
inline constexpr long long kMaxGenesPerDeme = 2000000000;

// Sampled genes: sampled_per_deme * ploidy * sampled nodes (64-bit, so that an
// overflow shows).
long long sampled_genes(const Settings& s);

// Largest move along x and along y of the kernel of phase p, in nodes, as
// the kernel's range rule gives it for that phase's lattice.
struct DispersalReach {
  int x = 0;
  int y = 0;
};
DispersalReach dispersal_reach(const Settings& s, int p);

}  // namespace gridelle
