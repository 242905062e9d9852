#include "mutation/genotype_matrix.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace gridelle {
namespace {

TEST(GenotypeMatrix, WidthIsTheNarrowestThatHoldsTheRange) {
  struct Case {
    int low, high, width;
  };
  for (const Case c : {Case{1, 2, 1}, Case{-128, 127, 1}, Case{0, 128, 2}, Case{-129, 0, 2},
                       Case{-32768, 32767, 2}, Case{1, 32768, 4}, Case{-32769, 1, 4}, Case{INT_MIN, INT_MAX, 4}})
    EXPECT_EQ(GenotypeMatrix::width_for(c.low, c.high), c.width) << c.low << ".." << c.high;
}

// Loci stored one by one come back unchanged, the earlier ones too when a
// later locus widens the matrix (1 -> 2 -> 4 bytes, and 1 -> 4 at once).
TEST(GenotypeMatrix, RoundTripAcrossWidening) {
  const std::vector<std::vector<int>> series = {
      {1, 2, 2, 1}, {-5, 0, 127, -128}, {300, -300, 0, 1}, {70000, -70000, 111, 2}};
  const std::vector<std::vector<int>> jump = {{0, 1, -1, 111}, {1 << 20, 0, 5, -(1 << 20)}};
  for (const auto& loci : {series, jump}) {
    const int n_genes = 4;
    const int n_locus = static_cast<int>(loci.size());
    GenotypeMatrix m;
    m.start(n_genes, n_locus, 1);
    std::vector<int> widths;
    for (int l = 1; l <= n_locus; ++l) {
      const std::vector<int>& v = loci[static_cast<std::size_t>(l - 1)];
      m.store(l, [&](int g) { return v[static_cast<std::size_t>(g - 1)]; });
      widths.push_back(m.width());
      for (int k = 1; k <= l; ++k) {
        for (int g = 1; g <= n_genes; ++g) {
          EXPECT_EQ(m(g, k), loci[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(g - 1)])
              << "gene " << g << " locus " << k << " after locus " << l;
        }
      }
    }
    const std::vector<int> expected = n_locus == 4 ? std::vector<int>{1, 1, 2, 4} : std::vector<int>{1, 4};
    EXPECT_EQ(widths, expected);
  }
}

// A new data set starts from the width it is given, whatever the last one
// widened to.
TEST(GenotypeMatrix, StartSetsTheWidthAgain) {
  GenotypeMatrix m;
  m.start(2, 1, 1);
  m.store(1, [](int g) { return g == 1 ? 0 : 40000; });
  EXPECT_EQ(m.width(), 4);
  m.start(3, 2, 2);
  EXPECT_EQ(m.width(), 2);
  m.store(2, [](int g) { return g == 1 ? -7 : 9; });
  EXPECT_EQ(m(1, 2), -7);
  EXPECT_EQ(m(3, 2), 9);
}

}  // namespace
}  // namespace gridelle
