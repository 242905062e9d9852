#include "genealogy/phases.hpp"

#include <cmath>
#include <string>

#include "common/fatal.hpp"

namespace gridelle {

int phase_of_generation(const Settings& s, int g) {
  // The latest phase is tested first, so when Gn2 equals Gn3 phase 2 is skipped.
  if (g >= s.Gn3) return 3;
  if (g >= s.Gn2) return 2;
  if (g < s.Gn1) return 0;
  return 1;
}

namespace {

// Shift along one axis when the lattice grows from `now` to `next` nodes.
int translation(int now, int next, int void_period, bool random, MTRand& rng) {
  if (now >= next) return 0;
  int t = (next - now) / 2;
  if (random) {
    const long double u = rng.rand();
    t = static_cast<int>(std::floor(u * t));
  }
  if (void_period != 0) t -= t % void_period;
  return t;
}

}  // namespace

KernelCode start_phase(int g, const Settings& s, LatticeState& lat, DispersalState& disp, GenealogyState& gen,
                       MTRand& rng) {
  const int P = phase_of_generation(s, g);
  const PhaseSettings& ph = s.phase[static_cast<std::size_t>(P)];
  PhaseValues& cur = lat.cur;

  disp.kernel_built = 0;
  disp.axial_tables_filled = 0;
  disp.sig = 0;
  disp.kurt = 0;
  disp.norm = 0;

  copy_phase_parameters(s, P, cur);

  // The growth of the phase, derived once by the settings checks.
  const SizeChange& c = ph.growth;
  gen.ContSizeChange = c.mode;
  gen.growth = c;

  if (P == 0) {
    cur.lattice_x = ph.phase_lattice_x;
    cur.lattice_y = ph.phase_lattice_y;
    cur.translationx = 0;
    cur.translationy = 0;
  } else {
    cur.translationx =
        translation(cur.lattice_x, ph.phase_lattice_x, ph.void_period, s.random_translation, rng);
    cur.translationy =
        translation(cur.lattice_y, ph.phase_lattice_y, ph.void_period, s.random_translation, rng);
    cur.lattice_x = ph.phase_lattice_x;
    cur.lattice_y = ph.phase_lattice_y;
  }
  // The settings checks refuse such a phase wherever a genealogy can enter
  // it; no console here, so main prints the text.
  if (!ph.dispersal_kernel) {
    const std::string code =
        ph.kernel_char == '\0' ? std::string("(nothing)") : std::string(1, ph.kernel_char);
    fatal_unprinted(-1, "\n(!) Generation " + std::to_string(g) + " begins phase " + std::to_string(P) +
                            ", whose dispersal distribution is not one the program knows (Dispersal_Distribution" +
                            std::to_string(P) + "=" + code + ")\n");
  }
  return *ph.dispersal_kernel;
}

void ComputeDemeSize(LatticeState& lat, const GenealogyState& gen) {
  const SizeChange& c = gen.growth;
  lat.cur.deme_size = deme_size_at(c, static_cast<double>(gen.currentGeneration - c.growthStart));
}

}  // namespace gridelle
