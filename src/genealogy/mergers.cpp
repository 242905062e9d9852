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

namespace {

// False only when no two lineages of a short list share a key, with one
// pass and no data-dependent branch: each key sets a bit of a 256-bit
// filter (a hash of the key), and a key finding its bit set may have a
// twin. Equal keys always meet; distinct keys meeting only cost the scan.
// Keys whose coordinates lie outside 0..65535 or slots outside 0..2^31 are
// not packed, and the list is handed to the scan.
bool short_list_may_have_pair(const LineageTables& lin) {
  const int n = lin.nbre_noeud_restant;
  std::uint64_t seen[4] = {0, 0, 0, 0};
  std::uint64_t hit = 0;
  std::uint32_t wide = 0;
  for (int k = 1; k <= n; ++k) {
    const int b = lin.no_noeud_restant[at(k)];
    const Coord& c = lin.coord_noeud[at(b)];
    const auto x = static_cast<std::uint32_t>(c.x());
    const auto y = static_cast<std::uint32_t>(c.y());
    const auto slot = static_cast<std::uint32_t>(lin.aleat_noeud[at(b)]);
    wide |= ((x | y) >> 16) | (slot >> 31);
    const std::uint64_t key = static_cast<std::uint64_t>(slot) << 32 | y << 16 | x;
    const std::uint64_t h = (key * 0x9E3779B97F4A7C15ULL) >> 56;
    const std::uint64_t bit = std::uint64_t{1} << (h & 63);
    hit |= seen[h >> 6] & bit;
    seen[h >> 6] |= bit;
  }
  return (hit | wide) != 0;
}

}  // namespace

void merge_lineages_scan(LineageTables& lin, NodeTable& noeud, int locus, int generation) {
  // Most generations of a short list have no merger: a quick test first.
  if (lin.nbre_noeud_restant < 2 || !short_list_may_have_pair(lin)) return;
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
  // present at its start): a table of at least 4n buckets stays three
  // quarters empty, so that most keys find their first bucket free.
  std::ptrdiff_t size = 2;
  while (size < 4 * n) size *= 2;
  gridelle::allocate(con, buckets, size, alloc_msg::ivector);
  // Processed lineages: the n of the list and the at most n - 1 new nodes.
  gridelle::allocate(con, order, 2 * n, alloc_msg::ivector);
  gridelle::allocate(con, created, n, alloc_msg::ivector);
  gridelle::allocate(con, keys, n, alloc_msg::ivector);
  stamp = 0;
  max_lineages = static_cast<int>(n);
}

void merge_lineages_indexed(LineageTables& lin, NodeTable& noeud, int locus, int generation,
                            MergeIndex& index) {
  merge_lineages_indexed_with(lin, noeud, locus, generation, index,
                              [&lin](int b) { return lin.aleat_noeud[at(b)]; });
}

namespace merge_detail {

void join_parent(LineageTables& lin, NodeTable& noeud, int locus, int b, int a) {
  gridelle::join_parent(lin, noeud, locus, b, a);
}
int create_parent(LineageTables& lin, NodeTable& noeud, int locus, int generation, int b, int a) {
  return gridelle::create_parent(lin, noeud, locus, generation, b, a);
}
void forget_stamps(MergeIndex& index) {
  for (MergeIndex::Bucket& bk : index.buckets) bk.stamp = 0;
  index.stamp = 1;
}
[[noreturn]] void too_many_lineages() {
  throw std::logic_error("merge_lineages_indexed: index sized for fewer lineages");
}

}  // namespace merge_detail

void merge_lineages_fast(LineageTables& lin, NodeTable& noeud, int locus, int generation,
                         MergeIndex& index) {
  if (lin.nbre_noeud_restant <= kMergeScanMaxLineages)
    merge_lineages_scan(lin, noeud, locus, generation);
  else
    merge_lineages_indexed(lin, noeud, locus, generation, index);
}

}  // namespace gridelle
