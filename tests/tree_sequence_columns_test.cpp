// Tree sequences taken locus by locus (TreeSequenceColumns): random
// genealogies under each kind of model, fed one locus at a time from a table
// that holds only that locus, give the bytes of the writer that reads every
// locus at once; the files are valid and decode to the genes' states; the
// columns stay well under the file's size; loci out of turn are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "output/tree_sequence.hpp"
#include "output/vcf.hpp"
#include "support/test_paths.hpp"
#include "support/tree_sequence_reader.hpp"

namespace fs = std::filesystem;

namespace gridelle {
namespace {

struct Case {
  const char* name;
  MutationModel model;
  int genes;
  int loci;
  bool fold = false;        // chains of nodes of one generation (4+ children once folded)
  bool long_times = false;  // times spanning more than 2^16 generations
  bool record = true;       // the mutation pass's record of every mutation (models that keep it)
  bool unordered = false;   // merger nodes not always created in order of time
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

constexpr const char* kTime = "1970-01-01T00:00:00Z";

// A data set of random genealogies: diploids in demes of an 8 x 8 lattice,
// a second phase (12 x 12) from generation 20; per locus merger nodes of two
// or three children, chains folded into one node when asked, some nodes
// younger than nodes created before them when asked, mutations of one step
// (SMM, recorded branch by branch), of two states (SNP) or DNA sites.
struct DataSet {
  std::ostringstream out, err;
  std::istringstream in;
  Console con{out, err, in, false};
  Settings s;
  RunCounters rc;
  DataSetTables ds;
  NodeTable table;

  DataSet(const Case& c, unsigned seed) {
    const int n = c.genes;
    const int L = c.loci;
    s.model_mut = c.model;
    s.ploidy = 2;
    s.is_diploid = true;
    s.n_locus = L;
    s.seq_length = 60;
    s.phase[0].phase_lattice_x = s.phase[0].phase_lattice_y = 8;
    s.phase[1].phase_lattice_x = s.phase[1].phase_lattice_y = 12;
    s.Gn1 = 20;
    s.Gn2 = s.Gn3 = kNeverGn;
    rc.rep = 1;
    rc.n_genes = n;
    ds.sample_positions.assign(static_cast<std::size_t>(n) + 1, Coord{});
    for (int g = 1; g <= n; ++g)
      ds.sample_positions[static_cast<std::size_t>(g)].set(1 + (g - 1) / 4 % 8, 1 + (g - 1) / 32);
    table.allocate(con, n, L);
    table.reset_all(n, L);
    const bool dna = c.model == MutationModel::DNA;
    if (dna) ds.dna.start(L, s.seq_length);
    std::mt19937 rng(seed);
    for (int l = 1; l <= L; ++l) locus(c, l, rng);
  }

  NodeRecord& at(int c, int l) { return table(c, l); }

  void locus(const Case& c, int l, std::mt19937& rng) {
    const int n = c.genes;
    std::vector<int> lineages;
    for (int g = 1; g <= n; ++g) lineages.push_back(g);
    int next = n, generation = 0;
    auto take = [&]() {
      const std::size_t k = rng() % lineages.size();
      std::swap(lineages[k], lineages.back());
      const int x = lineages.back();
      lineages.pop_back();
      return x;
    };
    auto make = [&](std::vector<int> children, int when) {
      NodeRecord& r = at(++next, l);
      r.generation = when;
      r.deme_x = 1 + static_cast<int>(rng() % 12);
      r.deme_y = 1 + static_cast<int>(rng() % 3);
      for (const int d : children) {
        r.add_child(d);
        at(d, l).parent_node = next;
      }
      return next;
    };
    while (lineages.size() > 1) {
      generation += 1 + static_cast<int>(rng() % 4);
      if (c.long_times && rng() % 6 == 0) generation += 30000 + static_cast<int>(rng() % 40000);
      std::vector<int> children{take(), take()};
      if (lineages.size() > 1 && rng() % 6 == 0) children.push_back(take());
      int when = generation;
      if (c.unordered && rng() % 3 == 0) {
        when = 0;
        for (const int d : children) when = std::max(when, at(d, l).generation + 1);
      }
      int top = make(children, when);
      // Chains: the node just made joins another lineage in a parent of the
      // same generation, once or twice.
      while (c.fold && !lineages.empty() && rng() % 3 == 0) {
        const int other = take();
        if (at(other, l).generation >= when) {
          lineages.push_back(other);
          break;
        }
        top = make({top, other}, when);
      }
      lineages.push_back(top);
    }
    const int root = next;
    const bool snp = c.model == MutationModel::SNP;
    at(root, l).allele = snp ? 1 : 50;
    const bool logs = c.record && traits_of(c.model).logs_branch_states;
    if (logs) ds.branch_states.begin_locus(l);
    for (int k = root - 1; k >= 1; --k) {
      NodeRecord& r = at(k, l);
      int state = at(r.parent_node, l).allele;
      if (at(r.parent_node, l).generation > r.generation) {
        if (snp) {
          if (rng() % 4 == 0) state = 3 - state;
        } else {
          const int hits = static_cast<int>(rng() % 7) - 3;  // 1..3 mutations on three branches in seven
          for (int j = 0; j < hits; ++j) {
            state += rng() % 2 == 0 ? 1 : -1;
            if (logs) ds.branch_states.add(l, k, state);
          }
        }
      }
      r.allele = state;
    }
    if (c.model == MutationModel::DNA) {
      ds.dna.begin_locus(l);
      for (int hit = 0; hit < 6; ++hit) {
        const int node = 1 + static_cast<int>(rng() % static_cast<unsigned>(root - 1));
        const int position = 1 + static_cast<int>(rng() % static_cast<unsigned>(s.seq_length));
        const NodeRecord& r = at(node, l);
        if (ds.dna.hit(position) || at(r.parent_node, l).generation == r.generation) continue;
        ds.dna.add(l, position, node);
      }
      ds.dna.end_locus(l);
    }
  }

  // The file of the writer that reads every locus of the table.
  std::string whole() const {
    std::ostringstream f;
    write_tree_sequence(f, s, rc, ds, table, kTime);
    return f.str();
  }

  // The file of `columns` fed one locus at a time, each copied into a table
  // that holds no other locus and is reset once the locus is taken.
  std::string locus_by_locus(TreeSequenceColumns& columns, NodeTable& one) {
    const int n = rc.n_genes;
    one.allocate(con, n, s.n_locus);
    one.reset_all(n, s.n_locus);
    columns.start(s, rc);
    for (int l = 1; l <= s.n_locus; ++l) {
      for (int c = 0; c <= 2 * n + 1; ++c) one(c, l) = table(c, l);
      columns.add_locus(s, rc, ds, one, l);
      one.reset_locus(n, l);
      for (int c = 0; c <= 2 * n + 1; ++c) one(c, l).generation = -7;  // nothing read later
    }
    std::ostringstream f;
    columns.write(f, s, rc, ds, kTime);
    return f.str();
  }
};

std::string join(const std::vector<std::string>& v) {
  std::string out;
  for (const auto& p : v) out += p + "\n";
  return out;
}

class TreeSequenceLocusByLocus : public ::testing::TestWithParam<Case> {};

TEST_P(TreeSequenceLocusByLocus, SameBytesAsTheWholeTableAndValid) {
  const Case& c = GetParam();
  // One object for every data set, as a worker keeps it.
  TreeSequenceColumns columns;
  NodeTable one;
  for (unsigned seed = 1; seed <= 3; ++seed) {
    DataSet d(c, seed);
    const std::string whole = d.whole();
    ASSERT_EQ(d.locus_by_locus(columns, one), whole) << c.name << " seed " << seed;

    const fs::path file = testing::scratch_dir(std::string("trees_columns_") + c.name) / "ds.trees";
    testing::write_file(file, whole);
    std::vector<std::string> problems;
    const testing::TreeSequence ts = testing::load_tree_sequence(file, problems);
    ASSERT_TRUE(problems.empty()) << c.name << " seed " << seed << ":\n" << join(problems);
    if (c.model != MutationModel::DNA) {
      ASSERT_EQ(ts.site_position.size(), static_cast<std::size_t>(c.loci));
      for (int l = 1; l <= c.loci; ++l) {
        std::vector<std::string> genes;
        for (int g = 1; g <= c.genes; ++g) {
          const int a = d.table(g, l).allele;
          genes.push_back(c.model == MutationModel::SNP ? std::string(1, a == 1 ? vcf_ref(l, 1) : vcf_alt(l, 1))
                                                        : std::to_string(a));
        }
        EXPECT_EQ(ts.genotypes(static_cast<std::size_t>(l - 1)), genes) << c.name << " locus " << l;
      }
    }
    if (c.genes >= 100) {
      // Per node a few 4-byte fields, per edge one: well under the file.
      EXPECT_LT(columns.bytes(), whole.size() / 2) << columns.bytes() << " bytes held for a file of " << whole.size();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Models, TreeSequenceLocusByLocus,
    ::testing::Values(Case{"smm_folded", MutationModel::SMM, 12, 6, true},
                      Case{"smm_unrecorded_long_times", MutationModel::SMM, 10, 5, true, true, false},
                      Case{"snp_long_times_unordered", MutationModel::SNP, 16, 8, false, true, true, true},
                      Case{"dna_folded_unordered", MutationModel::DNA, 10, 5, true, false, true, true},
                      Case{"snp_large", MutationModel::SNP, 200, 120, true}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// Loci come in order, each once, and the file waits for the last one.
TEST(TreeSequenceLocusByLocus, LociOutOfTurnAreRefused) {
  const Case c{"order", MutationModel::SMM, 6, 3};
  DataSet d(c, 4);
  TreeSequenceColumns columns;
  columns.start(d.s, d.rc);
  EXPECT_THROW(columns.add_locus(d.s, d.rc, d.ds, d.table, 2), std::logic_error);
  columns.add_locus(d.s, d.rc, d.ds, d.table, 1);
  EXPECT_THROW(columns.add_locus(d.s, d.rc, d.ds, d.table, 1), std::logic_error);
  columns.add_locus(d.s, d.rc, d.ds, d.table, 2);
  std::ostringstream f;
  EXPECT_THROW(columns.write(f, d.s, d.rc, d.ds, kTime), std::logic_error);
  columns.add_locus(d.s, d.rc, d.ds, d.table, 3);
  columns.write(f, d.s, d.rc, d.ds, kTime);
  EXPECT_EQ(f.str(), d.whole());
}

}  // namespace
}  // namespace gridelle
