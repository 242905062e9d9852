// The statistics files of small runs, byte for byte: a diploid run of two
// data sets with every statistic and the identity matrix, a haploid run of
// one data set with DeltaH, and a specific sample design; and the failures to
// open the files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/fatal.hpp"
#include "statistics_fixture.hpp"
#include "support/config_codes.hpp"

namespace gridelle::testing {
namespace {

namespace fs = std::filesystem;

// Two demes x = 1, 2 of one diploid individual on a 3 x 1 absorbing lattice,
// two loci, two data sets, SMM with deme_size0 5 and mu 0.001. The two genes of
// each individual meet at the generations given, the MRCA above them.
StatsFixture diploid_run_settings(bool matrix) {
  Layout L;
  L.dim_sample1 = 2;
  L.phase_lattice_x0 = 3;
  L.n_locus = 2;
  L.data_set_count = 2;
  StatsFixture f(L);
  f.s.want_HexpNei = true;
  f.s.want_Var = true;
  f.s.iterative_statistics = true;
  f.s.iterative_identity = true;
  f.s.Prob_Id_Matrix = matrix;
  f.s.phase[0].deme_size = 5;
  f.s.mutation_rate = 0.001;
  return f;
}

void diploid_run(StatsFixture& f) {
  struct Locus {
    std::vector<int> states;
    std::vector<int> coalescence;
    int mrca;
  };
  const std::vector<std::vector<Locus>> data = {
      {{{1, 2, 1, 2}, {1, 2}, 7}, {{3, 3, 4, 4}, {3, 5}, 12}},
      {{{2, 2, 2, 2}, {2, 2}, 5}, {{1, 3, 3, 5}, {4, 6}, 20}},
  };
  f.start_run();
  for (int rep = 1; rep <= 2; ++rep) {
    f.start_dataset(rep);
    for (int l = 1; l <= 2; ++l) {
      const Locus& d = data[static_cast<std::size_t>(rep - 1)][static_cast<std::size_t>(l - 1)];
      f.set_pair_genealogy(l, d.coalescence, d.mrca);
      f.set_states(l, d.states);
      f.accept_locus(l, d.mrca);
    }
    f.end_dataset();
  }
  f.end_run();
}

const char* const kDiploidVarious =
    "run: fixture_ with 2 simulated data files of 2 loci;\n"
    "MRCA MOY = 10.500000\n"
    "MRCA MAX = 20\n"
    "Mean within-individual identity prob. (Q0) = 0.500000000000;\n"
    "Mean within-population identity prob. (Q1)  =  0.43750000 \n"
    "Mean identity prob. for genes at  0 steps (Qr 0) = 0.500000000000;\n"
    "Mean identity prob. for genes at  1 steps (Qr 1) = 0.437500000000;\n"
    "Mean identity prob. for genes at  2 steps (Qr 2) = 0.000000000000;\n"
    "Mean identity prob. for genes at  3 steps (Qr 3) = 0.000000000000;\n"
    "Mean intra-individual coalescence time = 3.12500000\n"
    "Mean Observed heterozygosity =  0.50000000\n"
    "Mean genetic diversity (Nei Expected Heterozygosity) and SE =  0.54166667 (+-  0.47444046))\n"
    "Mean Variance of allelic size and SE =  0.83333333 (+-  1.29641814))\n"
    "Mean M statistic (Garza & Williamson 2001) and SE =  0.90000000 (+-  0.54564091))\n"
    "Mean Fis =  0.00000000 \n"
    "Mean Fis calculated as mean_num/mean_denom =  0.11111111\n"
    "Theoretical expectations for : \n"
    "Genetic diversity Hexp =  0.01941932\n"
    "Variance in allelic size Vexp =  0.01000000\n";

const char* const kDiploidIdProb =
    "#     Qr( 0)     meanQr( 0)     Qr( 1)     meanQr( 1)     Qr( 2)     meanQr( 2)     Qr( 3)     meanQr( 3)   \n"
    "1 0.5000000000 0.5000000000 0.2500000000 0.2500000000 0.0000000000 0.0000000000 0.0000000000 0.0000000000 \n"
    "2 0.5000000000 0.5000000000 0.6250000000 0.4375000000 0.0000000000 0.0000000000 0.0000000000 0.0000000000 \n";

const char* const kDiploidIterative =
    "Het_loc  1  Het_loc  2  Hexp_loc  1 Hexp_loc  2   Var_loc  1      Var_loc  2      MGW_loc  1      MGW_loc  2    Fis_loc  1  Fis_loc  2  nb_alleles  1 nb_alleles  2 Het_moy     Hexp_moy     Var_moy         MGW_moy        fis_moy    nb_allele_moy \n"
    "1.000000   0.000000   0.666667   0.666667   3.333333e-01   3.333333e-01   1.000000e+00   1.000000e+00   -1.000000   1.000000            2             2    0.500000   0.666667    3.333333e-01   1.000000e+00   0.333333  2.000000   \n"
    "0.000000   1.000000   0.000000   0.833333   0.000000e+00   2.666667e+00   1.000000e+00   6.000000e-01   0.000000   -0.333333            1             3    0.500000   0.416667   1.333333e+00   8.000000e-01   -0.333333   2.000000   \n";

const char* const kDiploidConsole =
    "\n"
    "\n"
    " Qind moy= 0.50000000 (hetero moy= 0.50000000)\n"
    " HexpNei= 0.54166667 (+-  0.47444046)\n"
    " Var= 0.83333333 (+-  1.29641814)\n"
    " M= 0.90000000 (+-  0.54564091)\n"
    " Fis moy= 0.00000000 \n"
    " Fis moy2=Fis multirepet= 0.11111111 \n"
    " Qpop moy= 0.43750000 \n"
    " \n"
    " Some theoretical expectations: \n"
    " Hexp= 0.01941932\n"
    " Vexp= 0.01000000";

TEST(StatisticsFiles, DiploidRunWithIdentityMatrix) {
  InScratchDir dir("statistics_files_diploid_matrix");
  StatsFixture f = diploid_run_settings(true);
  diploid_run(f);
  EXPECT_EQ(read_file("Various_Statistics.txt"), kDiploidVarious);
  EXPECT_EQ(read_file("Iterative_IdProb.txt"), kDiploidIdProb);
  EXPECT_EQ(read_file("Iterative_Statistics.txt"), kDiploidIterative);
  EXPECT_EQ(read_file("Matrix_ProbId.txt"),
            "1 1 1 1 0.5\n"
            "2 1 1 1 0.4375\n"
            "2 1 2 1 0.5\n");
  // The summary of the last data set, then the newline after the matrix.
  EXPECT_EQ(f.out.str(), std::string(kDiploidConsole) + "\n");
}

// Sequence sites have no allelic size, and one segregating site no closed
// form of Hexp: those expectations are named as absent, not printed as numbers.
TEST(StatisticsFiles, SequenceModelsNameTheExpectationsTheyLack) {
  const struct {
    MutationModel model;
    const char* various;
    const char* console;
  } cases[] = {
      {MutationModel::SNP,
       "Theoretical expectations for : \n"
       "Genetic diversity Hexp: none under SNP (no closed form for one segregating site)\n"
       "Variance in allelic size Vexp: none under SNP (no allelic size)\n",
       " Some theoretical expectations: none under SNP (Hexp has no closed form for one segregating site; "
       "no allelic size for Vexp)"},
      // 4 x 5 x 0.001 x 10 sites: theta 0.2, Hexp 0.2 / 1.2.
      {MutationModel::DNA,
       "Theoretical expectations for : \n"
       "Genetic diversity Hexp =  0.16666667\n"
       "Variance in allelic size Vexp: none under DNA (no allelic size)\n",
       " Some theoretical expectations: \n Hexp= 0.16666667\n Vexp: none under DNA (haplotypes have no "
       "allelic size)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(model_name(c.model));
    InScratchDir dir(std::string("statistics_files_") + model_name(c.model));
    StatsFixture f = diploid_run_settings(false);
    f.s.want_Var = false;
    f.s.model_mut = c.model;
    f.s.seq_length = 10;
    diploid_run(f);
    const std::string various = read_file("Various_Statistics.txt");
    const std::string console = f.out.str();
    EXPECT_TRUE(various.ends_with(c.various)) << various;
    EXPECT_TRUE(console.ends_with(c.console)) << console;
    EXPECT_EQ(various.find("allelic size and SE"), std::string::npos);
  }
}

TEST(StatisticsFiles, DiploidRunWithoutIdentityMatrix) {
  InScratchDir dir("statistics_files_diploid");
  StatsFixture f = diploid_run_settings(false);
  diploid_run(f);
  EXPECT_EQ(read_file("Various_Statistics.txt"), kDiploidVarious);
  EXPECT_EQ(read_file("Iterative_IdProb.txt"), kDiploidIdProb);
  EXPECT_EQ(read_file("Iterative_Statistics.txt"), kDiploidIterative);
  EXPECT_FALSE(fs::exists("Matrix_ProbId.txt"));
  EXPECT_EQ(f.out.str(), kDiploidConsole);
}

TEST(StatisticsFiles, HaploidRunOfOneDataSetWithDeltaH) {
  // Two demes of 30 haploid genes on a circular 2 x 1 lattice: deme 1 all in
  // state 10, deme 2 half in 10 and half in 12. GSM, one locus, one data set:
  // the standard errors are not finite, the Fis ratio is 0/0, and same-deme
  // pairs also count in class 2.
  InScratchDir dir("statistics_files_haploid");
  Layout L;
  L.dim_sample1 = 2;
  L.sampled_per_deme = 30;
  L.diploid = false;
  L.phase_lattice_x0 = 2;
  L.EdgeEffect = 0;
  StatsFixture f(L);
  f.s.want_HexpNei = true;
  f.s.want_DeltaH = true;
  f.s.want_Var = true;
  f.s.iterative_statistics = true;
  f.s.iterative_identity = true;
  f.s.model_mut = model_of_digit('5');
  f.s.Kmax = 20;
  f.s.max_allele = 5;
  f.start_run();
  f.start_dataset(1);
  std::vector<int> states(30, 10);
  for (int i = 0; i < 30; ++i) states.push_back(i < 15 ? 10 : 12);
  f.set_states(1, states);
  f.accept_locus(1, 40);
  f.end_dataset();
  f.end_run();
  EXPECT_EQ(read_file("Various_Statistics.txt"),
            "run: fixture_ with 1 simulated data files of 1 loci;\n"
            "MRCA MOY = 40.000000\n"
            "MRCA MAX = 40\n"
            "Mean within-population identity prob. (Q1)  =  0.50000000 \n"
            "Mean identity prob. for genes at  0 steps (Qr 0) = 0.741379310345;\n"
            "Mean identity prob. for genes at  1 steps (Qr 1) = 0.500000000000;\n"
            "Mean identity prob. for genes at  2 steps (Qr 2) = 0.741379310345;\n"
            "Mean genetic diversity (Nei Expected Heterozygosity) and SE =  0.38135593 (+-         inf))\n"
            "Mean DeltaH (Cornuet & Luikart 1996) and SE =  0.15305398 (+-         inf))\n"
            "Mean Variance of allelic size and SE =  0.76271186 (+-         inf))\n"
            "Mean M statistic (Garza & Williamson 2001) and SE =  0.66666667 (+-         inf))\n"
            "Mean Fis =  0.00000000 \n"
            "Mean Fis calculated as mean_num/mean_denom =        -nan\n"
            "Theoretical expectations for : \n"
            "Genetic diversity Hexp =         inf\n"
            "Variance in allelic size Vexp =         inf\n");
  EXPECT_EQ(read_file("Iterative_IdProb.txt"),
            "#     Qr( 0)     meanQr( 0)     Qr( 1)     meanQr( 1)     Qr( 2)     meanQr( 2)   \n"
            "1 0.7413793103 0.7413793103 0.5000000000 0.5000000000 0.7413793103 0.7413793103 \n");
  EXPECT_EQ(read_file("Iterative_Statistics.txt"),
            "Hexp_loc  1 DeltaH_loc  1   Var_loc  1      MGW_loc  1    Fis_loc  1  nb_alleles  1 Hexp_moy    DeltaH_moy   Var_moy         MGW_moy        fis_moy    nb_allele_moy \n"
            "0.381356   0.153054     7.627119e-01   6.666667e-01   0.000000            2    0.381356   0.153054    7.627119e-01   6.666667e-01   0.000000  2.000000   \n");
  EXPECT_FALSE(fs::exists("Matrix_ProbId.txt"));
}

TEST(StatisticsFiles, SpecificSampleDesignWritesRunMrcaAndCoalescenceOnly) {
  InScratchDir dir("statistics_files_specific");
  Layout L;
  L.dim_sample1 = 2;  // two sampled nodes of one diploid individual
  L.data_set_count = 2;
  StatsFixture f(L);
  f.s.specific_sample_design = true;
  f.s.Spec_SampleSize = 2;
  f.s.iterative_statistics = true;
  f.s.iterative_identity = true;
  f.s.Prob_Id_Matrix = true;
  f.s.want_HexpNei = true;
  f.start_run();
  const std::vector<std::vector<int>> coalescence = {{2, 4}, {5, 6}};
  const int mrca[] = {9, 14};
  for (int rep = 1; rep <= 2; ++rep) {
    f.start_dataset(rep);
    f.set_pair_genealogy(1, coalescence[static_cast<std::size_t>(rep - 1)], mrca[rep - 1]);
    f.set_states(1, {1, 2, 3, 4});
    f.accept_locus(1, mrca[rep - 1]);
    f.end_dataset();
    if (rep == 1) {
      EXPECT_EQ(f.out.str(), "");  // the warnings come with the last data set
    }
  }
  f.end_run();
  EXPECT_EQ(read_file("Various_Statistics.txt"),
            "run: fixture_ with 2 simulated data files of 1 loci;\n"
            "MRCA MOY = 11.500000\n"
            "MRCA MAX = 14\n"
            "Mean intra-individual coalescence time = 4.25000000\n");
  EXPECT_FALSE(fs::exists("Iterative_IdProb.txt"));
  EXPECT_FALSE(fs::exists("Iterative_Statistics.txt"));
  EXPECT_FALSE(fs::exists("Matrix_ProbId.txt"));
  EXPECT_EQ(f.out.str(),
            "\n\n!! Calcul_Proba_Id can not be run with a specific sample design !!\n"
            "\n!! Iterative_Statistics=true can not be run with a specific sample design, and "
            "will be ignored !!\n"
            "\n!! Prob_Id_Matrix can not be run with a specific sample design !!\n");
}

TEST(StatisticsFiles, UnopenableFilesStopWithStatusOne) {
  // A directory in the way of each file opened at data set 1.
  for (const char* name :
       {"Various_Statistics.txt", "Iterative_IdProb.txt", "Iterative_Statistics.txt"}) {
    SCOPED_TRACE(name);
    InScratchDir dir(std::string("statistics_files_unopenable_") + name);
    fs::create_directory(name);
    StatsFixture f = diploid_run_settings(false);
    f.start_run();
    f.start_dataset(1);
    f.set_states(1, {1, 2, 1, 2});
    f.set_states(2, {1, 2, 1, 2});
    try {
      f.end_dataset();
      ADD_FAILURE() << "no fatal error";
    } catch (const FatalError& e) {
      EXPECT_EQ(e.status(), 1);
    }
    EXPECT_EQ(f.out.str(), std::string("ecriture fichiers cannot open file: ") + name + "\n");
  }
  {
    InScratchDir dir("statistics_files_unopenable_matrix");
    fs::create_directory("Matrix_ProbId.txt");
    StatsFixture f = diploid_run_settings(true);
    f.start_run();
    try {
      f.end_run();
      ADD_FAILURE() << "no fatal error";
    } catch (const FatalError& e) {
      EXPECT_EQ(e.status(), 1);
    }
    EXPECT_EQ(f.out.str(), "Cannot open file :Matrix_ProbId.txt\n");
  }
}

int temporaries_here() {
  int n = 0;
  for (const auto& e : fs::directory_iterator("."))
    n += e.path().filename().string().find(".gridelle-") != std::string::npos;
  return n;
}

// The three files stay under their temporary names from data set 1 and take
// their names at the last data set; a name taken meanwhile by a folder stops
// the run there, with no temporary left.
TEST(StatisticsFiles, RunFilesTakeTheirNamesAtTheLastDataSet) {
  InScratchDir dir("statistics_files_temporaries");
  StatsFixture f = diploid_run_settings(false);
  f.start_run();
  f.start_dataset(1);
  f.set_states(1, {1, 2, 1, 2});
  f.set_states(2, {1, 2, 1, 2});
  f.end_dataset();
  for (const char* name : {"Various_Statistics.txt", "Iterative_IdProb.txt", "Iterative_Statistics.txt"})
    EXPECT_FALSE(fs::exists(name)) << name;
  EXPECT_EQ(temporaries_here(), 3);
  fs::create_directory("Iterative_Statistics.txt");
  f.out.str("");
  f.start_dataset(2);
  f.set_states(1, {1, 2, 1, 2});
  f.set_states(2, {1, 2, 1, 2});
  try {
    f.end_dataset();
    ADD_FAILURE() << "no fatal error";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.status(), 1);
  }
  EXPECT_TRUE(
      f.out.str().ends_with("cannot put the file in place: Iterative_Statistics.txt (Is a directory)\n"))
      << f.out.str();
  EXPECT_TRUE(fs::is_directory("Iterative_Statistics.txt"));
  EXPECT_EQ(temporaries_here(), 0);
}

}  // namespace
}  // namespace gridelle::testing
