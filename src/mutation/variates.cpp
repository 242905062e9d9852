#include "mutation/variates.hpp"

#include <array>
#include <cmath>

namespace gridelle {

namespace {
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
}  // namespace

double gammln(double x) {
  // The fifth coefficient is the program's own value, not the book's.
  static constexpr std::array<double, 6> cof{76.18009173,  -86.50532033,    24.01409822,
                                             -1.231739516, 0.120858003e-2, -5.3363382e-6};
  double y = x - 1.0;
  double tmp = y + 5.5;
  tmp = tmp - (y + 0.5) * std::log(tmp);
  double ser = 1.0;
  for (double c : cof) {
    y = y + 1.0;
    ser = ser + c / y;
  }
  return -tmp + std::log(2.50662827465 * ser);
}

std::uint64_t words_below(double p) {
  // U(r) in double never decreases with r: count the words below p from an
  // estimate, corrected by a step or two.
  if (!(p > 0.0)) return 0;  // U >= 0 (and a NaN compares false)
  if (p > 1.0) return std::uint64_t{1} << 32;
  constexpr std::uint64_t kWords = std::uint64_t{1} << 32;
  std::uint64_t t = static_cast<std::uint64_t>(p * 4294967295.0);
  if (t > kWords) t = kWords;
  while (t > 0 && !(MTRand::uniform_double(static_cast<std::uint32_t>(t - 1)) < p)) --t;
  while (t < kWords && MTRand::uniform_double(static_cast<std::uint32_t>(t)) < p) ++t;
  return t;
}

double binom(double pp, int n, MTRand& rng) {
  const double p = pp <= 0.5 ? pp : 1.0 - pp;
  double count = 0.0;
  if (n <= 0) {
    count = 0.0;
  } else if (n <= 999) {
    // Direct method: one draw per trial. Branches are almost always shorter
    // than 1000 generations, so this is the common case. U in double is
    // below p exactly for the words below the threshold.
    const std::uint64_t below = words_below(p);
    int hits = 0;
    for (int j = 1; j <= n; ++j) hits += rng.next_word() < below;
    count = hits;
  } else {
    const double en = static_cast<double>(n);
    const double a = en * p;
    if (a < 1.0) {
      // Product method: the count is the number of uniforms whose running
      // product stays at or above exp(-a), capped at n.
      const double g = std::exp(-a);
      double t = 1.0;
      int j = 0;
      for (; j <= n; ++j) {
        t = t * static_cast<double>(rng.rand());
        if (t < g) break;
      }
      count = j <= n ? static_cast<double>(j) : en;
    } else {
      // Rejection with a Lorentzian comparison function.
      const double q = 1.0 - p;
      const double s = std::sqrt(2.0 * a * q);
      const double G = gammln(en + 1.0);
      const double plog = std::log(p);
      const double qlog = std::log(q);
      double e = 0.0;
      double t = 0.0;
      do {
        double y = 0.0;
        do {
          y = std::tan(kPi * static_cast<double>(rng.rand()));
          e = s * y + a;
        } while (e < 0.0 || e >= en + 1.0);
        e = std::floor(e);
        t = 1.2 * s * (1.0 + y * y) *
            std::exp(G - gammln(e + 1.0) - gammln(en - e + 1.0) + e * plog + (en - e) * qlog);
      } while (static_cast<double>(rng.rand()) > t);
      count = e;
    }
  }
  if (p != pp) count = static_cast<double>(n) - count;
  return count;
}

int geometric_step(double v, MTRand& rng) {
  const double s = std::sqrt(4.0 * v + 1.0);
  const double m = (s + 1.0) / 2.0;  // the mean, 1/p
  const double f = 1.0 / (m - 1.0);  // p / (1 - p)
  const double denom = std::log(1.0 / (1.0 + f));
  for (;;) {
    double u = 0.0;
    do {
      u = static_cast<double>(rng.rand());
    } while (u <= 0.0);
    const int k = static_cast<int>(std::floor(std::log(u / f) / denom));
    if (k >= 1) return k;
  }
}

double gamma_mut(double x, MTRand& rng) {
  for (;;) {
    double sum = 0.0;
    for (int pair = 0; pair < 2; ++pair) {
      const float u1 = static_cast<float>(rng.rand());
      const float u2 = static_cast<float>(rng.rand());
      const double a = std::sqrt(-2.0 * static_cast<double>(std::log(u1)));
      const double b = std::sqrt(-2.0 * static_cast<double>(std::log(u2)));
      // Both deviates take the cosine: the second is not Box-Muller's sine form.
      const double z1 = a * std::cos(kTwoPi * static_cast<double>(u2));
      const double z2 = b * std::cos(kTwoPi * static_cast<double>(u1));
      sum = sum + z1 * z1 + z2 * z2;
    }
    const double r = sum * x * 0.5;
    if (r > 0.0) return r;
  }
}

}  // namespace gridelle
