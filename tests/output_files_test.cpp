// The names of the data and realised-dispersal files, and the data files a
// data set gets from its settings.
#include "output/output_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "mutation/mutation.hpp"
#include "support/test_paths.hpp"

namespace gridelle {
namespace {

namespace fs = std::filesystem;

// The three base names differ in their endings, so the files of one word can stand side by side in
// a folder: "simul" and data set 3 lead to simul_3, simul_m3 and simul_dg3. The separator is part
// of the base name; the functions under test add the number and, with txt, the extension.
Settings named(const std::string& word, bool txt) {
  Settings s;
  s.genepop_base_name = word + "_";
  s.migrate_base_name = word + "_m";
  s.dg2002_base_name = word + "_dg";
  s.txt_extension = txt;
  return s;
}

TEST(OutputFiles, NamesFromTheDataFileNameAndTheDataSetNumber) {
  const Settings plain = named("simul", false);
  const Settings txt = named("simul", true);
  EXPECT_EQ(genepop_file_name(plain, 3), "simul_3");
  EXPECT_EQ(genepop_file_name(txt, 12), "simul_12.txt");
  EXPECT_EQ(migrate_file_name(plain, 3), "simul_m3");
  EXPECT_EQ(migrate_file_name(txt, 3), "simul_m3.txt");
  EXPECT_EQ(dg2002_file_name(plain, 3), "simul_dg3");
  EXPECT_EQ(dg2002_file_name(txt, 3), "simul_dg3.txt");
  // The realised-dispersal files never take the extension.
  EXPECT_EQ(realised_immigration_file_name(txt.genepop_base_name, 3), "EmpImmigRate_simul_3");
  EXPECT_EQ(realised_displacement_file_name(txt.genepop_base_name, 3), "EmpDisp_simul_3");
}

// One diploid individual at (1, 1) with states 1 and 2 at its one locus,
// under every choice of data files.
TEST(OutputFiles, DataSetFilesAreTheOnesTheSettingsAskFor) {
  struct Case {
    bool genepop, migrate, dg2002;
    // A set, as the order in which a directory is listed is not specified.
    std::set<std::string> files;
  };
  const Case cases[] = {
      {true, false, false, {"d_4"}},
      {false, false, false, {}},
      {true, true, true, {"d_4", "d_m4", "d_dg4"}},
      {false, true, true, {"d_m4", "d_dg4"}},
  };
  // Numbers the scratch folders, so that a file left by one case cannot show up in the listing of
  // the next.
  int k = 0;
  for (const Case& c : cases) {
    std::ostringstream out, err;
    std::istringstream in;
    Console con(out, err, in, false);
    Settings s = named("d", false);
    s.model_mut = MutationModel::SMM;
    s.genepop_output = c.genepop;
    s.migrate_output = c.migrate;
    s.dg2002_output = c.dg2002;
    s.is_diploid = true;
    s.ploidy = 2;
    s.n_locus = 1;
    s.sampled_per_deme = 1;
    s.dim_sample1 = s.dim_sample2 = 1;
    s.xmin_sample = s.ymin_sample = 1;
    s.sample_spacing = s.sample_spacing_x = s.sample_spacing_y = 1;
    s.Kmin = 1;
    s.Kmax = 5;
    s.data_set_count = 9;
    RunCounters counters;
    // The number in the file names comes from here (d_4), not from data_set_count, which is 9.
    counters.rep = 4;
    counters.n_genes = 2;
    DataSetTables data;
    data.Kmin = s.Kmin;  // the data set's state range, which DG2002 counts over
    data.Kmax = s.Kmax;
    // Genes are counted from 1: slots 1 and 2 are the two genes of the individual, both at (1, 1).
    data.sample_positions.assign(4, Coord{});
    data.sample_positions[1].set(1, 1);
    data.sample_positions[2].set(1, 1);
    NodeTable node_table;
    node_table.allocate(con, 2, 1);
    node_table(1, 1).allele = 1;
    node_table(2, 1).allele = 2;
    store_sampled_states(data, node_table, 2, 1);

    const fs::path dir = testing::scratch_dir("output_files_" + std::to_string(k++));
    LocusFiles loci;
    // The files are started, given their one locus, and finished last; the sampled states are
    // already in data by then.
    loci.start(con, s, counters, dir);
    loci.locus_accepted(s, counters, data, node_table, 1);
    write_data_set_files(con, s, counters, data, loci, dir);
    std::set<std::string> written;
    for (const auto& e : fs::directory_iterator(dir)) written.insert(e.path().filename().string());
    // The flags printed on a failure tell the case: 011 is Migrate and DG2002 without Genepop.
    EXPECT_EQ(written, c.files) << c.genepop << c.migrate << c.dg2002;
    // The names the merge of shards copies are the files written.
    const std::vector<std::string> names = data_set_file_names(s, 4);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), c.files);
    // Switched on after the folder was listed, so it bears on the names alone: two more than
    // before, the displacement file last.
    s.effective_dispersal = true;
    const std::vector<std::string> with_realised = data_set_file_names(s, 4);
    EXPECT_EQ(with_realised.size(), names.size() + 2);
    EXPECT_EQ(with_realised.back(), "EmpDisp_d_4");
    EXPECT_EQ(out.str(), "");
    if (c.dg2002) {
      EXPECT_EQ(testing::read_file(dir / "d_dg4"), "2\npop\n0 1\n1 1\n");
    }
  }
}

}  // namespace
}  // namespace gridelle
