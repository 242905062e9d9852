#include "lattice/boundary.hpp"

#include <cmath>

namespace gridelle {

// The quotients are taken in double with the program's offset 0.00001.
int sortie_sup_circ_abs1(int x, int n) {
  if (x > n) return x - n * static_cast<int>(std::floor(static_cast<double>(x) / n - 0.00001));
  return x;
}
int sortie_inf_circ_abs1(int x, int n) {
  if (x <= 0) return x + n * static_cast<int>(std::ceil(0.00001 - static_cast<double>(x) / n));
  return x;
}
int sortie_sup_circ_abs2(int x, int n, int t) {
  if (x > n) return x + t - n * static_cast<int>(std::floor(static_cast<double>(x) / n - 0.00001));
  return x + t;
}
int sortie_inf_circ_abs2(int x, int n, int t) {
  if (x <= 0) return x + t + n * static_cast<int>(std::ceil(0.00001 - static_cast<double>(x) / n));
  return x + t;
}
int sortie_sup_refl1(int x, int n) { return x > n ? 2 * n - x : x; }
int sortie_inf_refl1(int x, int) { return x <= 0 ? 2 - x : x; }
int sortie_sup_refl2(int x, int n, int t) { return x > n ? t + 2 * n - x : x + t; }
int sortie_inf_refl2(int x, int, int t) { return x <= 0 ? t - x + 2 : x + t; }

}  // namespace gridelle
