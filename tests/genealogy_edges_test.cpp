// Edges of the density-weighted route: lattices with void nodes and
// non-circular edges give every origin its own tables; Absorbing2 keeps an
// off-lattice component at the origin instead of wrapping it.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "dispersal/cumulative.hpp"
#include "dispersal/kernels.hpp"
#include "genealogy/genealogy.hpp"
#include "genealogy_fixture.hpp"
#include "lattice/boundary.hpp"

namespace gridelle {
namespace {

using testing::World;

// A chain of occupied demes: a 30 x 2 lattice with void period 2, so the
// demes are x = 2, 4, ..., 30 on the row y = 2.
Settings void_chain(int edge) {
  Settings s = testing::one_phase(30, 2, 5, 'P', edge);
  s.phase[0].void_period = 2;
  s.phase[0].DX_max = 6;
  s.phase[0].Pareto_Shape = 1.5;
  s.phase[0].emigration_rate = 0.6;
  s.dim_sample1 = 4;
  s.dim_sample2 = 1;
  s.xmin_sample = 2;
  s.ymin_sample = 2;
  s.sample_spacing = 2;
  s.sampled_per_deme = 1;
  return s;
}

void build_tables(World& w) {
  w.lat.cur.dispersal_kernel = start_phase(1, w.s, w.lat, w.disp, w.gen, w.rng);
  build_and_report_dispersal(w.s, w.counters, w.lat, w.disp, w.con, w.run_summary);
  fill_deme_sizes(w.s, w.lat);
  fill_origin_tables(w.s, w.lat, w.disp, w.con);
}

// Frequencies of the destinations x of origin (x0, y0) over n draws.
std::map<int, double> destinations(World& w, int x0, int y0, int n, int& off_row) {
  std::map<int, double> f;
  off_row = 0;
  MTRand u(77);
  const int edge = edge_number(w.s.EdgeEffect);
  for (int i = 0; i < n; ++i) {
    int dx, dy;
    origin_table_move(w.disp.origin_tables, x0, y0, static_cast<double>(u.rand()), dx, dy);
    int x = x0 + dx, y = y0 + dy;
    if (edge == 2) {
      x = boundary_destination(EdgeRule::Reflecting, x, 30);
      y = boundary_destination(EdgeRule::Reflecting, y, 2);
    } else if (edge == 3) {
      if (x < 1 || x > 30) x = x0;
      if (y < 1 || y > 2) y = y0;
    }
    if (y != y0) ++off_row;
    f[x] += 1.0 / n;
  }
  return f;
}

void expect_distribution(const std::map<int, double>& seen, const std::map<int, double>& weights,
                         int n) {
  double total = 0;
  for (const auto& [x, wgt] : weights) total += wgt;
  for (const auto& [x, p] : seen) EXPECT_TRUE(weights.count(x)) << "destination " << x;
  for (const auto& [x, wgt] : weights) {
    const double p = wgt / total;
    const double se = std::sqrt(p * (1 - p) / n);
    const auto it = seen.find(x);
    const double q = it == seen.end() ? 0.0 : it->second;
    EXPECT_NEAR(q, p, 5 * se + 1e-12) << "destination " << x;
  }
}

TEST(GenealogyEdges, AbsorbingVoidChainSeesItsOwnTruncatedKernel) {
  World w(void_chain(1));
  ASSERT_EQ(w.s.origin_slot_period, 2);
  build_tables(w);
  ASSERT_EQ(w.disp.origin_tables.kind, OriginTables::Kind::AxisTables);
  const auto& m = w.disp.axial_kernel;
  const int n = 200000;
  int off_row;
  // From the edge deme x = 2 only x = 2, 4, 6, 8 are reached, with the
  // kernel truncated to them and renormalised.
  auto f = destinations(w, 2, 2, n, off_row);
  EXPECT_EQ(off_row, 0);
  expect_distribution(f, {{2, (double)m[0]}, {4, (double)m[2]}, {6, (double)m[4]}, {8, (double)m[6]}}, n);
  // From the middle the whole kernel on the occupied nodes.
  f = destinations(w, 16, 2, n, off_row);
  expect_distribution(f, {{10, (double)m[6]}, {12, (double)m[4]}, {14, (double)m[2]}, {16, (double)m[0]},
                          {18, (double)m[2]}, {20, (double)m[4]}, {22, (double)m[6]}},
                      n);
  // The other edge.
  f = destinations(w, 30, 2, n, off_row);
  expect_distribution(f, {{30, (double)m[0]}, {28, (double)m[2]}, {26, (double)m[4]}, {24, (double)m[6]}}, n);
}

TEST(GenealogyEdges, ReflectingAndAbsorbing2VoidChains) {
  const int n = 200000;
  int off_row;
  World r(void_chain(2));
  build_tables(r);
  const auto& m = r.disp.axial_kernel;
  // Reflected moves from x = 2: -2 -> 2, -4 -> 4, -6 -> 6.
  auto f = destinations(r, 2, 2, n, off_row);
  EXPECT_EQ(off_row, 0);
  expect_distribution(f, {{2, (double)(m[0] + m[2])}, {4, (double)(m[2] + m[4])}, {6, (double)(m[4] + m[6])},
                          {8, (double)m[6]}},
                      n);
  // Absorbing2: every component that would leave the lattice stays, with
  // the density of the origin it then reaches (x = 1 is inside and empty).
  World a(void_chain(3));
  build_tables(a);
  f = destinations(a, 2, 2, n, off_row);
  EXPECT_EQ(off_row, 0);
  expect_distribution(f, {{2, (double)(m[0] + m[2] + m[3] + m[4] + m[5] + m[6])},
                          {4, (double)m[2]}, {6, (double)m[4]}, {8, (double)m[6]}},
                      n);
}

// Runs a locus and checks every move: inside the lattice, on an occupied
// node (when the origin is), and never longer than the range (no wrap).
void no_lineage_crosses_an_edge(World& w, int max_generations) {
  start_locus(w.ctx());
  int g = 0;
  while (w.lin.lineage_count > 1 && g < max_generations) {
    std::map<int, Position> before;
    for (int k = 1; k <= w.lin.lineage_count; ++k)
      before[w.lin.lineage_nodes[k]] = w.lin.lineage_positions[k];
    run_generation(w.ctx());
    ++g;
    for (const auto& [node, c] : before) {
      const int k = w.list_position_after_mergers(node);
      ASSERT_NE(k, 0) << "node " << node;
      const Position& now = w.lin.lineage_positions[k];
      ASSERT_GE(now.x(), 1);
      ASSERT_LE(now.x(), w.lat.cur.lattice_x);
      ASSERT_GE(now.y(), 1);
      ASSERT_LE(now.y(), w.lat.cur.lattice_y);
      ASSERT_LE(std::abs(now.x() - c.x()), w.disp.dx_max) << "generation " << g;
      ASSERT_LE(std::abs(now.y() - c.y()), w.disp.dy_max) << "generation " << g;
      if (w.lat.deme_sizes[c.x()][c.y()] > 0) {
        ASSERT_GT(w.lat.deme_sizes[now.x()][now.y()], 0);
      }
    }
  }
}

TEST(GenealogyEdges, NoLineageCrossesAnEdgeOfAnAbsorbingVoidChain) {
  for (int edge : {1, 3}) {
    Settings s = void_chain(edge);
    s.dim_sample1 = 15;
    World w(s, 31);
    no_lineage_crosses_an_edge(w, 100000);
    EXPECT_EQ(w.lin.lineage_count, 1);
  }
}

TEST(GenealogyEdges, Absorbing2PerOriginTablesNeverWrap) {
  // A zone makes the lattice non-homogeneous with one table per origin.
  Settings s = testing::one_phase(7, 6, 3, '2', 3);
  s.phase[0].zone = true;
  s.phase[0].zone_void_period = 1;
  s.phase[0].zone_deme_size = 6;
  s.xmin_zone = 1;
  s.xmax_zone = 3;
  s.ymin_zone = 1;
  s.ymax_zone = 6;
  s.dim_sample1 = 3;
  s.dim_sample2 = 3;
  s.sample_spacing = 3;
  s.sampled_per_deme = 2;
  World w(s, 8);
  build_tables(w);
  ASSERT_EQ(w.disp.origin_tables.kind, OriginTables::Kind::Slots);
  // The weight of a displacement that leaves the lattice along x is that of
  // staying in x: from (1, 1) the cell (-5, 0) weighs deme_sizes[1][1] m5 m0.
  const OriginTables& t = w.disp.origin_tables;
  const double* row = t.slot(1, 1);
  const int c = (0 + t.dy_max) * t.nx + (-5 + t.dx_max);
  const double denom = t.denom_of_slot[0];
  const long double wgt = 6.0L * w.disp.axial_kernel[5] * w.disp.axial_kernel[0];
  EXPECT_NEAR((row[c] - row[c - 1]) * denom, static_cast<double>(wgt), 1e-15);
  no_lineage_crosses_an_edge(w, 100000);
  EXPECT_EQ(w.lin.lineage_count, 1);
}

}  // namespace
}  // namespace gridelle
