#pragma once
// Destinations of the one-lap route along one axis, looked up rather than
// computed: a lineage at x moved by dx, with |dx| at most the table's reach,
// lands on at_origin()[x + dx].
#include <cstddef>
#include <vector>

namespace gridelle {

struct LapMap {
  std::vector<int> dest;  // dest[i]: the destination of x = i - reach
  int reach = 0;

  // The one-lap destination of x on an axis of size n for the maps Maps:
  // within_lap, and 1 on an axis of size 1.
  template <class Maps>
  static int destination(int x, int n) {
    return n == 1 ? 1 : Maps::within_lap(x, n);
  }
  // The table of an axis of size n for the maps Maps (one_lap_axis holds
  // for n and reach). Allocates only beyond the capacity reserved.
  template <class Maps>
  void fill(int n, int r) {
    reach = r;
    dest.resize(capacity_for(n, r));
    dest[0] = 0;  // x = -r, never reached
    for (int x = 1 - r; x <= n + r; ++x) dest[static_cast<std::size_t>(x + r)] = destination<Maps>(x, n);
  }
  // p with p[x] = the destination of x, for 1 - reach <= x <= n + reach.
  const int* at_origin() const { return dest.data() + reach; }
  static std::size_t capacity_for(int n, int r) {
    return static_cast<std::size_t>(n) + 2 * static_cast<std::size_t>(r) + 1;
  }
};

}  // namespace gridelle
