#include "statistics/identity_expectation.hpp"

#include <cmath>
#include <cstddef>
#include <numbers>
#include <utility>

namespace gridelle {

double axial_characteristic(const std::vector<double>& axial, double theta) {
  double v = axial.empty() ? 1.0 : axial[0];
  for (std::size_t k = 1; k < axial.size(); ++k) v += 2 * axial[k] * std::cos(static_cast<double>(k) * theta);
  return v;
}

std::vector<double> equilibrium_identity(const IdentityLattice& m, const std::vector<std::pair<int, int>>& at) {
  const int X = std::max(1, m.X), Y = std::max(1, m.Y);
  const double g = (1 - m.mu) * (1 - m.mu);
  auto angle = [](int j, int n) { return 2 * std::numbers::pi * static_cast<double>(j) / static_cast<double>(n); };
  std::vector<double> lx(static_cast<std::size_t>(X)), ly(static_cast<std::size_t>(Y));
  for (int j = 0; j < X; ++j) lx[static_cast<std::size_t>(j)] = axial_characteristic(m.axial, angle(j, X));
  for (int j = 0; j < Y; ++j) ly[static_cast<std::size_t>(j)] = Y == 1 ? 1.0 : axial_characteristic(m.axial, angle(j, Y));
  // The weight of each frequency, g l^2 / (1 - g l^2), then S at the
  // displacements asked and at 0.
  std::vector<double> w(static_cast<std::size_t>(X) * static_cast<std::size_t>(Y));
  for (int a = 0; a < X; ++a)
    for (int b = 0; b < Y; ++b) {
      const double l = lx[static_cast<std::size_t>(a)] * ly[static_cast<std::size_t>(b)];
      w[static_cast<std::size_t>(a) * static_cast<std::size_t>(Y) + static_cast<std::size_t>(b)] =
          g * l * l / (1 - g * l * l);
    }
  auto S = [&](int dx, int dy) {
    double sum = 0;
    for (int a = 0; a < X; ++a) {
      const double cx = std::cos(angle(static_cast<int>((static_cast<long long>(a) * dx) % X), X));
      for (int b = 0; b < Y; ++b) {
        const double cy = Y == 1 ? 1.0 : std::cos(angle(static_cast<int>((static_cast<long long>(b) * dy) % Y), Y));
        sum += w[static_cast<std::size_t>(a) * static_cast<std::size_t>(Y) + static_cast<std::size_t>(b)] * cx * cy;
      }
    }
    return sum / (static_cast<double>(X) * static_cast<double>(Y));
  };
  const double s0 = S(0, 0);
  std::vector<double> q;
  q.reserve(at.size());
  for (const auto& [dx, dy] : at) q.push_back(S(dx, dy) / (m.genes_per_deme + s0));
  return q;
}

}  // namespace gridelle
