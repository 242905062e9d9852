#include "genealogy/mergers.hpp"

#include <algorithm>
#include <cstddef>
#include <stdexcept>

#include "common/storage.hpp"

namespace gridelle {

namespace {
inline std::size_t at(int k) { return static_cast<std::size_t>(k); }
}  // namespace

namespace {

// Removes list position p (later entries, with their positions and slots,
// shift down by one).
void remove_position(LineageTables& lin, int p) {
  for (int k = p; k < lin.lineage_count; ++k) {
    lin.lineage_nodes[at(k)] = lin.lineage_nodes[at(k + 1)];
    lin.lineage_positions[at(k)] = lin.lineage_positions[at(k + 1)];
    lin.parent_slots[at(k)] = lin.parent_slots[at(k + 1)];
  }
}

// Creates node c = highest_node + 1 as the parent of b and a: it is
// dated `generation`, placed at `where` (the lattice node of the merger) and
// has the descendants (b, a) in that order. Returns c. (Its list entry,
// which takes a's position and slot, is the caller's.)
int create_parent(LineageTables& lin, NodeTable& node_table, int locus, int generation, int b, int a,
                  Position where) {
  const int c = ++lin.highest_node;
  NodeRecord& rc = node_table(c, locus);
  rc.generation = generation;
  rc.deme_x = where.x();
  rc.deme_y = where.y();
  rc.clear_children();
  rc.add_child(b);
  rc.add_child(a);
  node_table(b, locus).parent_node = c;
  node_table(a, locus).parent_node = c;
  lin.merger_node = c;
  return c;
}

// b, created in this generation, takes a as one more descendant.
void join_parent(LineageTables& lin, NodeTable& node_table, int locus, int b, int a) {
  node_table(b, locus).add_child(a);
  node_table(a, locus).parent_node = b;
  lin.merger_node = b;
}

}  // namespace

namespace {

// False only when no two lineages of a short list share a key: the key
// words of the list are compared two by two (a short list has few pairs).
// Equal keys have equal words; distinct keys with equal words only cost the
// scan.
bool short_list_may_have_pair(const LineageTables& lin) {
  const int n = lin.lineage_count;
  std::uint64_t keys[kMergeScanMaxLineages];
  for (int j = 0; j < n; ++j) {
    const std::uint64_t key = merge_detail::key_word(merge_detail::xy_word(lin.lineage_positions[at(j + 1)]),
                                                     lin.parent_slots[at(j + 1)]);
    for (int i = 0; i < j; ++i)
      if (keys[i] == key) return true;
    keys[j] = key;
  }
  return false;
}

// The scan of the rule.
void scan(LineageTables& lin, NodeTable& node_table, int locus, int generation) {
  int j = 2;
  while (j <= lin.lineage_count) {
    const int b = lin.lineage_nodes[at(j)];
    const Position cb = lin.lineage_positions[at(j)];
    const int slot_b = lin.parent_slots[at(j)];
    int i = 1;
    for (; i < j; ++i)
      if (lin.lineage_positions[at(i)] == cb && lin.parent_slots[at(i)] == slot_b) break;
    if (i == j) {
      ++j;
      continue;
    }
    const int a = lin.lineage_nodes[at(i)];
    if (node_table(b, locus).generation == generation) {
      // b was created in this generation: a joins it; position j now holds
      // the lineage that followed b.
      join_parent(lin, node_table, locus, b, a);
      remove_position(lin, i);
      --lin.lineage_count;
    } else {
      const int c = create_parent(lin, node_table, locus, generation, b, a, cb);
      // Remove position i, append c (at a's position, with a's slot), then
      // remove b (now at j - 1); position j - 1 then holds the lineage that
      // followed b. Position 1 has no earlier position to compare with, so
      // the scan resumes at 2 at least.
      remove_position(lin, i);
      const auto last = at(lin.lineage_count);
      lin.lineage_nodes[last] = c;
      lin.lineage_positions[last] = cb;
      lin.parent_slots[last] = slot_b;
      remove_position(lin, j - 1);
      --lin.lineage_count;
      j = std::max(j - 1, 2);
    }
  }
}

}  // namespace

void merge_lineages_scan(LineageTables& lin, NodeTable& node_table, int locus, int generation) {
  const int n = lin.lineage_count;
  if (n < 2) return;
  // Most generations of a short list have no merger: a quick test first.
  if (n <= kMergeScanMaxLineages && !short_list_may_have_pair(lin)) return;
  scan(lin, node_table, locus, generation);
}

void MergeIndex::allocate(Console& con, int n_genes) {
  allocate(con, n_genes, n_genes <= merge_detail::NarrowLayout::kMaxLineages ? Layout::Narrow : Layout::Wide);
}

void MergeIndex::allocate(Console& con, int n_genes, Layout l) {
  const std::ptrdiff_t n = std::max(n_genes, 1);
  if (l == Layout::Narrow && n > merge_detail::NarrowLayout::kMaxLineages)
    throw std::logic_error("MergeIndex: narrow buckets hold fewer than 2^24 lineages");
  // At most n distinct keys in a generation (every key is that of a lineage
  // present at its start).
  auto table_size = [n](int per_lineage) {
    std::ptrdiff_t size = 2;
    while (size < per_lineage * n) size *= 2;
    return size;
  };
  if (l == Layout::Narrow) {
    gridelle::allocate(con, narrow, table_size(merge_detail::NarrowLayout::kBucketsPerLineage), alloc_msg::ivector);
    std::vector<std::uint64_t>().swap(wide);
  } else {
    gridelle::allocate(con, wide, table_size(merge_detail::WideLayout::kBucketsPerLineage), alloc_msg::ivector);
    std::vector<std::uint32_t>().swap(narrow);
  }
  // At most one new node per two lineages.
  gridelle::allocate(con, created, n, alloc_msg::ivector);
  layout = l;
  stamp = 0;
  stamped = 0;
  max_lineages = static_cast<int>(n);
}

void merge_lineages_indexed(LineageTables& lin, NodeTable& node_table, int locus, int generation,
                            MergeIndex& index) {
  merge_lineages_indexed_with(lin, node_table, locus, generation, index,
                              [&lin](int k) { return lin.parent_slots[at(k)]; });
}

namespace {

// From bucket h on, the bucket holding key (xy, slot) (true) or the first
// free one (false). The key of a bucket is the position and slot at the
// list position it holds (see MergeIndex).
template <class Layout>
bool find_key(const merge_detail::IndexPass<Layout>& pass, std::uint64_t xy, std::int32_t slot, std::size_t& h) {
  for (;; h = (h + 1) & pass.mask) {
    const typename Layout::Word w = pass.buckets[h];
    if (!Layout::live(w, pass.stamp)) return false;
    const int r = Layout::position(w);
    if (merge_detail::xy_word(pass.pos[r]) == xy && pass.slots[r] == slot) return true;
  }
}

}  // namespace

namespace merge_detail {

void join_parent(LineageTables& lin, NodeTable& node_table, int locus, int b, int a) {
  gridelle::join_parent(lin, node_table, locus, b, a);
}
int create_parent(LineageTables& lin, NodeTable& node_table, int locus, int generation, int b, int a,
                  Position where) {
  return gridelle::create_parent(lin, node_table, locus, generation, b, a, where);
}
void scan_mergers(LineageTables& lin, NodeTable& node_table, int locus, int generation) {
  gridelle::scan(lin, node_table, locus, generation);
}
void forget_stamps(MergeIndex& index) {
  if (index.layout == MergeIndex::Layout::Narrow) {
    std::fill(index.narrow.begin(), index.narrow.begin() + static_cast<std::ptrdiff_t>(index.stamped), 0u);
    index.stamped = 0;
  } else {
    std::fill(index.wide.begin(), index.wide.end(), std::uint64_t{0});
  }
  index.stamp = 0;
}
[[noreturn]] void too_many_lineages() {
  throw std::logic_error("merge_lineages_indexed: index sized for fewer lineages");
}

template <class Layout>
int place_taken(IndexPass<Layout>& pass, int j, std::uint64_t xy, std::int32_t slot, std::size_t h,
                int n_order) {
  std::int32_t* const order = pass.order;
  const int b = order[j];
  const bool found = find_key(pass, xy, slot, h);
  typename Layout::Word& bk = pass.buckets[h];
  const int r = Layout::position(bk);
  if (!found || order[r] < 0) {
    // No earlier lineage holds this key (none had it, or its last holder
    // has gone into a node not reached yet): b stays, in list order.
    bk = Layout::word(n_order, pass.stamp);
    pass.keep(j, n_order, slot);
    return n_order + 1;
  }
  const int a = order[r];
  ++pass.gaps;
  if (pass.node_table(b, pass.locus).generation == pass.generation) {
    gridelle::join_parent(pass.lin, pass.node_table, pass.locus, b, a);
    order[r] = 0;
    bk = Layout::word(n_order, pass.stamp);
    pass.keep(j, n_order, slot);
    return n_order + 1;
  }
  // The new node goes to the end of the list; until the scan reaches it no
  // processed lineage holds this key, and position r keeps the key for it.
  const int c =
      gridelle::create_parent(pass.lin, pass.node_table, pass.locus, pass.generation, b, a, pass.pos[r]);
  pass.created[pass.n_created++] = r;
  order[r] = -c;
  return n_order;
}

template <class Layout>
void finish_pass(IndexPass<Layout>& pass, int n_order) {
  std::int32_t* const order = pass.order;
  Position* const pos = pass.pos;
  std::int32_t* const slots = pass.slots;
  // New nodes follow every lineage of the starting list, in creation order.
  // Each finds its key's bucket; a lineage holding it joins the node (which
  // was created in this generation), and the node holds the key from then
  // on. (Visiting one never creates another.)
  for (int q = 0; q < pass.n_created; ++q) {
    const int from = pass.created[q];  // the position keeping the node's key
    const int c = -order[from];
    const Position p = pos[from];
    const std::int32_t slot = slots[from];
    const std::uint64_t xy = xy_word(p);
    std::size_t h = first_bucket(xy, slot, pass.mask);
    const bool found = find_key(pass, xy, slot, h);
    typename Layout::Word& bk = pass.buckets[h];
    const int r = Layout::position(bk);
    if (found && order[r] > 0) {
      gridelle::join_parent(pass.lin, pass.node_table, pass.locus, c, order[r]);
      order[r] = 0;
      ++pass.gaps;
    }
    bk = Layout::word(n_order, pass.stamp);
    order[n_order] = c;
    pos[n_order] = p;
    slots[n_order] = slot;
    ++n_order;
  }
  // Every lineage of the starting list but the ones merged into new nodes,
  // then every new node: n positions in all, gaps included.
  if (pass.gaps != 0) {
    int k = 0;
    for (int e = 0; e < n_order; ++e)
      if (order[e] > 0) {
        order[k] = order[e];
        pos[k] = pos[e];
        slots[k] = slots[e];
        ++k;
      }
  }
  pass.lin.lineage_count = n_order - pass.gaps;
}

template int place_taken(IndexPass<NarrowLayout>&, int, std::uint64_t, std::int32_t, std::size_t, int);
template int place_taken(IndexPass<WideLayout>&, int, std::uint64_t, std::int32_t, std::size_t, int);
template void finish_pass(IndexPass<NarrowLayout>&, int);
template void finish_pass(IndexPass<WideLayout>&, int);

}  // namespace merge_detail

void merge_lineages_fast(LineageTables& lin, NodeTable& node_table, int locus, int generation,
                         MergeIndex& index) {
  if (lin.lineage_count <= kMergeScanMaxLineages)
    merge_lineages_scan(lin, node_table, locus, generation);
  else
    merge_lineages_indexed(lin, node_table, locus, generation, index);
}

}  // namespace gridelle
