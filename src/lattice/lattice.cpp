#include "lattice/lattice.hpp"

namespace gridelle {

int calcul_densite(const Settings& s, const PhaseValues& cur, int x, int y) {
  int d = cur.dens;
  int v = cur.vide;
  if (cur.zone && s.xmin_zone <= x && x <= s.xmax_zone && s.ymin_zone <= y && y <= s.ymax_zone) {
    d = cur.dens_zone;
    v = cur.vide_zone;
  }
  if (v == 1) return d;
  // The remainders are those of the real division; a period of 0 has no
  // multiples (the real remainder is not a number).
  if (v != 0 && x % v == 0 && y % v == 0) return d;
  return 0;
}

void fill_densite(const Settings& s, LatticeState& lat) {
  for (int x = 1; x <= lat.cur.dimRes1; ++x)
    for (int y = 1; y <= lat.cur.dimRes2; ++y)
      lat.densite[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] =
          calcul_densite(s, lat.cur, x, y);
  lat.densite_filled = true;
}

int decim_tabdis(int v, int sym, int dim_reseau1, int dim_reseau2) {
  const int big = dim_reseau1 > dim_reseau2 ? dim_reseau1 : dim_reseau2;
  if (sym >= big) return v;
  for (int k = sym; k >= 1; --k)
    if (v % k == 0) return k;
  return 0;
}

}  // namespace gridelle
