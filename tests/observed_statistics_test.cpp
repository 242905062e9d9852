// The statistics of real data: Gridelle's own Genepop files, read back with
// their coordinates files, give exactly the rows of the reference table; the
// --observed route writes ObservedStatistics.txt with the table's columns
// and writes nothing else; files as other programs write them give the row
// of the genotypes they hold; and files that do not fit are refused with
// their line.
#include "driver/observed.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/fatal.hpp"
#include "input/settings_reader.hpp"
#include "settings_support.hpp"
#include "statistics/summary_table.hpp"
#include "support/test_paths.hpp"

namespace gridelle {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::run_program;
using testing::scratch_dir;
using testing::write_file;

// The base study with some of its lines replaced or added.
std::string study(const std::vector<std::pair<std::string, std::string>>& lines) {
  // Each key given is taken out of the base text before its new line is appended, so that a
  // replaced setting does not stand there twice. The keys in `lines` must differ from each other,
  // since all of them are appended as they come.
  std::vector<std::string> keys;
  for (const auto& l : lines) keys.push_back(l.first);
  std::string text = testing::base_without(keys);
  for (const auto& l : lines) text += l.first + "=" + l.second + "\n";
  return text;
}

// The text is split at '\n', which is dropped, and a final '\n' adds no empty last line: a header
// and three rows give exactly 4 entries. A '\r' before the '\n' would stay in the line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The result keeps the tab that ends the first cell, so "2\t0.5\t7" gives "\t0.5\t7". To remove a
// further cell, a caller must first strip that tab with substr(1). A line without a tab makes
// substr throw std::out_of_range.
std::string after_first_cell(const std::string& line) { return line.substr(line.find('\t')); }

// Names are returned without their directory and as a set, so that two listings compare equal
// whatever order the file system gives. Names starting with a dot are ignored, and subdirectories
// are not entered.
std::set<std::string> files_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().front() != '.') names.insert(entry.path().filename().string());
  return names;
}

// A console on string streams, for tests that call the library within the test process. The
// streams must be declared before `con`: members are initialised in the order of declaration, and
// `con` is built from them.
struct Quiet {
  std::ostringstream out, err;
  std::istringstream in;
  Console con{out, err, in, false};
};

// Three runs make a table of a header and three rows, the 4 lines checked below. The bootstrap is
// left on here, so the rows also depend on the random numbers of the resampling.
const std::vector<std::pair<std::string, std::string>> kTable = {
    {"Reference_Table", "true"}, {"Run_Number", "3"}, {"Bootstrap_Resamples", "50"}};

// Settings that differ from the base study, under a name that also ends the name of the scratch
// directory and so must be unique.
struct Study {
  const char* name;
  std::vector<std::pair<std::string, std::string>> lines;
};

// Each study is simulated by the program; its data files are then read back in the test process
// and their rows computed anew. Rows are compared as text, so a difference in any written digit
// fails.
TEST(ObservedStatistics, GridelleFilesReadBackGiveTheRowsOfTheReferenceTable) {
  // The studies cover both ploidies and four mutation models. The chain needs its Y size set to 1
  // in the maximum, in all four lattice sizes and in the sample alike, with the sample's smallest
  // Y coordinate at 1.
  std::vector<Study> studies = {
      {"diploid_torus_smm", {}},
      {"haploid_chain_iam",
       {{"Ploidy", "Haploid"}, {"Mutation_Model", "IAM"}, {"Lattice_Boundaries", "Absorbing"},
        {"Max_Lattice_SizeY", "1"}, {"Sample_SizeX", "5"}, {"Sample_SizeY", "1"},
        {"Min_Sample_CoordinateY", "1"}, {"Lattice_SizeY0", "1"}, {"Lattice_SizeY1", "1"},
        {"Lattice_SizeY2", "1"}, {"Lattice_SizeY3", "1"}}},
      {"diploid_snp", {{"Mutation_Model", "SNP"}, {"Locus_Number", "40"}}},
      {"diploid_dna", {{"Mutation_Model", "DNA"}, {"Sequence_Length", "200"}, {"Mutation_Rate", "0.00001"}}},
  };
  for (Study& st : studies) {
    SCOPED_TRACE(st.name);
    // The table settings are appended to the study's own, which is why the loop takes `st` by
    // non-const reference.
    st.lines.insert(st.lines.end(), kTable.begin(), kTable.end());
    const fs::path dir = scratch_dir(std::string("observed_rows_") + st.name);
    write_file(dir / "GridelleSettings.txt", study(st.lines));
    const testing::ProgramResult run = run_program(dir, "");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::vector<std::string> table = lines_of(read_file(dir / kReferenceTableName));
    ASSERT_EQ(table.size(), 4u);

    Quiet q;
    // The settings come from the very file the simulation ran with, so that ploidy, lattice and
    // statistics options are the same on both sides.
    const Settings s = load_settings(q.con, (dir / "GridelleSettings.txt").string());
    for (int k = 1; k <= 3; ++k) {
      // Data set k is in the file quick_k and its demes in quick_k.coordinates.txt, with k counted
      // from 1.
      const std::string data = (dir / ("quick_" + std::to_string(k))).string();
      const SampleGenotypes g = read_observed_sample(q.con, s, data, data + ".coordinates.txt");
      // The seed of the settings and the number k are passed so that the bootstrap repeats the
      // resamples of the simulated row; another k would not be expected to give the same
      // intervals. The parameter list is empty because these studies have no priors.
      const std::string row = table_line(
          std::to_string(k), {}, summary_row(g, summary_options(s), static_cast<std::uint32_t>(s.Seeds), k));
      EXPECT_EQ(row, table[static_cast<std::size_t>(k)] + "\n") << "data set " << k;
    }
  }
}

TEST(ObservedStatistics, TheRouteWritesTheTableColumnsAndNothingElse) {
  // Without a bootstrap the observed row of a simulated data set is its row
  // of the reference table, but for its first cell and its parameters (NA).
  const std::string priors =
      "[PARAMETERS]\n1 Ind_Per_Pop0 unif 5 20 output\n0 Geometric_Shape0 unif 0.2 0.6 hide\n"
      "0 Total_Emigration_Rate0 unif 0.2 0.6 output\n";
  // The second pass adds a priors file, which puts parameter columns between the first cell and
  // the statistics.
  for (const bool with_priors : {false, true}) {
    SCOPED_TRACE(with_priors ? "priors" : "fixed settings");
    std::vector<std::pair<std::string, std::string>> lines = {
        {"Reference_Table", "true"}, {"Run_Number", "2"}, {"Bootstrap_Resamples", "0"}};
    if (with_priors) {
      lines.push_back({"Independent_Data_Sets", "true"});
      lines.push_back({"Priors_File", "p.txt"});
    }
    const std::string text = study(lines);
    const fs::path sim = scratch_dir(std::string("observed_route_sim") + (with_priors ? "_priors" : ""));
    write_file(sim / "GridelleSettings.txt", text);
    write_file(sim / "p.txt", priors);
    const testing::ProgramResult run = run_program(sim, "");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::vector<std::string> table = lines_of(read_file(sim / kReferenceTableName));
    ASSERT_EQ(table.size(), 3u);

    const fs::path dir = scratch_dir(std::string("observed_route") + (with_priors ? "_priors" : ""));
    // The settings are saved under another name than GridelleSettings.txt, so the command has to
    // name them with SettingsFile=.
    write_file(dir / "study.txt", text);
    // This set grows with each file put into the directory, and finally with the one result. It
    // must list them all, as it is compared with the whole directory after the run.
    std::set<std::string> inputs = {"study.txt", "data.gen", "coords.txt"};
    if (with_priors) {
      fs::copy_file(sim / "p.txt", dir / "p.txt");
      inputs.insert("p.txt");
    }
    // The second data set is taken, so its row in the reference table is table[2], after the
    // header and the row of data set 1.
    fs::copy_file(sim / "quick_2", dir / "data.gen");
    fs::copy_file(sim / "quick_2.coordinates.txt", dir / "coords.txt");
    const testing::ProgramResult r =
        run_program(dir, "SettingsFile=study.txt --observed=data.gen --coordinates=coords.txt");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("80 individuals in 16 populations, 10 loci"), std::string::npos) << r.out;
    inputs.insert(kObservedStatisticsName);
    // Equality of the sets checks both ways: the result was written, and no other visible file was
    // added or removed.
    EXPECT_EQ(files_in(dir), inputs);
    const std::vector<std::string> observed = lines_of(read_file(dir / kObservedStatisticsName));
    ASSERT_EQ(observed.size(), 2u);
    EXPECT_EQ(observed[0], table[0]);
    std::string row = table[2];
    if (with_priors) {
      // rfind with position 0 tests for a prefix. Geometric_Shape0 has no column because its prior
      // is marked hide; the two marked output do, in the order of the priors file.
      EXPECT_EQ(table[0].rfind("dataset\tInd_Per_Pop0\tTotal_Emigration_Rate0\tHo\t", 0), 0u) << table[0];
      // Three cells are cut: the data set number and the two parameters. "2\t12\t0.4\tHo..."
      // becomes "\t12\t0.4\tHo...", then "\t0.4\tHo...", then "\tHo...", each substr(1) removing
      // the tab that would otherwise be found again. The statistics are then put behind
      // "2\tNA\tNA".
      row = "2\tNA\tNA" + after_first_cell(after_first_cell(after_first_cell(row).substr(1)).substr(1));
    }
    // Only the first cell may still differ: the data set number gives way to the fixed name of the
    // observed row.
    EXPECT_EQ(observed[1], std::string(kObservedRowName) + after_first_cell(row));

    // Nothing mutates in the statistics of a file: settings without a
    // mutation rate, refused for a simulation, give the same row.
    std::string without_rate;
    for (const std::string& line : lines_of(text))
      if (line.rfind("Mutation_Rate=", 0) != 0) without_rate += line + "\n";
    // If the text had held no Mutation_Rate line, the second run would have the same settings as
    // the first and show nothing.
    ASSERT_NE(without_rate.size(), text.size());
    write_file(dir / "study.txt", without_rate);
    const testing::ProgramResult no_rate =
        run_program(dir, "SettingsFile=study.txt --observed=data.gen --coordinates=coords.txt");
    ASSERT_EQ(no_rate.status, 0) << no_rate.out << no_rate.err;
    // The second run writes to the same file name, so the lines of the first run are compared from
    // memory.
    EXPECT_EQ(lines_of(read_file(dir / kObservedStatisticsName)), observed);
  }
}

TEST(ObservedStatistics, FilesOfOtherProgramsGiveTheRowOfTheirGenotypes) {
  // Two-digit alleles, missing genotypes (one with a single allele 0), POP/Pop,
  // comma spacing, a comma-separated locus line; three populations given in
  // another order.
  const fs::path dir = scratch_dir("observed_other_programs");
  const std::string settings = study({{"Locus_Number", "3"}});
  write_file(dir / "study.txt", settings);
  // The file mixes Windows line ends, two ways of separating locus names and three spellings of
  // pop. Only C02 has a half-missing genotype, 0004 at Ssa197; the three 0000 genotypes are wholly
  // missing.
  write_file(dir / "field.gen",
             "Field samples 2019\r\n"
             "Ssa85, Ssa197,SsaD144\r\n"
             "POP\r\n"
             "A01 ,0102 0303 0000\r\n"
             "A02, 0202 0304 1011\r\n"
             "A03,0101 0000 1111\r\n"
             "Pop\r\n"
             "B01 ,  0205 0404 1010\r\n"
             "B02 , 0505 0303 1112\r\n"
             "pop\r\n"
             "C01,0000 0303 1212\r\n"
             "C02,0102 0004 1012\r\n");
  // The lines come in the order 3, 1, 2, so the demes must be matched by population number and not
  // by position: population 1 is at (2, 2), 2 at (4, 2) and 3 at (6, 2).
  write_file(dir / "coords.txt", "# deme of each sample\npopulation x y\n3\t6\t2\n1\t2\t2\n2\t4\t2\n");
  const testing::ProgramResult r =
      run_program(dir, "SettingsFile=study.txt --observed=field.gen --coordinates=coords.txt");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // The count is 1 because genotypes written 0000 are not part of this message; it is about those
  // with a single allele 0.
  EXPECT_NE(r.out.find("1 diploid genotype of field.gen with one allele 0 is left out as missing"),
            std::string::npos)
      << r.out;

  // The sample expected from the file is built by hand, so that the reader of the files is checked
  // against something other than itself.
  SampleGenotypes g;
  g.ploidy = 2;
  g.locus_names = {"Ssa85", "Ssa197", "SsaD144"};
  // One entry per individual, in file order: x, y and the population number, for three, two and
  // two individuals.
  g.individuals = {{2, 2, 1}, {2, 2, 1}, {2, 2, 1}, {4, 2, 2}, {4, 2, 2}, {6, 2, 3}, {6, 2, 3}};
  // One vector per locus, with two neighbouring alleles per individual, so 14 values for 7
  // individuals. A01 gives 1, 2 at the first locus. C02 ends the second locus with 0, 0 although
  // the file has 0004, since the whole genotype counts as missing.
  g.set_loci({{1, 2, 2, 2, 1, 1, 2, 5, 5, 5, 0, 0, 1, 2},
              {3, 3, 3, 4, 0, 0, 4, 4, 3, 3, 3, 3, 0, 0},
              {0, 0, 10, 11, 11, 11, 10, 10, 11, 12, 12, 12, 10, 12}});
  Quiet q;
  const Settings s = load_settings(q.con, (dir / "study.txt").string());
  EXPECT_EQ(read_file(dir / kObservedStatisticsName), observed_table(s, {}, g));
}

// In each case a null `genepop` or `coords` means that the file is not created, and `says` is a
// part of the message expected on standard error.
TEST(ObservedStatistics, WhatDoesNotFitIsRefusedWithItsLine) {
  struct Case {
    const char* name;
    const char* args;
    const char* genepop;
    const char* coords;
    int status;
    const char* says;
  };
  const char* const gen = "t\nl1\nl2\npop\na, 0101 0102\npop\nb, 0202 0101\n";
  const Case cases[] = {
      {"no_coordinates", "--observed=d.gen", gen, nullptr, 255, "--observed goes with --coordinates=FILE"},
      {"no_observed", "--coordinates=c.txt", nullptr, "1 2 2\n", 255,
       "--coordinates goes with --observed=FILE"},
      {"empty_name", "--observed= --coordinates=c.txt", gen, "1 2 2\n", 255,
       "not of the form --observed=FILE"},
      {"shard", "--observed=d.gen --coordinates=c.txt --data-sets=1-1", gen, "1 2 2\n2 4 2\n", 255,
       "no meaning with --observed"},
      {"shard_ranges", "--observed=d.gen --coordinates=c.txt --shard-ranges=2", gen, "1 2 2\n2 4 2\n", 255,
       "--shard-ranges is about the shards of a simulation"},
      {"missing_genepop", "--observed=none.gen --coordinates=c.txt", nullptr, "1 2 2\n", 1,
       "Cannot open the Genepop file none.gen"},
      {"missing_coordinates", "--observed=d.gen --coordinates=none.txt", gen, nullptr, 1,
       "Cannot open the coordinates file none.txt"},
      {"missing_settings", "SettingsFile=none.txt --observed=d.gen --coordinates=c.txt", gen,
       "1 2 2\n2 4 2\n", 1, "Unable to open the settings file none.txt"},
      {"not_genepop", "--observed=d.gen --coordinates=c.txt", "t\nl1\nl2\npop\na, 0101 01023\n", "1 2 2\n",
       255, "line 5: the genotype \"01023\" has 5 digits"},
      {"settings_as_genepop", "--observed=GridelleSettings.txt --coordinates=c.txt", nullptr, "1 2 2\n", 255,
       "no pop line"},
      {"extra_population", "--observed=d.gen --coordinates=c.txt", gen, "1 2 2\n2 4 2\n3 6 2\n", 255,
       "line 3: population 3 is not in the Genepop file"},
      {"missing_population", "--observed=d.gen --coordinates=c.txt", gen, "2 4 2\n", 255,
       "population 1 (the pop line on line 4 of the Genepop file) has no line"},
      {"off_lattice", "--observed=d.gen --coordinates=c.txt", gen, "1 2 2\n2 11 2\n", 255,
       "line 2: the deme (11, 2) of population 2 is off the lattice"},
      {"ploidy", "--observed=d.gen --coordinates=c.txt", "t\nl1\npop\na, 01\npop\nb, 02\n", "1 2 2\n2 4 2\n",
       255, "holds haploid genotypes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = scratch_dir(std::string("observed_refused_") + c.name);
    write_file(dir / "GridelleSettings.txt", testing::kBaseSettings);
    if (c.genepop) write_file(dir / "d.gen", c.genepop);
    if (c.coords) write_file(dir / "c.txt", c.coords);
    // The listing is taken after the inputs are written and before the run, so any visible file
    // the refused command left behind makes the sets differ.
    const std::set<std::string> before = files_in(dir);
    const testing::ProgramResult r = run_program(dir, c.args);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(files_in(dir), before) << "a refused command wrote a file";
  }
}

TEST(ObservedStatistics, InputsOnlyASimulationUsesAreNotRead) {
  // A study copied with its settings alone: the priors file and the density
  // matrix are not there. Nothing is drawn, so the statistics are those of
  // the same settings without them; without the priors file the parameter
  // columns, which only it names, are left out, with a warning.
  const char* const gen = "t\nl1\nl2\npop\na, 0101 0102\nb, 0102 0202\npop\nc, 0202 0101\n";
  const char* const coords = "1 2 2\n2 4 2\n";
  const fs::path plain = scratch_dir("observed_inputs_plain");
  write_file(plain / "GridelleSettings.txt", testing::kBaseSettings);
  write_file(plain / "d.gen", gen);
  write_file(plain / "c.txt", coords);
  // No settings file is named, so every run here reads the GridelleSettings.txt of its own
  // directory.
  const std::string args = "--observed=d.gen --coordinates=c.txt";
  // The run with the plain base settings gives the reference for both the statistics file and
  // standard error.
  const testing::ProgramResult base = run_program(plain, args);
  ASSERT_EQ(base.status, 0) << base.out << base.err;
  const std::string expected = read_file(plain / kObservedStatisticsName);

  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> lines;
    const char* warns;  // on standard error, or nullptr
  };
  const Case cases[] = {
      {"priors", {{"Priors_File", "p.txt"}}, "The priors file p.txt (Priors_File of GridelleSettings.txt)"},
      {"density", {{"Specific_Density_Design", "true"}}, nullptr},
      {"both", {{"Priors_File", "p.txt"}, {"Specific_Density_Design", "true"}}, "The priors file p.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = scratch_dir(std::string("observed_inputs_") + c.name);
    // Neither p.txt nor a density matrix is put into the directory; a run that insisted on one of
    // them would fail the status check below.
    write_file(dir / "GridelleSettings.txt", study(c.lines));
    write_file(dir / "d.gen", gen);
    write_file(dir / "c.txt", coords);
    const testing::ProgramResult r = run_program(dir, args);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(read_file(dir / kObservedStatisticsName), expected);
    if (c.warns) {
      EXPECT_NE(r.err.find(c.warns), std::string::npos) << r.err;
    } else {
      // Standard error is compared with that of the base run and not with an empty text, so only a
      // message caused by the added setting fails.
      EXPECT_EQ(r.err, base.err);
    }
  }
}

// A field sample with missing genotypes: `n` diploids in populations of
// `per` on distinct demes of a 10 x 10 lattice, `loci` loci with alleles 1 to
// 9 (two digits), about one genotype in `missing` left 0000 and, every 13th
// individual, one allele 0 (left out too). A small generator of its own
// keeps the file the same everywhere.
struct FieldFile {
  // The contents of two files that belong together: line p of the coordinates gives the deme of
  // the p-th pop block.
  std::string genepop, coordinates;
};

FieldFile field_file(int n, int per, int loci, int missing) {
  // The fixed start value makes the file identical on every run. The expected rows below depend on
  // it and on the order of the draws, so neither can change without changing them.
  std::uint64_t state = 0x2545F4914F6CDD1Dull;
  const auto next = [&state](int m) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // The shift keeps the upper 31 bits, which fit a non-negative int, and the remainder gives 0
    // to m - 1. m must be positive.
    return static_cast<int>((state >> 33) % static_cast<std::uint64_t>(m));
  };
  FieldFile f;
  f.genepop = "field sample\n";
  for (int l = 1; l <= loci; ++l) f.genepop += "L" + std::to_string(l) + "\n";
  f.coordinates = "population x y\n";
  // Rounded up, so that a remainder gets a population of its own: 90 individuals by 6 give 95 / 6
  // = 15, while 91 would give 16.
  const int populations = (n + per - 1) / per;
  for (int p = 0; p < populations; ++p) {
    // x runs through all ten values and repeats after ten populations; p / 10 then moves y on by
    // one. Population index 0 is at (1, 1) and index 10 at (1, 2). The demes are distinct for up
    // to 100 populations.
    const int x = 1 + (p * 7) % 10, y = 1 + (p * 3 + p / 10) % 10;
    f.coordinates += std::to_string(p + 1) + " " + std::to_string(x) + " " + std::to_string(y) + "\n";
    f.genepop += "pop\n";
    // The second condition ends the last population early when `n` is not a multiple of `per`.
    for (int k = 0; k < per && p * per + k < n; ++k) {
      const int i = p * per + k;
      f.genepop += "ind" + std::to_string(i) + ",";
      for (int l = 0; l < loci; ++l) {
        // Alleles drift with x, so that the demes differ.
        const int a = 1 + (x / 3 + next(4)) % 9, b = 1 + (x / 3 + next(4)) % 9;
        // Room for the space, four digits and the terminating null, 6 characters in all.
        char g[8];
        // Both alleles are drawn before this test, so each genotype uses three numbers whether it
        // is missing or not. The half-missing genotype falls on one locus of individuals 5, 18, 31
        // and so on: with 7 loci, individual 18 has it at index 18 % 7 = 4, unless that genotype
        // is already 0000.
        if (next(missing) == 0)
          std::snprintf(g, sizeof g, " 0000");
        else if (i % 13 == 5 && l == i % loci)
          std::snprintf(g, sizeof g, " 00%02d", b);
        else
          std::snprintf(g, sizeof g, " %02d%02d", a, b);
        f.genepop += g;
      }
      f.genepop += "\n";
    }
  }
  return f;
}

TEST(ObservedStatistics, FilesWithMissingGenotypesKeepTheirRows) {
  // The rows the regressions between individuals have always given on this
  // file, to the last digit written: a-hat and e-hat, their bootstraps
  // refitted pair by pair, with and without a minimal distance.
  const FieldFile f = field_file(90, 6, 7, 6);
  // `row` is the complete second line of the result, with its first cell and its NaN cells.
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> lines;
    const char* row;
  };
  // The rows contain bootstrap results, so they hold for these numbers of resamples only. A change
  // in the order of the random draws, or in rounding that reaches the tenth significant digit,
  // shows up here.
  const Case cases[] = {
      {"every_group",
       {{"Reference_Table_Statistics", "diversity,identity,fst,regression,ehat"},
        {"Bootstrap_Resamples", "200"},
        {"Locus_Number", "7"}},
       "observed\t0.7549322023\t0.8285256325\t7\t0.08848171433\t2.463793985\t1\t0.2475458856\t"
         "0.1276535964\tNaN\tNaN\t0.1276535964\t0.1054345229\t0.06379864562\t0.03407871753\t"
         "1.247322271\t1.046973494\t1.484145954\t"
         "0.05514597932\t-0.05957250071\t1.443033065\t1.247651713\t1.64587802\t0.06467999492\t0.03972847732\t"
         "1.230325878\t1.113251172\t1.36682875"},
      {"min_distance_absorbing",
       {{"Reference_Table_Statistics", "regression,ehat"}, {"Bootstrap_Resamples", "99"},
        {"Regression_Min_Distance", "2.5"}, {"Lattice_Boundaries", "Absorbing"}},
       "observed\t0.1080081721\t-0.06338070809\t0.7367726903\t0.5821058647\t1.047324325\t0.1078154594\t"
         "-0.1688680698\t0.7380896206\t0.6133961045\t0.8453703725\t0.1116005368\t-0.06181253118\t"
         "0.713056351\t0.5525800396\t1.132624062"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = scratch_dir(std::string("observed_missing_rows_") + c.name);
    write_file(dir / "study.txt", study(c.lines));
    write_file(dir / "field.gen", f.genepop);
    write_file(dir / "coords.txt", f.coordinates);
    const testing::ProgramResult r =
        run_program(dir, "SettingsFile=study.txt --observed=field.gen --coordinates=coords.txt");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // This checks that the file really contains half-missing genotypes, and more than one of them,
    // as the message is in the plural.
    EXPECT_NE(r.out.find("are left out as missing"), std::string::npos) << r.out;
    const std::vector<std::string> lines = lines_of(read_file(dir / kObservedStatisticsName));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], c.row);
  }
}

TEST(ObservedStatistics, EmptyLociAndOldLineEnds) {
  // A file with no typed genotype is refused and nothing is written; a locus
  // with none is named and left out, the row then that of the file without
  // it, bootstraps included; old Mac files (CR alone) and Windows files
  // give the row of the same file with Unix line ends.
  const std::string settings =
      study({{"Bootstrap_Resamples", "50"}, {"Locus_Number", "3"}, {"Reference_Table", "true"}});
  // Locus B is 0000 in all seven individuals. The text that follows is the same file with the name
  // and the column of B removed, and both have to lead to the same result.
  const std::string three =
      "t\nA\nB\nC\npop\na1, 0101 0000 0102\na2, 0203 0000 0202\na3, 0303 0000 0101\n"
      "pop\nb1, 0404 0000 0103\nb2, 0304 0000 0303\npop\nc1, 0505 0000 0102\nc2, 0101 0000 0404\n";
  const std::string two =
      "t\nA\nC\npop\na1, 0101 0102\na2, 0203 0202\na3, 0303 0101\n"
      "pop\nb1, 0404 0103\nb2, 0304 0303\npop\nc1, 0505 0102\nc2, 0101 0404\n";
  const std::string coords = "1 2 2\n2 4 6\n3 8 4\n";
  // Every '\n' is replaced by `end`, so one text serves for Unix, old Mac and Windows files.
  const auto with_ends = [](std::string text, const char* end) {
    std::string out;
    for (const char ch : text) out += ch == '\n' ? std::string(end) : std::string(1, ch);
    return out;
  };
  // The row of the file without the empty locus, with Unix line ends.
  const fs::path ref = scratch_dir("observed_empty_reference");
  // The settings keep Locus_Number at 3 for this file of two loci as well, so that the reference
  // differs from the cases in its data files only.
  write_file(ref / "GridelleSettings.txt", settings);
  write_file(ref / "d.gen", two);
  write_file(ref / "c.txt", coords);
  const testing::ProgramResult base = run_program(ref, "--observed=d.gen --coordinates=c.txt");
  ASSERT_EQ(base.status, 0) << base.out << base.err;
  const std::string expected = read_file(ref / kObservedStatisticsName);

  struct Case {
    const char* name;
    std::string genepop;
    const char* end;  // the line end of both files
    int status;
    const char* says;  // on standard error
  };
  const Case cases[] = {
      {"every_genotype_missing", "t\nA\nB\npop\na, 0000 0000\nb, 0000 0000\npop\nc, 0000 0000\n", "\n", 255,
       "d.gen holds no typed genotype: every genotype of its 2 loci is missing"},
      {"one_locus_empty", three, "\n", 0, "Locus B of d.gen has no typed genotype"},
      {"cr_line_ends", two, "\r", 0, ""},
      {"crlf_line_ends", two, "\r\n", 0, ""},
      {"empty_locus_cr", three, "\r", 0, "Locus B of d.gen has no typed genotype"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = scratch_dir(std::string("observed_empty_") + c.name);
    write_file(dir / "GridelleSettings.txt", settings);
    write_file(dir / "d.gen", with_ends(c.genepop, c.end));
    // The refused file has two populations. It gets two coordinate lines, because a third would
    // name a population that is not in the file and could be refused for that reason instead.
    write_file(dir / "c.txt", with_ends(c.status == 0 ? coords : "1 2 2\n2 4 6\n", c.end));
    const std::set<std::string> before = files_in(dir);
    const testing::ProgramResult r = run_program(dir, "--observed=d.gen --coordinates=c.txt");
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    if (c.status != 0) {
      EXPECT_EQ(files_in(dir), before) << "a refused file wrote a file";
      // A refused case has no statistics file to read, so the checks below apply to accepted files
      // only.
      continue;
    }
    // The whole file is compared, header included, so an empty locus must leave no trace in the
    // table.
    EXPECT_EQ(read_file(dir / kObservedStatisticsName), expected);
    // The count is 2 loci for the three-locus file too: B is no longer counted once it is left
    // out.
    EXPECT_NE(r.out.find("(7 individuals in 3 populations, 2 loci)"), std::string::npos) << r.out;
  }
}

}  // namespace
}  // namespace gridelle
