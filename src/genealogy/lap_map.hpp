#pragma once
// Destinations of the fast loops along one axis, looked up rather than
// computed: a lineage at x moved by dx, with |dx| at most the table's reach,
// lands on at_origin()[x + dx]. The entries are the edge rule's own
// destinations, however many laps a move covers (a kernel wider than a
// small lattice), so the table serves every reach.
#include <cstddef>
#include <vector>

namespace gridelle {

struct LapMap {
  std::vector<int> dest;  // dest[i]: the destination of x = i - reach
  int reach = 0;

  // The table of an axis of size n for the edge policy Edge. Allocates only
  // beyond the capacity reserved.
  template <class Edge>
  void fill(int n, int r) {
    reach = r;
    dest.resize(capacity_for(n, r));
    dest[0] = 0;  // x = -r, never reached
    for (int x = 1 - r; x <= n + r; ++x) dest[static_cast<std::size_t>(x + r)] = Edge::destination(x, n);
  }
  // p with p[x] = the destination of x, for 1 - reach <= x <= n + reach.
  const int* at_origin() const { return dest.data() + reach; }
  static std::size_t capacity_for(int n, int r) {
    return static_cast<std::size_t>(n) + 2 * static_cast<std::size_t>(r) + 1;
  }
};

}  // namespace gridelle
