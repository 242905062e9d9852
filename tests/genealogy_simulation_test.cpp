#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "dispersal/cumulative.hpp"
#include "genealogy/genealogy.hpp"
#include "genealogy_fixture.hpp"
#include "lattice/boundary.hpp"
#include "support/config_codes.hpp"

namespace gridelle {
namespace {

using testing::World;

// ---------------------------------------------------------------------------
// A second, literal reading of the moves and parent slots of one generation,
// used to pin the draws of the simulator: same seed, same lineage list, and
// every uniform taken in the order and precision of the rules.
struct Expected {
  int x, y, slot;
};

struct Replay {
  World& w;
  MTRand ref;
  explicit Replay(World& world, std::uint32_t seed) : w(world), ref(seed) {}

  long double F(const std::vector<long double>& cum, int dmax, int d) const {
    return d < -dmax ? 0.0L : cum[dmax + d];
  }
  int ordered(const std::vector<long double>& cum, int dmax, float u) const {
    if (F(cum, dmax, -1) < u && u < F(cum, dmax, 0)) return 0;
    for (int d = 1; d <= dmax; ++d)
      if (F(cum, dmax, d - 1) < u && u < F(cum, dmax, d)) return d;
    for (int d = -1; d >= -dmax; --d)
      if (F(cum, dmax, d - 1) < u && u < F(cum, dmax, d)) return d;
    return 0;
  }
  int DX() { return ordered(w.disp.axial_cumulative_x, w.disp.dx_max, static_cast<float>(ref.rand())); }
  int DY() {
    const float u = static_cast<float>(ref.rand());
    if (w.lat.cur.lattice_y == 1) return 0;
    return ordered(w.disp.axial_cumulative_y, w.disp.dy_max, u);
  }
  void pair(int& dx, int& dy) {
    if (w.lat.cur.lattice_y == 1) {
      do dx = DX();
      while (dx == 0);
      dy = 0;
    } else {
      do {
        dx = DX();
        dy = DY();
      } while (dx == 0 && dy == 0);
    }
  }
  void split(int& a, int& b) {
    const int s = std::abs(DX());
    if (s == 0) {
      a = b = 0;
      return;
    }
    if (w.lat.cur.lattice_y == 1)
      a = s;
    else
      a = static_cast<int>(std::floor(ref.rand() * (s + 1)));
    if (a > 0 && static_cast<double>(ref.rand()) > 0.5) a = -a;
    b = s - std::abs(a);
    if (b > 0 && static_cast<double>(ref.rand()) > 0.5) b = -b;
  }
  bool in(int x, int y) const {
    return x >= 1 && x <= w.lat.cur.lattice_x && y >= 1 && y <= w.lat.cur.lattice_y;
  }
  int map(int x, int n) const { return boundary_destination(w.s.EdgeEffect, x, n); }

  std::pair<int, int> move_constant(int x0, int y0) {
    const int e = edge_number(w.s.EdgeEffect);
    const int X = w.lat.cur.lattice_x, Y = w.lat.cur.lattice_y;
    const TwoDMode mode = w.s.twoD_disp;
    int dx = 0, dy = 0;
    if (e == 0 || e == 2) {
      if (mode == TwoDMode::Simple1DProduct) {
        dx = DX();
        dy = DY();
      } else if (mode == TwoDMode::ProductWithoutM0) {
        if (static_cast<double>(ref.rand()) > w.disp.no_move_probability) pair(dx, dy);
      } else {
        split(dx, dy);
      }
      return {map(x0 + dx, X), map(y0 + dy, Y)};
    }
    if (mode == TwoDMode::Simple1DProduct) {
      if (e == 1) {
        do dx = DX();
        while (x0 + dx < 1 || x0 + dx > X);
        do dy = DY();
        while (y0 + dy < 1 || y0 + dy > Y);
        return {x0 + dx, y0 + dy};
      }
      dx = DX();
      const int xf = (x0 + dx >= 1 && x0 + dx <= X) ? x0 + dx : x0;
      dy = DY();
      const int yf = (y0 + dy >= 1 && y0 + dy <= Y) ? y0 + dy : y0;
      return {xf, yf};
    }
    if (mode == TwoDMode::ProductWithoutM0) {
      if (!(static_cast<double>(ref.rand()) > w.disp.no_move_probability)) return {x0, y0};
      if (e == 1) {
        do pair(dx, dy);
        while (!in(x0 + dx, y0 + dy));
        return {x0 + dx, y0 + dy};
      }
      pair(dx, dy);
      return in(x0 + dx, y0 + dy) ? std::pair(x0 + dx, y0 + dy) : std::pair(x0, y0);
    }
    if (e == 1) {
      do split(dx, dy);
      while (!in(x0 + dx, y0 + dy));
      return {x0 + dx, y0 + dy};
    }
    split(dx, dy);
    return in(x0 + dx, y0 + dy) ? std::pair(x0 + dx, y0 + dy) : std::pair(x0, y0);
  }

  std::pair<int, int> move_tables(int x0, int y0) {
    const double u = static_cast<double>(ref.rand());
    const OriginTables& t = w.disp.origin_tables;
    const int sx = origin_slot(x0, w.s.origin_slot_period, w.s.max_lattice_x, w.s.max_lattice_y);
    const int sy = origin_slot(y0, w.s.origin_slot_period, w.s.max_lattice_x, w.s.max_lattice_y);
    int dx = 0, dy = 0;
    double before = 0;
    for (int ddy = -t.dy_max; ddy <= t.dy_max; ++ddy)
      for (int ddx = -t.dx_max; ddx <= t.dx_max; ++ddx) {
        const double e = origin_table_entry(w.s, w.lat, w.disp, sx, sy, ddx, ddy);
        if (before < u && u < e) {
          dx = ddx;
          dy = ddy;
          goto found;
        }
        before = std::max(before, e);
      }
  found:
    return {map(x0 + dx, w.lat.cur.lattice_x), map(y0 + dy, w.lat.cur.lattice_y)};
  }

  // The positions and slots the generation just simulated must have given
  // the lineages listed in `before` (coordinates before the generation).
  std::map<int, Expected> generation(const std::vector<std::pair<int, Position>>& before) {
    std::map<int, Expected> out;
    const PhaseValues& cur = w.lat.cur;
    for (const auto& [node, c] : before) {
      const int x0 = boundary_origin(w.s.EdgeEffect, c.x(), cur.lattice_x, cur.translationx);
      const int y0 = boundary_origin(w.s.EdgeEffect, c.y(), cur.lattice_y, cur.translationy);
      const auto [x, y] = cur.homogeneous ? move_constant(x0, y0) : move_tables(x0, y0);
      out[node] = {x, y, 0};
    }
    for (const auto& [node, c] : before) {
      Expected& e = out[node];
      const int N = cur.homogeneous ? cur.deme_size : w.lat.deme_sizes[e.x][e.y];
      e.slot = static_cast<int>(static_cast<float>(ref.rand() * static_cast<long double>(N * w.s.ploidy))) + 1;
    }
    return out;
  }
};

std::vector<std::pair<int, Position>> lineages(const World& w) {
  std::vector<std::pair<int, Position>> v;
  for (int k = 1; k <= w.lin.lineage_count; ++k)
    v.emplace_back(w.lin.lineage_nodes[k], w.lin.lineage_positions[k]);
  return v;
}

// Runs a locus generation by generation against the replay.
void lockstep(World& w, std::uint32_t seed, int max_generations) {
  Replay r(w, seed);
  start_locus(w.ctx());
  int g = 0;
  while (w.lin.lineage_count > 1 && g < max_generations) {
    const auto before = lineages(w);
    run_generation(w.ctx());
    ++g;
    const auto expect = r.generation(before);
    // A lineage merged away shares its position and slot with the node it
    // went into.
    for (const auto& [node, e] : expect) {
      const int k = w.list_position_after_mergers(node);
      ASSERT_NE(k, 0) << "generation " << g << " node " << node;
      ASSERT_EQ(w.lin.lineage_positions[k].x(), e.x) << "generation " << g << " node " << node;
      ASSERT_EQ(w.lin.lineage_positions[k].y(), e.y) << "generation " << g << " node " << node;
      ASSERT_EQ(w.lin.parent_slots[k], e.slot) << "generation " << g << " node " << node;
    }
  }
  EXPECT_EQ(w.rng.next_word(), r.ref.next_word());
}

Settings sampled(Settings s, int sx, int sy, int spacing, int x0, int y0, int per_node) {
  s.dim_sample1 = sx;
  s.dim_sample2 = sy;
  s.sample_spacing = spacing;
  s.xmin_sample = x0;
  s.ymin_sample = y0;
  s.sampled_per_deme = per_node;
  return s;
}

struct Scenario {
  const char* name;
  int X, Y;
  char code;
  int edge;
  const char* mode;
  int void_period;
  bool zone;
  double emigration = 0.6;
  bool lattice_range = false;  // the kernel's range follows the lattice: x and y differ
};

TEST(GenealogySimulation, DrawsFollowTheRulesExactly) {
  const Scenario cases[] = {
      {"torus b", 6, 5, 'b', 0, "Simple1DProduct", 1, false},
      {"reflecting 2", 7, 4, '2', 2, "Simple1DProduct", 1, false},
      {"absorbing P", 6, 6, 'P', 1, "Simple1DProduct", 1, false},
      {"absorbing2 P", 6, 6, 'P', 3, "Simple1DProduct", 1, false},
      {"chain absorbing P", 9, 1, 'P', 1, "Simple1DProduct", 1, false},
      {"torus g without m0", 6, 6, 'g', 0, "1DProductWithoutm0", 1, false},
      {"chain reflecting g without m0", 8, 1, 'g', 2, "1DProductWithoutm0", 1, false},
      {"absorbing g without m0", 6, 5, 'g', 1, "1DProductWithoutm0", 1, false},
      {"absorbing2 g without m0", 6, 5, 'g', 3, "1DProductWithoutm0", 1, false},
      {"torus X+Y", 6, 6, 'P', 0, "X+YDistProb", 1, false},
      {"chain X+Y", 9, 1, 'P', 2, "X+YDistProb", 1, false},
      {"absorbing X+Y", 6, 6, 'P', 1, "X+YDistProb", 1, false},
      {"absorbing2 X+Y", 6, 6, 'P', 3, "X+YDistProb", 1, false},
      {"void torus P", 8, 8, 'P', 0, "Simple1DProduct", 2, false},
      {"void torus 5", 9, 9, '5', 0, "Simple1DProduct", 3, false},
      {"zone absorbing", 6, 6, 'P', 1, "Simple1DProduct", 1, true},
      {"zone reflecting", 6, 6, '2', 2, "Simple1DProduct", 1, true},
      // No mass on the move 0: the lineages near an absorbing edge weigh
      // the moves that stay before they draw.
      {"absorbing P without null move", 6, 6, 'P', 1, "Simple1DProduct", 1, false, 1.0},
      {"chain absorbing P without null move", 9, 1, 'P', 1, "Simple1DProduct", 1, false, 1.0},
      // An x axis of size 1: every move along it ends on the one cell.
      {"column torus b", 1, 6, 'b', 0, "Simple1DProduct", 1, false},
      {"column reflecting P", 1, 5, 'P', 2, "Simple1DProduct", 1, false},
      {"one deme torus P", 1, 1, 'P', 0, "Simple1DProduct", 1, false},
      {"one deme reflecting P", 1, 1, 'P', 2, "Simple1DProduct", 1, false},
      // Ranges X - 1 and Y - 1: two different axial tables.
      {"torus 2, ranges of the lattice", 7, 4, '2', 0, "Simple1DProduct", 1, false, 0.6, true},
      {"reflecting 2, ranges of the lattice", 7, 4, '2', 2, "Simple1DProduct", 1, false, 0.6, true},
  };
  for (const Scenario& c : cases) {
    SCOPED_TRACE(c.name);
    Settings s = testing::one_phase(c.X, c.Y, 2, c.code, c.edge);
    s.twoD_disp = two_d_of_name(c.mode);
    s.total_disp = !c.lattice_range;
    s.phase[0].emigration_rate = c.emigration;
    s.phase[0].GeoG = 0.4;
    s.phase[0].DX_max = 3;
    s.phase[0].void_period = c.void_period;
    if (c.zone) {
      s.phase[0].zone = true;
      s.phase[0].zone_void_period = 1;
      s.phase[0].zone_deme_size = 1;
      s.xmin_zone = 2;
      s.xmax_zone = 4;
      s.ymin_zone = 1;
      s.ymax_zone = 3;
    }
    const int v = c.void_period;
    s = sampled(s, c.X == 1 ? 1 : 2, c.Y == 1 ? 1 : 2, v == 1 ? 2 : v, v, c.Y == 1 ? 1 : v, 2);
    World w(s, 2024);
    lockstep(w, 2024, 400);
  }
}

TEST(GenealogySimulation, GeometricWithoutNullMoveTellsEachUniform) {
  Settings s = testing::one_phase(5, 5, 3, 'g', 0);
  s.twoD_disp = two_d_of_name("1DProductWithoutm0");
  s.sampled_per_deme = 2;
  World w(s);
  start_locus(w.ctx());
  run_generation(w.ctx());
  // The dispersal status line of the first build, then the first uniform.
  const std::string out = w.out.str();
  ASSERT_EQ(out.rfind("\nmodel_mig: g; ", 0), 0u);
  const std::size_t first = out.find("aleat=");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(out.substr(0, first).find('\n', 1), std::string::npos);
}

TEST(GenealogySimulation, SingleNodeOfSizeOne) {
  Settings s = testing::one_phase(1, 1, 1, 'b');
  s.sampled_per_deme = 2;
  World w(s);
  EXPECT_EQ(simulate_genealogy(w.ctx()), 1);
  // Both genes drew slot 1 and merged: the one lineage left has it.
  EXPECT_EQ(w.lin.lineage_count, 1);
  EXPECT_EQ(w.lin.lineage_nodes[1], 3);
  EXPECT_EQ(w.lin.parent_slots[1], 1);
  EXPECT_EQ(w.lin.highest_node, 3);
  const NodeRecord& r = w.node_table(3, 1);
  EXPECT_EQ(r.child_count, 2);
  EXPECT_EQ(r.desc(1), 2);
  EXPECT_EQ(r.desc(2), 1);
  EXPECT_EQ(r.generation, 1);
  EXPECT_EQ(w.node_table(1, 1).parent_node, 3);
  EXPECT_EQ(w.node_table(2, 1).parent_node, 3);
  // One gene only: no generation at all.
  Settings one = testing::one_phase(3, 3, 5, 'b');
  World w1(one);
  EXPECT_EQ(simulate_genealogy(w1.ctx()), 0);
  EXPECT_EQ(w1.rng.next_word(), MTRand(12345).next_word());
}

TEST(GenealogySimulation, ThreeLineagesInOneNode) {
  Settings s = testing::one_phase(1, 1, 1, 'b');
  s.sampled_per_deme = 3;
  World w(s);
  EXPECT_EQ(simulate_genealogy(w.ctx()), 1);
  ASSERT_EQ(w.lin.highest_node, 4);
  const NodeRecord& r = w.node_table(4, 1);
  ASSERT_EQ(r.child_count, 3);
  EXPECT_EQ(r.desc(1), 2);
  EXPECT_EQ(r.desc(2), 1);
  EXPECT_EQ(r.desc(3), 3);
}

TEST(GenealogySimulation, ManyLineagesInATinyNodeMergeInOneGeneration) {
  // Forty lineages in a node of one haploid gene: all merge in generation 1
  // and every record stays consistent (no field overwritten).
  Settings s = testing::one_phase(1, 1, 1, 'b');
  s.sampled_per_deme = 40;
  World w(s);
  EXPECT_EQ(simulate_genealogy(w.ctx()), 1);
  const int mrca = w.lin.highest_node;
  EXPECT_EQ(w.node_table(mrca, 1).parent_node, 0);
  int edges = 0;
  for (int n = 41; n <= mrca; ++n) {
    const NodeRecord& r = w.node_table(n, 1);
    EXPECT_EQ(r.generation, 1);
    EXPECT_EQ(r.allele, kUnassignedAllele);
    for (int k = 1; k <= r.child_count; ++k) {
      EXPECT_EQ(w.node_table(r.desc(k), 1).parent_node, n);
      EXPECT_LT(r.desc(k), n);
      ++edges;
    }
  }
  EXPECT_EQ(edges, mrca - 1);  // a tree over every node
}

TEST(GenealogySimulation, NodeOfSizeZeroGivesSlotOne) {
  Settings s = testing::one_phase(1, 1, 0, 'a');
  s.sampled_per_deme = 5;
  World w(s);
  start_locus(w.ctx());
  run_generation(w.ctx());
  // Every gene drew slot 1: all merged, into a lineage with that slot.
  EXPECT_EQ(w.lin.lineage_count, 1);
  EXPECT_EQ(w.lin.parent_slots[1], 1);
}

TEST(GenealogySimulation, AbsorbingEdgeStaysOrDrawsAgain) {
  // A chain of 3 with moves of +-1 only (code 'b', M = 1), one lineage at
  // x = 1: under Absorbing2 a move to 0 leaves it at 1; under Absorbing it
  // is drawn again until it reaches 2.
  for (int edge : {1, 3}) {
    Settings s = testing::one_phase(3, 1, 50, 'b', edge);
    s.phase[0].emigration_rate = 1.0;
    s.sampled_per_deme = 2;
    World w(s, 7);
    MTRand ref(7);
    start_locus(w.ctx());
    run_generation(w.ctx());
    for (int g = 1; g <= 2; ++g) {
      int x;
      if (edge == 1) {
        int d;
        do d = axis_move_ordered(w.disp.axial_cumulative_x.data(), 1, static_cast<float>(ref.rand()));
        while (1 + d < 1);
        x = 1 + d;
        EXPECT_EQ(x, 2);
      } else {
        const int d = axis_move_ordered(w.disp.axial_cumulative_x.data(), 1, static_cast<float>(ref.rand()));
        x = 1 + d >= 1 ? 1 + d : 1;
      }
      ref.rand();  // DY on the chain
      EXPECT_EQ(w.lin.lineage_positions[g].x(), x) << edge;
    }
  }
}

TEST(GenealogySimulation, XPlusYDistanceZeroStays) {
  Settings s = testing::one_phase(5, 5, 10, 'b', 0);
  s.twoD_disp = two_d_of_name("X+YDistProb");
  s.phase[0].emigration_rate = 0.0;
  s = sampled(s, 2, 2, 2, 2, 2, 1);
  World w(s, 5);
  start_locus(w.ctx());
  run_generation(w.ctx());
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(w.lin.lineage_positions[k], w.ds.sample_positions[k]);
  }
  // One uniform per lineage for the distance, one for the slot.
  MTRand ref(5);
  for (int i = 0; i < 8; ++i) ref.next_word();
  EXPECT_EQ(w.rng.next_word(), ref.next_word());
}

TEST(GenealogySimulation, RealisedMovesAreCountedAfterTheMaps) {
  // A ring of 5 with moves of +-1 only; two genes at x = 5. A step from 5 to
  // 1 is counted under the difference 1 - 5 = -4.
  Settings s = testing::one_phase(5, 1, 100, 'b', 0);
  s.phase[0].emigration_rate = 1.0;
  s.effective_dispersal = true;
  s.xmin_sample = 5;
  s.sampled_per_deme = 2;
  bool wrapped = false;
  for (std::uint32_t seed = 1; seed < 50 && !wrapped; ++seed) {
    World w(s, seed);
    start_locus(w.ctx());
    run_generation(w.ctx());
    const int G = w.emp.G;
    std::uint64_t up = 0, wrap = 0, down = 0;
    for (int k = 1; k <= 2; ++k) {
      const int x = w.lin.lineage_positions[k].x();
      ASSERT_TRUE(x == 1 || x == 4);
      (x == 1 ? wrap : down) += 1;
    }
    EXPECT_EQ(w.emp.effective[G - 4][1], wrap);
    EXPECT_EQ(w.emp.effective[G - 1][1], down);
    EXPECT_EQ(w.emp.effective[G + 1][1], up);
    EXPECT_EQ(w.emp.effective[G][2], 2u);  // no move along y
    EXPECT_EQ(w.emp.effectiveImmigration[5][1], 2u);
    EXPECT_EQ(w.emp.allEffectiveMoves[5][1], 2u);
    wrapped = wrap > 0;
  }
  EXPECT_TRUE(wrapped);
}


TEST(GenealogySimulation, GenerationsInOneCallAreTheGenerationsOneByOne) {
  // run_generations, cut by budgets of lineage-generations, against
  // run_generation called generation by generation on a twin with the same
  // seed: after each call the same generation, draws and lineages, and at
  // the end the same genealogy. Phase starts fall inside the calls.
  struct Case {
    const char* name;
    int X, Y;
    char code;
    int edge;
    int gn1;
    int growth;    // 1: exponential growth in phase 1
    int void_period = 1;  // void nodes: the density-weighted route
    int dx_max = 3;  // beyond the lattice: no one-lap route
    // Between two calls the lineages are put off the lattice, a lap (or, on
    // a reflecting edge, a reflection) away from their cells, their origins;
    // on a reflecting edge a move from there by the one-lap form would go
    // the other way.
    bool off = false;
  };
  for (const Case& c : {Case{"torus", 7, 6, 'P', 0, 9, 0}, Case{"chain reflecting", 9, 1, '2', 2, 12, 1},
                        Case{"absorbing", 6, 5, 'g', 1, 5, 0}, Case{"chain absorbing", 10, 1, 'b', 1, 6, 1},
                        Case{"absorbing2", 6, 6, 'P', 3, 7, 0}, Case{"one deme", 1, 1, 'b', 0, 8, 1},
                        Case{"square torus", 6, 6, 'P', 0, 9, 1}, Case{"square reflecting", 6, 6, '2', 2, 9, 0},
                        Case{"square absorbing", 8, 8, 'g', 1, 5, 1},
                        Case{"void torus", 8, 8, 'P', 0, 9, 1, 2}, Case{"void reflecting", 9, 9, '2', 2, 6, 0, 3},
                        Case{"void absorbing2", 8, 8, 'P', 3, 9, 1, 2},
                        // Ranges of 16: slots of 33 x 33 cells, which have
                        // direct buckets.
                        Case{"void torus, direct buckets", 40, 40, 'P', 0, 9, 1, 2, 16},
                        Case{"void torus 2, direct buckets", 40, 36, '2', 0, 9, 0, 2, 16},
                        Case{"void torus, direct buckets, off the lattice", 40, 40, 'P', 0, 9, 0, 2, 16, true},
                        Case{"void torus, long moves", 6, 6, 'P', 0, 6, 1, 2, 9},
                        Case{"reflecting, off the lattice", 7, 6, 'P', 2, 9, 0, 1, 3, true},
                        Case{"void reflecting, off the lattice", 9, 9, 'P', 2, 6, 0, 3, 3, true}}) {
    SCOPED_TRACE(c.name);
    Settings s = testing::one_phase(c.X, c.Y, 8, c.code, c.edge);
    s.Gn1 = c.gn1;
    // Growth: the node size goes up from 12 to 60 between Gn1 and Gn2.
    s.phase[1].ContSizeChange = c.growth == 0 ? GrowthLaw::None : GrowthLaw::Exponential;
    s.phase[1].deme_size = 12;
    s.Gn2 = c.gn1 + 40;
    s.phase[2].deme_size = 60;
    for (auto& ph : s.phase) {
      ph.void_period = c.void_period;
      ph.DX_max = c.dx_max;
    }
    s = sampled(s, 2, c.Y == 1 ? 1 : 2, c.void_period, c.void_period, c.void_period, 2);
    World one(s, 99), many(s, 99);
    start_locus(one.ctx());
    start_locus(many.ctx());
    std::int64_t lg_one = 0, lg_many = 0;
    const std::int64_t budgets[] = {1, 3, 17, 2, 60, 5};
    bool moved_off = false;
    for (int call = 0; many.lin.lineage_count > 1; ++call) {
      if (c.off && call >= 2 && !moved_off) {
        for (int k = 1; k <= many.lin.lineage_count; ++k) {
          const auto e = static_cast<std::size_t>(k);
          const int x = many.lin.lineage_positions[e].x();
          if (x >= c.X) continue;
          for (World* w : {&one, &many})
            w->lin.lineage_positions[e].x() = c.edge == 2 ? 2 * c.X - x : x + c.X;
          moved_off = true;
        }
      }
      const std::int64_t budget = budgets[call % 6];
      const std::int64_t lg = run_generations(many.ctx(), budget);
      const std::int64_t start = lg_many;
      lg_many += lg;
      std::int64_t before_last = lg_one;
      while (lg_one < lg_many) {
        ASSERT_GT(one.lin.lineage_count, 1);
        before_last = lg_one;
        lg_one += one.lin.lineage_count;
        run_generation(one.ctx());
      }
      ASSERT_EQ(lg_one, lg_many) << call;
      // The call stopped at the first generation end that reached its
      // budget, or with one lineage left.
      ASSERT_TRUE(lg >= budget || many.lin.lineage_count <= 1) << call;
      ASSERT_LT(before_last - start, budget) << call;
      ASSERT_EQ(one.gen.currentGeneration, many.gen.currentGeneration) << call;
      ASSERT_EQ(one.lat.cur.deme_size, many.lat.cur.deme_size) << call;
      ASSERT_EQ(one.lin.lineage_count, many.lin.lineage_count) << call;
      ASSERT_EQ(one.lin.highest_node, many.lin.highest_node) << call;
      for (int k = 1; k <= one.lin.lineage_count; ++k) {
        const int node = one.lin.lineage_nodes[static_cast<std::size_t>(k)];
        ASSERT_EQ(node, many.lin.lineage_nodes[static_cast<std::size_t>(k)]) << call;
        ASSERT_EQ(one.lin.lineage_positions[static_cast<std::size_t>(k)],
                  many.lin.lineage_positions[static_cast<std::size_t>(k)])
            << call;
      }
      MTRand a = one.rng, b = many.rng;
      ASSERT_EQ(a.next_word(), b.next_word()) << call;
      if (call > 100000) FAIL() << "no common ancestor";
    }
    EXPECT_GT(one.gen.currentGeneration, c.gn1);
    EXPECT_EQ(moved_off, c.off);
    if (c.dx_max >= 16) {
      EXPECT_GT(many.disp.origin_tables.direct_buckets, 0);
      EXPECT_TRUE(many.disp.origin_tables.direct_moves);
    }
    for (int node = 1; node <= one.lin.highest_node; ++node) {
      const NodeRecord& r1 = one.node_table(node, 1);
      const NodeRecord& r2 = many.node_table(node, 1);
      ASSERT_EQ(r1.generation, r2.generation) << node;
      ASSERT_EQ(r1.parent_node, r2.parent_node) << node;
      ASSERT_EQ(r1.child_count, r2.child_count) << node;
      for (int k = 1; k <= r1.child_count; ++k) ASSERT_EQ(r1.desc(k), r2.desc(k)) << node;
    }
  }
}

}  // namespace
}  // namespace gridelle
