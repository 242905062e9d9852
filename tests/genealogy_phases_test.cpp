#include <gtest/gtest.h>

#include <cmath>

#include "genealogy/phases.hpp"
#include "genealogy_fixture.hpp"
#include "lattice/boundary.hpp"
#include "support/config_codes.hpp"

namespace gridelle {
namespace {

using testing::World;

// Size of the current generation g inside a run of phases: installs the
// phase when g starts one, then applies the continuous change.
int size_at(World& w, int g) {
  w.gen.currentGeneration = g;
  if (starts_phase(w.s, g)) start_phase(g, w.s, w.lat, w.disp, w.gen, w.rng);
  if (w.gen.ContSizeChange != GrowthLaw::None) ComputeDemeSize(w.lat, w.gen);
  return w.lat.cur.deme_size;
}

Settings two_phases(int d0, int d1, int gn1, GrowthLaw law) {
  Settings s = testing::one_phase(10, 10, d0, 'b');
  s.phase[0].ContSizeChange = law;
  s.phase[1].deme_size = d1;
  s.Gn1 = gn1;
  return s;
}

TEST(GenealogyPhases, LinearChange) {
  // 10 -> 5 over 100 generations: the integer rate -5/100 is 0.
  World a(two_phases(10, 5, 100, GrowthLaw::Linear));
  for (int g = 1; g < 100; ++g) ASSERT_EQ(size_at(a, g), 10) << g;
  EXPECT_EQ(size_at(a, 100), 5);
  EXPECT_EQ(size_at(a, 101), 5);
  // 10 -> 110 over 50: rate 2, size 60 at generation 25.
  World b(two_phases(10, 110, 50, GrowthLaw::Linear));
  for (int g = 1; g <= 25; ++g) size_at(b, g);
  EXPECT_EQ(b.gen.growth.growthRate, 2.0);
  EXPECT_EQ(b.lat.cur.deme_size, 60);
  EXPECT_EQ(size_at(b, 49), 108);
}

TEST(GenealogyPhases, ExponentialAndLogisticChange) {
  // Phase 1 from 100 at Gn1 = 10 to 1000 at Gn2 = 110.
  Settings s = testing::one_phase(10, 10, 100, 'b');
  s.phase[1].deme_size = 100;
  s.phase[1].ContSizeChange = GrowthLaw::Exponential;
  s.phase[2].deme_size = 1000;
  s.Gn1 = 10;
  s.Gn2 = 110;
  World w(s);
  for (int g = 1; g <= 60; ++g) size_at(w, g);
  EXPECT_DOUBLE_EQ(w.gen.growth.growthRate, std::log(10.0) / 100);
  EXPECT_EQ(w.lat.cur.deme_size, 316);
  EXPECT_EQ(size_at(w, 110), 1000);
  // Phase 0 from 100 to 1000 at Gn1 = 50: the ratio and its logarithm in
  // single precision.
  World e(two_phases(100, 1000, 50, GrowthLaw::Exponential));
  size_at(e, 1);
  EXPECT_EQ(e.gen.growth.growthRate, static_cast<double>(std::log(10.0f)) / 50);
  EXPECT_EQ(e.lat.cur.deme_size, static_cast<int>(std::floor(100 * std::exp(e.gen.growth.growthRate))));
  // Logistic from 10 towards 1000 at rate 0.1.
  Settings l = two_phases(10, 1000, kNeverGn, GrowthLaw::Logistic);
  l.phase[0].LogisticGrowthRate = 0.1;
  World lg(l);
  EXPECT_EQ(size_at(lg, 1), static_cast<int>(std::floor(1000 / (99 * std::exp(-0.1) + 1))));
  lg.gen.currentGeneration = 0;
  ComputeDemeSize(lg.lat, lg.gen);
  EXPECT_EQ(lg.lat.cur.deme_size, 10);
  lg.gen.currentGeneration = 200;
  ComputeDemeSize(lg.lat, lg.gen);
  EXPECT_EQ(lg.lat.cur.deme_size, 999);
}

// A logistic change with a negative rate towards a smaller size passes
// through infinity (generation 10 here) and then below 0: the demes hold the
// largest size a deme may have, then none, and the run's page draws the same.
TEST(GenealogyPhases, LogisticThroughInfinityIsHeldWithinBounds) {
  Settings l = two_phases(100, 50, kNeverGn, GrowthLaw::Logistic);
  l.phase[0].LogisticGrowthRate = -std::log(2.0) / 10;
  World w(l);
  for (int g = 1; g < 9; ++g) size_at(w, g);
  const int largest = static_cast<int>(kMaxGenesPerDeme / l.ploidy);
  EXPECT_EQ(w.gen.growth.largest_size, largest);
  EXPECT_EQ(size_at(w, 9), 746);
  EXPECT_EQ(size_at(w, 10), largest);
  EXPECT_EQ(size_at(w, 11), 0);
  EXPECT_EQ(size_at(w, 500), 0);
  EXPECT_EQ(deme_size_at(w.gen.growth, 10), largest);
}

TEST(GenealogyPhases, NoChangeAfterPhaseThree) {
  Settings s = testing::one_phase(10, 10, 100, 'b');
  s.phase[2].ContSizeChange = GrowthLaw::Linear;
  s.phase[3].deme_size = 7;
  s.Gn1 = 5;
  s.Gn2 = 10;
  s.Gn3 = 20;
  World w(s);
  for (int g = 1; g <= 20; ++g) size_at(w, g);
  EXPECT_EQ(w.gen.ContSizeChange, GrowthLaw::None);
  EXPECT_EQ(w.lat.cur.deme_size, 7);
  EXPECT_EQ(size_at(w, 500), 7);
}

TEST(GenealogyPhases, PhaseOfAGeneration) {
  Settings s = testing::one_phase(10, 10, 10, 'b');
  s.Gn1 = 5;
  s.Gn2 = 5;
  s.Gn3 = 9;
  EXPECT_EQ(phase_of_generation(s, 4), 0);
  EXPECT_EQ(phase_of_generation(s, 5), 2);  // the later phase wins
  EXPECT_EQ(phase_of_generation(s, 8), 2);
  EXPECT_EQ(phase_of_generation(s, 9), 3);
  s.Gn1 = 1;
  EXPECT_EQ(phase_of_generation(s, 1), 1);
}

Settings growing(int void_period1, bool random) {
  Settings s = testing::one_phase(10, 10, 10, 'b');
  s.phase[1].phase_lattice_x = 30;
  s.phase[1].phase_lattice_y = 30;
  s.phase[1].void_period = void_period1;
  set_kernel(s.phase[1], 'b');
  s.max_lattice_x = s.max_lattice_y = 30;
  s.Gn1 = 50;
  s.random_translation = random;
  return s;
}

TEST(GenealogyPhases, TranslationIntoALargerLattice) {
  World w(growing(1, false));
  start_phase(1, w.s, w.lat, w.disp, w.gen, w.rng);
  EXPECT_EQ(w.lat.cur.lattice_x, 10);
  start_phase(50, w.s, w.lat, w.disp, w.gen, w.rng);
  EXPECT_EQ(w.lat.cur.translationx, 10);
  EXPECT_EQ(w.lat.cur.translationy, 10);
  EXPECT_EQ(w.lat.cur.lattice_x, 30);
  // A lineage at (3, 7) starts the phase at (13, 17).
  EXPECT_EQ(boundary_origin(EdgeRule::Circular, 3, 30, w.lat.cur.translationx), 13);
  EXPECT_EQ(boundary_origin(EdgeRule::Circular, 7, 30, w.lat.cur.translationy), 17);
  // With period 3 in the new phase the shift 10 becomes 9.
  World v(growing(3, false));
  start_phase(1, v.s, v.lat, v.disp, v.gen, v.rng);
  start_phase(50, v.s, v.lat, v.disp, v.gen, v.rng);
  EXPECT_EQ(v.lat.cur.translationx, 9);
  EXPECT_EQ(v.lat.cur.translationy, 9);
  // Random shifts: floor(U * 10), x first then y.
  World r(growing(1, true), 99);
  MTRand ref(99);
  start_phase(1, r.s, r.lat, r.disp, r.gen, r.rng);
  start_phase(50, r.s, r.lat, r.disp, r.gen, r.rng);
  const int tx = static_cast<int>(std::floor(ref.rand() * 10));
  const int ty = static_cast<int>(std::floor(ref.rand() * 10));
  EXPECT_EQ(r.lat.cur.translationx, tx);
  EXPECT_EQ(r.lat.cur.translationy, ty);
  EXPECT_EQ(r.rng.next_word(), ref.next_word());
  // The phase start resets the rebuild flags and the sums.
  r.disp.kernel_built = r.disp.axial_tables_filled = 1;
  r.disp.sig = 3;
  start_phase(50, r.s, r.lat, r.disp, r.gen, r.rng);
  EXPECT_EQ(r.disp.kernel_built, 0);
  EXPECT_EQ(r.disp.axial_tables_filled, 0);
  EXPECT_EQ(r.disp.sig, 0.0L);
}

TEST(GenealogyPhases, EveryLocusStartsOnThePhaseZeroLattice) {
  // Phase 1 starts at generation 1: its translation is taken from the
  // lattice of phase 0 in every locus.
  Settings s = growing(1, false);
  s.Gn1 = 1;
  s.n_locus = 2;
  s.sampled_per_deme = 2;
  World w(s);
  for (int locus = 1; locus <= 2; ++locus) {
    w.new_locus(locus);
    start_locus(w.ctx());
    w.gen.currentGeneration = 1;
    move_lineages(w.ctx());
    EXPECT_EQ(w.lat.cur.translationx, 10) << locus;
    EXPECT_EQ(w.lat.cur.lattice_x, 30);
    while (w.lin.lineage_count > 1) run_generation(w.ctx());
  }
}

}  // namespace
}  // namespace gridelle
