#include "lattice/lattice.hpp"

namespace gridelle {

int node_size_at(const Settings& s, const PhaseValues& cur, int x, int y) {
  int d = cur.deme_size;
  int v = cur.void_period;
  if (cur.zone && s.xmin_zone <= x && x <= s.xmax_zone && s.ymin_zone <= y && y <= s.ymax_zone) {
    d = cur.zone_deme_size;
    v = cur.zone_void_period;
  }
  if (v == 1) return d;
  // The remainders are those of the real division; a period of 0 has no
  // multiples (the real remainder is not a number).
  if (v != 0 && x % v == 0 && y % v == 0) return d;
  return 0;
}

void fill_deme_sizes(const Settings& s, LatticeState& lat) {
  for (int x = 1; x <= lat.cur.lattice_x; ++x)
    for (int y = 1; y <= lat.cur.lattice_y; ++y)
      lat.deme_sizes[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] =
          node_size_at(s, lat.cur, x, y);
  lat.deme_sizes_filled = true;
}

int origin_slot(int v, int origin_slot_period, int max_lattice_x, int max_lattice_y) {
  const int big = max_lattice_x > max_lattice_y ? max_lattice_x : max_lattice_y;
  if (origin_slot_period >= big) return v;
  for (int k = origin_slot_period; k >= 1; --k)
    if (v % k == 0) return k;
  return 0;
}

}  // namespace gridelle
