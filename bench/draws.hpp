#pragma once
// Counting and timing uniform draws from outside the simulation.
//
// The simulation receives its generator by reference and the generator has no
// counter. Draws are counted after the fact instead: a copy of the generator
// taken before a stretch of simulation is stepped, one output word at a time,
// until it is in the same state as the generator after that stretch. MTRand
// is a plain value (624 words, a cursor and two counters), so two generators
// are in the same state exactly when their bytes are equal; along one output
// sequence no state repeats within the period, so the number of steps is the
// number of words the simulation drew. A uniform U is one word.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <type_traits>

#include "random/mtrand.hpp"

namespace gridelle::bench {

static_assert(std::is_trivially_copyable_v<MTRand>, "generator states are compared byte by byte");

inline bool same_state(const MTRand& a, const MTRand& b) {
  return std::memcmp(&a, &b, sizeof(MTRand)) == 0;
}

// Number of words drawn to go from `from` to `to` (which must lie later on
// the same output sequence), or -1 if `to` is not reached within `limit`
// words. Costs one output word per word counted.
inline std::int64_t draws_between(MTRand from, const MTRand& to, std::int64_t limit = std::int64_t{1} << 42) {
  if (same_state(from, to)) return 0;
  // Compare whole states only where the next word of `to` comes out.
  MTRand to1 = to;
  const std::uint32_t next = to1.next_word();
  for (std::int64_t n = 1; n <= limit; ++n)
    if (from.next_word() == next && same_state(from, to1)) return n - 1;
  return -1;
}

// One uniform the way the program draws it (the word times the double
// nearest 1/4294967295, in extended precision), kept in double as most
// callers do: MTRand::uniform_double gives that value without the extended
// product. The same conversion serves std::mt19937, so that the two
// generators are compared in the same loop and differ only by their words.
inline double uniform(MTRand& g) { return g.rand_double(); }
inline double uniform(std::mt19937& g) { return MTRand::uniform_double(static_cast<std::uint32_t>(g())); }

// The tight loop: n uniforms summed into four independent accumulators (so
// that the additions do not form one long dependency chain).
template <class Gen>
double draw_uniforms(Gen& g, std::int64_t n) {
  double a0 = 0, a1 = 0, a2 = 0, a3 = 0;
  std::int64_t i = 0;
  for (; i + 4 <= n; i += 4) {
    a0 += uniform(g);
    a1 += uniform(g);
    a2 += uniform(g);
    a3 += uniform(g);
  }
  for (; i < n; ++i) a0 += uniform(g);
  const double sum = a0 + a1 + a2 + a3;
  benchmark::DoNotOptimize(sum);
  return sum;
}

}  // namespace gridelle::bench
