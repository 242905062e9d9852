#include "driver/exact_sum.hpp"

#include <cmath>
#include <utility>

namespace gridelle {

// Shewchuk's grow-expansion: every partial is replaced by the rounding error
// of its addition, and the rounded sum moves on; zero errors are dropped.
void ExactSum::add(double x) {
  if (!std::isfinite(x)) {
    special_ += x;
    has_special_ = true;
    return;
  }
  std::size_t kept = 0;
  for (std::size_t j = 0; j < partials_.size(); ++j) {
    double y = partials_[j];
    if (std::fabs(x) < std::fabs(y)) std::swap(x, y);
    const double hi = x + y;
    if (!std::isfinite(hi)) {
      // Beyond the range of doubles: kept as a special value.
      special_ += hi;
      has_special_ = true;
      return;
    }
    const double lo = y - (hi - x);
    if (lo != 0.0) partials_[kept++] = lo;
    x = hi;
  }
  partials_.resize(kept);
  partials_.push_back(x);
}

void ExactSum::add(const ExactSum& other) {
  for (const double p : other.partials_) add(p);
  if (other.has_special_) {
    special_ += other.special_;
    has_special_ = true;
  }
}

// The partials from the largest down until the rounding is decided, then the
// half-way correction, which rounds ties to even across several partials.
double ExactSum::value() const {
  if (has_special_) return special_;
  std::size_t n = partials_.size();
  double hi = 0.0;
  if (n > 0) {
    hi = partials_[--n];
    double lo = 0.0;
    while (n > 0) {
      const double x = hi;
      const double y = partials_[--n];
      hi = x + y;
      const double yr = hi - x;
      lo = y - yr;
      if (lo != 0.0) break;
    }
    if (n > 0 && ((lo < 0.0 && partials_[n - 1] < 0.0) || (lo > 0.0 && partials_[n - 1] > 0.0))) {
      const double y = lo * 2.0;
      const double x = hi + y;
      const double yr = x - hi;
      if (y == yr) hi = x;
    }
  }
  return hi == 0.0 ? 0.0 : hi;
}

ExactSum ExactSum::from_parts(const std::vector<double>& partials, bool has_special,
                              double special) {
  ExactSum s;
  for (const double p : partials) s.add(p);
  if (has_special) {
    s.special_ = special;
    s.has_special_ = true;
  }
  return s;
}

}  // namespace gridelle
