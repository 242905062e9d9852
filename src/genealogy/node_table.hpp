#pragma once
// The node table: per node number 1..2*n_genes, the record of a locus's
// genealogy (descendants, creation generation, allelic state, letter code,
// parent). Sampled genes are nodes 1..n_genes.
#include <array>
#include <cassert>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/console.hpp"
#include "common/storage.hpp"

namespace gridelle {

inline constexpr int kUnassignedAllele = 111;

// One record: 64 bytes, one cache line. Seven descendants are held in the
// record (descendant k in entry k - 1); a node with more (the merger rule gives at most three in the
// genealogy, hand-built trees may have any number) keeps descendants 8, 9,
// ... in a list of its own, reached through `extra`. The list only grows: no
// descendant and no other field is ever overwritten by a later one.
struct alignas(64) NodeRecord {
  static constexpr int kInline = 7;  // descendants held in the record itself

  std::array<std::int32_t, kInline> children{};  // descendants 1..7
  std::int32_t generation = 0;
  std::int32_t allele = kUnassignedAllele;
  std::int32_t letter_code = 0;  // first byte: letter code of the state
  std::int32_t parent_node = 0;
  std::int32_t child_count = 0;
  // Where a merger node was created: the lattice node (x, y) of the lattice
  // in force at its generation. Sampled genes leave it 0 (their place is in
  // sample_positions). Written with the node, read only by the tree-sequence
  // writer.
  std::int32_t deme_x = 0;
  std::int32_t deme_y = 0;
  // Descendants 8, 9, ... Cleared, not freed, on reset, so a reused record
  // does not allocate again.
  std::unique_ptr<std::vector<std::int32_t>> extra;

  NodeRecord() = default;
  NodeRecord(const NodeRecord& o) { *this = o; }
  NodeRecord(NodeRecord&&) noexcept = default;
  NodeRecord& operator=(const NodeRecord& o) {
    if (this == &o) return *this;
    children = o.children;
    generation = o.generation;
    allele = o.allele;
    letter_code = o.letter_code;
    parent_node = o.parent_node;
    child_count = o.child_count;
    deme_x = o.deme_x;
    deme_y = o.deme_y;
    if (o.extra && !o.extra->empty()) {
      if (!extra) extra = std::make_unique<std::vector<std::int32_t>>();
      *extra = *o.extra;
    } else if (extra) {
      extra->clear();
    }
    return *this;
  }
  NodeRecord& operator=(NodeRecord&&) noexcept = default;

  // Descendant k, k = 1..child_count.
  std::int32_t desc(int k) const {
    return k <= kInline ? children[static_cast<std::size_t>(k - 1)]
                        : (*extra)[static_cast<std::size_t>(k - kInline - 1)];
  }
  void add_child(std::int32_t d) {
    ++child_count;
    if (child_count <= kInline) {
      children[static_cast<std::size_t>(child_count - 1)] = d;
      return;
    }
    if (!extra) extra = std::make_unique<std::vector<std::int32_t>>();
    extra->push_back(d);
  }
  // No descendant (a record that becomes a new node).
  void clear_children() {
    child_count = 0;
    if (extra) extra->clear();
  }
  void reset() {
    children.fill(0);
    generation = 0;
    allele = kUnassignedAllele;
    letter_code = 0;
    parent_node = 0;
    deme_x = 0;
    deme_y = 0;
    clear_children();
  }
};
static_assert(sizeof(NodeRecord) == 64, "a node record is one cache line");

// The records of nodes 1..2*n_genes, at one locus or at several side by
// side, addressed as (node, locus).
//
// A data set's simulation holds one locus (allocate_one_locus): the records
// of the locus being simulated, which follow(locus) gives that locus's
// number and reset_locus returns to their initial state for the next
// attempt or the next locus. Every consumer of a locus's genealogy takes
// what it needs when the locus is accepted, so the table's size does not
// depend on the number of loci. A table of every locus (allocate) serves
// callers that build several genealogies before reading them, as tests do.
class NodeTable {
 public:
  // (2*n_genes + 2) nodes x (n_locus + 2) records, loci 1..n_locus.
  void allocate(Console& con, int n_genes, int n_locus) {
    nodes_ = 2 * static_cast<std::ptrdiff_t>(n_genes) + 2;
    loci_ = static_cast<std::ptrdiff_t>(n_locus) + 2;
    first_locus_ = 0;
    one_locus_ = false;
    gridelle::allocate(con, records_, nodes_ * loci_, alloc_msg::node2);
  }
  // (2*n_genes + 2) records of one locus, locus 1 until follow moves them.
  void allocate_one_locus(Console& con, int n_genes) {
    nodes_ = 2 * static_cast<std::ptrdiff_t>(n_genes) + 2;
    loci_ = 1;
    first_locus_ = 1;
    one_locus_ = true;
    gridelle::allocate(con, records_, nodes_, alloc_msg::node2);
  }
  // A table of one locus now holds locus `locus` (its records unchanged).
  void follow(int locus) {
    if (one_locus_) first_locus_ = locus;
  }
  NodeRecord& operator()(int node, int locus) { return records_[index(node, locus)]; }
  const NodeRecord& operator()(int node, int locus) const { return records_[index(node, locus)]; }
  // Reset nodes 1..2*n_genes of every locus 1..n_locus (a table of every locus).
  void reset_all(int n_genes, int n_locus) {
    for (int n = 1; n <= 2 * n_genes; ++n)
      for (int l = 1; l <= n_locus; ++l) (*this)(n, l).reset();
  }
  // Reset nodes 1..2*n_genes of one locus.
  void reset_locus(int n_genes, int locus) {
    for (int n = 1; n <= 2 * n_genes; ++n) (*this)(n, locus).reset();
  }
  std::ptrdiff_t nodes() const { return nodes_; }
  // Loci side by side (1 for a table of one locus).
  std::ptrdiff_t loci() const { return loci_; }
  // Heap bytes of the records.
  std::size_t bytes() const { return records_.capacity() * sizeof(NodeRecord); }

 private:
  std::size_t index(int node, int locus) const {
    const std::ptrdiff_t slot = locus - first_locus_;
    assert(node >= 0 && node < nodes_ && slot >= 0 && slot < loci_);
    return static_cast<std::size_t>(node * loci_ + slot);
  }

  std::vector<NodeRecord> records_;
  std::ptrdiff_t nodes_ = 0;
  std::ptrdiff_t loci_ = 0;
  std::ptrdiff_t first_locus_ = 0;  // the locus of slot 0
  bool one_locus_ = false;          // allocate_one_locus: follow moves slot 0
};

}  // namespace gridelle
