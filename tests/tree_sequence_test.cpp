// Tree sequences (Tree_Sequence_Output): files of whole runs under every
// mutation model, read back by the test reader, checked against the rules of
// tskit's data model and decoded into genotypes equal to the Genepop file's;
// the folding of zero-length chains on a hand-made genealogy; the tables of
// the golden tiny run, checked by hand; and the writer's speed.
#include "output/tree_sequence.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "genealogy/mergers.hpp"
#include "mutation/mutation.hpp"
#include "output/vcf.hpp"
#include "support/test_paths.hpp"
#include "support/test_scale.hpp"
#include "support/tree_sequence_reader.hpp"

namespace fs = std::filesystem;

namespace gridelle {
namespace {

using testing::load_tree_sequence;
using testing::TreeSequence;

std::string join(const std::vector<std::string>& v) {
  std::string out;
  for (const auto& s : v) out += s + "\n";
  return out;
}

TreeSequence load_valid(const fs::path& file) {
  std::vector<std::string> problems;
  TreeSequence ts = load_tree_sequence(file, problems);
  EXPECT_TRUE(problems.empty()) << file << ":\n" << join(problems);
  return ts;
}

// The alleles of a Genepop file: per locus, per gene in file order.
std::vector<std::vector<int>> genepop_alleles(const fs::path& file, int n_locus, bool diploid) {
  std::ifstream in(file);
  std::string line;
  std::vector<std::vector<int>> alleles(static_cast<std::size_t>(n_locus));
  while (std::getline(in, line)) {
    const auto comma = line.find(',');
    if (comma == std::string::npos || line.rfind("pop", 0) == 0) continue;
    std::istringstream fields(line.substr(comma + 1));
    std::string f;
    for (int l = 0; l < n_locus && fields >> f; ++l) {
      auto& a = alleles[static_cast<std::size_t>(l)];
      a.push_back(std::stoi(f.substr(0, 3)));
      if (diploid) a.push_back(std::stoi(f.substr(3, 3)));
    }
  }
  return alleles;
}

// A decoded state as the Genepop file writes it.
int as_state(const std::string& state, bool snp, int locus) {
  if (!snp) return std::stoi(state);
  return state == std::string(1, vcf_ref(locus, 1)) ? 1 : state == std::string(1, vcf_alt(locus, 1)) ? 2 : -1;
}

// Runs the program on the settings in a scratch folder (the provenance rows
// take the fixed time run_program gives).
fs::path run(const std::string& name, const std::string& settings) {
  const fs::path dir = testing::scratch_dir("trees_" + name);
  testing::write_file(dir / "GridelleSettings.txt", settings);
  const auto r = testing::run_program(dir, "", std::string(8, '\n'));
  EXPECT_EQ(r.status, 0) << name << ":\n" << r.out << r.err;
  return dir;
}

// A settings file of one phase on a lattice, with extra lines appended
// (later lines of a keyword override earlier ones).
std::string settings(const std::string& extra) {
  return "Data_File_Name=ts\nRun_Number=2\nRandom_Seeds=11\nLocus_Number=5\nMin_Allele_Number=1\n"
         "Max_Allele_Number=100\nMutation_Rate=0.005\nMutation_Model=SMM\nAllelic_Lower_Bound=1\n"
         "Allelic_Upper_Bound=200\nPloidy=Diploid\ngenepop=true\nTree_Sequence_Output=true\n"
         "Lattice_Boundaries=Circular\nMax_Lattice_SizeX=6\nMax_Lattice_SizeY=6\nSample_SizeX=3\n"
         "Sample_SizeY=2\nMin_Sample_CoordinateX=2\nMin_Sample_CoordinateY=2\nInd_Per_Pop_Sampled=2\n"
         "Void_Sample_Node=1\nInd_Per_Pop0=3\nLattice_SizeX0=6\nLattice_SizeY0=6\nVoid_Nodes0=1\n"
         "Dispersal_Distribution0=g\nTotal_Emigration_Rate0=0.4\nGeometric_Shape0=0.5\ndisp_max0=2\n"
         "Gn1=2147483647\nGn2=2147483647\nGn3=2147483647\nVoid_Nodes1=1\nVoid_Nodes2=1\nVoid_Nodes3=1\n" +
         extra + "EndOfSettings\n";
}

struct RunCase {
  const char* name;
  std::string extra;
  bool snp = false;
  bool diploid = true;
  bool dna = false;
};

// Under DNA the Genepop state of a gene is its haplotype at the locus,
// numbered 1, 2, ... by first appearance in gene order: the same numbering
// of the decoded haplotypes (the bases at the locus's sites).
std::vector<int> dna_states(const TreeSequence& ts, int locus, double span) {
  std::vector<std::string> haplotypes(ts.samples().size());
  for (std::size_t j = 0; j < ts.site_position.size(); ++j) {
    if (ts.site_position[j] < (locus - 1) * span || ts.site_position[j] >= locus * span) continue;
    const auto g = ts.genotypes(j);
    for (std::size_t k = 0; k < g.size(); ++k) haplotypes[k] += g[k];
  }
  std::map<std::string, int> number;
  std::vector<int> states;
  for (const auto& h : haplotypes) {
    const auto it = number.try_emplace(h, static_cast<int>(number.size()) + 1).first;
    states.push_back(it->second);
  }
  return states;
}

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class TreeSequenceRun : public ::testing::TestWithParam<RunCase> {};

// Every data set's file loads, obeys the data model, has one tree and one
// site per locus, and decodes into the genotypes of the Genepop file.
TEST_P(TreeSequenceRun, FilesAreValidAndDecodeToTheGenepopAlleles) {
  const RunCase& c = GetParam();
  const fs::path dir = run(c.name, settings(c.extra));
  const int n_locus = 5;
  for (int rep = 1; rep <= 2; ++rep) {
    const std::string stem = "ts_" + std::to_string(rep);
    const TreeSequence ts = load_valid(dir / (stem + ".trees"));
    const double span = c.dna ? 200 : 1;
    if (!c.dna) {
      ASSERT_EQ(ts.site_position.size(), static_cast<std::size_t>(n_locus));
    }
    EXPECT_EQ(ts.sequence_length, n_locus * span);
    EXPECT_EQ(ts.time_units, "generations");
    const auto alleles = genepop_alleles(dir / stem, n_locus, c.diploid);
    const std::size_t genes = ts.samples().size();
    EXPECT_EQ(genes, alleles[0].size());
    EXPECT_EQ(ts.individual_flags.size(), genes / (c.diploid ? 2 : 1));
    for (int l = 1; l <= n_locus; ++l) {
      std::vector<int> states;
      if (c.dna) {
        states = dna_states(ts, l, span);
      } else {
        for (const auto& d : ts.genotypes(static_cast<std::size_t>(l - 1))) states.push_back(as_state(d, c.snp, l));
      }
      EXPECT_EQ(states, alleles[static_cast<std::size_t>(l - 1)]) << c.name << " data set " << rep << " locus " << l;
    }
    // Every population row is a deme some node lies in; the record names the
    // seed and the settings.
    std::vector<char> used(ts.population_metadata.size(), 0);
    for (const auto p : ts.node_population) used[static_cast<std::size_t>(p)] = 1;
    EXPECT_EQ(std::count(used.begin(), used.end(), 0), 0);
    EXPECT_NE(ts.provenance_record[0].find("\"random_seed\":11"), std::string::npos);
    EXPECT_NE(ts.provenance_record[0].find("Tree_Sequence_Output=true\\n"), std::string::npos);
    EXPECT_EQ(ts.provenance_timestamp[0], "1970-01-01T00:00:00Z");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Models, TreeSequenceRun,
    ::testing::Values(
        RunCase{"smm", ""},
        RunCase{"iam_haploid", "Mutation_Model=IAM\nPloidy=Haploid\nMutation_Rate=0.01\n", false, false},
        RunCase{"kam", "Mutation_Model=KAM\nAllelic_Upper_Bound=4\nMutation_Rate=0.02\n"},
        RunCase{"tpm_variable", "Mutation_Model=TPM\nSMM_Probability_In_TPM=0.7\nGeometric_Variance_In_TPM=2\n"
                                "Variable_Mutation_Rate=true\n"},
        RunCase{"gsm", "Mutation_Model=GSM\nGeometric_Variance_In_GSM=3\nMutation_Rate=0.01\n"},
        RunCase{"snp", "Mutation_Model=SNP\nMutation_Rate=0\nMin_Allele_Number=2\n", true},
        RunCase{"dna", "Mutation_Model=DNA\nSequence_Length=200\nMutation_Rate=0.00002\n", false, true, true},
        // Demes of one individual: many lineages meet in one parent at
        // once, giving chains of zero length to fold.
        RunCase{"crowded", "Ind_Per_Pop0=1\nInd_Per_Pop_Sampled=1\nMutation_Rate=0.05\n"},
        // A second phase on a larger lattice: demes of two phases.
        RunCase{"two_phases", "Max_Lattice_SizeX=10\nMax_Lattice_SizeY=10\nGn1=4\nInd_Per_Pop1=2\n"
                              "Lattice_SizeX1=10\nLattice_SizeY1=10\nVoid_Nodes1=1\nDispersal_Distribution1=g\n"
                              "Total_Emigration_Rate1=0.3\nGeometric_Shape1=0.4\ndisp_max1=2\n"},
        RunCase{"independent", "Independent_Data_Sets=true\nParallel_Threads=2\n"}),
    [](const ::testing::TestParamInfo<RunCase>& i) { return std::string(i.param.name); });

// A run with two phases names demes of both, each with its phase's lattice.
TEST(TreeSequencePopulations, DemesOfLaterPhasesCarryTheirLattice) {
  const TreeSequence ts = load_valid(
      run("phases_meta", settings("Max_Lattice_SizeX=10\nMax_Lattice_SizeY=10\nGn1=2\nInd_Per_Pop1=2\n"
                                  "Lattice_SizeX1=10\nLattice_SizeY1=10\nVoid_Nodes1=1\nDispersal_Distribution1=g\n"
                                  "Total_Emigration_Rate1=0.3\nGeometric_Shape1=0.4\ndisp_max1=2\n")) /
      "ts_1.trees");
  bool phase0 = false, phase1 = false;
  for (const auto& m : ts.population_metadata) {
    if (m.find("\"phase\":0,") != std::string::npos && m.find("\"lattice\":[6,6]") != std::string::npos) phase0 = true;
    if (m.find("\"phase\":1,") != std::string::npos && m.find("\"lattice\":[10,10]") != std::string::npos) phase1 = true;
  }
  EXPECT_TRUE(phase0 && phase1) << join(ts.population_metadata);
  EXPECT_NE(ts.population_schema.find("\"codec\":\"json\""), std::string::npos);
}

// Genealogies written by hand into the node table of one locus of four
// haploid genes (genes 1, 2 in deme x = 1, genes 3, 4 in deme x = 2).
struct HandMade {
  std::ostringstream out, err;
  std::istringstream in;
  Console con{out, err, in, false};
  Settings s;
  RunCounters rc;
  DataSetTables ds;
  NodeTable node_table;

  HandMade() {
    s.genepop_base_name = "hand_";
    s.model_mut = MutationModel::SMM;
    s.is_diploid = false;
    s.ploidy = 1;
    s.n_locus = 1;
    s.phase[0].phase_lattice_x = 5;
    s.phase[0].phase_lattice_y = 1;
    s.Gn1 = s.Gn2 = s.Gn3 = kNeverGn;
    rc.rep = 1;
    rc.n_genes = 4;
    ds.sample_positions.assign(10, Coord{});
    for (int g = 1; g <= 4; ++g) ds.sample_positions[static_cast<std::size_t>(g)].set(g <= 2 ? 1 : 2, 1);
    node_table.allocate(con, 4, 1);
    node_table.reset_all(4, 1);
  }
  void node(int c, int generation, std::vector<int> children, int allele, int x) {
    NodeRecord& r = node_table(c, 1);
    r.generation = generation;
    r.deme_x = x;
    r.deme_y = 1;
    r.allele = allele;
    for (int d : children) {
      r.add_child(d);
      node_table(d, 1).parent_node = c;
    }
  }
  TreeSequence write(const std::string& name) {
    const fs::path file = testing::scratch_dir("trees_hand_" + name) / "hand.trees";
    {
      std::ofstream f(file, std::ios::binary);
      write_tree_sequence(f, s, rc, ds, node_table, "1970-01-01T00:00:00Z");
    }
    return load_valid(file);
  }
};

TEST(TreeSequenceFolding, ZeroLengthChainBecomesOneNodeWithAllChildren) {
  HandMade h;
  for (int g = 1; g <= 4; ++g) h.node_table(g, 1).allele = g == 1 ? 12 : 10;
  h.node(5, 3, {4, 3}, 10, 2);
  h.node(6, 3, {2, 1, 5}, 10, 2);  // node 5 joined node 6 in the same generation
  const TreeSequence ts = h.write("chain");
  // Genes 0..3 and one merger node at time 3 holding all four.
  ASSERT_EQ(ts.node_time.size(), 5u);
  EXPECT_EQ(ts.node_time[4], 3);
  ASSERT_EQ(ts.edge_parent.size(), 4u);
  for (std::size_t e = 0; e < 4; ++e) {
    EXPECT_EQ(ts.edge_parent[e], 4);
    EXPECT_EQ(ts.edge_child[e], static_cast<std::int32_t>(e));
  }
  // The mutation on gene 1's branch, between its times 0 and 3.
  ASSERT_EQ(ts.mut_node.size(), 1u);
  EXPECT_EQ(ts.mut_node[0], 0);
  EXPECT_EQ(ts.mut_time[0], 1.5);
  EXPECT_EQ(ts.derived_state[0], "12");
  EXPECT_EQ(ts.ancestral_state[0], "10");
  EXPECT_EQ(ts.genotypes(0), (std::vector<std::string>{"12", "10", "10", "10"}));
}

// The merger rule itself: four lineages in deme x = 3 drawing one parent in
// generation 3 leave a chain of two nodes of that generation (scan and index
// alike); the file holds one node, in deme x = 3, with the four genes.
TEST(TreeSequenceFolding, FourLineagesMergedByTheRuleGiveOneNode) {
  for (const bool indexed : {false, true}) {
    HandMade h;
    for (int g = 1; g <= 4; ++g) h.node_table(g, 1).allele = 10;
    LineageTables lin;
    MergeIndex index;
    lin.allocate(h.con, 4);
    index.allocate(h.con, 4);
    lin.lineage_count = lin.highest_node = 4;
    for (int k = 1; k <= 4; ++k) {
      lin.lineage_nodes[static_cast<std::size_t>(k)] = k;
      lin.lineage_positions[static_cast<std::size_t>(k)].set(3, 1);
      lin.parent_slots[static_cast<std::size_t>(k)] = 1;
    }
    if (indexed)
      merge_lineages_indexed(lin, h.node_table, 1, 3, index);
    else
      merge_lineages_scan(lin, h.node_table, 1, 3);
    ASSERT_EQ(lin.lineage_count, 1);
    ASSERT_EQ(lin.highest_node, 6) << "the rule makes a chain of two nodes";
    EXPECT_EQ(h.node_table(5, 1).generation, h.node_table(6, 1).generation);
    h.node_table(5, 1).allele = h.node_table(6, 1).allele = 10;
    const TreeSequence ts = h.write(indexed ? "rule_indexed" : "rule_scan");
    ASSERT_EQ(ts.node_time.size(), 5u);
    EXPECT_EQ(ts.edge_child, (std::vector<std::int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(ts.edge_parent, (std::vector<std::int32_t>(4, 4)));
    EXPECT_EQ(ts.population_metadata[static_cast<std::size_t>(ts.node_population[4])],
              "{\"name\":\"p0_x3_y1\",\"phase\":0,\"x\":3,\"y\":1,\"lattice\":[5,1]}");
  }
}

// Mutations stacked on a path: the lower one's parent is the upper one, and
// a back mutation shows the ancestral state again below it.
TEST(TreeSequenceFolding, StackedMutationsPointToTheOneAbove) {
  HandMade h;
  const int states[] = {0, 11, 12, 10, 10};
  for (int g = 1; g <= 4; ++g) h.node_table(g, 1).allele = states[g];
  h.node(5, 2, {1, 2}, 11, 1);
  h.node(6, 5, {3, 4}, 10, 2);
  h.node(7, 9, {5, 6}, 10, 3);
  const TreeSequence ts = h.write("stack");
  // Nodes by time: genes, then 5 (t 2), 6 (t 5), 7 (t 9).
  ASSERT_EQ(ts.mut_node.size(), 2u);
  EXPECT_EQ(ts.mut_node[0], 4);  // node 5 -> 11, on the branch 2..9
  EXPECT_EQ(ts.mut_time[0], 5.5);
  EXPECT_EQ(ts.mut_parent[0], -1);
  EXPECT_EQ(ts.mut_node[1], 1);  // gene 2 -> 12, below it
  EXPECT_EQ(ts.mut_parent[1], 0);
  EXPECT_EQ(ts.genotypes(0), (std::vector<std::string>{"11", "12", "10", "10"}));
  // Three demes: the two sampled ones, and x = 3 of the root.
  EXPECT_EQ(ts.population_metadata.size(), 3u);
  // The individuals are named as in the VCF files.
  std::vector<std::string> names;
  for (const std::string& n : vcf_sample_names(h.s, h.rc, h.ds)) names.push_back("{\"name\":\"" + n + "\"}");
  EXPECT_EQ(ts.individual_metadata, names);
}

// The file lists every mutation the pass applied, not only the changes of
// state: under each model whose branches can take several mutations, on a
// genealogy of long branches, the count at the site is the pass's own, the
// states decode to the genes', and the draws are those of a run without the
// file. Some branch under SMM carries a pair of mutations that undo each other.
TEST(TreeSequenceMutations, EveryMutationOfThePassIsListed) {
  struct Model {
    MutationModel model;
    int kmax;
  };
  const Model models[] = {{MutationModel::SMM, 200}, {MutationModel::TPM, 200}, {MutationModel::GSM, 200},
                          {MutationModel::KAM, 4},   {MutationModel::IAM, 200}};
  bool reverting = false, stacked = false;
  for (const Model& m : models) {
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
      const std::string name = std::string(1, code_char(m.model)) + std::to_string(seed);
      HandMade h;
      h.s.model_mut = m.model;
      h.s.Kmin = 1;
      h.s.Kmax = m.kmax;
      h.s.fixed_mrca_state = 2;
      h.s.pSMM = 0.5;
      h.s.var_geom_TPM = h.s.var_geom_GSM = 2;
      h.s.tree_sequence_output = true;
      h.rc.locus = 1;
      for (auto* v : {&h.ds.allele_count, &h.ds.allele_max, &h.ds.allele_min}) v->assign(2, 0);
      h.node(5, 20, {1, 2}, 0, 1);
      h.node(6, 30, {3, 4}, 0, 2);
      h.node(7, 70, {5, 6}, 0, 3);
      MutationState ms;
      ms.mu = 0.08;
      MTRand rng(seed);
      mutation_pass(h.con, h.s, h.rc, h.ds, h.node_table, 7, rng, ms);
      // The same pass without the file: same states, same draws.
      HandMade plain;
      plain.node_table = h.node_table;
      Settings off = h.s;
      off.tree_sequence_output = false;
      for (auto* v : {&plain.ds.allele_count, &plain.ds.allele_max, &plain.ds.allele_min}) v->assign(2, 0);
      plain.rc.locus = 1;
      MutationState ms_off;
      ms_off.mu = ms.mu;
      MTRand twin(seed);
      mutation_pass(plain.con, off, plain.rc, plain.ds, plain.node_table, 7, twin, ms_off);
      EXPECT_EQ(twin.rand(), rng.rand()) << name;
      EXPECT_EQ(plain.ds.branch_states.loci(), 0) << "nothing recorded without the file";

      const TreeSequence ts = h.write(name);
      ASSERT_EQ(ts.mut_site.size(), static_cast<std::size_t>(ms.n_mut_locus)) << name;
      std::vector<std::string> genes;
      for (int g = 1; g <= 4; ++g) {
        EXPECT_EQ(h.node_table(g, 1).allele, plain.node_table(g, 1).allele) << name;
        genes.push_back(std::to_string(h.node_table(g, 1).allele));
      }
      EXPECT_EQ(ts.genotypes(0), genes) << name;
      // A mutation back to the state above the one before it on its node.
      for (std::size_t k = 0; k < ts.mut_site.size(); ++k) {
        const std::int32_t p = ts.mut_parent[k];
        if (p < 0 || ts.mut_node[static_cast<std::size_t>(p)] != ts.mut_node[k]) continue;
        stacked = true;
        const std::int32_t pp = ts.mut_parent[static_cast<std::size_t>(p)];
        const std::string before = pp < 0 ? ts.ancestral_state[0] : ts.derived_state[static_cast<std::size_t>(pp)];
        if (m.model == MutationModel::SMM && ts.derived_state[k] == before) reverting = true;
      }
    }
  }
  EXPECT_TRUE(stacked);
  EXPECT_TRUE(reverting);
}

// The golden tiny run: its tables, dumped by the reader, were checked by
// hand against its genealogy (tables.txt beside the settings).
TEST(TreeSequenceGolden, TinyRunTablesAreTheCheckedOnes) {
  const fs::path src = testing::source_dir() / "tests" / "golden" / "trees_tiny";
  const TreeSequence ts = load_valid(src / "expected" / "tiny_1.trees");
  EXPECT_EQ(ts.dump(), testing::read_file(src / "tables.txt"));
}

// The reader's checks catch each kind of fault, made in the golden tables.
TEST(TreeSequenceGolden, TheChecksCatchBrokenTables) {
  const fs::path file = testing::source_dir() / "tests" / "golden" / "trees_tiny" / "expected" / "tiny_1.trees";
  const TreeSequence good = load_valid(file);
  const std::vector<std::pair<std::string, std::function<void(TreeSequence&)>>> faults = {
      {"edges out of order", [](TreeSequence& t) { std::swap(t.edge_child[0], t.edge_child[1]); }},
      {"parent not older", [](TreeSequence& t) { t.node_time[4] = 0; }},
      {"population out of range", [](TreeSequence& t) { t.node_population[0] = 99; }},
      {"individual out of range", [](TreeSequence& t) { t.node_individual[0] = 7; }},
      {"insertion index", [](TreeSequence& t) { std::swap(t.insertion[0], t.insertion[1]); }},
      {"removal index", [](TreeSequence& t) { std::swap(t.removal[0], t.removal[1]); }},
      {"mutation at its parent node's time", [](TreeSequence& t) { t.mut_time[1] = 31; }},
      {"mutation below its node", [](TreeSequence& t) { t.mut_time[4] = 1; }},
      {"wrong parent mutation", [](TreeSequence& t) { t.mut_parent[2] = -1; }},
      {"stacked mutation skipping the one before it", [](TreeSequence& t) { t.mut_parent[3] = 0; }},
      {"sites out of order", [](TreeSequence& t) { t.site_position[1] = 0; }},
      {"two parents in one tree", [](TreeSequence& t) { t.edge_child[8] = 0; }},
  };
  for (const auto& [what, make] : faults) {
    TreeSequence bad = good;
    make(bad);
    std::vector<std::string> problems;
    testing::validate(bad, problems);
    EXPECT_FALSE(problems.empty()) << what;
  }
}

// The writer on genealogies as large as a study's (10 000 loci x 1 000 genes
// takes a few seconds; here a tenth of the loci, fewer under the sanitizers).
TEST(TreeSequenceSpeed, LargeDataSetIsWrittenInSeconds) {
  const int n = 1000, n_locus = testing::scaled(1000);
  std::ostringstream o, e;
  std::istringstream i;
  Console con{o, e, i, false};
  Settings s;
  s.model_mut = MutationModel::SMM;
  s.ploidy = 2;
  s.n_locus = n_locus;
  s.phase[0].phase_lattice_x = s.phase[0].phase_lattice_y = 30;
  s.Gn1 = s.Gn2 = s.Gn3 = kNeverGn;
  RunCounters rc;
  rc.rep = 1;
  rc.n_genes = n;
  DataSetTables ds;
  ds.sample_positions.assign(static_cast<std::size_t>(2 * n + 2), Coord{});
  for (int g = 1; g <= n; ++g)
    ds.sample_positions[static_cast<std::size_t>(g)].set(1 + (g - 1) / 40 % 30, 1 + (g - 1) / 1200);
  NodeTable node_table;
  node_table.allocate(con, n, n_locus);
  node_table.reset_all(n, n_locus);
  std::mt19937 rng(5);
  for (int l = 1; l <= n_locus; ++l) {
    std::vector<int> lineages;
    for (int g = 1; g <= n; ++g) {
      lineages.push_back(g);
      node_table(g, l).allele = 100;
    }
    int next = n, generation = 0;
    while (lineages.size() > 1) {
      generation += 1 + static_cast<int>(rng() % 3);
      const std::size_t a = rng() % lineages.size();
      std::swap(lineages[a], lineages.back());
      const int x = lineages.back();
      lineages.pop_back();
      const std::size_t b = rng() % lineages.size();
      NodeRecord& r = node_table(++next, l);
      r.generation = generation;
      r.deme_x = 1 + static_cast<int>(rng() % 30);
      r.deme_y = 1 + static_cast<int>(rng() % 30);
      r.add_child(lineages[b]);
      r.add_child(x);
      node_table(lineages[b], l).parent_node = next;
      node_table(x, l).parent_node = next;
      r.allele = 100;
      if (rng() % 8 == 0) node_table(x, l).allele = 101;  // a few mutations (states below may differ)
      lineages[b] = next;
    }
  }
  const fs::path file = testing::scratch_dir("trees_speed") / "large.trees";
  const auto start = std::chrono::steady_clock::now();
  {
    std::ofstream f(file, std::ios::binary);
    write_tree_sequence(f, s, rc, ds, node_table, "1970-01-01T00:00:00Z");
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 10.0);
  std::vector<std::string> problems;
  const TreeSequence ts = load_tree_sequence(file, problems);
  EXPECT_TRUE(problems.empty()) << join(problems);
  EXPECT_EQ(ts.edge_left.size(), static_cast<std::size_t>(n_locus) * (2 * n - 2));
  std::cout << "[ timing ] " << n_locus << " loci x " << n << " genes written in " << seconds << " s ("
            << fs::file_size(file) / 1000000 << " MB)\n";
}

}  // namespace
}  // namespace gridelle
