#include <gtest/gtest.h>

#include <climits>

#include "dispersal/cumulative.hpp"
#include "genealogy/lap_map.hpp"
#include "genealogy/sample_placement.hpp"
#include "genealogy_fixture.hpp"
#include "lattice/boundary.hpp"
#include "lattice/lattice.hpp"

namespace gridelle {
namespace {

struct MapCase {
  bool reflecting;
  int x;
  int after_above;  // upper map
  int after_both;  // upper then lower map
};

TEST(LatticeBoundary, MapsOfALatticeOfTen) {
  const MapCase cases[] = {
      {false, 0, 0, 10},  {false, 11, 1, 1},  {false, -3, -3, 7}, {false, 23, 3, 3},
      {false, 20, 10, 10}, {false, 5, 5, 5},  {false, -10, -10, 10},
      {true, 0, 0, 2},    {true, -1, -1, 3},  {true, 11, 9, 9},   {true, 12, 8, 8},
      {true, 25, -5, 7},  {true, 35, -15, 17}, {true, 10, 10, 10},
  };
  for (const MapCase& c : cases) {
    const auto above = c.reflecting ? &reflect_from_above : &circular_from_above;
    const auto below = c.reflecting ? &reflect_from_below : &circular_from_below;
    EXPECT_EQ(above(c.x, 10), c.after_above) << c.x;
    EXPECT_EQ(below(above(c.x, 10), 10), c.after_both) << c.x;
    // The rule of the edge is the upper then the lower map of its family
    // (absorbing edges: the circular one), once.
    if (!c.reflecting) {
      for (EdgeRule r : {EdgeRule::Circular, EdgeRule::AbsorbingRedraw, EdgeRule::AbsorbingStay})
        EXPECT_EQ(boundary_destination(r, c.x, 10), c.after_both) << c.x;
    }
  }
  // A destination goes through the repeat loop of the reflections: 35 -> 17 -> 3.
  EXPECT_EQ(boundary_destination(EdgeRule::Reflecting, 35, 10), 3);
  EXPECT_EQ(boundary_destination(EdgeRule::Circular, 35, 10), 5);
  // With a translation.
  EXPECT_EQ(circular_from_above_shifted(12, 10, 3), 5);
  EXPECT_EQ(circular_from_above_shifted(4, 10, 3), 7);
  EXPECT_EQ(circular_from_below_shifted(0, 10, 3), 13);
  EXPECT_EQ(reflect_from_above_shifted(12, 10, 3), 11);
  EXPECT_EQ(reflect_from_below_shifted(0, 10, 3), 5);
}

TEST(LatticeBoundary, IntegerWrapEqualsTheDoubleQuotient) {
  for (int n = 1; n <= 1200; n += (n < 60 ? 1 : 37)) {
    for (int x = -4 * n - 3; x <= 4 * n + 3; ++x) {
      ASSERT_EQ(circular_from_above(x, n), circular_from_above_double(x, n)) << x << " " << n;
      ASSERT_EQ(circular_from_below(x, n), circular_from_below_double(x, n)) << x << " " << n;
    }
  }
  const int ns[] = {49999, 50000, 50001, 99999, 100000};
  const int xs[] = {1, 2, 49999, 50000, 50001, 100000, 100001, 2000000000, INT_MAX, 0, -1,
                    -50000, -100000, -2000000000};
  for (int n : ns)
    for (int x : xs) {
      EXPECT_EQ(circular_from_above(x, n), circular_from_above_double(x, n)) << x << " " << n;
      EXPECT_EQ(circular_from_below(x, n), circular_from_below_double(x, n)) << x << " " << n;
    }
}

TEST(LatticeBoundary, AxisOfSizeOneAndShrunkenReflectingLattice) {
  for (int x = -3; x <= 4; ++x) {
    EXPECT_EQ(boundary_destination(EdgeRule::Reflecting, x, 1), 1);
    EXPECT_EQ(boundary_destination(EdgeRule::Circular, x, 1), 1);
  }
  // A lattice shrunk from 30 to 10: one reflection leaves 28 at -8; the
  // origin map reflects again until it is inside.
  EXPECT_EQ(reflect_from_above_shifted(28, 10, 0), -8);
  EXPECT_EQ(boundary_origin(EdgeRule::Reflecting, 28, 10, 0), 10);
  EXPECT_EQ(boundary_origin(EdgeRule::Reflecting, 25, 10, 0), 7);
  EXPECT_EQ(boundary_origin(EdgeRule::Circular, 28, 10, 0), 8);
  EXPECT_EQ(boundary_origin(EdgeRule::Reflecting, 4, 30, 10), 14);
}

TEST(LatticeGeometry, NodeSizesWithVoidNodesAndZone) {
  Settings s = testing::one_phase(9, 9, 5, 'b');
  PhaseValues cur;
  cur.deme_size = 5;
  cur.void_period = 3;
  for (int x = 1; x <= 9; ++x)
    for (int y = 1; y <= 9; ++y)
      EXPECT_EQ(node_size_at(s, cur, x, y), (x % 3 == 0 && y % 3 == 0) ? 5 : 0) << x << "," << y;
  // A zone with period 2 and size 7 inside a lattice with period 3.
  s.xmin_zone = 1;
  s.xmax_zone = 4;
  s.ymin_zone = 1;
  s.ymax_zone = 4;
  cur.zone = true;
  cur.zone_void_period = 2;
  cur.zone_deme_size = 7;
  EXPECT_EQ(node_size_at(s, cur, 2, 4), 7);
  EXPECT_EQ(node_size_at(s, cur, 3, 3), 0);
  EXPECT_EQ(node_size_at(s, cur, 6, 6), 5);
  EXPECT_EQ(node_size_at(s, cur, 6, 4), 0);
  cur.void_period = 1;
  cur.zone = false;
  EXPECT_EQ(node_size_at(s, cur, 2, 7), 5);
}

TEST(LatticeGeometry, OriginSlots) {
  // origin_slot_period = 4 on a lattice wider than 4.
  EXPECT_EQ(origin_slot(8, 4, 20, 20), 4);
  EXPECT_EQ(origin_slot(6, 4, 20, 20), 3);
  EXPECT_EQ(origin_slot(7, 4, 20, 20), 1);
  EXPECT_EQ(origin_slot(12, 4, 20, 20), 4);
  // origin_slot_period as large as the lattice: every coordinate is its own slot.
  EXPECT_EQ(origin_slot(7, 20, 20, 5), 7);
}

// Every row of the edge-rule table has its policy, and the policy's step of
// one drawn move agrees with the destination the dispersal tables give the
// same move (-1: a move the rule draws again), on lattices of 1 to 7 nodes
// and moves of up to two laps.
TEST(LatticeBoundary, EveryEdgeRuleHasItsPolicyAndItsTablesAgreeWithItsSteps) {
  for (const EdgeRuleTraits& row : kEdgeRules)
    with_edge_policy(row.rule, [&](auto edge) {
      using Edge = decltype(edge);
      SCOPED_TRACE(std::string(row.word));
      EXPECT_EQ(Edge::kRule, row.rule);
      EXPECT_EQ(Edge::kOffLattice, row.off_lattice);
      for (int n = 1; n <= 7; ++n) {
        LapMap lap;
        if constexpr (Edge::kLapTable) lap.fill<Edge>(n, 2 * n);
        for (int x = 1; x <= n; ++x)
          for (int dx = -2 * n; dx <= 2 * n; ++dx) {
            const int table = table_destination(row.rule, x, dx, n);
            const bool stays = x + dx >= 1 && x + dx <= n;
            if (row.off_lattice == OffLatticeMove::DrawnAgain && !stays) {
              EXPECT_EQ(table, -1) << n << " " << x << " " << dx;
              continue;
            }
            const int* const looked_up = Edge::kLapTable ? lap.at_origin() : nullptr;
            const int step = Edge::axis_step(x, n, looked_up, [dx] { return dx; }, [](int) { return true; });
            EXPECT_EQ(step, table) << n << " " << x << " " << dx;
            EXPECT_GE(step, 1);
            EXPECT_LE(step, n);
          }
      }
    });
}

TEST(LatticeGeometry, RegularSamplePlacement) {
  Settings s = testing::one_phase(10, 10, 10, 'b');
  s.ploidy = 2;
  s.is_diploid = true;
  s.dim_sample1 = 2;
  s.dim_sample2 = 2;
  s.sampled_per_deme = 3;
  s.sample_spacing = 2;
  testing::World w(s);
  ASSERT_EQ(w.counters.n_genes, 24);
  place_sample(w.s, 24, w.lin, w.ds);
  auto at = [&](int g) { return std::pair(w.lin.lineage_positions[g].x(), w.lin.lineage_positions[g].y()); };
  for (int g = 1; g <= 6; ++g) EXPECT_EQ(at(g), std::pair(1, 1));
  for (int g = 7; g <= 12; ++g) EXPECT_EQ(at(g), std::pair(1, 3));
  for (int g = 13; g <= 18; ++g) EXPECT_EQ(at(g), std::pair(3, 1));
  for (int g = 19; g <= 24; ++g) EXPECT_EQ(at(g), std::pair(3, 3));
  for (int g = 25; g <= 48; ++g) EXPECT_EQ(at(g), std::pair(0, 0));
  for (int g = 1; g <= 24; ++g) {
    EXPECT_EQ(w.ds.sample_positions[g], w.lin.lineage_positions[g]);
    EXPECT_EQ(w.lin.lineage_nodes[g], g);
  }
}

TEST(LatticeGeometry, SpecificSamplePlacement) {
  Settings s = testing::one_phase(10, 10, 10, 'b');
  s.specific_sample_design = true;
  s.Spec_SampleSize = 3;
  s.Spec_Sample_Coord = {{}, {2, 4, 6}, {2, 2, 8}};
  s.sampled_per_deme = 2;
  testing::World w(s);
  ASSERT_EQ(w.counters.n_genes, 6);
  place_specific_sample(w.s, 6, w.lin, w.ds);
  const int xs[] = {2, 2, 4, 4, 6, 6}, ys[] = {2, 2, 2, 2, 8, 8};
  for (int g = 1; g <= 6; ++g) {
    EXPECT_EQ(w.lin.lineage_positions[g].x(), xs[g - 1]);
    EXPECT_EQ(w.lin.lineage_positions[g].y(), ys[g - 1]);
  }
}

}  // namespace
}  // namespace gridelle
