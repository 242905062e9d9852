#pragma once
// Mersenne Twister MT19937 with the 2002 seeding procedures. The program makes
// one kind of draw from it: a uniform U on the closed interval [0, 1],
// U = r * c with r the next 32-bit output and c the double nearest
// 1/4294967295. The product is formed in extended precision and handed back
// as such; each caller keeps it in double or rounds it to float.
#include <array>
#include <cstdint>
#include <span>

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

  std::uint32_t next_word() {
    if (remaining_ == 0) reload();
    --remaining_;
    std::uint32_t y = words_[cursor_++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
  }

  // Uniform on [0, 1], in extended precision.
  long double rand() { return static_cast<long double>(next_word()) * static_cast<long double>(kUnit); }
  // Conversions the callers use.
  double rand_double() { return static_cast<double>(rand()); }
  float rand_float() { return static_cast<float>(rand()); }

 private:
  void initialise(std::uint32_t s);
  void reload();

  std::array<std::uint32_t, N> words_{};
  int cursor_ = 0;
  std::int32_t remaining_ = 0;
  std::uint32_t differ_ = 0;  // varies successive clock seeds
};

}  // namespace gridelle
