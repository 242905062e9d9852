#pragma once
// A coordinate record: four 32-bit integers, x in entry 1 and y in entry 2
// (entries 0 and 3 are not used), as the lattice tables hold them.
#include <array>
#include <cstdint>

namespace gridelle {

struct Coord {
  std::array<std::int32_t, 4> e{};
  std::int32_t& x() { return e[1]; }
  std::int32_t& y() { return e[2]; }
  std::int32_t x() const { return e[1]; }
  std::int32_t y() const { return e[2]; }
  void set(std::int32_t xv, std::int32_t yv) {
    e[1] = xv;
    e[2] = yv;
  }
  friend bool operator==(const Coord&, const Coord&) = default;
};

}  // namespace gridelle
