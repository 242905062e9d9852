// The fast routes of the hot path against the literal rules they replace:
// every route must give the same value as the rule for every input, so these
// tests go over the inputs where a difference could hide (rounding
// boundaries, thresholds, ties, tables that are not monotone or hold NaN).
#include <bit>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

#include "dispersal/cumulative.hpp"
#include "dispersal/kernels.hpp"
#include "genealogy_fixture.hpp"
#include "genealogy/genealogy.hpp"
#include "genealogy/lap_map.hpp"
#include "genealogy/node_table.hpp"
#include "lattice/boundary.hpp"
#include "random/mtrand.hpp"

namespace gridelle {
namespace {

// The uniform of word r as the rule forms it, in extended precision.
long double literal_uniform(std::uint32_t r) {
  return static_cast<long double>(r) * static_cast<long double>(MTRand::kUnit);
}

// Words where roundings to float and double change: around every power of
// two, every multiple of 2^8 and 2^11 near the top bits, and at both ends.
std::vector<std::uint32_t> rounding_words() {
  std::vector<std::uint32_t> w;
  for (std::uint64_t r = 0; r < (1u << 16); ++r) w.push_back(static_cast<std::uint32_t>(r));
  for (int e = 16; e < 32; ++e)
    for (std::int64_t d = -300; d <= 300; ++d) w.push_back(static_cast<std::uint32_t>((std::int64_t{1} << e) + d));
  for (std::int64_t d = 0; d < 70000; ++d) w.push_back(static_cast<std::uint32_t>(0xFFFFFFFFu - d));
  std::mt19937 rng(3);
  for (int i = 0; i < 200000; ++i) {
    const auto r = static_cast<std::uint32_t>(rng());
    w.push_back(r);
    // Neighbours of the half-way points of the float and double roundings.
    for (int k : {7, 8, 9, 10, 11, 12}) {
      const std::uint32_t m = (r >> k) << k;
      w.push_back(m | (1u << (k - 1)));
      w.push_back((m | (1u << (k - 1))) - 1);
      w.push_back((m | (1u << (k - 1))) + 1);
    }
  }
  return w;
}

TEST(SpeedPaths, UniformConversionsEqualTheExtendedProductRounded) {
  // The unit: 2^-32 + 2^-64, so every product is an integer times 2^-64.
  EXPECT_EQ(MTRand::kUnit, 0x1.00000001p-32);
  for (std::uint32_t r : rounding_words()) {
    const long double u = literal_uniform(r);
    ASSERT_EQ(u, static_cast<long double>(MTRand::scaled_word(r)) * 0x1p-64L) << r;
    ASSERT_EQ(MTRand::uniform_double(r), static_cast<double>(u)) << r;
    ASSERT_EQ(MTRand::uniform_float(r), static_cast<float>(u)) << r;
  }
  // The generator's own conversions follow the sequence, across regenerations.
  MTRand a(2024), b(2024);
  for (int i = 0; i < 3 * MTRand::N + 5; ++i) {
    ASSERT_EQ(a.rand_double(), static_cast<double>(b.rand()));
    ASSERT_EQ(a.rand_float(), static_cast<float>(b.rand()));
  }
}

TEST(SpeedPaths, ParentSlotEqualsTheExtendedProductRule) {
  std::mt19937 rng(5);
  for (int K : {1, 2, 3, 7, 10, 20, 99, 2000, 65535, 1 << 20, (1 << 22) - 1, 1 << 22, (1 << 22) + 1,
                (1 << 24) + 3, 0, -4}) {
    std::vector<std::uint32_t> words = {0u, 1u, 0xFFFFFFFFu, 0xFFFFFFFEu, 0x80000000u};
    for (int i = 0; i < 20000; ++i) words.push_back(static_cast<std::uint32_t>(rng()));
    // Words whose product lies just below or just above an integer, where the
    // float rounding can carry the slot up by one.
    if (K >= 1) {
      const long double per = 18446744073709551616.0L / (static_cast<long double>(K) * 4294967297.0L);
      const int steps = std::min(K, 3000);
      for (int s = 1; s <= steps; ++s) {
        const std::int64_t j = K <= 3000 ? s : static_cast<std::int64_t>(rng() % static_cast<unsigned>(K)) + 1;
        const auto r0 = static_cast<std::int64_t>(std::floor(per * static_cast<long double>(j)));
        for (std::int64_t d = -3; d <= 3; ++d) {
          const std::int64_t r = r0 + d;
          if (r >= 0 && r <= 0xFFFFFFFFll) words.push_back(static_cast<std::uint32_t>(r));
        }
      }
    }
    for (std::uint32_t r : words) ASSERT_EQ(parent_slot(r, K), parent_slot_literal(r, K)) << "K " << K << " r " << r;
  }
}

// Axial tables of many shapes: the kernels' own (running sums rounded to
// double), tables whose entries are floats (ties with the uniform), tables
// that decrease somewhere, hold NaN, or have a single entry.
std::vector<std::vector<long double>> axial_tables(std::vector<int>& dmaxes) {
  std::vector<std::vector<long double>> out;
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> unit(0, 1);
  auto add = [&](std::vector<long double> t, int dmax) {
    t.resize(static_cast<std::size_t>(2 * dmax + 2), 0.0L);
    out.push_back(std::move(t));
    dmaxes.push_back(dmax);
  };
  for (int trial = 0; trial < 60; ++trial) {
    // Up to tables too long for direct buckets.
    const int dmax = trial < 50 ? trial % 25 : trial < 56 ? 50 + 40 * (trial - 50) : 1000 + 400 * (trial - 56);
    std::vector<long double> axial_kernel(static_cast<std::size_t>(dmax) + 1);
    for (int k = 0; k <= dmax; ++k)
      axial_kernel[static_cast<std::size_t>(k)] =
          (trial % 3 == 0 && k % 2 == 1) ? 0.0L : unit(rng) / (1 + k * k);
    if (trial % 7 == 0) axial_kernel[0] = 0;
    std::vector<long double> cum(static_cast<std::size_t>(2 * dmax + 2));
    fill_axial_cumulative(axial_kernel, dmax, cum);
    add(cum, dmax);
  }
  add({0.25L, 0.25L, 0.5L, 0.75L, 1.0L}, 2);                 // ties
  add({0.0L, 0.0L, 1.0L}, 1);                                // empty intervals at the start
  add({0.5L}, 0);                                            // one entry
  add({1.0L}, 0);
  add({0.3L, 0.2L, 0.9L, 0.6L, 1.0L}, 2);                    // decreasing somewhere
  add({0.1L, std::numeric_limits<long double>::quiet_NaN(), 0.7L, 0.8L, 1.0L}, 2);
  add({std::nextafter(0.5L, 0.0L), 0.5L, std::nextafter(0.5L, 1.0L)}, 1);  // around one float
  add({0.2L, 0.4L, 1.25L}, 1);                               // above one
  return out;
}

TEST(SpeedPaths, AxialDrawOnWordsGivesTheMoveOfTheFloatUniform) {
  std::vector<int> dmaxes;
  const auto tables = axial_tables(dmaxes);
  std::mt19937 rng(23);
  for (std::size_t t = 0; t < tables.size(); ++t) {
    const int dmax = dmaxes[t];
    const long double* cum = tables[t].data();
    AxisDraw draw;
    build_axis_draw(cum, dmax, draw);
    ASSERT_EQ(draw.dmax, dmax);
    std::vector<std::uint32_t> words = {0u, 1u, 2u, 0xFFFFFFFFu, 0xFFFFFFFEu, 0x7FFFFFFFu, 0x80000000u};
    for (int i = 0; i < 3000; ++i) words.push_back(static_cast<std::uint32_t>(rng()));
    // Every threshold and its neighbours, and the edges of every bucket.
    auto around = [&](std::uint64_t v) {
      for (std::int64_t d = -2; d <= 2; ++d) {
        const std::int64_t r = static_cast<std::int64_t>(v) + d;
        if (r >= 0 && r <= 0xFFFFFFFFll) words.push_back(static_cast<std::uint32_t>(r));
      }
    };
    around(draw.lo_zero);
    for (int i = 0; i <= 2 * dmax; ++i) {
      around(draw.hi[static_cast<std::size_t>(i)]);
      around(draw.lo[static_cast<std::size_t>(i)]);
    }
    for (std::size_t b = 0; b < draw.direct.size(); b += 1 + b / 64) around(std::uint64_t{b} << draw.direct_shift);
    // The loops' draw from the word's high part (its last tempering step
    // undone: the step is its own inverse), where the shift is 20.
    const AxisDrawView view(draw);
    const bool high = !draw.direct.empty() && draw.direct_shift == 20;
    for (std::uint32_t r : words) {
      const float u = static_cast<float>(literal_uniform(r));
      ASSERT_EQ(axis_draw_move(draw, r), axis_move(cum, dmax, u)) << "table " << t << " word " << r;
      if (high) {
        ASSERT_EQ(view.move_direct_high<20>(MTRand::finish_word(r)), axis_move(cum, dmax, u))
            << "table " << t << " word " << r;
      }
      // The ordered search is the same move where the table never decreases.
      if (draw.sorted && dmax <= 100) {
        ASSERT_EQ(axis_draw_move(draw, r), axis_move_ordered(cum, dmax, u)) << "table " << t << " word " << r;
      }
    }
  }
}

TEST(SpeedPaths, AxialDrawThresholdsAreTheComparisonBoundaries) {
  // For each entry F: "u < F" holds exactly below hi, "F < u" from lo on,
  // checked at the thresholds themselves (the comparisons are monotone in
  // the word, so the boundary is all there is to check).
  std::vector<int> dmaxes;
  const auto tables = axial_tables(dmaxes);
  for (std::size_t t = 0; t < tables.size(); ++t) {
    AxisDraw draw;
    build_axis_draw(tables[t].data(), dmaxes[t], draw);
    for (int i = 0; i <= 2 * dmaxes[t]; ++i) {
      const long double F = tables[t][static_cast<std::size_t>(i)];
      const auto v = [](std::uint64_t r) {
        return static_cast<long double>(static_cast<float>(literal_uniform(static_cast<std::uint32_t>(r))));
      };
      const std::uint64_t hi = draw.hi[static_cast<std::size_t>(i)];
      const std::uint64_t lo = draw.lo[static_cast<std::size_t>(i)];
      if (hi > 0) {
        EXPECT_TRUE(v(hi - 1) < F) << t << " " << i;
      }
      if (hi <= 0xFFFFFFFFu) {
        EXPECT_FALSE(v(hi) < F) << t << " " << i;
      }
      if (lo > 0) {
        EXPECT_FALSE(F < v(lo - 1)) << t << " " << i;
      }
      if (lo <= 0xFFFFFFFFu) {
        EXPECT_TRUE(F < v(lo)) << t << " " << i;
      }
    }
  }
}

TEST(SpeedPaths, AxialDrawKnowsWhereTheTableHasMass) {
  struct Case {
    std::vector<long double> cum;
    int dmax;
    bool zero, any;
  };
  for (const Case& c : {Case{{0.2L, 0.8L, 1.0L}, 1, true, true}, Case{{0.3L, 0.3L, 1.0L}, 1, false, true},
                        Case{{0.0L, 0.0L, 0.0L}, 1, false, false}, Case{{1.0L}, 0, true, true},
                        Case{{0.0L}, 0, false, false}, Case{{0.5L, 0.4L, 1.0L}, 1, false, true},
                        Case{{-0.1L, 0.6L, 1.0L}, 1, false, true}}) {
    AxisDraw draw;
    build_axis_draw(c.cum.data(), c.dmax, draw);
    EXPECT_EQ(draw.zero_has_mass, c.zero) << c.cum[0];
    EXPECT_EQ(draw.has_mass, c.any) << c.cum[0];
  }
}

TEST(SpeedPaths, AxialDrawIsRebuiltWhenItsTableChanges) {
  std::vector<long double> a = {0.2L, 0.8L, 1.0L}, b = {0.45L, 0.55L, 1.0L};
  AxisDraw draw;
  build_axis_draw(a.data(), 1, draw);
  const std::uint32_t r = 0x60000000u;  // u = 0.375
  EXPECT_EQ(axis_draw_move(draw, r), 0);
  build_axis_draw(b.data(), 1, draw);
  EXPECT_EQ(axis_draw_move(draw, r), -1);
  EXPECT_EQ(axis_draw_move(draw, r), axis_move(b.data(), 1, static_cast<float>(literal_uniform(r))));
}

TEST(SpeedPaths, AxialDrawsAreSharedOnlyForTheSameTable) {
  // Same table: every word gives the same move from either draw. A table
  // that differs in one entry, or a range that differs, is not shared.
  const std::vector<long double> a = {0.2L, 0.8L, 1.0L}, a2 = a, b = {0.2L, 0.7L, 1.0L},
                                 c = {0.1L, 0.2L, 0.8L, 0.9L, 1.0L};
  AxisDraw da, da2, db, dc;
  build_axis_draw(a.data(), 1, da);
  build_axis_draw(a2.data(), 1, da2);
  build_axis_draw(b.data(), 1, db);
  build_axis_draw(c.data(), 2, dc);
  EXPECT_TRUE(same_axis_draw(da, da2));
  EXPECT_FALSE(same_axis_draw(da, db));
  EXPECT_FALSE(same_axis_draw(da, dc));
  for (std::uint64_t r = 0; r <= 0xFFFFFFFFu; r += 0x01000193u)
    ASSERT_EQ(axis_draw_move(da, static_cast<std::uint32_t>(r)), axis_draw_move(da2, static_cast<std::uint32_t>(r)));
}

TEST(SpeedPaths, DirectBucketOfAWordIsItsTopBits) {
  // The bucket of the uniform of word r among 4096, floor(u * 4096), is r >>
  // 20 unless the low 20 bits of r are all ones (then u may round up onto
  // the next bucket's edge): the rule of the per-origin draws on words.
  std::mt19937 rng(5);
  bool rounds_up = false;
  auto check = [&](std::uint32_t r) {
    const auto bucket = static_cast<std::uint32_t>(MTRand::uniform_double(r) * 4096);
    if ((r & 0xFFFFFu) != 0xFFFFFu) {
      ASSERT_EQ(bucket, r >> 20) << r;
    } else {
      ASSERT_TRUE(bucket == r >> 20 || bucket == (r >> 20) + 1) << r;
      rounds_up = rounds_up || bucket != r >> 20;
    }
  };
  for (std::uint32_t k = 0; k < 4096; ++k)
    for (std::uint32_t j : {0u, 1u, 0xFFFFDu, 0xFFFFEu, 0xFFFFFu}) check(k << 20 | j);
  for (int i = 0; i < 100000; ++i) check(static_cast<std::uint32_t>(rng()));
  EXPECT_TRUE(rounds_up);
  const SlotDrawView view(OriginTables{});
  EXPECT_EQ(view.direct_shift, 32);
  OriginTables t;
  t.direct_buckets = 4096;
  EXPECT_EQ(SlotDrawView(t).direct_shift, 20);
  EXPECT_EQ(SlotDrawView(t).low_mask, 0xFFFFFu);
  // The constants of the draws that need direct buckets are those of a table
  // that has them.
  t.direct_buckets = slot_direct_buckets(1024);
  EXPECT_EQ(SlotDrawView::kDirectShift, SlotDrawView(t).direct_shift);
  EXPECT_EQ(SlotDrawView::kDirectLowMask, SlotDrawView(t).low_mask);
}

TEST(SpeedPaths, SlotGuideFindsTheCellOfTheBinarySearch) {
  // Per-origin slots of void lattices (many repeated running values, the
  // empty intervals of void destinations), with the guide and without it.
  struct Case {
    int X, Y, void_period, dx_max;
    char code;
  };
  for (const Case& c : {Case{12, 12, 2, 5, 'P'}, Case{9, 9, 3, 3, '5'}, Case{10, 1, 2, 4, 'P'},
                        Case{8, 8, 2, 0, 'b'}, Case{16, 16, 4, 7, '2'}, Case{40, 40, 2, 20, '2'},
                        Case{36, 36, 3, 17, 'P'}}) {
    Settings s = testing::one_phase(c.X, c.Y, 10, c.code, 0);
    for (auto& ph : s.phase) {
      ph.void_period = c.void_period;
      ph.DX_max = c.dx_max;
    }
    testing::World w(s);
    w.lat.cur.dispersal_kernel = start_phase(1, w.s, w.lat, w.disp, w.gen, w.rng);
    build_and_report_dispersal(w.s, w.counters, w.lat, w.disp, w.con, w.run_summary);
    fill_deme_sizes(w.s, w.lat);
    fill_origin_tables(w.s, w.lat, w.disp, w.con);
    const OriginTables& t = w.disp.origin_tables;
    ASSERT_EQ(t.kind, OriginTables::Kind::Slots);
    ASSERT_GT(t.guide_buckets, 0);
    // Slots of 41 x 41 cells and more have direct buckets too, holding the
    // moves themselves up to 255 x 255 cells (the cells beyond).
    EXPECT_EQ(t.direct_buckets > 0, t.cells_per_slot() >= 1024);
    EXPECT_EQ(t.direct_moves, t.direct_buckets > 0 && t.nx <= 255 && t.ny <= 255);
    OriginTables plain = t;
    plain.guide.clear();
    plain.guide_buckets = 0;
    plain.direct.clear();
    plain.direct_buckets = 0;
    std::vector<double> us = {0.0, 1.0, 0.5};
    for (std::uint32_t r = 0; r < 4000; ++r) us.push_back(MTRand::uniform_double(r * 1073741u));
    for (std::size_t i = 0; i < t.cells.size(); i += 1 + t.cells.size() / 1500) {
      const double v = t.cells[i];
      us.push_back(v);
      us.push_back(std::nextafter(v, 0.0));
      us.push_back(std::nextafter(v, 1.0));
    }
    for (int b = 0; b <= t.guide_buckets; b += 1 + b / 50) us.push_back(static_cast<double>(b) / t.guide_buckets);
    for (int b = 0; t.direct_buckets > 0 && b <= t.direct_buckets; b += 1 + b / 200) {
      const double edge = static_cast<double>(b) / t.direct_buckets;
      us.push_back(edge);
      us.push_back(std::nextafter(edge, 0.0));
    }
    // Words for the draws on words: the edges of every direct bucket (with
    // the last word of each, whose uniform may round up into the next), the
    // words next to each cell value, and the words of the uniforms above.
    std::vector<std::uint32_t> words = {0u, 1u, 0xFFFFFFFEu, 0xFFFFFFFFu};
    for (double u : us) words.push_back(static_cast<std::uint32_t>(std::min(u, 1.0) * 4294967295.0));
    for (std::uint64_t k = 1; t.direct_buckets > 0 && k <= static_cast<std::uint64_t>(t.direct_buckets); ++k) {
      const std::uint64_t edge = k << (32 - std::bit_width(static_cast<unsigned>(t.direct_buckets)) + 1);
      for (std::uint64_t r = edge - 2; r <= edge + 1 && r <= 0xFFFFFFFFu; ++r)
        words.push_back(static_cast<std::uint32_t>(r));
    }
    for (std::size_t i = 0; i < t.cells.size(); i += 1 + t.cells.size() / 1500) {
      const auto r = static_cast<std::int64_t>(t.cells[i] * 4294967295.0);
      for (std::int64_t d = -2; d <= 2; ++d)
        if (r + d >= 0 && r + d <= 0xFFFFFFFFll) words.push_back(static_cast<std::uint32_t>(r + d));
    }
    const SlotDrawView view(t);
    // The same direct buckets holding cells, as slots wider than 255 cells
    // have them.
    OriginTables with_cells = t;
    if (t.direct_moves) {
      for (std::uint16_t& e : with_cells.direct)
        if (e != OriginTables::kDirectMixed) e = static_cast<std::uint16_t>((e & 0xFF) + (e >> 8) * t.nx);
      with_cells.direct_moves = false;
    }
    const SlotDrawView cells_view(with_cells);
    std::vector<int> x_plus(static_cast<std::size_t>(c.X + 2 + t.nx)), y_plus(static_cast<std::size_t>(c.Y + 2 + t.ny));
    for (std::size_t i = 0; i < x_plus.size(); ++i) x_plus[i] = static_cast<int>(i) - t.dx_max;
    for (std::size_t i = 0; i < y_plus.size(); ++i) y_plus[i] = static_cast<int>(i) - t.dy_max;
    long direct_hits = 0;
    for (int x0 = 0; x0 <= c.X + 1; x0 += 1 + c.X / 6)
      for (int y0 = 0; y0 <= c.Y + 1; y0 += 1 + c.Y / 6) {
        for (double u : us) {
          if (u < 0 || u > 1) continue;
          int dx1 = 7, dy1 = 7, dx2 = 8, dy2 = 8;
          origin_table_move(t, x0, y0, u, dx1, dy1);
          origin_table_move(plain, x0, y0, u, dx2, dy2);
          ASSERT_EQ(dx1, dx2) << x0 << " " << y0 << " " << u;
          ASSERT_EQ(dy1, dy2) << x0 << " " << y0 << " " << u;
        }
        for (std::uint32_t r : words) {
          int dx1 = 7, dy1 = 7, dx2 = 8, dy2 = 8;
          view.move_word(x0, y0, r, dx1, dy1);
          origin_table_move(plain, x0, y0, MTRand::uniform_double(r), dx2, dy2);
          ASSERT_EQ(dx1, dx2) << x0 << " " << y0 << " word " << r;
          ASSERT_EQ(dy1, dy2) << x0 << " " << y0 << " word " << r;
          cells_view.move_word(x0, y0, r, dx1, dy1);
          ASSERT_EQ(dx1, dx2) << x0 << " " << y0 << " word " << r;
          ASSERT_EQ(dy1, dy2) << x0 << " " << y0 << " word " << r;
          if (t.direct_buckets == 0) continue;
          // Through the slots' offsets per coordinate.
          dx1 = dy1 = 7;
          view.move_word_direct(x0, y0, r, dx1, dy1);
          ASSERT_EQ(dx1, dx2) << x0 << " " << y0 << " word " << r;
          ASSERT_EQ(dy1, dy2) << x0 << " " << y0 << " word " << r;
          dx1 = dy1 = 7;
          cells_view.move_word_direct(x0, y0, r, dx1, dy1);
          ASSERT_EQ(dx1, dx2) << x0 << " " << y0 << " word " << r;
          ASSERT_EQ(dy1, dy2) << x0 << " " << y0 << " word " << r;
          if (!t.direct_moves) continue;
          dx1 = dy1 = 7;
          view.move_word_direct<true>(x0, y0, r, dx1, dy1);
          ASSERT_EQ(dx1, dx2) << x0 << " " << y0 << " word " << r;
          ASSERT_EQ(dy1, dy2) << x0 << " " << y0 << " word " << r;
          // Destinations along tables that hold x + dx by x + dx + dx_max.
          int xf = 0, yf = 0;
          if (view.direct_destination(x0, y0, r, x_plus.data(), y_plus.data(), xf, yf)) {
            ++direct_hits;
            ASSERT_EQ(xf - x0, dx2) << x0 << " " << y0 << " word " << r;
            ASSERT_EQ(yf - y0, dy2) << x0 << " " << y0 << " word " << r;
          }
        }
      }
    if (t.direct_moves) {
      EXPECT_GT(direct_hits, 0);
    }
  }
}

TEST(SpeedPaths, OneLapDestinationsEqualTheMaps) {
  for (int n : {1, 2, 3, 5, 10, 99, 500, 50000}) {
    for (int x = -3 * n - 2; x <= 3 * n + 2; x += 1 + n / 200) {
      const int c = boundary_detail::CircularMaps::one_lap(x, n);
      if (c >= 1 && c <= n) {
        ASSERT_EQ(c, boundary_destination(EdgeRule::Circular, x, n)) << n << " " << x;
      }
      if (x > -n && x <= 2 * n) {
        ASSERT_TRUE(c >= 1 && c <= n) << n << " " << x;
        ASSERT_EQ(boundary_detail::CircularMaps::within_lap(x, n), c) << n << " " << x;
      }
      // The rule of the edge equals the maps called one by one.
      ASSERT_EQ(boundary_destination(EdgeRule::Circular, x, n),
                circular_from_below(circular_from_above(x, n), n));
      ASSERT_EQ(circular_from_above(x, n), circular_from_above_double(x, n)) << n << " " << x;
      ASSERT_EQ(circular_from_below(x, n), circular_from_below_double(x, n)) << n << " " << x;
      if (n >= 2) {
        const int r = boundary_detail::ReflectingMaps::one_lap(x, n);
        if (r >= 1 && r <= n) {
          ASSERT_EQ(r, boundary_destination(EdgeRule::Reflecting, x, n)) << n << " " << x;
        }
        if (x >= 2 - n && x <= 2 * n - 1) {
          ASSERT_EQ(boundary_detail::ReflectingMaps::within_lap(x, n), boundary_destination(EdgeRule::Reflecting, x, n)) << n << " " << x;
        }
      }
    }
  }
}

TEST(SpeedPaths, LapMapsHoldTheDestinationsOfTheMaps) {
  // Every x a lineage can reach, x = 1 - reach .. n + reach, for reaches
  // within one lap and beyond (kernels wider than the lattice), on axes of
  // size 1 and more.
  LapMap m;
  for (int n : {1, 2, 3, 7, 100}) {
    for (int reach : {0, 1, n / 2, n - 1, n, n + 1, 3 * n + 4}) {
      if (reach < 0) continue;
      m.fill<CircularEdge>(n, reach);
      for (int x = 1 - reach; x <= n + reach; ++x)
        ASSERT_EQ(m.at_origin()[x], boundary_destination(EdgeRule::Circular, x, n)) << n << " " << reach << " " << x;
      m.fill<ReflectingEdge>(n, reach);
      for (int x = 1 - reach; x <= n + reach; ++x)
        ASSERT_EQ(m.at_origin()[x], boundary_destination(EdgeRule::Reflecting, x, n)) << n << " " << reach << " " << x;
    }
  }
}

TEST(SpeedPaths, DescendantListGrowsAndNoFieldIsOverwritten) {
  NodeRecord r;
  r.generation = 17;
  r.allele = 5;
  r.letter_code = 'c';
  r.parent_node = 99;
  for (int d = 1; d <= 25; ++d) {
    r.add_child(1000 + d);
    ASSERT_EQ(r.child_count, d);
    for (int k = 1; k <= d; ++k) ASSERT_EQ(r.desc(k), 1000 + k);
  }
  EXPECT_EQ(r.generation, 17);
  EXPECT_EQ(r.allele, 5);
  EXPECT_EQ(r.letter_code, 'c');
  EXPECT_EQ(r.parent_node, 99);
  // Copies are deep.
  NodeRecord copy = r;
  copy.add_child(7);
  EXPECT_EQ(r.child_count, 25);
  EXPECT_EQ(copy.desc(26), 7);
  for (int k = 1; k <= 25; ++k) EXPECT_EQ(copy.desc(k), 1000 + k);
  // A reset record starts again; its list keeps its capacity.
  const std::size_t capacity = r.extra->capacity();
  r.reset();
  EXPECT_EQ(r.child_count, 0);
  EXPECT_EQ(r.allele, kUnassignedAllele);
  for (int d = 1; d <= 25; ++d) r.add_child(d);
  EXPECT_EQ(r.extra->capacity(), capacity);
  EXPECT_EQ(r.desc(25), 25);
  // In the table too, records are one cache line each.
  std::ostringstream out, err;
  std::istringstream in;
  Console con(out, err, in, false);
  NodeTable table;
  table.allocate(con, 3, 2);
  table(4, 1) = copy;
  EXPECT_EQ(table(4, 1).desc(26), 7);
  EXPECT_EQ(table(4, 2).child_count, 0);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&table(1, 1)) % 64, 0u);
}

}  // namespace
}  // namespace gridelle
