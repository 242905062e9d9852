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
  std::vector<std::uint32_t> home;  // first bucket of each lineage of the list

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

// Lists of at most this many lineages are merged by the scan, which is the
// cheaper of the two there (and most generations of a genealogy have few
// lineages left).
inline constexpr int kMergeScanMaxLineages = 12;

// The mergers of one generation as the genealogy runs them: the scan for
// short lists, the index otherwise. Same results as `merge_lineages_scan`.
void merge_lineages_fast(LineageTables& lin, NodeTable& noeud, int locus, int generation,
                         MergeIndex& index);

}  // namespace gridelle
