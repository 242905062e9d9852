#pragma once
// The mutations of the stepwise, K-allele and infinite-alleles passes, one
// by one: for each branch, the state each of its mutations leaves, in the
// order the pass applied them (the last is the state of the node below the
// branch). The tree-sequence writer lists them as mutations; nothing is
// recorded unless that file is written.
//
// Like the DNA sites, each locus starts empty at each attempt; a locus keeps
// its capacity from one data set to the next, so recording allocates only
// while a buffer grows beyond its largest size so far.
#include <cstdint>
#include <vector>

namespace gridelle {

struct BranchState {
  std::int32_t node = 0;   // the node below the branch
  std::int32_t state = 0;  // the state after this mutation
};

class BranchStates {
 public:
  // A new attempt at `locus`: its records of an earlier attempt go.
  void begin_locus(int locus) {
    if (static_cast<int>(loci_.size()) <= locus) loci_.resize(static_cast<std::size_t>(locus) + 1);
    loci_[static_cast<std::size_t>(locus)].clear();
  }
  void add(int locus, int node, int state) {
    loci_[static_cast<std::size_t>(locus)].push_back({node, state});
  }
  // The loci recorded so far: 1..loci().
  int loci() const { return loci_.empty() ? 0 : static_cast<int>(loci_.size()) - 1; }
  // The mutations of `locus` in the order applied; those of one branch are
  // consecutive.
  const std::vector<BranchState>& of(int locus) const { return loci_[static_cast<std::size_t>(locus)]; }

 private:
  std::vector<std::vector<BranchState>> loci_;  // index 1..n_locus
};

}  // namespace gridelle
