#pragma once
// The segregating sites of the DNA loci of a data set. Under infinite sites
// every site of a locus is hit by exactly one mutation, so a site is its
// position and the node below its mutation: that node and every node under
// it carry the derived base, every other node the ancestral one.
//
// The mutation pass of a locus fills that locus (loci may be simulated
// again, in any order: each locus starts empty at each attempt); the writers
// read the sites of a locus sorted by position.
#include <algorithm>
#include <cstdint>
#include <vector>

namespace gridelle {

// Longest sequence of a locus: the sites hit at the locus being simulated
// are marked in one byte per site.
inline constexpr int kMaxSequenceLength = 10'000'000;

struct DnaSite {
  std::int32_t position = 0;  // 1..Sequence_Length
  std::int32_t node = 0;      // the node below the branch that carries the mutation
};

class DnaSites {
 public:
  // Loci 1..n_locus of `length` sites each, all empty. Capacity is kept
  // from one data set to the next.
  void start(int n_locus, int length) {
    if (static_cast<int>(loci_.size()) < n_locus + 1) loci_.resize(static_cast<std::size_t>(n_locus) + 1);
    for (auto& l : loci_) l.clear();
    if (static_cast<int>(hit_.size()) != length + 1) hit_.assign(static_cast<std::size_t>(length) + 1, 0);
    length_ = length;
  }
  int length() const { return length_; }
  int loci() const { return static_cast<int>(loci_.size()) - 1; }

  // A new attempt at `locus`: its sites of an earlier attempt go.
  void begin_locus(int locus) {
    for (const DnaSite& d : at(locus)) hit_[static_cast<std::size_t>(d.position)] = 0;
    at(locus).clear();
  }
  // Whether `position` is already a site of the locus being filled.
  bool hit(int position) const { return hit_[static_cast<std::size_t>(position)] != 0; }
  void add(int locus, int position, int node) {
    hit_[static_cast<std::size_t>(position)] = 1;
    at(locus).push_back({position, node});
  }
  // The locus is complete: its sites in order of position, the marks
  // cleared for the next locus.
  void end_locus(int locus) {
    std::vector<DnaSite>& v = at(locus);
    for (const DnaSite& d : v) hit_[static_cast<std::size_t>(d.position)] = 0;
    std::sort(v.begin(), v.end(), [](const DnaSite& a, const DnaSite& b) { return a.position < b.position; });
  }

  // The sites of `locus` (sorted once the locus is complete).
  const std::vector<DnaSite>& sites(int locus) const { return loci_[static_cast<std::size_t>(locus)]; }

 private:
  std::vector<DnaSite>& at(int locus) { return loci_[static_cast<std::size_t>(locus)]; }

  std::vector<std::vector<DnaSite>> loci_;  // index 1..n_locus
  std::vector<std::uint8_t> hit_;           // index 1..length
  int length_ = 0;
};

}  // namespace gridelle
