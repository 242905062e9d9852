#pragma once
// Mergers of one generation: lineages in the same node that drew the same
// parent slot become one ancestral node.
//
// The rule is a scan of the lineage list: positions j = 2, 3, ... are each
// compared with the earlier positions, and position j joins the first earlier
// lineage with the same x, y and slot. If the lineage at j was created in
// this generation it takes the earlier one as one more descendant; otherwise
// a new node (descendants: the lineage at j, then the earlier one) replaces
// both and is appended at the end of the list, where the scan meets it again.
//
// Several implementations produce the same genealogy, node for node:
// `merge_lineages_scan` follows the rule literally (quadratic in the number
// of lineages) and serves as the reference; `merge_lineages_indexed` finds
// the earlier lineage through a table keyed by deme and slot, in expected
// time linear in the number of lineages and without allocation;
// `merge_lineages_fast` picks the cheaper of the two. The genealogy runs
// `draw_slots_and_merge`, which draws the slots of the generation as it goes
// and, for short lists, settles in the same pass that no two lineages share
// a key (the common case), so that most generations cost one pass.
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "common/console.hpp"
#include "genealogy/lineages.hpp"
#include "genealogy/node_table.hpp"

namespace gridelle {

// The reference rule: scan positions j = 2.. and merge j into the first
// earlier position with the same x, y and slot; a new node is appended at
// the end of the list and met again later in the same scan. Quadratic in the
// number of lineages.
void merge_lineages_scan(LineageTables& lin, NodeTable& node_table, int locus, int generation);

// Working storage of `merge_lineages_indexed`, sized once for a run (or a locus
// attempt) so that a generation allocates nothing.
//
// The scan keeps, before position j, lineages whose (x, y, slot) keys are all
// different, so "the first earlier position with the same key" is the one
// processed lineage holding that key. The index rewrites the list (node,
// position and slot) in place as it goes: processed lineages, in list order,
// fill positions 0, 1, ... of the list (positions never ahead of the one
// being read). A lineage merged into a new node leaves -c there (c the new
// node, created this generation and not reached yet: no lineage holds the
// key just now, and c has it; its position and slot stay there, and are the
// node's), one merged otherwise leaves 0, and one compaction pass, only
// after a merger, closes the gaps.
//
// `buckets` is an open-addressing table from key to the position holding it;
// the key itself is read from the position and slot there, so a bucket is
// one word: the position and a stamp. A bucket belongs to the current
// generation only when its stamp equals `stamp` (0 = never used), so the
// table is cleared only when the stamps go round. Narrow buckets (4 bytes:
// position in the top 24 bits, stamps 1..255 in the low byte) serve lists
// of fewer than 2^24 lineages, wide ones (8 bytes: position in the top
// half, 32-bit stamps) longer lists. `created` queues the nodes created in
// the generation, by the position that keeps their key: the scan meets them
// after every lineage that was in the list at the start, in creation order.
struct MergeIndex {
  enum class Layout { Narrow, Wide };
  Layout layout = Layout::Narrow;
  std::vector<std::uint32_t> narrow;  // power-of-two size (Layout::Narrow)
  std::vector<std::uint64_t> wide;    // power-of-two size (Layout::Wide)
  std::vector<std::int32_t> created;

  std::uint32_t stamp = 0;   // stamp of the latest generation
  std::size_t stamped = 0;   // narrow buckets that may hold a stamp: a prefix of the table
  int max_lineages = 0;      // largest list the storage can take

  // Sizes the storage for lists of up to n_genes lineages, in the layout
  // that fits them (reports an allocation failure through nrerror).
  void allocate(Console& con, int n_genes);
  // The same in a given layout (Narrow only for fewer than 2^24 lineages).
  void allocate(Console& con, int n_genes, Layout layout);
};

// The same mergers as `merge_lineages_scan`, with the same node numbers,
// descendant order, list order, `parent_node`, `generation`, `merger_node`,
// `highest_node` and `lineage_count`, in expected time linear in
// `lineage_count`, through the index. Precondition:
// `lineage_count` <= index.max_lineages (std::logic_error otherwise).
void merge_lineages_indexed(LineageTables& lin, NodeTable& node_table, int locus, int generation,
                            MergeIndex& index);

// Lists of at most this many lineages are merged without the index (a quick
// pairwise test of their keys, then the scan when two may share one), which
// is the cheaper there; most generations of a genealogy have few lineages
// left.
inline constexpr int kMergeScanMaxLineages = 12;

namespace merge_detail {
void join_parent(LineageTables& lin, NodeTable& node_table, int locus, int b, int a);
int create_parent(LineageTables& lin, NodeTable& node_table, int locus, int generation, int b, int a,
                  Position where);
// The scan of the rule, without the quick test for a list with no pair.
void scan_mergers(LineageTables& lin, NodeTable& node_table, int locus, int generation);
void forget_stamps(MergeIndex& index);
[[noreturn]] void too_many_lineages();

// x and y of a position as one word (x in the low half on this machine's
// byte order; any order serves, the word is only compared and hashed).
inline std::uint64_t xy_word(const Position& c) {
  static_assert(sizeof(Position) == sizeof(std::uint64_t));
  std::uint64_t w;
  std::memcpy(&w, &c, sizeof w);
  return w;
}

// A word of the key (x, y, slot): equal keys give equal words, so distinct
// words mean distinct keys; distinct keys give distinct words whenever x <
// 2^20 and slot < 2^12 (x bits from 20 up meet slot bits 0..11, y meets slot
// bits from 12 up), and rarely share one otherwise.
inline std::uint64_t key_word(std::uint64_t xy, std::int32_t slot) {
  return xy ^ static_cast<std::uint64_t>(static_cast<std::uint32_t>(slot)) << 20;
}

// First bucket of a key in a table of mask + 1 buckets (at most 2^32): bits
// from 32 up of a multiplicative hash of its word.
inline std::size_t first_bucket(std::uint64_t xy, std::int32_t slot, std::size_t mask) {
  return static_cast<std::size_t>((key_word(xy, slot) * 0x9E3779B97F4A7C15ULL) >> 32) & mask;
}

// The bucket words of the two layouts. A generation of n lineages uses the
// smallest power of two holding kBucketsPerLineage buckets per lineage: few
// of them fill up, so that most keys find their first bucket free, and late
// generations with few lineages touch few cache lines.
struct NarrowLayout {
  using Word = std::uint32_t;
  static constexpr int kBucketsPerLineage = 8;
  static constexpr std::uint32_t kLastStamp = 255;
  static constexpr int kMaxLineages = (1 << 24) - 1;
  static bool live(Word w, std::uint32_t stamp) { return (w & 0xFFu) == stamp; }
  // live(w, stamp) for `current`, a word of this generation (its stamp).
  static bool live_as(Word w, Word current) {
    return static_cast<std::uint8_t>(w) == static_cast<std::uint8_t>(current);
  }
  static Word word(int position, std::uint32_t stamp) { return static_cast<Word>(position) << 8 | stamp; }
  static constexpr Word kNextPosition = Word{1} << 8;  // word(p + 1, s) - word(p, s)
  static int position(Word w) { return static_cast<int>(w >> 8); }
  static Word* table(MergeIndex& index) { return index.narrow.data(); }
};
struct WideLayout {
  using Word = std::uint64_t;
  static constexpr int kBucketsPerLineage = 4;
  static constexpr std::uint32_t kLastStamp = 0xFFFFFFFFu;
  static bool live(Word w, std::uint32_t stamp) { return static_cast<std::uint32_t>(w) == stamp; }
  static bool live_as(Word w, Word current) {
    return static_cast<std::uint32_t>(w) == static_cast<std::uint32_t>(current);
  }
  static Word word(int position, std::uint32_t stamp) {
    return static_cast<Word>(static_cast<std::uint32_t>(position)) << 32 | stamp;
  }
  static constexpr Word kNextPosition = Word{1} << 32;  // word(p + 1, s) - word(p, s)
  static int position(Word w) { return static_cast<int>(w >> 32); }
  static Word* table(MergeIndex& index) { return index.wide.data(); }
};

// The stamp of a generation using the first `size` buckets; when the stamps
// have gone round, the buckets that may hold one are cleared first.
template <class Layout>
std::uint32_t next_stamp(MergeIndex& index, std::size_t size) {
  if (index.stamp >= Layout::kLastStamp) forget_stamps(index);
  if constexpr (std::is_same_v<Layout, NarrowLayout>)
    if (index.stamped < size) index.stamped = size;
  return ++index.stamp;
}

// One generation's pass through the index: what the loop over the list
// hands to the steps it leaves out of line.
template <class Layout>
struct IndexPass {
  LineageTables& lin;
  NodeTable& node_table;
  int locus;
  int generation;
  std::int32_t* order;  // list positions 1.. as 0.., with
  Position* pos;        // their positions
  std::int32_t* slots;  // and slots
  typename Layout::Word* buckets;
  std::size_t mask;
  std::uint32_t stamp;
  std::int32_t* created;
  int n_created = 0;
  int gaps = 0;  // lineages merged away

  // The lineage at position j, with its slot, moves to position to <= j.
  void keep(int j, int to, std::int32_t slot) {
    order[to] = order[j];
    pos[to] = pos[j];
    slots[to] = slot;
  }
};

// The step of the lineage at position j (slot not stored yet) when its
// first bucket h is taken: finds the key's bucket or a free one, merges or
// records the lineage, and returns the number of rewritten positions after
// it (n_order before).
template <class Layout>
int place_taken(IndexPass<Layout>& pass, int j, std::uint64_t xy, std::int32_t slot, std::size_t h,
                int n_order);
// The visits of the new nodes, the compaction of the list and its new
// length, once every lineage of the starting list has been placed.
template <class Layout>
void finish_pass(IndexPass<Layout>& pass, int n_order);

// merge_lineages_indexed_with in the given layout, for 2 <= n <= max_lineages.
template <class Layout, class SlotOf>
void indexed_pass(LineageTables& lin, NodeTable& node_table, int locus, int generation, MergeIndex& index,
                  SlotOf& slot_of) {
  const int n = lin.lineage_count;
  std::int32_t* const order = lin.lineage_nodes.data() + 1;
  Position* const pos = lin.lineage_positions.data() + 1;
  std::int32_t* const slots = lin.parent_slots.data() + 1;
  const std::size_t size = std::size_t{1}
                           << std::bit_width(static_cast<std::uint64_t>(Layout::kBucketsPerLineage) *
                                                 static_cast<std::uint64_t>(n) -
                                             1);
  const std::uint32_t stamp = next_stamp<Layout>(index, size);
  const std::size_t mask = size - 1;
  typename Layout::Word* const buckets = Layout::table(index);
  IndexPass<Layout> pass{lin,     node_table, locus, generation,          order, pos, slots,
                         buckets, mask,       stamp, index.created.data()};
  // The slot of the lineage at position j, its x and y, and its key's first
  // bucket.
  const auto key_of = [&](int j, std::int32_t& slot, std::uint64_t& xy) {
    slot = slot_of(j + 1);
    xy = xy_word(pos[j]);
    return first_bucket(xy, slot, mask);
  };
  int j = 0;
  int n_order = n;  // positions rewritten so far
  // Until a lineage leaves the list (merged into a new node) position j
  // holds lineage j: nothing is rewritten but the slot. (word_j is the
  // bucket word of position j.)
  for (typename Layout::Word word_j = Layout::word(0, stamp); j < n; ++j, word_j += Layout::kNextPosition) {
    std::int32_t slot;
    std::uint64_t xy;
    const std::size_t h = key_of(j, slot, xy);
    typename Layout::Word& bk = buckets[h];
    if (!Layout::live_as(bk, word_j)) [[likely]] {
      bk = word_j;
      slots[j] = slot;
    } else if (place_taken(pass, j, xy, slot, h, j) == j) {
      n_order = j++;
      break;
    }
  }
  for (; j < n; ++j) {
    std::int32_t slot;
    std::uint64_t xy;
    const std::size_t h = key_of(j, slot, xy);
    typename Layout::Word& bk = buckets[h];
    if (!Layout::live(bk, stamp)) [[likely]] {
      // No earlier lineage with this key: it stays, in list order.
      bk = Layout::word(n_order, stamp);
      pass.keep(j, n_order++, slot);
    } else {
      n_order = place_taken(pass, j, xy, slot, h, n_order);
    }
  }
  finish_pass(pass, n_order);
}

// The wide layout, out of line: long lists only.
template <class SlotOf>
[[gnu::noinline]] void indexed_pass_wide(LineageTables& lin, NodeTable& node_table, int locus, int generation,
                                         MergeIndex& index, SlotOf& slot_of) {
  indexed_pass<WideLayout>(lin, node_table, locus, generation, index, slot_of);
}
}  // namespace merge_detail

// merge_lineages_indexed where the slot of each lineage of the list comes
// from slot_of(k), k its list position, called once per lineage in list
// order before the lineage is compared with the earlier ones, and is stored
// in parent_slots. slot_of may draw the slot, and may read the lineage's
// entries at k (lineage_positions[k], parent_slots[k]): the mergers it interleaves
// with touch only earlier list positions. New nodes take the slot of the
// lineages they merge.
template <class SlotOf>
void merge_lineages_indexed_with(LineageTables& lin, NodeTable& node_table, int locus, int generation,
                                 MergeIndex& index, SlotOf&& slot_of) {
  const int n = lin.lineage_count;
  if (n < 2) {
    for (int k = 1; k <= n; ++k) lin.parent_slots[static_cast<std::size_t>(k)] = slot_of(k);
    return;
  }
  if (n > index.max_lineages) merge_detail::too_many_lineages();
  if (index.layout == MergeIndex::Layout::Narrow)
    merge_detail::indexed_pass<merge_detail::NarrowLayout>(lin, node_table, locus, generation, index,
                                                           slot_of);
  else
    merge_detail::indexed_pass_wide(lin, node_table, locus, generation, index, slot_of);
}

// The slots of a short list (at most kMergeScanMaxLineages lineages) from
// slot_of, in list order, into parent_slots, then the scan's mergers. Each
// key is compared with the earlier ones as its slot comes; when all differ
// (most generations) there is no merger and nothing else to do.
template <class SlotOf>
void draw_slots_and_merge_short(LineageTables& lin, NodeTable& node_table, int locus, int generation,
                                SlotOf&& slot_of) {
  const int n = lin.lineage_count;
  const Position* const coord = lin.lineage_positions.data();
  int* const slots = lin.parent_slots.data();
  std::uint64_t keys[kMergeScanMaxLineages];
  for (int k = 1; k <= n; ++k) {
    const std::int32_t slot = slot_of(k);
    slots[k] = slot;
    const std::uint64_t key = merge_detail::key_word(merge_detail::xy_word(coord[k]), slot);
    for (int i = 0; i < k - 1; ++i) {
      if (keys[i] == key) [[unlikely]] {
        // Perhaps a pair: the rest of the slots, then the scan.
        for (int q = k + 1; q <= n; ++q) slots[q] = slot_of(q);
        merge_detail::scan_mergers(lin, node_table, locus, generation);
        return;
      }
    }
    keys[k - 1] = key;
  }
}

// The slots of the generation and its mergers, as the genealogy runs them:
// slot_of(k) gives the slot of the lineage at list position k, called once
// per lineage in list order (it may draw it from the generator), and the
// slot is stored in parent_slots; the mergers are those of
// `merge_lineages_scan`. Short lists go through draw_slots_and_merge_short,
// longer ones through the index.
template <class SlotOf>
void draw_slots_and_merge(LineageTables& lin, NodeTable& node_table, int locus, int generation,
                          MergeIndex& index, SlotOf&& slot_of) {
  if (lin.lineage_count <= kMergeScanMaxLineages)
    draw_slots_and_merge_short(lin, node_table, locus, generation, slot_of);
  else
    merge_lineages_indexed_with(lin, node_table, locus, generation, index, slot_of);
}

// The mergers of one generation, slots already drawn: the scan for short
// lists, the index otherwise. Same results as `merge_lineages_scan`.
void merge_lineages_fast(LineageTables& lin, NodeTable& node_table, int locus, int generation,
                         MergeIndex& index);

}  // namespace gridelle
