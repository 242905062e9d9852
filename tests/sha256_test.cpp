// SHA-256 against the test vectors of FIPS 180-4 and at the lengths where the
// padding takes one block or two, fed whole and in pieces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/sha256.hpp"
#include "support/test_paths.hpp"

namespace gridelle {
namespace {

struct Vector {
  std::string message;
  const char* digest;
};

const std::vector<Vector>& vectors() {
  static const std::vector<Vector> v = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      // 55 bytes leave room for the length in the last block, 56 do not.
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
      {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {std::string(119, 'a'), "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
  };
  return v;
}

TEST(Sha256, StandardVectorsWholeAndInPieces) {
  for (const Vector& v : vectors()) {
    const std::string what = "length " + std::to_string(v.message.size());
    EXPECT_EQ(sha256_hex(v.message), v.digest) << what;
    // Pieces smaller than a block, of a block and across two blocks.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{63}, std::size_t{64},
                                    std::size_t{65}, std::size_t{70}}) {
      Sha256 h;
      for (std::size_t at = 0; at < v.message.size(); at += piece)
        h.update(std::string_view(v.message).substr(at, piece));
      EXPECT_EQ(h.hex_digest(), v.digest) << what << " in pieces of " << piece;
    }
  }
}

TEST(Sha256, FileDigestAndSize) {
  const auto dir = testing::scratch_dir("sha256_file");
  for (const Vector& v : vectors()) {
    testing::write_file(dir / "f", v.message);
    std::string hex;
    std::uint64_t size = 1;
    ASSERT_TRUE(sha256_file((dir / "f").string(), hex, size));
    EXPECT_EQ(hex, v.digest);
    EXPECT_EQ(size, v.message.size());
  }
  std::string hex;
  std::uint64_t size = 0;
  EXPECT_FALSE(sha256_file((dir / "none").string(), hex, size));
}

}  // namespace
}  // namespace gridelle
