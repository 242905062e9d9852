#include "genealogy/mergers.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace gridelle {
namespace {

// One lineage of a fixture: position and parent slot.
struct Lineage {
  int x;
  int y;
  int slot;
};

// The tables of one locus attempt with n_genes sampled genes, nodes 1..n in
// the list in order, plus a merge index sized for them.
struct Fixture {
  std::ostringstream out, err;
  std::istringstream in;
  Console con{out, err, in, false};
  LineageTables lin;
  NodeTable node_table;
  MergeIndex index;
  static constexpr int kLocus = 1;

  explicit Fixture(int n_genes) {
    lin.allocate(con, n_genes);
    node_table.allocate(con, n_genes, 1);
    index.allocate(con, n_genes);
    lin.lineage_count = lin.highest_node = n_genes;
    for (int k = 1; k <= n_genes; ++k) lin.lineage_nodes[static_cast<std::size_t>(k)] = k;
  }
  explicit Fixture(const std::vector<Lineage>& genes) : Fixture(static_cast<int>(genes.size())) {
    for (std::size_t k = 0; k < genes.size(); ++k) place(static_cast<int>(k) + 1, genes[k]);
  }
  // The lineage at list position k.
  void place(int k, const Lineage& l) {
    lin.lineage_positions[static_cast<std::size_t>(k)].set(l.x, l.y);
    lin.parent_slots[static_cast<std::size_t>(k)] = l.slot;
  }
  // The position and slot of lineage `node` (which must be in the list).
  Position position(int node) const {
    const int k = lin.list_position(node);
    EXPECT_NE(k, 0) << "node " << node << " is not a lineage";
    return lin.lineage_positions[static_cast<std::size_t>(k)];
  }
  int slot(int node) const {
    const int k = lin.list_position(node);
    EXPECT_NE(k, 0) << "node " << node << " is not a lineage";
    return lin.parent_slots[static_cast<std::size_t>(k)];
  }
  std::vector<int> list() const {
    return {lin.lineage_nodes.begin() + 1, lin.lineage_nodes.begin() + 1 + lin.lineage_count};
  }
  std::vector<int> descendants(int node) const {
    const NodeRecord& r = node_table(node, kLocus);
    std::vector<int> d;
    for (int k = 1; k <= r.child_count; ++k) d.push_back(r.desc(k));
    return d;
  }
  int parent_node(int node) const { return node_table(node, kLocus).parent_node; }
  int generation(int node) const { return node_table(node, kLocus).generation; }
};

// Scan, Indexed and Fast merge the slots already in parent_slots. Drawn runs
// draw_slots_and_merge (the genealogy's entry point: short lists in one pass,
// longer ones through the index) and DrawnIndexed merge_lineages_indexed_with
// at any length; both take each slot from slot_of, which hands out the
// fixture's slot.
enum class Impl { Scan, Indexed, Fast, Drawn, DrawnIndexed };

// The slots of the list's lineages from slot_of, as the drawing entry points
// take them: parent_slots of those lineages is overwritten first, so that the
// merger must store every slot it is handed. Returns the lineages (the node
// at the list position slot_of is called for, and with the position it
// holds then, which must be the lineage's) in the order of the calls, which
// must be the list order.
std::vector<int> merge_drawn(Impl impl, Fixture& f, int generation, MergeIndex& index) {
  std::vector<int> slot_of_node(f.lin.parent_slots.size());
  std::vector<Position> position_of_node(f.lin.lineage_positions.size());
  const std::vector<int> list = f.list();
  for (std::size_t k = 0; k < list.size(); ++k) {
    slot_of_node[static_cast<std::size_t>(list[k])] = f.lin.parent_slots[k + 1];
    position_of_node[static_cast<std::size_t>(list[k])] = f.lin.lineage_positions[k + 1];
    f.lin.parent_slots[k + 1] = -7;
  }
  std::vector<int> calls;
  auto slot_of = [&](int k) {
    const int node = f.lin.lineage_nodes[static_cast<std::size_t>(k)];
    EXPECT_EQ(f.lin.lineage_positions[static_cast<std::size_t>(k)],
              position_of_node[static_cast<std::size_t>(node)]);
    calls.push_back(node);
    return slot_of_node[static_cast<std::size_t>(node)];
  };
  if (impl == Impl::Drawn)
    draw_slots_and_merge(f.lin, f.node_table, Fixture::kLocus, generation, index, slot_of);
  else
    merge_lineages_indexed_with(f.lin, f.node_table, Fixture::kLocus, generation, index, slot_of);
  return calls;
}

void merge(Impl impl, Fixture& f, int generation) {
  switch (impl) {
    case Impl::Scan: merge_lineages_scan(f.lin, f.node_table, Fixture::kLocus, generation); break;
    case Impl::Indexed:
      merge_lineages_indexed(f.lin, f.node_table, Fixture::kLocus, generation, f.index);
      break;
    case Impl::Fast: merge_lineages_fast(f.lin, f.node_table, Fixture::kLocus, generation, f.index); break;
    case Impl::Drawn:
    case Impl::DrawnIndexed: {
      const std::vector<int> list = f.list();
      EXPECT_EQ(merge_drawn(impl, f, generation, f.index), list);
      break;
    }
  }
}

class Mergers : public ::testing::TestWithParam<Impl> {};

INSTANTIATE_TEST_SUITE_P(AllImplementations, Mergers,
                         ::testing::Values(Impl::Scan, Impl::Indexed, Impl::Fast, Impl::Drawn, Impl::DrawnIndexed),
                         [](const auto& param_info) {
                           switch (param_info.param) {
                             case Impl::Scan: return "Scan";
                             case Impl::Indexed: return "Indexed";
                             case Impl::Fast: return "Fast";
                             case Impl::Drawn: return "Drawn";
                             case Impl::DrawnIndexed: return "DrawnIndexed";
                           }
                           return "";
                         });

TEST_P(Mergers, TwoGenesInOneNodeOfSizeOneMergeIntoNodeThree) {
  Fixture f({{1, 1, 1}, {1, 1, 1}});
  merge(GetParam(), f, 1);
  EXPECT_EQ(f.list(), std::vector<int>({3}));
  EXPECT_EQ(f.descendants(3), std::vector<int>({2, 1}));
  EXPECT_EQ(f.parent_node(1), 3);
  EXPECT_EQ(f.parent_node(2), 3);
  EXPECT_EQ(f.generation(3), 1);
  EXPECT_EQ(f.lin.highest_node, 3);
  EXPECT_EQ(f.lin.merger_node, 3);
  EXPECT_EQ(f.position(3), (Position{1, 1}));
  EXPECT_EQ(f.slot(3), 1);
}

TEST_P(Mergers, ThreeLineagesWithOneSlotMakeOneNodeWithDescendantsSecondFirstThird) {
  Fixture f({{2, 3, 5}, {2, 3, 5}, {2, 3, 5}});
  merge(GetParam(), f, 7);
  EXPECT_EQ(f.list(), std::vector<int>({4}));
  EXPECT_EQ(f.descendants(4), std::vector<int>({2, 1, 3}));
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(f.parent_node(k), 4);
  EXPECT_EQ(f.generation(4), 7);
  EXPECT_EQ(f.lin.highest_node, 4);
  EXPECT_EQ(f.lin.merger_node, 4);
}

TEST_P(Mergers, NoMergerLeavesEverythingAlone) {
  // Same slot in other demes (x differs, y differs), other slot in the same deme.
  Fixture f({{1, 1, 1}, {2, 1, 1}, {1, 2, 1}, {1, 1, 2}});
  merge(GetParam(), f, 1);
  EXPECT_EQ(f.list(), std::vector<int>({1, 2, 3, 4}));
  EXPECT_EQ(f.lin.highest_node, 4);
  EXPECT_EQ(f.lin.merger_node, 0);
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(f.parent_node(k), 0);
}

TEST_P(Mergers, TwoGroupsInOneGenerationStayApart) {
  // Deme (1,1) slot 4: genes 1 and 3; deme (2,1) slot 4: genes 2 and 4;
  // gene 5 is in deme (1,1) with another slot.
  Fixture f({{1, 1, 4}, {2, 1, 4}, {1, 1, 4}, {2, 1, 4}, {1, 1, 9}});
  merge(GetParam(), f, 3);
  EXPECT_EQ(f.list(), std::vector<int>({5, 6, 7}));
  EXPECT_EQ(f.descendants(6), std::vector<int>({3, 1}));
  EXPECT_EQ(f.descendants(7), std::vector<int>({4, 2}));
  EXPECT_EQ(f.lin.highest_node, 7);
  EXPECT_EQ(f.lin.merger_node, 7);
  EXPECT_EQ(f.position(5), (Position{1, 1}));
  EXPECT_EQ(f.position(6), (Position{1, 1}));
  EXPECT_EQ(f.position(7), (Position{2, 1}));
  EXPECT_EQ(f.slot(5), 9);
  EXPECT_EQ(f.slot(6), 4);
  EXPECT_EQ(f.slot(7), 4);
}

TEST_P(Mergers, NewNodeIsMetAgainByALaterLineage) {
  // Genes 1, 2, 4 share a key; gene 3 lies between. Node 5 = (2, 1) goes to
  // the end of the list and meets gene 4, which the scan has passed by then.
  Fixture f({{1, 1, 2}, {1, 1, 2}, {3, 1, 2}, {1, 1, 2}});
  merge(GetParam(), f, 2);
  EXPECT_EQ(f.list(), std::vector<int>({3, 5}));
  EXPECT_EQ(f.descendants(5), std::vector<int>({2, 1, 4}));
  EXPECT_EQ(f.parent_node(4), 5);
  EXPECT_EQ(f.lin.merger_node, 5);
}

TEST_P(Mergers, AncestralNodeFromAnEarlierGenerationCreatesANewNode) {
  // Node 3 was created in generation 4; at generation 5 it is an ordinary
  // lineage and its merger with gene 1 makes node 4 = (3, 1).
  Fixture f(2);
  f.lin.highest_node = 3;
  f.lin.lineage_count = 2;
  f.lin.lineage_nodes[1] = 1;
  f.lin.lineage_nodes[2] = 3;
  f.place(1, {4, 4, 1});
  f.place(2, {4, 4, 1});
  f.node_table(3, Fixture::kLocus).generation = 4;
  merge(GetParam(), f, 5);
  EXPECT_EQ(f.list(), std::vector<int>({4}));
  EXPECT_EQ(f.descendants(4), std::vector<int>({3, 1}));
  EXPECT_EQ(f.generation(4), 5);
}

// Four or more lineages with one key: the scan pairs them up as it goes, and
// the new nodes then join one another in creation order. Every lineage is
// recorded once, no node gets more than three descendants, and one lineage is
// left; the inner nodes have branches of length 0 to the last one.
TEST_P(Mergers, TenLineagesWithOneKeyEndInOneLineage) {
  Fixture f(std::vector<Lineage>(10, {1, 1, 1}));
  merge(GetParam(), f, 1);
  EXPECT_EQ(f.list(), std::vector<int>({15}));
  EXPECT_EQ(f.descendants(11), std::vector<int>({2, 1}));
  EXPECT_EQ(f.descendants(12), std::vector<int>({4, 3, 11}));
  EXPECT_EQ(f.descendants(13), std::vector<int>({6, 5, 12}));
  EXPECT_EQ(f.descendants(14), std::vector<int>({8, 7, 13}));
  EXPECT_EQ(f.descendants(15), std::vector<int>({10, 9, 14}));
  for (int node = 11; node <= 15; ++node) EXPECT_EQ(f.generation(node), 1);
  EXPECT_EQ(f.parent_node(15), 0);
  EXPECT_EQ(f.lin.highest_node, 15);
  EXPECT_EQ(f.lin.merger_node, 15);
}

TEST_P(Mergers, FourLineagesWithOneKey) {
  Fixture f(std::vector<Lineage>(4, {1, 1, 1}));
  merge(GetParam(), f, 1);
  EXPECT_EQ(f.list(), std::vector<int>({6}));
  EXPECT_EQ(f.descendants(5), std::vector<int>({2, 1}));
  EXPECT_EQ(f.descendants(6), std::vector<int>({4, 3, 5}));
  EXPECT_EQ(f.parent_node(5), 6);
}

TEST_P(Mergers, KeysWithTheSameHashWordStayApart) {
  // The quick tests pack (x, y, slot) into one word that is the same for
  // these distinct keys (x bits from 20 up meet slot bits 0..11, y meets
  // slot bits from 12 up): no merger, but the pair that really shares a key
  // among them merges.
  Fixture f({{5 + (1 << 20), 1, 2},
             {5, 1, 3},
             {7, 2, 1 << 12},
             {7, 3, 0},
             {5, 1, 3}});
  merge(GetParam(), f, 1);
  EXPECT_EQ(f.list(), std::vector<int>({1, 3, 4, 6}));
  EXPECT_EQ(f.descendants(6), std::vector<int>({5, 2}));
  const int slots[] = {2, 1 << 12, 0, 3};
  for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(f.slot(f.list()[k]), slots[k]);
  EXPECT_EQ(f.position(6), (Position{5, 1}));
}

TEST_P(Mergers, OneOrNoLineageIsLeftAlone) {
  Fixture f({{1, 1, 1}});
  merge(GetParam(), f, 1);
  EXPECT_EQ(f.list(), std::vector<int>({1}));
  EXPECT_EQ(f.lin.highest_node, 1);
}

// ---------------------------------------------------------------------------
// The indexed and fast mergers against the scan, whole genealogies at a time.

struct Config {
  int n_genes;
  int dim1;
  int dim2;
  int slots;  // slots drawn uniformly in 1..slots
  int generations;
  // Spread x and the slots so that distinct keys often share the packed
  // word of the quick tests and the hash (x from 2^20 up, slots from 2^12
  // up, both crossing each other).
  bool wide = false;
};

// Every field the mergers touch must agree.
void expect_same(const Fixture& s, const Fixture& f, int n_genes, const std::string& where) {
  ASSERT_EQ(s.lin.lineage_count, f.lin.lineage_count) << where;
  ASSERT_EQ(s.lin.highest_node, f.lin.highest_node) << where;
  ASSERT_EQ(s.lin.merger_node, f.lin.merger_node) << where;
  ASSERT_EQ(s.list(), f.list()) << where;
  for (int node = 1; node <= 2 * n_genes; ++node) {
    const NodeRecord& a = s.node_table(node, Fixture::kLocus);
    const NodeRecord& b = f.node_table(node, Fixture::kLocus);
    ASSERT_EQ(s.descendants(node), f.descendants(node)) << where << " node " << node;
    ASSERT_EQ(a.children, b.children) << where << " node " << node;
    ASSERT_EQ(a.generation, b.generation) << where << " node " << node;
    ASSERT_EQ(a.parent_node, b.parent_node) << where << " node " << node;
  }
  for (int k = 1; k <= s.lin.lineage_count; ++k) {
    const auto e = static_cast<std::size_t>(k);
    ASSERT_EQ(s.lin.lineage_positions[e], f.lin.lineage_positions[e]) << where << " list position " << k;
    ASSERT_EQ(s.lin.parent_slots[e], f.lin.parent_slots[e]) << where << " list position " << k;
  }
}

// Runs genealogies of random moves and slots with every implementation side
// by side (the index may be shared across configurations), comparing after
// every generation. Returns the number of mergers seen.
long compare_genealogies(const Config& c, std::mt19937& rng, MergeIndex* shared_index) {
  Fixture s(c.n_genes);
  Fixture f(c.n_genes);   // indexed
  Fixture d(c.n_genes);   // fast (dispatch)
  Fixture w(c.n_genes);   // draw_slots_and_merge
  Fixture wi(c.n_genes);  // merge_lineages_indexed_with, slots handed over
  MergeIndex& index = shared_index ? *shared_index : f.index;
  std::uniform_int_distribution<int> ux(1, c.dim1), uy(1, c.dim2), us(1, c.slots);
  auto x_of = [&](int x) { return c.wide ? ((x - 1) << 20 | 5) : x; };
  auto slot_of = [&](int u) { return c.wide ? ((u - 1) & 3) + 1 + ((u - 1) >> 2 << 12) : u; };
  for (int k = 1; k <= c.n_genes; ++k) {
    const Lineage l{x_of(ux(rng)), uy(rng), 0};
    for (Fixture* t : {&s, &f, &d, &w, &wi}) t->place(k, l);
  }
  long mergers = 0;
  for (int g = 1; g <= c.generations && s.lin.lineage_count > 1; ++g) {
    // Moves: each lineage stays or steps to a random deme; then a slot.
    for (int k = 1; k <= s.lin.lineage_count; ++k) {
      const auto e = static_cast<std::size_t>(k);
      Position& cs = s.lin.lineage_positions[e];
      if (rng() % 4 == 0) cs.set(x_of(ux(rng)), uy(rng));
      s.lin.parent_slots[e] = slot_of(us(rng));
      for (Fixture* t : {&f, &d, &w, &wi}) {
        t->lin.lineage_positions[e] = cs;
        t->lin.parent_slots[e] = s.lin.parent_slots[e];
      }
    }
    const int before = s.lin.lineage_count;
    const std::vector<int> list = s.list();
    merge_lineages_scan(s.lin, s.node_table, Fixture::kLocus, g);
    merge_lineages_indexed(f.lin, f.node_table, Fixture::kLocus, g, index);
    merge_lineages_fast(d.lin, d.node_table, Fixture::kLocus, g, d.index);
    const std::vector<int> drawn = merge_drawn(Impl::Drawn, w, g, w.index);
    const std::vector<int> drawn_indexed = merge_drawn(Impl::DrawnIndexed, wi, g, wi.index);
    mergers += before - s.lin.lineage_count;
    const std::string where = "n=" + std::to_string(c.n_genes) + " lattice " + std::to_string(c.dim1) + "x" +
                              std::to_string(c.dim2) + " slots " + std::to_string(c.slots) +
                              (c.wide ? " wide" : "") + " generation " + std::to_string(g);
    expect_same(s, f, c.n_genes, "indexed " + where);
    if (::testing::Test::HasFatalFailure()) return mergers;
    expect_same(s, d, c.n_genes, "fast " + where);
    if (::testing::Test::HasFatalFailure()) return mergers;
    EXPECT_EQ(drawn, list) << "drawn: slots in list order, " << where;
    if (drawn != list) return mergers;
    expect_same(s, w, c.n_genes, "drawn " + where);
    if (::testing::Test::HasFatalFailure()) return mergers;
    EXPECT_EQ(drawn_indexed, list) << "drawn indexed: slots in list order, " << where;
    if (drawn_indexed != list) return mergers;
    expect_same(s, wi, c.n_genes, "drawn indexed " + where);
    if (::testing::Test::HasFatalFailure()) return mergers;
  }
  return mergers;
}

TEST(MergersFastAgainstScan, RandomGenealogies) {
  const std::vector<Config> configs = {
      // Many lineages per deme, few slots: big groups, nested new nodes.
      {40, 1, 1, 1, 5},
      {40, 1, 1, 2, 50},
      {60, 1, 1, 3, 200},
      {100, 2, 1, 4, 200},
      {200, 2, 2, 10, 400},
      // Several groups at once in a few demes.
      {150, 3, 3, 3, 200},
      {300, 5, 1, 6, 300},
      // Many demes, many slots: rare mergers, long lists with gaps.
      {200, 30, 30, 2, 300},
      {500, 20, 20, 50, 200},
      {1000, 100, 100, 4, 100},
      {1000, 1000, 1, 1000, 50},
      // Large node on a single deme: many distinct slots, all in one deme.
      {2000, 1, 1, 4000, 50},
      // Distinct keys sharing packed words and hashes.
      {60, 4, 4, 16, 300, true},
      {300, 4, 2, 16, 200, true},
  };
  std::mt19937 rng(20240611u);
  long total = 0;
  // The wide buckets of very long lists, on the same configurations.
  std::ostringstream out, err;
  std::istringstream in;
  Console con(out, err, in, false);
  MergeIndex wide;
  wide.allocate(con, 2000, MergeIndex::Layout::Wide);
  for (const Config& c : configs) {
    for (int rep = 0; rep < 5; ++rep) {
      total += compare_genealogies(c, rng, rep == 0 ? &wide : nullptr);
      if (HasFatalFailure()) return;
    }
  }
  EXPECT_GT(total, 10000);  // the configurations really merge
}

TEST(MergersFastAgainstScan, RandomSmallConfigurations) {
  // Tiny random settings, many of them: every corner of the scan order.
  std::mt19937 rng(7u);
  for (int rep = 0; rep < 3000; ++rep) {
    const Config c{2 + static_cast<int>(rng() % 14), 1 + static_cast<int>(rng() % 3),
                   1 + static_cast<int>(rng() % 2), 1 + static_cast<int>(rng() % 3), 30, rep % 5 == 0};
    compare_genealogies(c, rng, nullptr);
    if (HasFatalFailure()) return;
  }
}

TEST(MergersFastAgainstScan, OneIndexServesManyLociAndSurvivesStampWrap) {
  std::ostringstream out, err;
  std::istringstream in;
  Console con(out, err, in, false);
  for (const MergeIndex::Layout layout : {MergeIndex::Layout::Narrow, MergeIndex::Layout::Wide}) {
    const bool narrow = layout == MergeIndex::Layout::Narrow;
    SCOPED_TRACE(narrow ? "narrow buckets" : "wide buckets");
    MergeIndex index;
    index.allocate(con, 300, layout);
    // Loci of many lengths: the tables of later generations are shorter than
    // the ones their stamps were left in.
    long generations = 0;
    auto some_loci = [&] {
      std::mt19937 rng(99u);
      for (int rep = 0; rep < 40; ++rep) {
        const Config c{30 + static_cast<int>(rng() % 270), 1 + static_cast<int>(rng() % 4), 1,
                       1 + static_cast<int>(rng() % 8), 100};
        const std::uint32_t before = index.stamp;
        compare_genealogies(c, rng, &index);
        if (HasFatalFailure()) return;
        generations += index.stamp >= before ? index.stamp - before : index.stamp + (narrow ? 255 : 0) - before;
      }
    };
    // The same loci twice: once from the first stamps, then again after the
    // stamps have gone round, so that every generation meets the buckets its
    // twin left behind under the same stamp. Narrow stamps go round every 255
    // generations, so the first pass already goes round several times.
    some_loci();
    if (HasFatalFailure()) return;
    const std::uint32_t used = index.stamp;
    if (narrow) {
      EXPECT_GT(generations, 2 * 255);
    }
    index.stamp = narrow ? 255u : std::numeric_limits<std::uint32_t>::max();
    some_loci();
    EXPECT_EQ(index.stamp, used);
  }
}

TEST(MergersIndexed, RefusesAListLargerThanItsIndex) {
  Fixture f(std::vector<Lineage>(5, {1, 1, 1}));
  std::ostringstream out, err;
  std::istringstream in;
  Console con(out, err, in, false);
  f.index.allocate(con, 4);
  EXPECT_THROW(merge_lineages_indexed(f.lin, f.node_table, Fixture::kLocus, 1, f.index), std::logic_error);
}

}  // namespace
}  // namespace gridelle
