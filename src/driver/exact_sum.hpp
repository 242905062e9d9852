#pragma once
// A sum of doubles kept exactly: the terms are held as a short list of
// non-overlapping partial sums, and the value is the exact sum rounded once
// to the nearest double. The value therefore does not depend on the order in
// which the terms were added, nor on how they were grouped: two sums of the
// halves of a set of terms, added together, give the sum of the whole set.
// This is what lets data sets be added to the run in any grouping (threads,
// shards) with the same result.
//
// Infinite and not-a-number terms are summed apart, in plain double
// arithmetic, and when there is one the value is that special sum.
#include <cstddef>
#include <vector>

namespace gridelle {

class ExactSum {
 public:
  void add(double x);
  void add(const ExactSum& other);

  // The exact sum rounded to the nearest double (ties to even); 0 is +0.
  double value() const;

  // The stored form, for a shard record: the partials in increasing
  // magnitude, and the special sum when a term was not finite.
  const std::vector<double>& partials() const { return partials_; }
  bool has_special() const { return has_special_; }
  double special() const { return special_; }
  // Rebuilds a sum from its stored form.
  static ExactSum from_parts(const std::vector<double>& partials, bool has_special,
                             double special);

 private:
  std::vector<double> partials_;
  double special_ = 0;
  bool has_special_ = false;
};

}  // namespace gridelle
