// Theory check of the isolation-by-distance regressions: at equilibrium on a
// 2D torus and on a 1D ring with known density D (individuals per node) and
// axial dispersal variance sigma^2 = 1 (kernel 2), the mean slope over many
// data sets of a-hat between individuals (and of F/(1-F) between demes) on
// ln(distance) is 1/(4 pi D sigma^2), and on distance in 1D 1/(4 D sigma^2),
// within the accuracy of the method (10%, as the mutation rate and the
// distances used are small enough) and the sampling error of the mean.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_paths.hpp"

namespace gridelle {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::run_program;
using testing::scratch_dir;
using testing::write_file;

#ifdef GRIDELLE_SANITIZED
constexpr int kScale = 5;  // fewer data sets in the sanitized build
#else
constexpr int kScale = 1;
#endif

std::string settings(int data_sets, int x, int y, int sample_x, int sample_y, int spacing, int per_deme,
                     int density, double mu, const std::string& statistics = "regression") {
  std::ostringstream s;
  s << "Data_File_Name=ibd\nRun_Number=" << data_sets << "\nRandom_Seeds=4242\nLocus_Number=20\n"
    << "Mutation_Model=IAM\nMutation_Rate=" << mu << "\nMin_Allele_Number=1\nPloidy=Diploid\n"
    << "genepop=false\nIndependent_Data_Sets=true\nParallel_Threads=4\n"
    << "Reference_Table=true\nReference_Table_Statistics=" << statistics << "\nBootstrap_Resamples=0\n"
    << "Lattice_Boundaries=Circular\nMax_Lattice_SizeX=" << x << "\nMax_Lattice_SizeY=" << y << "\n"
    << "Sample_SizeX=" << sample_x << "\nSample_SizeY=" << sample_y
    << "\nMin_Sample_CoordinateX=1\nMin_Sample_CoordinateY=1\nVoid_Sample_Node=" << spacing
    << "\nInd_Per_Pop_Sampled=" << per_deme << "\nInd_Per_Pop0=" << density << "\nLattice_SizeX0=" << x
    << "\nLattice_SizeY0=" << y << "\nVoid_Nodes0=1\nDispersal_Distribution0=2\n"
    << "Gn1=2147483647\nGn2=2147483647\nGn3=2147483647\nVoid_Nodes1=1\nVoid_Nodes2=1\nVoid_Nodes3=1\n";
  return s.str();
}

struct Mean {
  double mean = 0, se = 0;
  int n = 0;
};

// Mean and standard error of a column of ReferenceTable.txt, or of the
// difference of two columns row by row (`minus`).
Mean column_mean(const std::string& table, const std::string& name, const std::string& minus = "") {
  std::istringstream in(table);
  std::string line;
  std::getline(in, line);
  std::vector<std::string> names;
  {
    std::istringstream h(line);
    for (std::string c; std::getline(h, c, '\t');) names.push_back(c);
  }
  std::size_t col = names.size(), col2 = names.size();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) col = i;
    if (names[i] == minus) col2 = i;
  }
  EXPECT_LT(col, names.size()) << name;
  if (!minus.empty()) {
    EXPECT_LT(col2, names.size()) << minus;
  }
  double s = 0, ss = 0;
  Mean m;
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::istringstream r(line);
    for (std::string c; std::getline(r, c, '\t');) cells.push_back(c);
    if (col >= cells.size() || cells[col] == "NaN") continue;
    double v = std::stod(cells[col]);
    if (!minus.empty()) {
      if (col2 >= cells.size() || cells[col2] == "NaN") continue;
      v -= std::stod(cells[col2]);
    }
    s += v;
    ss += v * v;
    ++m.n;
  }
  m.mean = s / m.n;
  m.se = std::sqrt((ss / m.n - m.mean * m.mean) / (m.n - 1));
  return m;
}

void expect_slope(const Mean& m, double theory, const std::string& what) {
  const double tolerance = 0.10 * theory + 3 * m.se;
  EXPECT_NEAR(m.mean, theory, tolerance)
      << what << ": mean slope " << m.mean << " +- " << m.se << " over " << m.n << " data sets, expected "
      << theory;
  // The estimate must be informative: its sampling error well below the slope.
  EXPECT_LT(m.se, 0.15 * theory) << what;
}

TEST(RegressionTheory, TorusSlopesOfIndividualsAndDemes) {
  // 40 x 40 torus, 4 individuals per node; 6 x 6 sampled demes two nodes
  // apart, 4 individuals each: distances 2 to 14.1.
  const fs::path dir = scratch_dir("ibd_torus");
  write_file(dir / "GridelleSettings.txt",
             settings(30 / kScale, 40, 40, 6, 6, 2, 4, 4, 0.0005, "regression,ehat"));
  ASSERT_EQ(run_program(dir, "").status, 0);
  const std::string table = read_file(dir / "ReferenceTable.txt");
  const double theory = 1 / (4 * M_PI * 4 * 1.0);
  expect_slope(column_mean(table, "ind_slope"), theory, "a-hat, torus");
  expect_slope(column_mean(table, "deme_slope"), theory, "F/(1-F), torus");
  // e-hat estimates the same slope; on the same data sets it differs from
  // a-hat's by a few per cent at most (its denominator, the diversity
  // between individuals, is only slightly above the one within).
  expect_slope(column_mean(table, "eind_slope"), theory, "e-hat, torus");
  const Mean diff = column_mean(table, "eind_slope", "ind_slope");
  EXPECT_NEAR(diff.mean, 0, 0.05 * theory + 3 * diff.se)
      << "e-hat minus a-hat: " << diff.mean << " +- " << diff.se << " over " << diff.n << " data sets";
}

TEST(RegressionTheory, RingSlopeOfIndividuals) {
  // Ring of 200 nodes, 10 individuals per node; 20 consecutive demes of one
  // individual: distances 1 to 19.
  const fs::path dir = scratch_dir("ibd_ring");
  write_file(dir / "GridelleSettings.txt", settings(200 / kScale, 200, 1, 20, 1, 1, 1, 10, 0.00002));
  ASSERT_EQ(run_program(dir, "").status, 0);
  const std::string table = read_file(dir / "ReferenceTable.txt");
  expect_slope(column_mean(table, "ind_slope"), 1 / (4 * 10 * 1.0), "a-hat, ring");
}

}  // namespace
}  // namespace gridelle
