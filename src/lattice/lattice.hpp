#pragma once
// The lattice of the current demographic phase: its size, node sizes and
// dispersal parameters (copied from the phase settings at each phase start),
// the node-size table `densite` and the origin slots of the per-origin
// dispersal tables.
#include "common/console.hpp"
#include "common/storage.hpp"
#include "settings/settings.hpp"

namespace gridelle {

// Current phase values: the phase settings in force for the generation being
// simulated, with the parameters of the phase's kernel.
struct PhaseValues : KernelParameters {
  int phase = 0;             // index 0..3 of the phase in force
  bool fixe = true;          // homogeneous density (constant-route dispersal)
  int vide = 1;              // void-node period
  int dens = 0;              // node size (changes with a continuous change)
  bool zone = false;
  int vide_zone = 1;
  int dens_zone = 0;
  int dimRes1 = 0;
  int dimRes2 = 0;
  KernelCode model_mig = KernelCode::Builtin0;  // the kernel of the current phase
  int translationx = 0;
  int translationy = 0;
};

struct LatticeState {
  PhaseValues cur;
  // Node sizes of the non-homogeneous phase, [x][y] for x = 0..dim_reseau1+1,
  // y = 0..dim_reseau2+1 (1..dimRes1 x 1..dimRes2 used).
  Matrix<int> densite;
  bool densite_filled = false;

  // The run-lifetime table `densite`.
  void allocate(Console& con, const Settings& s) {
    densite.allocate(con, s.dim_reseau1 + 2, s.dim_reseau2 + 2, alloc_msg::imatrix1,
                     alloc_msg::imatrix2);
    densite_filled = false;
  }
};

// Size of node (x, y) under the current phase's dens, vide and zone.
int calcul_densite(const Settings& s, const PhaseValues& cur, int x, int y);

// Copies the density and dispersal parameters of phase p (fixe, vide, dens,
// zone, vide_zone, dens_zone and the kernel's parameters) into the current
// values; the lattice size, the translations and the model code are set by
// the caller.
inline void copy_phase_parameters(const Settings& s, int p, PhaseValues& cur) {
  const PhaseSettings& ph = s.phase[static_cast<std::size_t>(p)];
  cur.phase = p;
  cur.fixe = ph.fixe;
  cur.vide = ph.vide;
  cur.dens = ph.dens;
  cur.zone = ph.zone;
  cur.vide_zone = ph.vide_zone;
  cur.dens_zone = ph.dens_zone;
  static_cast<KernelParameters&>(cur) = ph;
}

// Fills densite[1..dimRes1][1..dimRes2] with calcul_densite.
void fill_densite(const Settings& s, LatticeState& lat);

// Origin slot of coordinate v in the per-origin dispersal tables: v itself
// when sym >= max(dim_reseau1, dim_reseau2), otherwise the largest k in
// sym..1 dividing v (0 if none).
int decim_tabdis(int v, int sym, int dim_reseau1, int dim_reseau2);

}  // namespace gridelle
