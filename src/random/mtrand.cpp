#include "random/mtrand.hpp"

#include <cstdio>
#include <ctime>

namespace gridelle {

MTRand::MTRand() { seed_startup(); }

void MTRand::initialise(std::uint32_t s) {
  words_[0] = s;
  for (int i = 1; i < N; ++i) {
    const std::uint32_t prev = words_[i - 1];
    words_[i] = 1812433253u * (prev ^ (prev >> 30)) + static_cast<std::uint32_t>(i);
  }
}

void MTRand::reload() {
  // Branch-free twist, so that the compiler turns the loops into vector code:
  // within each loop the words read at k + 1 and k + M (or k + M - N) are
  // either not yet rewritten or rewritten at least 227 steps earlier, so
  // blocks of consecutive k are independent.
  auto twist = [](std::uint32_t u, std::uint32_t v, std::uint32_t m) {
    const std::uint32_t x = (u & 0x80000000u) | (v & 0x7fffffffu);
    return m ^ (x >> 1) ^ ((0u - (v & 1u)) & 0x9908b0dfu);
  };
  std::uint32_t* const w = words_.data();
  for (int k = 0; k < N - M; ++k) w[k] = twist(w[k], w[k + 1], w[k + M]);
  for (int k = N - M; k < N - 1; ++k) w[k] = twist(w[k], w[k + 1], w[k + M - N]);
  w[N - 1] = twist(w[N - 1], w[0], w[M - 1]);
  cursor_ = 0;
}

void MTRand::seed_value(std::uint32_t s) {
  initialise(s);
  reload();
}

void MTRand::seed_key(std::span<const std::uint32_t> key) {
  initialise(19650218u);
  int i = 1;
  std::size_t j = 0;
  const std::size_t key_len = key.empty() ? 1 : key.size();
  for (int k = (N > static_cast<int>(key_len) ? N : static_cast<int>(key_len)); k > 0; --k) {
    const std::uint32_t prev = words_[i - 1];
    const std::uint32_t kj = key.empty() ? 0u : key[j];
    words_[i] = (words_[i] ^ ((prev ^ (prev >> 30)) * 1664525u)) + kj + static_cast<std::uint32_t>(j);
    ++i;
    ++j;
    if (i >= N) {
      words_[0] = words_[N - 1];
      i = 1;
    }
    if (j >= key_len) j = 0;
  }
  for (int k = N - 1; k > 0; --k) {
    const std::uint32_t prev = words_[i - 1];
    words_[i] = (words_[i] ^ ((prev ^ (prev >> 30)) * 1566083941u)) - static_cast<std::uint32_t>(i);
    ++i;
    if (i >= N) {
      words_[0] = words_[N - 1];
      i = 1;
    }
  }
  words_[0] = 0x80000000u;
  reload();
}

void MTRand::seed_startup() {
  std::array<std::uint32_t, N> key{};
  std::size_t got = 0;
  if (std::FILE* f = std::fopen("/dev/urandom", "rb")) {
    while (got < key.size() && std::fread(&key[got], sizeof(std::uint32_t), 1, f) == 1) ++got;
    std::fclose(f);
  }
  if (got == key.size()) {
    seed_key(key);
    return;
  }
  // Hash of the calendar time and the processor time, byte by byte.
  const auto t = static_cast<std::uint32_t>(std::time(nullptr));
  const auto c = static_cast<std::uint32_t>(std::clock());
  auto hash = [](std::uint32_t v) {
    std::uint32_t h = 0;
    for (int b = 0; b < 4; ++b) h = h * 257u + ((v >> (8 * b)) & 0xffu);
    return h;
  };
  seed_value((hash(t) + differ_++) ^ hash(c));
}

}  // namespace gridelle
