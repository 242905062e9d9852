#pragma once
// The node table: per node number 1..2*n_genes and per locus 1..n_locus, the
// record of the genealogy (descendants, creation generation, allelic state,
// letter code, parent). Sampled genes are nodes 1..n_genes.
#include <array>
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

class NodeTable {
 public:
  // (2*n_genes + 2) nodes x (n_locus + 2) records.
  void allocate(Console& con, int n_genes, int n_locus) {
    nodes_ = 2 * static_cast<std::ptrdiff_t>(n_genes) + 2;
    loci_ = static_cast<std::ptrdiff_t>(n_locus) + 2;
    gridelle::allocate(con, records_, nodes_ * loci_, alloc_msg::node2);
  }
  NodeRecord& operator()(int node, int locus) {
    return records_[static_cast<std::size_t>(node * loci_ + locus)];
  }
  const NodeRecord& operator()(int node, int locus) const {
    return records_[static_cast<std::size_t>(node * loci_ + locus)];
  }
  // Reset nodes 1..2*n_genes of every locus 1..n_locus (reset_all_nodes).
  void reset_all(int n_genes, int n_locus) {
    for (int n = 1; n <= 2 * n_genes; ++n)
      for (int l = 1; l <= n_locus; ++l) (*this)(n, l).reset();
  }
  // Reset nodes 1..2*n_genes of one locus (reset_locus_nodes).
  void reset_locus(int n_genes, int locus) {
    for (int n = 1; n <= 2 * n_genes; ++n) (*this)(n, locus).reset();
  }
  std::ptrdiff_t nodes() const { return nodes_; }
  std::ptrdiff_t loci() const { return loci_; }

 private:
  std::vector<NodeRecord> records_;
  std::ptrdiff_t nodes_ = 0;
  std::ptrdiff_t loci_ = 0;
};

}  // namespace gridelle
