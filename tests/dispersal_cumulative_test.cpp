#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "dispersal/cumulative.hpp"
#include "dispersal/kernels.hpp"
#include "genealogy/genealogy.hpp"
#include "genealogy_fixture.hpp"

namespace gridelle {
namespace {

using testing::World;

// Installs phase 0 of the world, builds its distribution, node sizes and
// per-origin tables.
void build_tables(World& w) {
  w.lat.cur.dispersal_kernel = start_phase(1, w.s, w.lat, w.disp, w.gen, w.rng);
  build_and_report_dispersal(w.s, w.counters, w.lat, w.disp, w.con, w.run_summary);
  fill_deme_sizes(w.s, w.lat);
  fill_origin_tables(w.s, w.lat, w.disp, w.con);
}

// A non-homogeneous lattice of uniform size: a zone over the whole lattice.
Settings zoned(int X, int Y, char code, int edge, int zone_deme_size = 10) {
  Settings s = testing::one_phase(X, Y, 10, code, edge);
  s.phase[0].zone = true;
  s.phase[0].zone_void_period = 1;
  s.phase[0].zone_deme_size = zone_deme_size;
  s.xmin_zone = 1;
  s.xmax_zone = X;
  s.ymin_zone = 1;
  s.ymax_zone = Y;
  return s;
}

TEST(DispersalCumulative, AxialTableRule) {
  std::vector<long double> axial_kernel = {0.5L, 0.1L, 0.05L, 0.1L};  // not summing to 1
  std::vector<long double> cum(8);
  fill_axial_cumulative(axial_kernel, 3, cum);
  double total = 0;
  for (int i = -3; i <= 3; ++i) total = static_cast<double>(total + axial_kernel[std::abs(i)]);
  double S = 0;
  for (int k = -3; k <= 3; ++k) {
    S = static_cast<double>(S + axial_kernel[std::abs(k)]);
    EXPECT_EQ(cum[3 + k], static_cast<long double>(S) / static_cast<long double>(total));
  }
  EXPECT_EQ(cum[6], 1.0L);
}

TEST(DispersalCumulative, BinarySearchReturnsTheOrderedSearchMove) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int trial = 0; trial < 300; ++trial) {
    const int dmax = 1 + trial % 60;
    std::vector<long double> axial_kernel(dmax + 1);
    for (int k = 0; k <= dmax; ++k) axial_kernel[k] = (trial % 3 == 0 && k % 2 == 1) ? 0.0L : unit(rng);
    if (trial % 5 == 0) axial_kernel[0] = 0;
    std::vector<long double> cum(2 * dmax + 2);
    fill_axial_cumulative(axial_kernel, dmax, cum);
    std::vector<float> us = {0.0f, 1.0f, 0.5f};
    for (int i = 0; i < 200; ++i) us.push_back(static_cast<float>(unit(rng)));
    // Uniforms on boundary values: a float equal to an entry when it is one.
    for (int i = 0; i <= 2 * dmax; ++i) {
      const float f = static_cast<float>(cum[i]);
      us.push_back(f);
      us.push_back(std::nextafter(f, 0.0f));
      us.push_back(std::nextafter(f, 2.0f));
    }
    for (float u : us)
      ASSERT_EQ(axis_move(cum.data(), dmax, u), axis_move_ordered(cum.data(), dmax, u))
          << "dmax " << dmax << " u " << u;
  }
  // A table whose entries are floats, so that ties happen: a boundary value
  // belongs to no interval and gives 0.
  std::vector<long double> t3 = {0.25L, 0.25L, 0.5L, 0.75L, 1.0L, 1.0L};
  EXPECT_EQ(axis_move(t3.data(), 2, 0.25f), 0);   // tie between moves -2/-1 and 0
  EXPECT_EQ(axis_move(t3.data(), 2, 0.3f), 0);
  EXPECT_EQ(axis_move(t3.data(), 2, 0.6f), 1);
  EXPECT_EQ(axis_move(t3.data(), 2, 0.1f), -2);
  EXPECT_EQ(axis_move(t3.data(), 2, 1.0f), 0);    // at the last value
  EXPECT_EQ(axis_move(t3.data(), 2, 0.75f), 0);   // tie
}

TEST(DispersalCumulative, CellSearchMatchesTheTableOrder) {
  // A per-origin table with absorbed cells at 0.0: the interval of a cell
  // runs from the largest earlier value to its own value. The stored table
  // repeats the running value instead; the cell found must be the same.
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int trial = 0; trial < 200; ++trial) {
    const int n = 1 + trial % 40;
    std::vector<double> weights(n), entries(n), running(n);
    double R = 0, denom = 0;
    std::vector<bool> absorbed(n);
    for (int c = 0; c < n; ++c) {
      absorbed[c] = unit(rng) < 0.3;
      weights[c] = (trial % 4 == 0 && c % 3 == 0) ? 0.0 : unit(rng);
      if (!absorbed[c]) denom += weights[c];
    }
    for (int c = 0; c < n; ++c) {
      if (!absorbed[c]) R += weights[c];
      running[c] = denom != 0 ? R / denom : 0;
      entries[c] = absorbed[c] ? 0.0 : running[c];
    }
    std::vector<double> us = {0.0, 1.0};
    for (int i = 0; i < 100; ++i) us.push_back(unit(rng));
    for (double e : entries) us.push_back(e);
    for (double u : us) {
      int expect = -1;
      double before = 0;
      for (int c = 0; c < n; ++c) {
        if (before < u && u < entries[c]) {
          expect = c;
          break;
        }
        before = std::max(before, entries[c]);
      }
      ASSERT_EQ(cell_of(running.data(), n, u), expect) << trial << " " << u;
    }
  }
}

TEST(DispersalCumulative, AbsorbingOriginInTheCorner) {
  World w(zoned(5, 5, 'b', 1));
  build_tables(w);
  ASSERT_EQ(w.disp.origin_tables.kind, OriginTables::Kind::Slots);
  ASSERT_EQ(w.disp.origin_tables.K, 5);
  double last = 0;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const double e = origin_table_entry(w.s, w.lat, w.disp, 1, 1, dx, dy);
      if (dx < 0 || dy < 0) {
        EXPECT_EQ(e, 0.0) << dx << "," << dy;
      } else {
        EXPECT_GT(e, last);
        last = e;
      }
    }
  EXPECT_EQ(origin_table_entry(w.s, w.lat, w.disp, 1, 1, 1, 1), 1.0);
  // Corner (5, 5): the last displacement (1, 1) is off the lattice and holds
  // 0.0; the value 1 sits at the last reachable displacement, (0, 0).
  EXPECT_EQ(origin_table_entry(w.s, w.lat, w.disp, 5, 5, 1, 1), 0.0);
  EXPECT_EQ(origin_table_entry(w.s, w.lat, w.disp, 5, 5, 0, 0), 1.0);
  EXPECT_EQ(origin_table_entry(w.s, w.lat, w.disp, 5, 5, 1, 0), 0.0);
  // The weights follow the product rule with the density.
  const double denom = w.disp.origin_tables.denom_of_slot[(3 - 1) * 5 + (3 - 1)];
  double expect = 0;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      expect = static_cast<double>(expect + 10.0L * w.disp.axial_kernel[std::abs(dx)] *
                                                w.disp.axial_kernel[std::abs(dy)]);
  EXPECT_EQ(denom, expect);
}

TEST(DispersalCumulative, CircularRangeWiderThanTheLattice) {
  Settings s = zoned(3, 3, 'P', 0);
  s.phase[0].DX_max = 4;
  s.phase[0].emigration_rate = 0.6;
  World w(s);
  build_tables(w);
  const OriginTables& t = w.disp.origin_tables;
  ASSERT_EQ(t.nx, 9);
  // Every displacement keeps its own weight, also those that reach the
  // same deme: each step of the cumulative is that displacement's weight.
  const double* row = t.slot(2, 2);
  const double denom = t.denom_of_slot[(2 - 1) * 3 + (2 - 1)];
  double R = 0;
  for (int dy = -4; dy <= 4; ++dy)
    for (int dx = -4; dx <= 4; ++dx) {
      R = static_cast<double>(R +
                              10.0L * w.disp.axial_kernel[std::abs(dx)] * w.disp.axial_kernel[std::abs(dy)]);
      ASSERT_EQ(row[(dy + 4) * 9 + (dx + 4)], R / denom);
    }
  EXPECT_EQ(row[9 * 9 - 1], 1.0);
}

TEST(DispersalCumulative, OriginWhoseDestinationsAreAllEmpty) {
  // Absorbing 5 x 5 lattice whose corner block 1..3 x 1..3 has size 0: from
  // (1, 1) every reachable destination is empty.
  Settings s = zoned(5, 5, 'b', 1, 0);
  s.xmax_zone = 3;
  s.ymax_zone = 3;
  World w(s);
  build_tables(w);
  EXPECT_EQ(w.disp.origin_tables.denom_of_slot[0], 0.0);
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) EXPECT_EQ(origin_table_entry(w.s, w.lat, w.disp, 1, 1, dx, dy), 0.0);
  int dx = 9, dy = 9;
  origin_table_move(w.disp.origin_tables, 1, 1, 0.5, dx, dy);
  EXPECT_EQ(dx, 0);
  EXPECT_EQ(dy, 0);
}

TEST(DispersalCumulative, VoidNodesWithSteppedKernel) {
  Settings s = testing::one_phase(9, 9, 10, '5', 0);
  s.phase[0].void_period = 3;
  World w(s);
  ASSERT_EQ(w.s.origin_slot_period, 3);
  build_tables(w);
  const OriginTables& t = w.disp.origin_tables;
  ASSERT_EQ(t.kind, OriginTables::Kind::Slots);
  ASSERT_EQ(t.K, 3);
  const double* row = t.slot(3, 3);  // the slot of every occupied node
  double before = 0;
  for (int dy = -48; dy <= 48; ++dy)
    for (int dx = -48; dx <= 48; ++dx) {
      const double e = row[(dy + 48) * t.nx + (dx + 48)];
      if (dx % 3 == 0 && dy % 3 == 0)
        EXPECT_GT(e, before) << dx << "," << dy;
      else
        EXPECT_EQ(e, before) << dx << "," << dy;
      before = e;
    }
  EXPECT_NEAR(before, 1.0, 1e-12);
  // Every occupied coordinate uses slot 3.
  EXPECT_EQ(t.slot_x[6], 3);
  EXPECT_EQ(t.slot_x[9], 3);
  EXPECT_EQ(t.slot_x[4], 2);
}

TEST(DispersalCumulative, OneDimensionalLatticeHasOneColumn) {
  Settings s = zoned(8, 1, 'P', 0);
  s.total_disp = false;
  World w(s);
  build_tables(w);
  EXPECT_EQ(w.disp.dy_max, 0);
  EXPECT_EQ(w.disp.origin_tables.ny, 1);
  // The axial y table is not filled on a one-dimensional lattice.
  DispersalState d = w.disp;
  std::fill(d.axial_cumulative_y.begin(), d.axial_cumulative_y.end(), -1.0L);
  fill_axial_tables(w.lat.cur, TwoDMode::Simple1DProduct, d);
  EXPECT_EQ(d.axial_cumulative_y[0], -1.0L);
  EXPECT_EQ(d.axial_cumulative_x[2 * d.dx_max], 1.0L);
}

}  // namespace
}  // namespace gridelle
