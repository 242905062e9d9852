#include <gtest/gtest.h>

#include "genealogy/termination.hpp"
#include "genealogy_fixture.hpp"
#include "support/config_codes.hpp"

namespace gridelle {
namespace {

Settings base(int X, int Y, char code, int edge, double emigration_rate) {
  Settings s = testing::one_phase(X, Y, 5, code, edge);
  s.phase[0].emigration_rate = emigration_rate;
  s.dim_sample1 = 2;
  s.dim_sample2 = 1;
  s.sample_spacing = 1;
  s.sampled_per_deme = 1;
  return s;
}

bool refused(Settings s, const Matrix<int>* deme_sizes = nullptr) {
  testing::derive(s);
  return !genealogy_never_ends(s, deme_sizes).empty();
}

TEST(GenealogyTermination, UsualSettingsPass) {
  for (int edge : {0, 1, 2, 3}) {
    EXPECT_FALSE(refused(base(10, 10, 'g', edge, 0.5))) << edge;
    EXPECT_FALSE(refused(base(10, 1, '2', edge, 0.5))) << edge;
    Settings v = base(12, 12, 'P', edge, 0.5);
    v.phase[0].void_period = 2;
    v.xmin_sample = 2;
    v.ymin_sample = 2;
    v.sample_spacing = 2;
    EXPECT_FALSE(refused(v)) << edge;
  }
  Settings xy = base(6, 6, 'P', 1, 0.5);
  xy.twoD_disp = two_d_of_name("X+YDistProb");
  EXPECT_FALSE(refused(xy));
  Settings g = base(6, 6, 'g', 0, 0.5);
  g.twoD_disp = two_d_of_name("1DProductWithoutm0");
  EXPECT_FALSE(refused(g));
}

TEST(GenealogyTermination, NoMoveBetweenSampledDemes) {
  EXPECT_TRUE(refused(base(10, 10, 'b', 0, 0.0)));
  EXPECT_TRUE(refused(base(10, 10, 'P', 1, 0.0)));
  // A sample within one deme coalesces without moving.
  Settings one = base(10, 10, 'b', 0, 0.0);
  one.dim_sample1 = 1;
  one.sampled_per_deme = 3;
  EXPECT_FALSE(refused(one));
  // ... unless a later phase may hold the lineages anywhere.
  Settings later = one;
  later.Gn1 = 100;
  later.build_dispersal_once = false;
  later.phase[1].emigration_rate = 0.0;
  EXPECT_TRUE(refused(later));
  later.phase[1].emigration_rate = 0.3;
  EXPECT_FALSE(refused(later));
}

TEST(GenealogyTermination, SichelMixtureWithoutSpread) {
  Settings s = base(9, 9, 'S', 0, 0.5);
  s.phase[0].Sichel_Gamma = -1.5;
  s.phase[0].Sichel_Omega = 0.8;
  s.phase[0].Sichel_Xi = 2;
  EXPECT_FALSE(refused(s));
  s.phase[0].Sichel_Xi = 0;  // no lineage ever moves
  EXPECT_TRUE(refused(s));
}

TEST(GenealogyTermination, RangeShorterThanTheVoidPeriod) {
  Settings v = base(9, 9, 'b', 0, 0.5);
  v.phase[0].void_period = 3;
  v.xmin_sample = 3;
  v.ymin_sample = 3;
  v.sample_spacing = 3;
  EXPECT_TRUE(refused(v));
  set_kernel(v.phase[0], '5');  // reaches every third node
  EXPECT_FALSE(refused(v));
}

TEST(GenealogyTermination, DemesInGroupsThatNoMoveConnects) {
  Settings s = base(6, 1, 'b', 1, 0.5);
  s.specific_density_design = true;
  Console con(std::cout, std::cerr, std::cin, false);
  Matrix<int> deme_sizes;
  deme_sizes.allocate(con, 8, 3, alloc_msg::imatrix1, alloc_msg::imatrix2);
  const int row[] = {5, 5, 0, 0, 5, 5};
  for (int x = 1; x <= 6; ++x) deme_sizes[x][1] = row[x - 1];
  s.dim_sample1 = 2;
  s.sample_spacing = 4;  // demes 1 and 5
  s.xmin_sample = 1;
  EXPECT_TRUE(refused(s, &deme_sizes));
  deme_sizes[3][1] = 5;
  deme_sizes[4][1] = 5;
  EXPECT_FALSE(refused(s, &deme_sizes));
  // Without the matrix nothing is said.
  EXPECT_FALSE(refused(s));
}

TEST(GenealogyTermination, MovesThatKeepTwoLineagesApart) {
  // Moves of exactly one node each generation on an even ring: two lineages
  // at an odd distance are never in one deme at the same generation.
  Settings even = base(6, 1, 'b', 0, 1.0);
  EXPECT_TRUE(refused(even));
  even.sample_spacing = 2;  // an even distance
  EXPECT_FALSE(refused(even));
  EXPECT_FALSE(refused(base(7, 1, 'b', 0, 1.0)));  // odd ring
  // On an absorbing chain a move off the chain is drawn again: still one
  // node each generation. With Absorbing2 a lineage at an end can stay.
  EXPECT_TRUE(refused(base(6, 1, 'b', 1, 1.0)));
  EXPECT_FALSE(refused(base(6, 1, 'b', 3, 1.0)));
}

TEST(GenealogyTermination, UnknownCodeAndOversizedLattice) {
  EXPECT_TRUE(refused(base(10, 10, 'z', 0, 0.5)));
  Settings big = base(10, 10, 'b', 0, 0.5);
  big.Gn1 = 50;
  big.phase[1].phase_lattice_x = 20;
  EXPECT_TRUE(refused(big));
  big.max_lattice_x = 20;
  EXPECT_FALSE(refused(big));
}

}  // namespace
}  // namespace gridelle
