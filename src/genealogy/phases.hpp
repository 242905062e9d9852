#pragma once
#include "genealogy/mergers.hpp"
// Demographic phases: the switch of the current lattice, density and
// dispersal values at the first generation of each phase, the translation of
// the lineages into a larger lattice, and the continuous change of the node
// size within a phase.
#include <array>
#include <cstdint>
#include <limits>

#include "common/interrupt.hpp"
#include "dispersal/dispersal_state.hpp"
#include "genealogy/lap_map.hpp"
#include "lattice/lattice.hpp"
#include "random/mtrand.hpp"
#include "settings/settings.hpp"

namespace gridelle {

struct GenealogyContext;
// Generations after the current one up to `last` (none a phase start) by
// one fast loop; stops early when one lineage remains or when the lineages
// counted at the start of each generation reach `budget`, and returns that
// count.
using GenerationsRoute = std::int64_t (*)(GenealogyContext&, std::int64_t budget, int last);

// How the genealogies of a run are simulated. The plain route runs every
// generation by the readable rule (plain_moves.cpp) instead of the fast
// loops; both draw the same words in the same order and give the same
// genealogy, which the tests check. verify checks the invariants of the
// genealogy after every generation (check_genealogy): always in builds
// with assertions, on request otherwise.
//
// generation_limit is the first generation a genealogy may not run: a
// genealogy still short of its common ancestor when the next generation
// would be this one stops the run (stop_at_generation_limit). The program's
// limit is the largest int, which also means "never" for Gn1, Gn2 and Gn3;
// the tests lower it to reach it in a few generations.
struct GenealogyOptions {
  bool plain_moves = false;
#ifdef NDEBUG
  bool verify = false;
#else
  bool verify = true;
#endif
  int generation_limit = kNeverGn;
};

// State of the genealogy of the locus being simulated, besides the lineage
// tables: the generation counter, the continuous size change of the current
// phase, and the loop picked for the generations of the phase.
struct GenealogyState {
  int currentGeneration = 0;

  // Continuous change of the node size in the current phase.
  // ContSizeChange is growth.mode, kept apart because the generation loops
  // test it once per generation.
  GrowthLaw ContSizeChange = GrowthLaw::None;
  SizeChange growth;       // the phase's change, as the settings checks derived it

  // The fast loop picked at the latest phase start for the generations
  // before the next one (null: none fits, or the plain route runs; every
  // locus starts with none).
  GenerationsRoute fast_generations = nullptr;

  MergeIndex merge;  // lookup of the mergers, sized before the first generation
  // The destinations of the current lattice along x and y, filled
  // by the loops that look them up.
  LapMap lap_x, lap_y;

  // A signal (SIGINT, SIGTERM) arrived during the locus: the generations
  // stopped, the locus is to be dropped. Cleared when a locus starts.
  bool interrupted = false;
};

// The signal read at the generations interrupt_check_due picks: true, and
// gen.interrupted set, when one arrived. One test of the generation's low
// bits otherwise.
inline bool interrupted_at(GenealogyState& gen, int generation) {
  if (!interrupt_check_due(generation)) [[likely]]
    return false;
  gen.interrupted = interrupt_signal() != 0;
  return gen.interrupted;
}

// Phase of generation g: 3 if g >= Gn3, else 2 if g >= Gn2, else 0 if
// g < Gn1, else 1.
int phase_of_generation(const Settings& s, int g);

// True when generation g starts a phase (1, Gn1, Gn2 or Gn3).
inline bool starts_phase(const Settings& s, int g) {
  return g == 1 || g == s.Gn1 || g == s.Gn2 || g == s.Gn3;
}
// The first generation after g that starts a phase (INT_MAX when none
// does).
inline int next_phase_start(const Settings& s, int g) {
  int next = std::numeric_limits<int>::max();
  for (const int gn : {1, s.Gn1, s.Gn2, s.Gn3})
    if (gn > g && gn < next) next = gn;
  return next;
}

// Phase start at generation g: clears the rebuild flags and sums, copies
// the phase's values into lat.cur, sets the continuous change and the
// translations (drawing the random ones, x then y), and installs the
// phase's lattice. Returns the phase's kernel; a phase without one (refused
// by the settings checks for every phase a genealogy enters) ends the run.
KernelCode start_phase(int g, const Settings& s, LatticeState& lat, DispersalState& disp, GenealogyState& gen,
                       MTRand& rng);

// Node size of the current generation under the continuous change.
void ComputeDemeSize(LatticeState& lat, const GenealogyState& gen);

}  // namespace gridelle
