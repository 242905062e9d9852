#include "lattice/boundary.hpp"

#include <cmath>

namespace gridelle {

// The circular maps wrap with floor(x/n - 0.00001) and ceil(0.00001 - x/n),
// the quotient taken in double. For 1 <= n <= kExactWrapMax the offset is
// smaller than the distance 1/n between the quotient and the next integer by
// at least 0.00001, so the two floors equal (x - 1) / n and (-x) / n + 1 in
// integer arithmetic for every int x; larger lattices keep the double route.
// A coordinate already inside the lattice is returned without any arithmetic.
namespace {
constexpr int kExactWrapMax = 50000;

inline int wrap_down(int x, int n) {  // x > n: x - n * floor(x/n - 0.00001)
  if (n >= 1 && n <= kExactWrapMax) return x - n * ((x - 1) / n);
  return x - n * static_cast<int>(std::floor(static_cast<double>(x) / n - 0.00001));
}
inline int wrap_up(int x, int n) {  // x <= 0: x + n * ceil(0.00001 - x/n)
  if (n >= 1 && n <= kExactWrapMax) return x + n * ((-x) / n + 1);
  return x + n * static_cast<int>(std::ceil(0.00001 - static_cast<double>(x) / n));
}
}  // namespace

int sortie_sup_circ_abs1(int x, int n) { return x > n ? wrap_down(x, n) : x; }
int sortie_inf_circ_abs1(int x, int n) { return x <= 0 ? wrap_up(x, n) : x; }
int sortie_sup_circ_abs2(int x, int n, int t) { return x > n ? wrap_down(x, n) + t : x + t; }
int sortie_inf_circ_abs2(int x, int n, int t) { return x <= 0 ? wrap_up(x, n) + t : x + t; }
int sortie_sup_refl1(int x, int n) { return x > n ? 2 * n - x : x; }
int sortie_inf_refl1(int x, int) { return x <= 0 ? 2 - x : x; }
int sortie_sup_refl2(int x, int n, int t) { return x > n ? t + 2 * n - x : x + t; }
int sortie_inf_refl2(int x, int, int t) { return x <= 0 ? t - x + 2 : x + t; }

int sortie_sup_circ_abs1_double(int x, int n) {
  if (x > n) return x - n * static_cast<int>(std::floor(static_cast<double>(x) / n - 0.00001));
  return x;
}
int sortie_inf_circ_abs1_double(int x, int n) {
  if (x <= 0) return x + n * static_cast<int>(std::ceil(0.00001 - static_cast<double>(x) / n));
  return x;
}

}  // namespace gridelle
