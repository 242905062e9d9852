#include "random/mtrand.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>

namespace gridelle {
namespace {

TEST(MTRand, ValueSeedingMatchesReferenceOverSeveralRegenerations) {
  const std::int64_t negative_seed = -12345;  // taken modulo 2^32
  for (std::uint32_t seed : {0u, 1u, 5489u, static_cast<std::uint32_t>(negative_seed)}) {
    MTRand mt(seed);
    std::mt19937 reference(seed);
    for (int i = 0; i < 4 * 624 + 17; ++i) ASSERT_EQ(mt.next_word(), reference()) << "seed " << seed << " draw " << i;
  }
}

TEST(MTRand, HighPartOfAWordHoldsItsTopBitsAndFinishesToIt) {
  MTRand a(4357), b(4357);
  bool low_differs = false;
  for (int i = 0; i < 3 * 624 + 5; ++i) {
    const std::uint32_t h = a.next_word_high();
    const std::uint32_t w = b.next_word();
    ASSERT_EQ(MTRand::finish_word(h), w) << "draw " << i;
    ASSERT_EQ(h >> MTRand::kHighBits, w >> MTRand::kHighBits) << "draw " << i;
    low_differs = low_differs || h != w;
  }
  // The high part is not the word itself: the last step does change it.
  EXPECT_TRUE(low_differs);
}

TEST(MTRand, ReseedingRestartsTheSequence) {
  MTRand mt(7);
  for (int i = 0; i < 1000; ++i) mt.next_word();
  mt.seed_value(7);
  std::mt19937 reference(7);
  for (int i = 0; i < 700; ++i) ASSERT_EQ(mt.next_word(), reference());
}

TEST(MTRand, KeySeedingReproducesThePublishedOutputs) {
  const std::array<std::uint32_t, 4> key{0x123, 0x234, 0x345, 0x456};
  MTRand mt(0);
  mt.seed_key(key);
  const std::array<std::uint32_t, 5> expected{1067595299u, 955945823u, 477289528u, 4107218783u,
                                              4228976476u};
  for (std::uint32_t e : expected) EXPECT_EQ(mt.next_word(), e);
  // The published list goes on; draw 1000 of it ends with 3460025646.
  MTRand again(0);
  again.seed_key(key);
  std::uint32_t last = 0;
  for (int i = 0; i < 1000; ++i) last = again.next_word();
  EXPECT_EQ(last, 3460025646u);
}

TEST(MTRand, UniformCoversTheClosedUnitInterval) {
  EXPECT_EQ(static_cast<long double>(0u) * MTRand::kUnit, 0.0L);
  EXPECT_EQ(static_cast<double>(static_cast<long double>(4294967295u) * MTRand::kUnit), 1.0);
  EXPECT_EQ(static_cast<float>(static_cast<long double>(4294967295u) * MTRand::kUnit), 1.0f);
  EXPECT_EQ(MTRand::kUnit, 2.3283064370807974e-10);
  MTRand mt(5489);
  std::mt19937 reference(5489);
  for (int i = 0; i < 100; ++i) {
    const long double u = mt.rand();
    EXPECT_EQ(u, static_cast<long double>(reference()) * static_cast<long double>(MTRand::kUnit));
    EXPECT_GE(u, 0.0L);
    EXPECT_LE(u, 1.0L);
  }
}

TEST(MTRand, StartupSeedingNeverInfluencesAnExplicitSeed) {
  MTRand a;
  MTRand b;
  a.seed_value(42);
  b.seed_value(42);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(a.next_word(), b.next_word());
}

}  // namespace
}  // namespace gridelle
