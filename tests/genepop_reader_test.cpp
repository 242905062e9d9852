// Genepop files read back: Gridelle's own files give back every genotype,
// files as other programs write them (comma-separated locus names, POP/Pop,
// blanks around the comma, two-digit alleles, missing data, genotypes going
// on over lines, Windows and old Mac OS line ends) are read, and what is not
// Genepop is refused at its line. The coordinates file is read and matched to the
// populations.
#include "input/coordinates_file.hpp"
#include "input/genepop_reader.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_paths.hpp"

namespace gridelle {
namespace {

GenepopData parse_ok(const std::string& text) {
  std::istringstream in(text);
  GenepopData d;
  InputRefusal r;
  EXPECT_TRUE(parse_genepop(in, d, r)) << "line " << r.line << ": " << r.message;
  return d;
}

TEST(GenepopReader, GridelleFilesReadBackToTheSameText) {
  // Written again in the writer's layout from what was read, every golden
  // Genepop file comes back byte for byte: names, populations and states.
  const std::filesystem::path golden = testing::source_dir() / "tests" / "golden";
  int files = 0;
  for (const char* name : {"torus_smm_statistics/expected/torus_2.txt", "dg2002_haploid/expected/dg_1",
                           "chain_iam_absorbing/expected/chain_1"}) {
    if (!std::filesystem::exists(golden / name)) continue;
    const std::string text = testing::read_file(golden / name);
    const GenepopData d = parse_ok(text);
    const SampleGenotypes& s = d.sample;
    std::string back = text.substr(0, text.find('\n') + 1);
    for (const std::string& l : s.locus_names) back += l + "\n";
    int pop = 0;
    for (std::size_t i = 0; i < s.individuals.size(); ++i) {
      if (s.individuals[i].population != pop) back += "pop \n";
      pop = s.individuals[i].population;
      back += d.names[i] + ",";
      for (const std::vector<int>& locus : s.all_loci()) {
        back += ' ';
        for (int g = 0; g < s.ploidy; ++g) {
          char f[8];
          std::snprintf(f, sizeof f, "%03d", locus[i * static_cast<std::size_t>(s.ploidy) + static_cast<std::size_t>(g)]);
          back += f;
        }
      }
      back += " \n";
    }
    EXPECT_EQ(back, text) << name;
    EXPECT_EQ(d.pop_lines.size(), static_cast<std::size_t>(pop)) << name;
    EXPECT_EQ(d.half_missing, 0) << name;
    ++files;
  }
  EXPECT_GE(files, 2);
}

TEST(GenepopReader, FilesAsOtherProgramsWriteThem) {
  // Locus names on one line with commas and on lines of their own, POP in
  // three cases, names with and without blanks around the comma (or none),
  // tabs, a 2-digit and a 3-digit locus, missing genotypes, an individual
  // going on over two lines, a Windows line end and trailing blank lines.
  const std::string text =
      "Title line: two samples, written elsewhere\r\n"
      "Loc A, Loc-B\r\n"
      "mtx 3\r\n"
      "Pop\r\n"
      "ind 1 fem ,  0102 003005\t0000\r\n"
      "ind2,0202 000000 1011\r\n"
      "POP sample two\r\n"
      "\r\n"
      " , 0101 005005\r\n"
      "  0909\r\n"
      "last   ,0210   001003 0000\r\n"
      "\r\n"
      "\r\n";
  const GenepopData d = parse_ok(text);
  const SampleGenotypes& s = d.sample;
  EXPECT_EQ(s.ploidy, 2);
  EXPECT_EQ(s.locus_names, (std::vector<std::string>{"Loc A", "Loc-B", "mtx 3"}));
  EXPECT_EQ(d.names, (std::vector<std::string>{"ind 1 fem", "ind2", "", "last"}));
  EXPECT_EQ(d.pop_lines, (std::vector<int>{4, 7}));
  ASSERT_EQ(s.individuals.size(), 4u);
  EXPECT_EQ(s.individuals[1].population, 1);
  EXPECT_EQ(s.individuals[2].population, 2);
  ASSERT_EQ(s.locus_count(), 3);
  EXPECT_EQ(s.locus_states(0), (std::vector<int>{1, 2, 2, 2, 1, 1, 2, 10}));
  EXPECT_EQ(s.locus_states(1), (std::vector<int>{3, 5, 0, 0, 5, 5, 1, 3}));
  EXPECT_EQ(s.locus_states(2), (std::vector<int>{0, 0, 10, 11, 9, 9, 0, 0}));
  EXPECT_EQ(d.half_missing, 0);
}

TEST(GenepopReader, EveryKindOfLineEndReadsTheSame) {
  // Unix, Windows, old Mac OS (CR alone) and a mix: the same genotypes, pop
  // lines and names, and a refusal on the same line.
  const std::vector<std::string> lines = {"title", "l1, l2", "pop", "a, 0101 0203", "b,", "0202 0303",
                                          "", "POP 2", "c , 0404 0000"};
  const auto joined = [&lines](const std::vector<const char*>& ends) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text += lines[i] + ends[i % ends.size()];
    return text;
  };
  const GenepopData unix_file = parse_ok(joined({"\n"}));
  ASSERT_EQ(unix_file.sample.individuals.size(), 3u);
  for (const std::vector<const char*>& ends :
       {std::vector<const char*>{"\r\n"}, {"\r"}, {"\r", "\n", "\r\n"}, {"\r\n", "\r"}}) {
    const std::string text = joined(ends);
    SCOPED_TRACE(::testing::PrintToString(text));
    const GenepopData d = parse_ok(text);
    EXPECT_EQ(d.sample.all_loci(), unix_file.sample.all_loci());
    EXPECT_EQ(d.sample.locus_names, unix_file.sample.locus_names);
    EXPECT_EQ(d.pop_lines, (std::vector<int>{3, 8}));
    EXPECT_EQ(d.names, unix_file.names);

    std::istringstream in(text + "d, 01010" + ends[0]);
    GenepopData bad;
    InputRefusal r;
    EXPECT_FALSE(parse_genepop(in, bad, r));
    EXPECT_EQ(r.line, 10) << r.message;
  }
}

TEST(GenepopReader, HaploidFilesAndHalfMissingDiploids) {
  const GenepopData h = parse_ok("haploid\nl1,l2\npop\na, 01 004\nb, 00 000\npop\nc,12 120\n");
  EXPECT_EQ(h.sample.ploidy, 1);
  EXPECT_EQ(h.sample.all_loci(), (std::vector<std::vector<int>>{{1, 0, 12}, {4, 0, 120}}));

  // One allele 0 cannot stand for a gene alone: the genotype is left out.
  const GenepopData d = parse_ok("t\nl1\nl2\npop\na, 0100 0203\nb, 0004 0303\n");
  EXPECT_EQ(d.half_missing, 2);
  EXPECT_EQ(d.sample.all_loci(), (std::vector<std::vector<int>>{{0, 0, 0, 0}, {2, 3, 3, 3}}));
}

TEST(GenepopReader, WhatIsNotGenepopIsRefusedAtItsLine) {
  struct Case {
    const char* text;
    int line;
    const char* says;
  };
  const Case cases[] = {
      {"", 0, "empty"},
      {"title\nl1\nl2\n", 3, "no pop line"},
      {"title\npop\na, 0101\n", 2, "before any locus name"},
      {"title\nl1\npop\n", 3, "holds no individual"},
      {"title\nl1\npop\npop\na, 0101\n", 3, "holds no individual"},
      {"title\nl1\npop\na, 01012\n", 4, "has 5 digits"},
      {"title\nl1\npop\na, 01a1\n", 4, "not made of digits"},
      {"title\nl1\npop\na, -101\n", 4, "not made of digits"},
      {"title\nl1\npop\na, 0101\nb, 001001\n", 5, "first on line 4"},
      {"title\nl1\nl2\npop\na, 0101 01\n", 5, "same ploidy"},
      {"title\nl1\nl2\npop\na, 0101\nb, 0101 0101\n", 5, "has 1 genotype, but the file names 2 loci"},
      {"title\nl1\nl2\npop\na, 0101 0101\npop\nb, 0101\n", 7, "has 1 genotype"},
      {"title\nl1\npop\na, 0101 0202\n", 4, "one too many"},
      {"title\nl1\npop\na, 0101\n0202\n", 5, "one too many"},
      {"title\nl1\npop\na, 0101, 0202\n", 4, "second comma"},
      {"title\nl1\npop\njust a name\n", 4, "neither a pop line nor an individual"},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.text);
    GenepopData d;
    InputRefusal r;
    EXPECT_FALSE(parse_genepop(in, d, r)) << c.text;
    EXPECT_EQ(r.line, c.line) << c.text << "\n" << r.message;
    EXPECT_NE(r.message.find(c.says), std::string::npos) << c.text << "\n" << r.message;
  }
}

TEST(CoordinatesReader, ReadsEveryPopulationOnceInAnyOrder) {
  // Comments, a header, tabs and blanks, Windows line ends; and the same
  // file with old Mac OS line ends (CR alone).
  for (const char* text : {"# demes of the study\npopulation\tx\ty\r\n2\t5\t7\r\n\n1 1   3\n3 10 12 \n",
                           "# demes of the study\rpopulation\tx\ty\r2\t5\t7\r\r1 1   3\r3 10 12 \r"}) {
    SCOPED_TRACE(::testing::PrintToString(text));
    std::istringstream in(text);
    std::vector<DemeXY> xy;
    InputRefusal r;
    ASSERT_TRUE(parse_coordinates(in, {4, 9, 20}, 10, 12, xy, r)) << r.message;
    ASSERT_EQ(xy.size(), 3u);
    EXPECT_EQ(xy[0].x, 1);
    EXPECT_EQ(xy[0].y, 3);
    EXPECT_EQ(xy[1].x, 5);
    EXPECT_EQ(xy[1].y, 7);
    EXPECT_EQ(xy[2].x, 10);
    EXPECT_EQ(xy[2].y, 12);
  }
}

TEST(CoordinatesReader, ReadsTheFileWrittenForASample) {
  SampleGenotypes s;
  s.individuals = {{3, 4, 1}, {3, 4, 1}, {7, 1, 2}, {3, 4, 3}};
  std::ostringstream out;
  write_coordinates(out, population_demes(s));
  EXPECT_EQ(out.str(), "population\tx\ty\n1\t3\t4\n2\t7\t1\n3\t3\t4\n");
  std::istringstream in(out.str());
  std::vector<DemeXY> xy;
  InputRefusal r;
  ASSERT_TRUE(parse_coordinates(in, {3, 6, 9}, 8, 8, xy, r)) << r.message;
  EXPECT_EQ(xy[1].x, 7);
  EXPECT_EQ(xy[1].y, 1);
}

TEST(CoordinatesReader, PopulationsThatDoNotMatchAreRefusedWithTheLine) {
  struct Case {
    const char* text;
    int line;
    const char* says;
  };
  const Case cases[] = {
      {"1 1 1\n2 2 2\n", 0, "population 3 (the pop line on line 20"},      // missing
      {"1 1 1\n2 2 2\n3 3 3\n4 4 4\n", 4, "population 4 is not in"},        // extra
      {"1 1 1\n0 2 2\n", 2, "population 0 is not in"},
      {"1 1 1\n2 2 2\n1 3 3\n3 3 3\n", 3, "given twice, on lines 1 and 3"},  // duplicate
      {"x y z\n1 1\n", 2, "three whole numbers"},
      {"1 1 1 1\n", 1, "three whole numbers"},
      {"1 1.5 2\n", 1, "three whole numbers"},
      {"1a 1 2\n", 1, "three whole numbers"},                                // not taken for a header
      {"1 11 2\n", 1, "off the lattice"},
      {"1 0 2\n", 1, "off the lattice"},
      {"1 1 13\n", 1, "off the lattice"},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.text);
    std::vector<DemeXY> xy;
    InputRefusal r;
    EXPECT_FALSE(parse_coordinates(in, {4, 9, 20}, 10, 12, xy, r)) << c.text;
    EXPECT_EQ(r.line, c.line) << c.text << "\n" << r.message;
    EXPECT_NE(r.message.find(c.says), std::string::npos) << c.text << "\n" << r.message;
  }
}

}  // namespace
}  // namespace gridelle
