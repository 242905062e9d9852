// Genepop files with an extension of their own and individuals named one by
// one, through whole runs: the files' names (and the coordinates files
// beside them) in a run, in the shard records and in the merge of shards;
// the same genotypes as a run without the keywords, each line named after
// its deme and its number in the deme; and, where R has adegenet, a file
// its read.genepop takes without a warning.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "settings_support.hpp"
#include "support/test_paths.hpp"

namespace gridelle {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::run_program;
using testing::scratch_dir;
using testing::write_file;

// Four independent data sets, with their coordinates files and reference
// table: a 4 x 4 sample of 5 diploids per deme.
const std::string kStudy = std::string(testing::kBaseSettings) +
                           "Data_File_Name=gp\nRun_Number=4\nLocus_Number=3\n"
                           "Independent_Data_Sets=true\nReference_Table=true\n";
const std::string kNamed = kStudy + "Genepop_Extension=.gen\nGenepop_Names=unique\n";

fs::path run_in(const fs::path& dir, const std::string& settings, const std::string& args = "") {
  fs::create_directories(dir);
  write_file(dir / "GridelleSettings.txt", settings);
  const testing::ProgramResult r = run_program(dir, args);
  EXPECT_EQ(r.status, 0) << dir << "\n" << r.out;
  return dir;
}

// The individuals' lines of a Genepop file: name, then the genotypes after
// the comma.
std::vector<std::pair<std::string, std::string>> individuals(const std::string& genepop) {
  std::vector<std::pair<std::string, std::string>> lines;
  std::istringstream in(genepop);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t comma = line.find(',');
    if (comma != std::string::npos && line.find("sous") == std::string::npos)
      lines.emplace_back(line.substr(0, comma), line.substr(comma));
  }
  return lines;
}

TEST(GenepopNamesRun, ExtensionAndNamesThroughARunAndAMergeOfShards) {
  const fs::path d = scratch_dir("genepop_names_run");
  const std::map<std::string, std::string> plain = testing::run_outputs(run_in(d / "plain", kStudy));
  const std::map<std::string, std::string> whole = testing::run_outputs(run_in(d / "whole", kNamed));
  for (int k = 1; k <= 4; ++k) {
    const std::string n = "gp_" + std::to_string(k);
    SCOPED_TRACE(n);
    ASSERT_EQ(whole.count(n + ".gen"), 1u);
    EXPECT_EQ(whole.count(n), 0u);
    // The coordinates file keeps its name, beside the Genepop file.
    ASSERT_EQ(whole.count(n + ".coordinates.txt"), 1u);
    EXPECT_EQ(whole.at(n + ".coordinates.txt"), plain.at(n + ".coordinates.txt"));
    // The same genotypes, the same layout, under names of their own: deme
    // (x, y), individual i of it.
    const std::string& gen = whole.at(n + ".gen");
    EXPECT_TRUE(gen.starts_with(n + ".gen sous SMM;")) << gen.substr(0, 80);
    const auto named = individuals(gen);
    const auto by_deme = individuals(plain.at(n));
    ASSERT_EQ(named.size(), 80u);
    ASSERT_EQ(named.size(), by_deme.size());
    std::set<std::string> names;
    std::map<std::string, int> in_deme;
    const std::regex coords("([0-9]+) ([0-9]+)");
    for (std::size_t i = 0; i < named.size(); ++i) {
      EXPECT_EQ(named[i].second, by_deme[i].second) << i;
      std::smatch m;
      ASSERT_TRUE(std::regex_match(by_deme[i].first, m, coords)) << by_deme[i].first;
      const std::string expected =
          "x" + m[1].str() + "y" + m[2].str() + "i" + std::to_string(++in_deme[by_deme[i].first]);
      EXPECT_EQ(named[i].first, expected);
      names.insert(named[i].first);
    }
    EXPECT_EQ(names.size(), named.size());
    EXPECT_EQ(in_deme.size(), 16u);
  }
  // Only the Genepop files' names and lines change.
  for (const auto& [name, text] : plain)
    if (!std::regex_match(name, std::regex("gp_[0-9]"))) EXPECT_EQ(whole.count(name), 1u) << name;

  // Two shards name the files in their records and the merge copies them.
  const fs::path a = run_in(d / "a", kNamed, "--data-sets=1-2");
  const fs::path b = run_in(d / "b", kNamed, "--data-sets=3-4");
  const std::string record = read_file(a / "ShardRecord.txt");
  EXPECT_NE(record.find("gp_2.gen"), std::string::npos) << record;
  EXPECT_EQ(record.find("gp_2\n"), std::string::npos) << record;
  EXPECT_EQ(record.find("gp_2 "), std::string::npos) << record;
  const testing::ProgramResult m = run_program(d, "--merge out a b");
  ASSERT_EQ(m.status, 0) << m.out;
  EXPECT_EQ(testing::run_outputs(d / "out"), whole);
}

// adegenet's read.genepop wants a .gen file and warns about individuals of
// the same name.
TEST(GenepopNamesRun, AdegenetReadsTheFileWithoutWarning) {
  if (std::system("Rscript -e 'suppressMessages(library(adegenet))' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "R with the adegenet package is not installed: read.genepop not tried";
  const fs::path d = run_in(scratch_dir("genepop_names_adegenet") / "run", kNamed);
  const std::string script = "suppressMessages(library(adegenet)); options(warn = 2); "
                             "g <- read.genepop('gp_1.gen', ncode = 3, quiet = TRUE); "
                             "stopifnot(nInd(g) == 80, nPop(g) == 16, !anyDuplicated(indNames(g)))";
  const int status =
      std::system(("cd '" + d.string() + "' && Rscript -e \"" + script + "\" >r.log 2>&1").c_str());
  EXPECT_EQ(status, 0) << read_file(d / "r.log");
}

}  // namespace
}  // namespace gridelle
