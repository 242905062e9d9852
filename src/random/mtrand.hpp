#pragma once
// Mersenne Twister MT19937 with the 2002 seeding procedures. The program makes
// one kind of draw from it: a uniform U on the closed interval [0, 1],
// U = r * c with r the next 32-bit output and c the double nearest
// 1/4294967295. The product is formed in extended precision and handed back
// as such; each caller keeps it in double or rounds it to float.
#include <array>
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

namespace gridelle {

class MTRand {
 public:
  static constexpr int N = 624;
  static constexpr int M = 397;
  // The double nearest 1/4294967295 (2^-32 + 2^-64 rounded to double).
  static constexpr double kUnit = 1.0 / 4294967295.0;

  // Start-up seeding: 624 words of /dev/urandom, or a hash of the clocks.
  MTRand();
  explicit MTRand(std::uint32_t seed) { seed_value(seed); }

  void seed_value(std::uint32_t s);
  void seed_key(std::span<const std::uint32_t> key);
  // Start-up seeding as done at construction.
  void seed_startup();

  // Always inlined: it is a few instructions, called in every loop that
  // draws.
  __attribute__((always_inline)) std::uint32_t next_word() { return finish_word(next_word_high()); }

  // The next word as next_word draws it, but for the last step of the
  // tempering, which changes only bits 0..13: bits 14..31 are the word's.
  // For callers that read only those (a bucket of the top bits); they get
  // the whole word from finish_word when they need it.
  __attribute__((always_inline)) std::uint32_t next_word_high() {
    // One counter only: a second one would lengthen the chain from one draw
    // to the next.
    if (cursor_ >= static_cast<std::size_t>(N)) reload();
    std::uint32_t y = words_[cursor_++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    return y;
  }
  static constexpr std::uint32_t finish_word(std::uint32_t high) { return high ^ (high >> 18); }
  // Bits from kHighBits up of next_word_high() are the word's.
  static constexpr int kHighBits = 14;

  // Uniform on [0, 1], in extended precision.
  long double rand() { return static_cast<long double>(next_word()) * static_cast<long double>(kUnit); }
  // Conversions the callers use: the value of rand() rounded to double or to
  // float, computed without the extended-precision unit (see uniform_double
  // and uniform_float).
  double rand_double() { return uniform_double(next_word()); }
  float rand_float() { return uniform_float(next_word()); }

  // kUnit is 2^-32 + 2^-64 exactly (the next term of 1/(2^32 - 1) is below
  // half an ulp), so r * kUnit is the 64-bit integer r * (2^32 + 1) times
  // 2^-64: the extended product (64-bit significand) is exact, and U
  // rounded to double or float is that integer rounded once.
  static constexpr std::uint64_t scaled_word(std::uint32_t r) {
    return (static_cast<std::uint64_t>(r) << 32) | r;
  }
  // static_cast<double>(r * kUnit in extended precision). The double product
  // r * kUnit is the exact product rounded once to double: the same value.
  static double uniform_double(std::uint32_t r) {
#if FLT_EVAL_METHOD == 0 && LDBL_MANT_DIG >= 64
    return static_cast<double>(r) * kUnit;
#else
    return static_cast<double>(static_cast<long double>(r) * static_cast<long double>(kUnit));
#endif
  }
  // static_cast<float>(r * kUnit in extended precision): the 64-bit integer
  // w = r * (2^32 + 1) rounded once to float. w >> 1 with its lowest bit
  // ORed in keeps the rounding (w >= 2^32 for r >= 1, so the two low bits
  // lie far below the 24 bits kept and only their "not zero" matters) and
  // fits a signed conversion; times 2^-63 is exact.
  static float uniform_float(std::uint32_t r) {
#if FLT_EVAL_METHOD == 0 && LDBL_MANT_DIG >= 64
    const std::uint64_t w = scaled_word(r);
    return static_cast<float>(static_cast<std::int64_t>((w >> 1) | (w & 1u))) * 0x1p-63f;
#else
    return static_cast<float>(static_cast<long double>(r) * static_cast<long double>(kUnit));
#endif
  }

 private:
  void initialise(std::uint32_t s);
  void reload();

  std::array<std::uint32_t, N> words_{};
  // Next word of words_ (N: regenerate first). Not an int: the simulation
  // stores ints between draws, and a counter of another type cannot be one
  // of them, so the compiler keeps it in a register across those stores.
  std::size_t cursor_ = N;
  std::uint32_t differ_ = 0;  // varies successive clock seeds
  std::uint32_t unused_ = 0;  // no padding: equal states have equal bytes
};

static_assert(MTRand::kUnit == 0x1.00000001p-32, "the unit is 2^-32 + 2^-64");
static_assert(std::has_unique_object_representations_v<MTRand>, "states compare by their bytes");

}  // namespace gridelle
