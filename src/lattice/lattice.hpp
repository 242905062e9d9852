#pragma once
// The lattice of the current demographic phase: its size, node sizes and
// dispersal parameters (copied from the phase settings at each phase start),
// the node-size table `deme_sizes` and the origin slots of the per-origin
// dispersal tables.
#include "common/console.hpp"
#include "common/storage.hpp"
#include "settings/settings.hpp"

namespace gridelle {

// Current phase values: the phase settings in force for the generation being
// simulated, with the parameters of the phase's kernel.
struct PhaseValues : KernelParameters {
  int phase = 0;             // index 0..3 of the phase in force
  bool homogeneous = true;   // homogeneous density (constant-route dispersal)
  int void_period = 1;       // void-node period
  int deme_size = 0;         // node size (changes with a continuous change)
  bool zone = false;
  int zone_void_period = 1;
  int zone_deme_size = 0;
  int lattice_x = 0;
  int lattice_y = 0;
  KernelCode dispersal_kernel = KernelCode::Builtin0;  // the kernel of the current phase
  int translationx = 0;
  int translationy = 0;
};

struct LatticeState {
  PhaseValues cur;
  // Node sizes of the non-homogeneous phase, [x][y] for x = 0..max_lattice_x+1,
  // y = 0..max_lattice_y+1 (1..lattice_x x 1..lattice_y used).
  Matrix<int> deme_sizes;
  bool deme_sizes_filled = false;

  // The run-lifetime table `deme_sizes`.
  void allocate(Console& con, const Settings& s) {
    deme_sizes.allocate(con, s.max_lattice_x + 2, s.max_lattice_y + 2, alloc_msg::imatrix1,
                        alloc_msg::imatrix2);
    deme_sizes_filled = false;
  }
};

// Size of node (x, y) under the current phase's deme_size, void_period and zone.
int node_size_at(const Settings& s, const PhaseValues& cur, int x, int y);

// Copies the density and dispersal parameters of phase p (homogeneous, void_period, deme_size,
// zone, zone_void_period, zone_deme_size and the kernel's parameters) into the current
// values; the lattice size, the translations and the model code are set by
// the caller.
inline void copy_phase_parameters(const Settings& s, int p, PhaseValues& cur) {
  const PhaseSettings& ph = s.phase[static_cast<std::size_t>(p)];
  cur.phase = p;
  cur.homogeneous = ph.homogeneous;
  cur.void_period = ph.void_period;
  cur.deme_size = ph.deme_size;
  cur.zone = ph.zone;
  cur.zone_void_period = ph.zone_void_period;
  cur.zone_deme_size = ph.zone_deme_size;
  static_cast<KernelParameters&>(cur) = ph;
}

// Fills deme_sizes[1..lattice_x][1..lattice_y] with node_size_at.
void fill_deme_sizes(const Settings& s, LatticeState& lat);

// Origin slot of coordinate v in the per-origin dispersal tables: v itself
// when origin_slot_period >= max(max_lattice_x, max_lattice_y), otherwise the largest k in
// origin_slot_period..1 dividing v (0 if none).
int origin_slot(int v, int origin_slot_period, int max_lattice_x, int max_lattice_y);

}  // namespace gridelle
