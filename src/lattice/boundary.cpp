#include "lattice/boundary.hpp"

#include <cmath>

namespace gridelle {

namespace boundary_detail {
int wrap_down_double(int x, int n) {
  return x - n * static_cast<int>(std::floor(static_cast<double>(x) / n - 0.00001));
}
int wrap_up_double(int x, int n) {
  return x + n * static_cast<int>(std::ceil(0.00001 - static_cast<double>(x) / n));
}
}  // namespace boundary_detail

using boundary_detail::CircularMaps;
using boundary_detail::ReflectingMaps;
using boundary_detail::wrap_up;

int circular_from_above(int x, int n) { return CircularMaps::from_above(x, n); }
int circular_from_below(int x, int n) { return CircularMaps::from_below(x, n); }
int circular_from_above_shifted(int x, int n, int t) { return CircularMaps::from_above_shifted(x, n, t); }
int circular_from_below_shifted(int x, int n, int t) { return x <= 0 ? wrap_up(x, n) + t : x + t; }
int reflect_from_above(int x, int n) { return ReflectingMaps::from_above(x, n); }
int reflect_from_below(int x, int n) { return ReflectingMaps::from_below(x, n); }
int reflect_from_above_shifted(int x, int n, int t) { return ReflectingMaps::from_above_shifted(x, n, t); }
int reflect_from_below_shifted(int x, int, int t) { return x <= 0 ? t - x + 2 : x + t; }

int circular_from_above_double(int x, int n) {
  if (x > n) return x - n * static_cast<int>(std::floor(static_cast<double>(x) / n - 0.00001));
  return x;
}
int circular_from_below_double(int x, int n) {
  if (x <= 0) return x + n * static_cast<int>(std::ceil(0.00001 - static_cast<double>(x) / n));
  return x;
}

int boundary_origin(EdgeRule r, int x, int n, int t) {
  return with_edge_policy(r, [&](auto edge) { return decltype(edge)::origin(x, n, t); });
}
int boundary_destination(EdgeRule r, int x, int n) {
  return with_edge_policy(r, [&](auto edge) { return decltype(edge)::destination(x, n); });
}

}  // namespace gridelle
