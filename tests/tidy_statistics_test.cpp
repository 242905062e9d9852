// Tidy_Statistics: the iterative tables also as long tab-separated tables
// that R reads as they are, with NA where an identity class has no pairs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_paths.hpp"

namespace fs = std::filesystem;
using namespace gridelle::testing;

namespace {

// A 3 x 3 sample two nodes apart on an 8 x 8 torus, 3 data sets of 5 diploid
// loci: distance class 4 is reported but holds no measured pair, and
// Iterative_IdProb.txt prints it as 0.0000000000.
fs::path run_torus(const std::string& name, const std::string& extra, const std::string& args = "") {
  const fs::path d = scratch_dir(name);
  std::string text = read_file(source_dir() / "tests/golden/torus_smm_statistics/GridelleSettings.txt");
  const std::string anchor = "Generic_Computations=true\n";
  const std::size_t at = text.find(anchor);
  EXPECT_NE(at, std::string::npos);
  // The extra text lands at the start of a line, so it must end in its own newline or it would run
  // into the setting that follows.
  text.insert(at + anchor.size(), extra);
  write_file(d / "GridelleSettings.txt", text);
  const ProgramResult r = run_program(d, args);
  // Non-empty args stand for a run that must be refused, so a caller passing arguments that should
  // succeed would fail here. The check does not stop the test, and the folder is returned either
  // way.
  EXPECT_EQ(r.status, args.empty() ? 0 : 255) << r.err;
  return d;
}

// A final newline adds no row, but an empty last cell is dropped: "a\t" gives one cell. A table
// row with nothing in its value column therefore comes out with four cells and fails the callers'
// size checks.
std::vector<std::vector<std::string>> rows_of(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> cells;
    std::istringstream l(line);
    for (std::string c; std::getline(l, c, '\t');) cells.push_back(c);
    rows.push_back(cells);
  }
  return rows;
}

const char* const kHeader = "data_set\tlocus\tstatistic\tclass\tvalue";

}  // namespace

// The text table must exist, which shows the run got as far as its output; otherwise a run that
// wrote nothing would pass the three absence checks.
TEST(TidyStatistics, OffWritesNoTable) {
  const fs::path d = run_torus("tidy_off", "");
  EXPECT_TRUE(fs::exists(d / "Iterative_IdProb.txt"));
  EXPECT_FALSE(fs::exists(d / "Iterative_IdProb.tidy.tsv"));
  EXPECT_FALSE(fs::exists(d / "Iterative_Statistics.tidy.tsv"));
  EXPECT_FALSE(fs::exists(d / "Various_Statistics.tidy.tsv"));
}

TEST(TidyStatistics, IdentityTableHasARowPerDataSetAndClassWithNaForAnEmptyClass) {
  const fs::path d = run_torus("tidy_idprob", "Tidy_Statistics=true\n");
  // The text files stay those of the run without the keyword.
  const fs::path golden = source_dir() / "tests/golden/torus_smm_statistics/expected";
  for (const char* f : {"Iterative_IdProb.txt", "Iterative_Statistics.txt", "Various_Statistics.txt",
                        "simul_pars.txt", "Matrix_ProbId.txt", "torus_1.txt"})
    EXPECT_EQ(read_file(d / f), read_file(golden / f)) << f;

  const auto rows = rows_of(read_file(d / "Iterative_IdProb.tidy.tsv"));
  // 31 rows. This has to stop the test on a mismatch, because the loops below index rows 1 to 30
  // without a bounds check.
  ASSERT_EQ(rows.size(), 1u + 3 * 2 * 5);  // header, then 3 data sets x (Qr, meanQr) x classes 0..4
  std::ostringstream header;
  for (std::size_t i = 0; i < rows[0].size(); ++i) header << (i ? "\t" : "") << rows[0][i];
  EXPECT_EQ(header.str(), kHeader);

  // The values of Iterative_IdProb.txt, line by line: Qr(m) meanQr(m) ...
  std::istringstream txt(read_file(d / "Iterative_IdProb.txt"));
  std::string line;
  std::getline(txt, line);
  // Runs on through all three loops and is never reset, so it also fixes the row order: data set,
  // then statistic, then class. For example, meanQr of class 3 in data set 2 is row 1 + 10 + 5 + 3
  // = 19.
  std::size_t row = 1;
  for (int rep = 1; rep <= 3; ++rep) {
    ASSERT_TRUE(std::getline(txt, line));
    std::istringstream l(line);
    int n = 0;
    l >> n;
    ASSERT_EQ(n, rep);
    // Kept as strings so that the two files must agree digit for digit, with no rounding through a
    // double.
    std::vector<std::string> q(5), mean(5);
    for (int m = 0; m < 5; ++m) l >> q[m] >> mean[m];
    for (const char* stat : {"Qr", "meanQr"})
      for (int m = 0; m < 5; ++m, ++row) {
        const std::vector<std::string>& r = rows[row];
        ASSERT_EQ(r.size(), 5u);
        EXPECT_EQ(r[0], std::to_string(rep));
        EXPECT_EQ(r[1], "NA");
        EXPECT_EQ(r[2], stat);
        EXPECT_EQ(r[3], std::to_string(m));
        const std::string& text_value = std::string(stat) == "Qr" ? q[m] : mean[m];
        // Class 4 is the one without pairs: the text file prints a zero there, while the tidy
        // table must say NA.
        if (m == 4) {
          EXPECT_EQ(text_value, "0.0000000000");
          EXPECT_EQ(r[4], "NA") << "class without pairs, data set " << rep;
        } else {
          EXPECT_EQ(r[4], text_value) << stat << " class " << m << " data set " << rep;
        }
      }
  }
}

TEST(TidyStatistics, StatisticsTableHasEveryLocusAndTheMean) {
  const fs::path d = run_torus("tidy_stats", "Tidy_Statistics=true\n");
  const auto rows = rows_of(read_file(d / "Iterative_Statistics.tidy.tsv"));
  // Het, Hexp, Var, MGW, Fis, nb_alleles, each for loci 1..5 and the mean.
  ASSERT_EQ(rows.size(), 1u + 3 * 6 * 6);
  int means = 0;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 5u);
    EXPECT_EQ(rows[i][3], "NA");
    // NA in the locus column marks a mean over loci, one per statistic and data set, hence 18 in
    // all.
    if (rows[i][1] == "NA") ++means;
  }
  EXPECT_EQ(means, 3 * 6);
  // The value cell is compared with itself, so this fixes only the four labels of the first row.
  EXPECT_EQ(rows[1], (std::vector<std::string>{"1", "1", "Het", "NA", rows[1][4]}));
  EXPECT_EQ(rows.back()[2], "nb_alleles");
}

TEST(TidyStatistics, RunMeansTableHasTheMeansOfTheTextWithNaForAnEmptyClass) {
  const fs::path d = run_torus("tidy_various", "Tidy_Statistics=true\n");
  const auto rows = rows_of(read_file(d / "Various_Statistics.tidy.tsv"));
  ASSERT_GE(rows.size(), 2u);
  std::vector<std::string> qr;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 5u);
    EXPECT_EQ(rows[i][0], "NA");
    EXPECT_EQ(rows[i][1], "NA");
    if (rows[i][2] == "MRCA_max") {
      EXPECT_EQ(rows[i][4], "3367");
    }
    if (rows[i][2] == "Qr") {
      // The number of Qr rows seen so far is the class expected next, so the classes must run 0,
      // 1, 2... without a gap or a repeat.
      EXPECT_EQ(rows[i][3], std::to_string(qr.size()));
      qr.push_back(rows[i][4]);
    }
  }
  // Various_Statistics.txt prints the same figures to 12 decimals, and 0 for class 4.
  EXPECT_EQ(qr, (std::vector<std::string>{"0.638271604938", "0.631944444444", "0.620138888889",
                                          "0.631944444444", "NA"}));
  EXPECT_NE(read_file(d / "Various_Statistics.txt").find("(Qr 4) = 0.000000000000;"), std::string::npos);
}

// The non-empty argument makes run_torus expect status 255. The plain text table must be missing
// too, so the refusal has to come before any iterative table is left behind.
TEST(TidyStatistics, ShardRefusesIt) {
  const fs::path d = run_torus("tidy_shard", "Tidy_Statistics=true\nIndependent_Data_Sets=true\n", "--data-sets=1-2");
  EXPECT_FALSE(fs::exists(d / "Iterative_IdProb.tidy.tsv"));
  EXPECT_FALSE(fs::exists(d / "Iterative_IdProb.txt"));
}

TEST(TidyStatistics, RReadsTheTablesAsTheyAre) {
  if (std::system("Rscript -e 'invisible(0)' >/dev/null 2>&1") != 0) GTEST_SKIP() << "Rscript is not installed";
  const fs::path d = run_torus("tidy_r", "Tidy_Statistics=true\n");
  // The script is passed to the shell inside double quotes, so R's strings use single quotes and
  // each $ is escaped; unescaped, the shell would expand $value itself before R saw it.
  const std::string script =
      "a <- read.delim('Iterative_IdProb.tidy.tsv'); b <- read.delim('Iterative_Statistics.tidy.tsv'); "
      "v <- read.delim('Various_Statistics.tidy.tsv'); "
      "cat(nrow(a), sum(is.na(a\\$value)), is.numeric(a\\$value), nrow(b), is.numeric(b\\$value), "
      "sum(is.na(v\\$value)), is.numeric(v\\$value), '\\n')";
  const int status =
      std::system(("cd '" + d.string() + "' && Rscript -e \"" + script + "\" >r.out 2>&1").c_str());
  ASSERT_EQ(status, 0) << read_file(d / "r.out");
  // 30 identity rows with 6 NA (class 4, for 2 statistics in 3 data sets), 108 statistics rows,
  // and 1 NA among the run means (Qr of class 4). The TRUEs show that R took NA as missing and
  // kept the column numeric. The space before the newline is the separator cat puts between its
  // arguments.
  EXPECT_EQ(read_file(d / "r.out"), "30 6 TRUE 108 TRUE 1 TRUE \n");
}
