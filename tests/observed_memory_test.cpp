// The statistics of a large field sample with missing genotypes keep the
// memory of the sample: the regression between individuals holds nothing
// per pair of individuals, its bootstrap refitting each resample pair by
// pair. A run of the binary alone in its test program, so that the largest
// child process measured is its own.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <string>

#include "common/console.hpp"
#include "settings_support.hpp"
#include "statistics/summary_table.hpp"
#include "support/test_paths.hpp"

namespace gridelle {
namespace {

TEST(ObservedMemory, ThousandsOfIndividualsWithMissingGenotypesStayWithinAFewMegabytes) {
  // 3000 diploids in 300 demes of a 20 x 20 torus, 10 loci, one genotype in
  // ten missing: about 4.5 million pairs of individuals, which a table of
  // pairs by loci would hold in close to a gigabyte.
  constexpr int kIndividuals = 3000, kPerDeme = 10, kLoci = 10;
  std::string text = testing::base_without({"Max_Lattice_SizeX", "Max_Lattice_SizeY", "Lattice_SizeX0",
                                            "Lattice_SizeY0", "Lattice_SizeX1", "Lattice_SizeY1",
                                            "Lattice_SizeX2", "Lattice_SizeY2", "Lattice_SizeX3",
                                            "Lattice_SizeY3", "Locus_Number"});
  text += "Max_Lattice_SizeX=20\nMax_Lattice_SizeY=20\n";
  for (const char* phase : {"0", "1", "2", "3"})
    for (const char* axis : {"X", "Y"}) {
      text += "Lattice_Size";
      text += axis;
      text += phase;
      text += "=20\n";
    }
  text += "Locus_Number=10\nReference_Table_Statistics=regression\nBootstrap_Resamples=4\n";

  std::uint64_t state = 12345;
  const auto next = [&state](int m) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<int>((state >> 33) % static_cast<std::uint64_t>(m));
  };
  std::string genepop = "large field sample\n";
  for (int l = 1; l <= kLoci; ++l) genepop += format("L%d\n", l);
  std::string coords = "population x y\n";
  for (int p = 0; p < kIndividuals / kPerDeme; ++p) {
    coords += format("%d %d %d\n", p + 1, 1 + p % 20, 1 + p / 20);
    genepop += "pop\n";
    for (int k = 0; k < kPerDeme; ++k) {
      genepop += "i,";
      for (int l = 0; l < kLoci; ++l) {
        char g[8];
        if (next(10) == 0)
          std::snprintf(g, sizeof g, " 0000");
        else
          std::snprintf(g, sizeof g, " %02d%02d", 1 + (p % 20) / 4 + next(6), 1 + (p % 20) / 4 + next(6));
        genepop += g;
      }
      genepop += "\n";
    }
  }
  const std::filesystem::path dir = testing::scratch_dir("observed_memory");
  testing::write_file(dir / "GridelleSettings.txt", text);
  testing::write_file(dir / "d.gen", genepop);
  testing::write_file(dir / "c.txt", coords);
  const testing::ProgramResult r = testing::run_program(dir, "--observed=d.gen --coordinates=c.txt");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("(3000 individuals in 300 populations, 10 loci)"), std::string::npos) << r.out;
  const std::string table = testing::read_file(dir / kObservedStatisticsName);
  EXPECT_EQ(table.find("NaN"), std::string::npos) << table;

  rusage use{};
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &use), 0);
  const long megabytes = use.ru_maxrss / 1024;  // kilobytes on Linux
  EXPECT_LT(megabytes, 150) << "largest resident set of the run: " << megabytes << " MB";
}

}  // namespace
}  // namespace gridelle
