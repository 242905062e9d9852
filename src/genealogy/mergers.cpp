#include "genealogy/mergers.hpp"

#include <algorithm>
#include <cstddef>
#include <stdexcept>

#include "common/storage.hpp"

namespace gridelle {

namespace {

inline std::size_t at(int k) { return static_cast<std::size_t>(k); }

// Removes list position p (later entries shift down by one).
void remove_position(LineageTables& lin, int p) {
  for (int k = p; k < lin.nbre_noeud_restant; ++k) lin.no_noeud_restant[at(k)] = lin.no_noeud_restant[at(k + 1)];
}

// Creates node c = nbre_noeud_existant + 1 as the parent of b and a: it takes
// a's position and slot, is dated `generation`, and has the descendants
// (b, a) in that order. Returns c.
int create_parent(LineageTables& lin, NodeTable& noeud, int locus, int generation, int b, int a) {
  const int c = ++lin.nbre_noeud_existant;
  lin.aleat_noeud[at(c)] = lin.aleat_noeud[at(a)];
  lin.coord_noeud[at(c)] = lin.coord_noeud[at(a)];
  NodeRecord& rc = noeud(c, locus);
  rc.generation = generation;
  rc.clear_descendants();
  rc.add_descendant(b);
  rc.add_descendant(a);
  noeud(b, locus).ancetre = c;
  noeud(a, locus).ancetre = c;
  lin.no_noeud_coalesce = c;
  return c;
}

// b, created in this generation, takes a as one more descendant.
void join_parent(LineageTables& lin, NodeTable& noeud, int locus, int b, int a) {
  noeud(b, locus).add_descendant(a);
  noeud(a, locus).ancetre = b;
  lin.no_noeud_coalesce = b;
}

}  // namespace

void merge_lineages_scan(LineageTables& lin, NodeTable& noeud, int locus, int generation) {
  int j = 2;
  while (j <= lin.nbre_noeud_restant) {
    const int b = lin.no_noeud_restant[at(j)];
    const Coord& cb = lin.coord_noeud[at(b)];
    const int slot_b = lin.aleat_noeud[at(b)];
    int i = 1;
    for (; i < j; ++i) {
      const int a = lin.no_noeud_restant[at(i)];
      const Coord& ca = lin.coord_noeud[at(a)];
      if (ca.x() == cb.x() && ca.y() == cb.y() && lin.aleat_noeud[at(a)] == slot_b) break;
    }
    if (i == j) {
      ++j;
      continue;
    }
    const int a = lin.no_noeud_restant[at(i)];
    if (noeud(b, locus).generation == generation) {
      // b was created in this generation: a joins it; position j now holds
      // the lineage that followed b.
      join_parent(lin, noeud, locus, b, a);
      remove_position(lin, i);
      --lin.nbre_noeud_restant;
    } else {
      const int c = create_parent(lin, noeud, locus, generation, b, a);
      // Remove position i, append c, then remove b (now at j - 1); position
      // j - 1 then holds the lineage that followed b. Position 1 has no
      // earlier position to compare with, so the scan resumes at 2 at least.
      remove_position(lin, i);
      lin.no_noeud_restant[at(lin.nbre_noeud_restant)] = c;
      remove_position(lin, j - 1);
      --lin.nbre_noeud_restant;
      j = std::max(j - 1, 2);
    }
  }
}

void MergeIndex::allocate(Console& con, int n_genes) {
  const std::ptrdiff_t n = std::max(n_genes, 1);
  // At most n distinct keys in a generation (every key is that of a lineage
  // present at its start), so a table of at least 2n buckets stays half empty.
  std::ptrdiff_t size = 2;
  while (size < 2 * n) size *= 2;
  gridelle::allocate(con, buckets, size, alloc_msg::ivector);
  // Processed lineages: the n of the list and the at most n - 1 new nodes.
  gridelle::allocate(con, order, 2 * n, alloc_msg::ivector);
  gridelle::allocate(con, created, n, alloc_msg::ivector);
  gridelle::allocate(con, home, n, alloc_msg::ivector);
  stamp = 0;
  max_lineages = static_cast<int>(n);
}

namespace {

// Multiplicative hash of a key; the bucket is its top bits. Three
// independent products, so it costs little more than one.
inline std::uint64_t key_hash(std::int32_t x, std::int32_t y, std::int32_t slot) {
  const std::uint64_t v = static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) * 0x9E3779B97F4A7C15ULL ^
                          static_cast<std::uint64_t>(static_cast<std::uint32_t>(y)) * 0xC2B2AE3D27D4EB4FULL ^
                          static_cast<std::uint64_t>(static_cast<std::uint32_t>(slot)) * 0x165667B19E3779F9ULL;
  return v ^ (v >> 32);
}

}  // namespace

void merge_lineages_indexed(LineageTables& lin, NodeTable& noeud, int locus, int generation,
                            MergeIndex& index) {
  const int n = lin.nbre_noeud_restant;
  if (n < 2) return;
  if (n > index.max_lineages) throw std::logic_error("merge_lineages_indexed: index sized for fewer lineages");

  if (++index.stamp == 0) {
    // The stamps have gone round: forget every bucket once.
    for (MergeIndex::Bucket& bk : index.buckets) bk.stamp = 0;
    index.stamp = 1;
  }
  const std::uint32_t stamp = index.stamp;
  // Use the smallest power of two holding twice the lineages of this
  // generation: late generations with few lineages touch few cache lines.
  std::size_t size = 1;
  int bits = 0;
  while (size < 2 * static_cast<std::size_t>(n) && size < index.buckets.size()) {
    size *= 2;
    ++bits;
  }
  const std::size_t mask = size - 1;
  auto first_bucket = [bits](std::int32_t x, std::int32_t y, std::int32_t slot) {
    return bits == 0 ? std::size_t{0} : static_cast<std::size_t>(key_hash(x, y, slot) >> (64 - bits));
  };

  MergeIndex::Bucket* const buckets = index.buckets.data();
  std::int32_t* const order = index.order.data();
  std::int32_t* const created = index.created.data();
  int n_order = 0;
  int n_created = 0;

  // First buckets of the list, fetched ahead of the visits: the visits
  // then find their buckets in the cache.
  std::uint32_t* const home = index.home.data();
  for (int j = 1; j <= n; ++j) {
    const int b = lin.no_noeud_restant[at(j)];
    const Coord& cb = lin.coord_noeud[at(b)];
    const std::size_t h = first_bucket(cb.x(), cb.y(), lin.aleat_noeud[at(b)]);
    home[j - 1] = static_cast<std::uint32_t>(h);
    __builtin_prefetch(buckets + h, 1);
  }

  // The scan's step for lineage b, at the first unprocessed position.
  auto visit = [&](int b, std::size_t h) {
    const Coord& cb = lin.coord_noeud[at(b)];
    const std::int32_t x = cb.x();
    const std::int32_t y = cb.y();
    const std::int32_t slot = lin.aleat_noeud[at(b)];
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
      join_parent(lin, noeud, locus, b, a);
      order[n_order] = b;
      bk->entry = n_order++;
    } else {
      // The new node goes to the end of the list; until the scan reaches it
      // no processed lineage holds this key.
      created[n_created++] = create_parent(lin, noeud, locus, generation, b, a);
      bk->entry = -1;
    }
  };

  for (int j = 1; j <= n; ++j) visit(lin.no_noeud_restant[at(j)], home[j - 1]);
  // New nodes follow every lineage of the starting list, in creation order.
  // (Visiting one never creates another: it was created in this generation.)
  for (int q = 0; q < n_created; ++q) {
    const int c = created[q];
    const Coord& cc = lin.coord_noeud[at(c)];
    visit(c, first_bucket(cc.x(), cc.y(), lin.aleat_noeud[at(c)]));
  }

  int k = 0;
  for (int e = 0; e < n_order; ++e)
    if (order[e] != 0) lin.no_noeud_restant[at(++k)] = order[e];
  lin.nbre_noeud_restant = k;
}

void merge_lineages_fast(LineageTables& lin, NodeTable& noeud, int locus, int generation,
                         MergeIndex& index) {
  if (lin.nbre_noeud_restant <= kMergeScanMaxLineages)
    merge_lineages_scan(lin, noeud, locus, generation);
  else
    merge_lineages_indexed(lin, noeud, locus, generation, index);
}

}  // namespace gridelle
