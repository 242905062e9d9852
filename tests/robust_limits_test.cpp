// Sizes of the run tables computed from the settings before any table
// exists: the storage-failure message of the table that cannot be made, the
// refusal of a run whose tables exceed the memory, and whole runs of the
// program that end with those messages instead of a crash.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "common/console.hpp"
#include "common/fatal.hpp"
#include "dispersal/kernels.hpp"
#include "driver/run_limits.hpp"
#include "settings_support.hpp"
#include "support/config_codes.hpp"
#include "support/test_paths.hpp"

namespace {

using gridelle::testing::kBaseSettings;
using gridelle::testing::read_settings_text;

constexpr std::uint64_t GB = 1000ULL * 1000 * 1000;

// Lattices of every phase, the largest lattice and a regular sample on it.
std::string lattice(int x, int y) {
  std::string t = "Max_Lattice_SizeX=" + std::to_string(x) + "\nMax_Lattice_SizeY=" +
                  std::to_string(y) + "\n";
  for (int p = 0; p < 4; ++p)
    t += "Lattice_SizeX" + std::to_string(p) + "=" + std::to_string(x) + "\nLattice_SizeY" +
         std::to_string(p) + "=" + std::to_string(y) + "\n";
  return t;
}
std::string sample(int x, int y, int per_node) {
  return "Sample_SizeX=" + std::to_string(x) + "\nSample_SizeY=" + std::to_string(y) +
         "\nVoid_Sample_Node=1\nMin_Sample_CoordinateX=1\nMin_Sample_CoordinateY=1\n"
         "Ind_Per_Pop_Sampled=" + std::to_string(per_node) + "\n";
}

struct Outcome {
  int status = 0;
  std::string out;
};

Outcome check(const std::string& name, const std::string& extra, std::uint64_t memory) {
  const auto read = read_settings_text("limits_" + name, std::string(kBaseSettings) + extra);
  EXPECT_EQ(read.status, 0) << read.out;
  std::ostringstream out, err;
  std::istringstream in;
  gridelle::Console con(out, err, in, false);
  Outcome o;
  try {
    gridelle::check_run_limits(con, read.s, memory);
  } catch (const gridelle::FatalError& e) {
    o.status = e.status();
  }
  o.out = out.str();
  return o;
}

struct LimitCase {
  const char* name;
  std::string extra;
  std::uint64_t memory;
  std::string first;   // the line naming the table and its size
  std::string second;  // the storage-failure message, or the total
  friend void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }
};

class RunLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(RunLimits, RefusedBeforeAnyTable) {
  const LimitCase& c = GetParam();
  const Outcome o = check(c.name, c.extra, c.memory);
  EXPECT_EQ(o.status, -1) << o.out;
  EXPECT_NE(o.out.find(c.first), std::string::npos) << o.out;
  EXPECT_NE(o.out.find(c.second), std::string::npos) << o.out;
}

const std::string kStorage = "You have probably run out of memory...\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, RunLimits,
    ::testing::Values(
        // The node sizes of a 2000000000 x 10 lattice: 96 GB.
        LimitCase{"huge_lattice", "Max_Lattice_SizeX=2000000000\n", 16 * GB,
                  "\nThe table densite ((Max_Lattice_SizeX+2) x (Max_Lattice_SizeY+2) = "
                  "2000000002 x 12 node sizes) would need 96000000096 bytes (96.0 GB), more "
                  "memory than this machine has (16000000000 bytes (16.0 GB));\n",
                  kStorage + "allocation failure 2 in imatrix()\n...the program must terminate...\n"},
        // 1000 x 1000 nodes of 500 diploids: a billion genes.
        LimitCase{"billion_genes", lattice(1000, 1000) + sample(1000, 1000, 500) + "Ind_Per_Pop0=500\n",
                  16 * GB, "The table noeud (node table: 2*n_genes+2 = 2000000002 nodes",
                  kStorage + "allocation failure 2 in structure node()\n"},
        // Deme-pair tables of a 200 x 200 sample: 12.8 GB each; with one
        // locus, three identity matrices and two count tables.
        LimitCase{"prob_id_matrix_one_locus",
                  lattice(200, 200) + sample(200, 200, 1) + "Prob_Id_Matrix=true\nLocus_Number=1\n",
                  16 * GB,
                  "together, more memory than this machine has (16000000000 bytes (16.0 GB)).\n"
                  "The largest tables:\n  QMatrix_Moy_Glob",
                  "...the program must terminate...\n"},
        LimitCase{"prob_id_matrix_ten_loci",
                  lattice(200, 200) + sample(200, 200, 1) + "Prob_Id_Matrix=true\n", 16 * GB,
                  "The table QMatrix (Locus_Number = 10 x 1600000000 deme pairs) would need "
                  "128000000000 bytes (128.0 GB)",
                  kStorage + "allocation failure in dvector()\n"},
        // Whatever the memory: beyond what a table can hold, or beyond the
        // 32-bit counts of the code.
        LimitCase{"beyond_any_table", lattice(2000000000, 2000000000), 0,
                  "would need 16000000032000000016 bytes (16.0 EB)"
                  ", more than a table can hold;\n",
                  "allocation failure 2 in imatrix()"},
        LimitCase{"range_beyond_int", "disp_max0=2000000000\n", 0,
                  "The table migra (2000000001 distances) would count 4000000012 entries along "
                  "one index, more than the 2147483647 the program can count;\n",
                  "allocation failure in dvector()"},
        // Per-origin dispersal tables of a 300 x 300 density matrix: 90000
        // origins of 99 x 99 moves.
        LimitCase{"tabdis", lattice(300, 300) + "Specific_Density_Design=true\n"
                            "Dispersal_Distribution0=2\n", 4 * GB,
                  "The table tabdis (per-origin dispersal tables, 882090000 cells) would need "
                  "7056720000 bytes (7.1 GB)",
                  "allocation failure 4 in structure disdis()"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(RunLimits, OrdinaryRunPassesSilently) {
  const Outcome o = check("ordinary", "Prob_Id_Matrix=true\nEffective_Dispersal=true\n", 1 * GB);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "");
  const auto read = read_settings_text("ordinary_sizes", kBaseSettings);
  const gridelle::RunSizes sizes = gridelle::run_table_sizes(read.s);
  EXPECT_EQ(sizes.n_genes, 160);
  EXPECT_LT(sizes.total_bytes, 10'000'000u);
  EXPECT_GT(gridelle::machine_memory_bytes(), 0u);
}

// The table sizes follow the ranges the dispersal kernels use, for every
// code, both range settings and a few lattices.
TEST(RunLimits, AxialKernelSizeFollowsTheKernels) {
  for (const char code : std::string("0123456789abgfPS"))
    for (const bool total : {true, false})
      for (const auto& [x, y] : {std::pair{1, 1}, {7, 1}, {9, 4}, {30, 30}}) {
        gridelle::Settings s;
        s.total_disp = total;
        set_kernel(s.phase[0], code);
        s.phase[0].DX_max = 6;
        s.phase[0].phase_lattice_x = x;
        s.phase[0].phase_lattice_y = y;
        s.max_lattice_x = x;
        s.max_lattice_y = y;
        s.Gn1 = s.Gn2 = s.Gn3 = gridelle::kNeverGn;
        s.all_phases_homogeneous = 1;
        const auto r = gridelle::dispersal_range(gridelle::kernel_code_of(code), total, 6, x, y);
        const std::uint64_t want = std::max<std::size_t>(3, r.axial_kernel_size);
        const std::uint64_t want_x = static_cast<std::uint64_t>(std::max(2, 2 * r.dx_max + 2));
        const std::uint64_t want_y = static_cast<std::uint64_t>(std::max(2, 2 * r.dy_max + 2));
        std::uint64_t got = 0, got_x = 0, got_y = 0;
        for (const auto& t : gridelle::run_table_sizes(s).tables) {
          if (t.name.rfind("migra (", 0) == 0) got = t.entries;
          if (t.name.rfind("cum_fixex (", 0) == 0) got_x = t.entries;
          if (t.name.rfind("cum_fixey (", 0) == 0) got_y = t.entries;
        }
        EXPECT_EQ(got, want) << code << " total=" << total << " " << x << "x" << y;
        EXPECT_EQ(got_x, want_x) << code << " total=" << total << " " << x << "x" << y;
        EXPECT_EQ(got_y, want_y) << code << " total=" << total << " " << x << "x" << y;
      }
}

// The program itself stops with status -1 (255 for the shell) and the
// message, before the first data set and without writing a data file.
TEST(RunLimits, ProgramStopsBeforeTheFirstDataSet) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    std::string extra;
    const char* message;
  };
  const Case cases[] = {
      {"beyond_any_table", lattice(2000000000, 2000000000), "allocation failure 2 in imatrix()"},
      {"billion_genes", lattice(1000, 1000) + sample(1000, 1000, 500) + "Ind_Per_Pop0=500\n",
       "allocation failure 2 in structure node()"},
      {"range_beyond_int", "disp_max0=2000000000\n", "allocation failure in dvector()"},
  };
  for (const Case& c : cases) {
    const fs::path dir = gridelle::testing::scratch_dir(std::string("limits_program_") + c.name);
    gridelle::testing::write_file(dir / "GridelleSettings.txt", std::string(kBaseSettings) + c.extra);
    const auto r = gridelle::testing::run_program(dir, "");
    EXPECT_EQ(r.status, 255) << c.name << "\n" << r.out;
    EXPECT_NE(r.out.find(std::string(c.message) + "\n...the program must terminate...\n"),
              std::string::npos)
        << c.name << "\n" << r.out;
    EXPECT_EQ(r.out.find("Dataset:"), std::string::npos) << c.name;
    EXPECT_FALSE(fs::exists(dir / "quick_1")) << c.name;
  }
}

}  // namespace
