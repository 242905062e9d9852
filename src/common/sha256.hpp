#pragma once
// SHA-256 (FIPS 180-4): the digest that seals a shard record and the files
// it lists, so that the merge can tell a file or a record changed since the
// shard wrote it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace gridelle {

class Sha256 {
 public:
  Sha256();
  void update(const void* data, std::size_t size);
  void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
  // The digest of every byte given; the object is then spent.
  std::array<std::uint8_t, 32> digest();
  // The digest as 64 lower-case hexadecimal digits.
  std::string hex_digest();

 private:
  void block(const std::uint8_t* p);

  std::array<std::uint32_t, 8> h_;
  std::array<std::uint8_t, 64> buffer_{};
  std::size_t buffered_ = 0;
  std::uint64_t length_ = 0;  // bytes given
};

// The SHA-256 of `bytes`, as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

// The SHA-256 of the file at `path` and its size in bytes; false when it
// cannot be read whole.
bool sha256_file(const std::string& path, std::string& hex, std::uint64_t& size);

}  // namespace gridelle
