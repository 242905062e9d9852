// The equilibrium identity of a homogeneous circular lattice: the sum over
// the lattice's frequencies against the recursion of identity by descent
// iterated to its fixed point, displacement by displacement.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "statistics/identity_expectation.hpp"

namespace gridelle {
namespace {

// Q(dx, dy) of every displacement by iterating
//   Q'(y) = g sum_s P2(s) [Q(y + s) + delta(y + s) (1 - Q(0)) / D]
// from Q = 0, the moves folded onto the lattice.
std::vector<std::vector<double>> iterated_identity(const IdentityLattice& m) {
  const int X = m.X, Y = m.Y;
  auto folded = [&](int n) {  // one axial move, modulo n
    std::vector<double> a(static_cast<std::size_t>(n), 0.0);
    const int dmax = static_cast<int>(m.axial.size()) - 1;
    for (int k = -dmax; k <= dmax; ++k) a[static_cast<std::size_t>(((k % n) + n) % n)] += m.axial[std::abs(k)];
    return a;
  };
  const std::vector<double> ax = folded(X), ay = Y == 1 ? std::vector<double>{1.0} : folded(Y);
  // The difference of two independent moves of the pair.
  std::vector<std::vector<double>> p2(X, std::vector<double>(Y, 0.0));
  for (int x1 = 0; x1 < X; ++x1)
    for (int y1 = 0; y1 < Y; ++y1)
      for (int x2 = 0; x2 < X; ++x2)
        for (int y2 = 0; y2 < Y; ++y2)
          p2[(x1 - x2 + X) % X][(y1 - y2 + Y) % Y] += ax[x1] * ay[y1] * ax[x2] * ay[y2];
  const double g = (1 - m.mu) * (1 - m.mu), D = m.genes_per_deme;
  std::vector<std::vector<double>> q(X, std::vector<double>(Y, 0.0));
  for (int it = 0; it < 100000; ++it) {
    std::vector<std::vector<double>> next(X, std::vector<double>(Y, 0.0));
    double change = 0;
    for (int x = 0; x < X; ++x)
      for (int y = 0; y < Y; ++y) {
        double sum = 0;
        for (int sx = 0; sx < X; ++sx)
          for (int sy = 0; sy < Y; ++sy) {
            const int tx = (x + sx) % X, ty = (y + sy) % Y;
            const double phi = q[tx][ty] + (tx == 0 && ty == 0 ? (1 - q[0][0]) / D : 0.0);
            sum += p2[sx][sy] * phi;
          }
        next[x][y] = g * sum;
        change = std::max(change, std::fabs(next[x][y] - q[x][y]));
      }
    q = std::move(next);
    if (change < 1e-15) break;
  }
  return q;
}

TEST(IdentityExpectation, FrequencySumEqualsTheIteratedRecursion) {
  struct Case {
    const char* name;
    IdentityLattice m;
  };
  const std::vector<Case> cases = {
      {"ring of 7, nearest neighbours", {7, 1, {0.7, 0.15}, 8, 0.02}},
      {"5 x 4 torus, moves longer than half a side", {5, 4, {0.4, 0.2, 0.08, 0.02}, 6, 0.03}},
      {"single deme", {1, 1, {0.5, 0.25}, 10, 0.01}},
  };
  for (const Case& c : cases) {
    const std::vector<std::vector<double>> direct = iterated_identity(c.m);
    std::vector<std::pair<int, int>> at;
    for (int x = 0; x < c.m.X; ++x)
      for (int y = 0; y < c.m.Y; ++y) at.push_back({x, y});
    at.push_back({-2, c.m.Y > 1 ? -1 : 0});  // a displacement the other way round
    const std::vector<double> q = equilibrium_identity(c.m, at);
    for (std::size_t i = 0; i + 1 < at.size(); ++i)
      EXPECT_NEAR(q[i], direct[at[i].first][at[i].second], 1e-12) << c.name << " (" << at[i].first << ", " << at[i].second << ")";
    EXPECT_NEAR(q.back(), direct[(c.m.X - 2 % c.m.X) % c.m.X][c.m.Y > 1 ? c.m.Y - 1 : 0], 1e-12) << c.name;
  }
  // One deme: F = g c / (1 - g (1 - c)), c = 1/D.
  const double g = 0.99 * 0.99, cc = 0.1;
  EXPECT_NEAR(equilibrium_identity({1, 1, {1.0}, 10, 0.01}, {{0, 0}})[0], g * cc / (1 - g * (1 - cc)), 1e-14);
}

}  // namespace
}  // namespace gridelle
