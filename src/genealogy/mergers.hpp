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
// Two implementations produce the same genealogy, node for node:
// `merge_lineages_scan` follows the rule literally (quadratic in the number
// of lineages) and serves as the reference; `merge_lineages_indexed` finds
// the earlier lineage through a table keyed by deme and slot, in expected
// time linear in the number of lineages and without allocation.
// `merge_lineages_fast`, the one the genealogy runs, picks the cheaper.
#include <cstdint>
#include <vector>

#include "common/console.hpp"
#include "genealogy/lineages.hpp"
#include "genealogy/node_table.hpp"

namespace gridelle {

// The reference rule: scan positions j = 2.. and merge j into the first
// earlier position with the same x, y and slot; a new node is appended at
// the end of the list and met again later in the same scan. Quadratic in the
// number of lineages.
void merge_lineages_scan(LineageTables& lin, NodeTable& noeud, int locus, int generation);

// Working storage of `merge_lineages_indexed`, sized once for a run (or a locus
// attempt) so that a generation allocates nothing.
//
// The scan keeps, before position j, lineages whose (x, y, slot) keys are all
// different, so "the first earlier position with the same key" is the one
// processed lineage holding that key. `buckets` is an open-addressing table
// from key to that lineage's place in `order`; a bucket belongs to the
// current generation only when its stamp equals `stamp`, so the table never
// has to be cleared. `order` holds the processed lineages in list order,
// with 0 where a lineage has since been merged away; one compaction pass at
// the end turns it into the new list. `created` queues the nodes created in
// the generation: the scan meets them after every lineage that was in the
// list at the start, in creation order.
struct MergeIndex {
  struct Bucket {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t slot = 0;
    std::uint32_t stamp = 0;  // generation the bucket belongs to; 0 = never used
    std::int32_t entry = -1;  // index in `order` of the lineage with this key; -1 = none now
  };

  std::vector<Bucket> buckets;   // power-of-two size, at least 2 * max_lineages
  std::vector<std::int32_t> order;
  std::vector<std::int32_t> created;
  // Keys of the list's lineages and their first buckets, gathered once.
  struct Key {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t slot = 0;
    std::uint32_t home = 0;
  };
  std::vector<Key> keys;

  std::uint32_t stamp = 0;  // stamp of the latest generation
  int max_lineages = 0;     // largest list the storage can take

  // Sizes the storage for lists of up to n_genes lineages (reports an
  // allocation failure through nrerror).
  void allocate(Console& con, int n_genes);
};

// The same mergers as `merge_lineages_scan`, with the same node numbers,
// descendant order, list order, `ancetre`, `generation`, `no_noeud_coalesce`,
// `nbre_noeud_existant` and `nbre_noeud_restant`, in expected time linear in
// `nbre_noeud_restant`, through the index. Precondition:
// `nbre_noeud_restant` <= index.max_lineages (std::logic_error otherwise).
void merge_lineages_indexed(LineageTables& lin, NodeTable& noeud, int locus, int generation,
                            MergeIndex& index);

namespace merge_detail {
void join_parent(LineageTables& lin, NodeTable& noeud, int locus, int b, int a);
int create_parent(LineageTables& lin, NodeTable& noeud, int locus, int generation, int b, int a);
void forget_stamps(MergeIndex& index);
[[noreturn]] void too_many_lineages();

// Multiplicative hash of a key; the bucket is its top bits. Three
// independent products, so it costs little more than one.
inline std::uint64_t key_hash(std::int32_t x, std::int32_t y, std::int32_t slot) {
  const std::uint64_t v = static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) * 0x9E3779B97F4A7C15ULL ^
                          static_cast<std::uint64_t>(static_cast<std::uint32_t>(y)) * 0xC2B2AE3D27D4EB4FULL ^
                          static_cast<std::uint64_t>(static_cast<std::uint32_t>(slot)) * 0x165667B19E3779F9ULL;
  return v ^ (v >> 32);
}
}  // namespace merge_detail

// merge_lineages_indexed where the slot of each lineage of the list comes
// from slot_of(node), called once per lineage in list order before any
// merger (it may draw the slot and store it in aleat_noeud: the mergers see
// the slots of the whole list, as when they were drawn beforehand). New
// nodes take their slot from aleat_noeud.
template <class SlotOf>
void merge_lineages_indexed_with(LineageTables& lin, NodeTable& noeud, int locus, int generation,
                                 MergeIndex& index, SlotOf&& slot_of) {
  const int n = lin.nbre_noeud_restant;
  auto at = [](int k) { return static_cast<std::size_t>(k); };
  if (n < 2) {
    for (int j = 1; j <= n; ++j) slot_of(lin.no_noeud_restant[at(j)]);
    return;
  }
  if (n > index.max_lineages) merge_detail::too_many_lineages();
  MergeIndex::Key* const keys = index.keys.data();
  if (++index.stamp == 0) merge_detail::forget_stamps(index);  // the stamps have gone round
  const std::uint32_t stamp = index.stamp;
  // Use the smallest power of two holding twice the lineages of this
  // generation: late generations with few lineages touch few cache lines.
  std::size_t size = 2;
  int bits = 1;
  while (size < 2 * static_cast<std::size_t>(n) && size < index.buckets.size()) {
    size *= 2;
    ++bits;
  }
  const std::size_t mask = size - 1;
  auto first_bucket = [bits](std::int32_t x, std::int32_t y, std::int32_t slot) {
    return static_cast<std::size_t>(merge_detail::key_hash(x, y, slot) >> (64 - bits));
  };

  MergeIndex::Bucket* const buckets = index.buckets.data();
  std::int32_t* const order = index.order.data();
  std::int32_t* const created = index.created.data();
  int n_order = 0;
  int n_created = 0;

  // The keys of the list and their first buckets, fetched ahead of the
  // visits: the visits then find their buckets in the cache.
  for (int j = 1; j <= n; ++j) {
    const int b = lin.no_noeud_restant[at(j)];
    const Coord& cb = lin.coord_noeud[at(b)];
    MergeIndex::Key& k = keys[j - 1];
    k.x = cb.x();
    k.y = cb.y();
    k.slot = slot_of(b);
    const std::size_t h = first_bucket(k.x, k.y, k.slot);
    k.home = static_cast<std::uint32_t>(h);
    __builtin_prefetch(buckets + h, 1);
  }

  // The scan's step for lineage b, at the first unprocessed position.
  auto visit = [&](int b, std::int32_t x, std::int32_t y, std::int32_t slot, std::size_t h) {
    MergeIndex::Bucket* bk = buckets + h;
    while (bk->stamp == stamp && !(bk->x == x && bk->y == y && bk->slot == slot)) {
      h = (h + 1) & mask;
      bk = buckets + h;
    }
    if (bk->stamp != stamp) {
      bk->x = x;
      bk->y = y;
      bk->slot = slot;
      bk->stamp = stamp;
      bk->entry = -1;
    }
    if (bk->entry < 0) {
      // No earlier lineage with this key: b stays, in list order.
      order[n_order] = b;
      bk->entry = n_order++;
      return;
    }
    const int a = order[bk->entry];
    order[bk->entry] = 0;
    if (noeud(b, locus).generation == generation) {
      merge_detail::join_parent(lin, noeud, locus, b, a);
      order[n_order] = b;
      bk->entry = n_order++;
    } else {
      // The new node goes to the end of the list; until the scan reaches it
      // no processed lineage holds this key.
      created[n_created++] = merge_detail::create_parent(lin, noeud, locus, generation, b, a);
      bk->entry = -1;
    }
  };

  for (int j = 1; j <= n; ++j) {
    const MergeIndex::Key& k = keys[j - 1];
    visit(lin.no_noeud_restant[at(j)], k.x, k.y, k.slot, k.home);
  }
  // New nodes follow every lineage of the starting list, in creation order.
  // (Visiting one never creates another: it was created in this generation.)
  for (int q = 0; q < n_created; ++q) {
    const int c = created[q];
    const Coord& cc = lin.coord_noeud[at(c)];
    const std::int32_t slot = lin.aleat_noeud[at(c)];
    visit(c, cc.x(), cc.y(), slot, first_bucket(cc.x(), cc.y(), slot));
  }

  int k = 0;
  for (int e = 0; e < n_order; ++e)
    if (order[e] != 0) lin.no_noeud_restant[at(++k)] = order[e];
  lin.nbre_noeud_restant = k;
}

// Lists of at most this many lineages are merged by the scan, which is the
// cheaper of the two there (and most generations of a genealogy have few
// lineages left).
inline constexpr int kMergeScanMaxLineages = 12;

// The mergers of one generation as the genealogy runs them: the scan for
// short lists, the index otherwise. Same results as `merge_lineages_scan`.
void merge_lineages_fast(LineageTables& lin, NodeTable& noeud, int locus, int generation,
                         MergeIndex& index);

}  // namespace gridelle
