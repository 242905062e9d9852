// The mutation passes on small genealogies built by hand.
#include "mutation/mutation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/fatal.hpp"
#include "mutation/variates.hpp"
#include "support/config_codes.hpp"

namespace gridelle {
namespace {

struct Internal {
  int node;
  int generation;
  std::vector<int> descendants;
};

// One locus of a genealogy: sampled genes 1..n_genes, internal nodes as
// listed (the last one is the MRCA), every other record reset.
struct Fixture {
  std::ostringstream out, err;
  std::istringstream in{"a\nbcdefghij"};
  Console con{out, err, in, false};
  Settings s;
  RunCounters rc;
  DataSetTables ds;
  NodeTable node_table;
  MutationState ms;
  int top = 0;

  Fixture(int n_genes, const std::vector<Internal>& internals, int n_locus = 1) {
    s.n_locus = n_locus;
    s.Kmin = 1;
    s.Kmax = 1000;
    s.fixed_mrca_state = 500;
    rc.n_genes = n_genes;
    rc.locus = 1;
    node_table.allocate(con, n_genes, n_locus);
    node_table.reset_all(n_genes, n_locus);
    for (auto* v : {&ds.allele_count, &ds.allele_max, &ds.allele_min})
      v->assign(static_cast<std::size_t>(n_locus + 2), 0);
    top = n_genes;
    for (const Internal& i : internals) {
      NodeRecord& r = node_table(i.node, 1);
      r.generation = i.generation;
      for (int d : i.descendants) {
        r.add_child(d);
        node_table(d, 1).parent_node = i.node;
      }
      top = i.node;
    }
  }

  int allele(int node) const { return node_table(node, 1).allele; }
  char letter_code(int node) const { return static_cast<char>(node_table(node, 1).letter_code); }

  // Runs the pass of `model` with a generator seeded by `seed`; returns the
  // number of uniform draws it took.
  int run(char model, std::uint32_t seed) {
    s.model_mut = model_of_digit(model);
    MTRand rng(seed);
    mutation_pass(con, s, rc, ds, node_table, top, rng, ms);
    const std::uint32_t next = rng.next_word();
    MTRand twin(seed);
    for (int k = 0; k < 1'000'000; ++k)
      if (twin.next_word() == next) return k;
    return -1;
  }
};

// Three genes: node 4 (generation 7) over genes 1 and 2, node 5 (generation
// 7, the MRCA) over node 4 and gene 3. The branch 5 -> 4 has length 0.
const std::vector<Internal> kZeroBranchTree{{4, 7, {1, 2}}, {5, 7, {4, 3}}};
// Two genes under an MRCA of generation g.
std::vector<Internal> cherry(int g) { return {{3, g, {1, 2}}}; }

struct EdgeCase {
  const char* name;
  char model;
  int n_genes;
  std::vector<Internal> tree;
  std::function<void(Fixture&)> setup;
  // Checked for seeds 1..30; `draws` is the number of uniforms used, `twin`
  // a generator with the same seed.
  std::function<void(Fixture&, int draws, MTRand& twin)> check;
};

double u(MTRand& twin) { return static_cast<double>(twin.rand()); }

TEST(MutationPass, EdgeCases) {
  const std::vector<EdgeCase> cases{
      {"Kini = 5 sets the MRCA and still spends one draw",
       '1',
       1,
       {},
       [](Fixture& f) {
         f.s.fixed_mrca_state = 5;
         f.s.Kmax = 10;
       },
       [](Fixture& f, int draws, MTRand&) {
         EXPECT_EQ(f.allele(1), 5);
         EXPECT_EQ(draws, 1);
         EXPECT_EQ(f.ms.locus_allele_count, 1);  // one gene, one allele
       }},
      {"Kmin = 3, Kmax = 5, drawn MRCA is always 3",
       '1',
       1,
       {},
       [](Fixture& f) {
         f.s.fixed_mrca_state = 0;
         f.s.Kmin = 3;
         f.s.Kmax = 5;
       },
       [](Fixture& f, int, MTRand&) { EXPECT_EQ(f.allele(1), 3); }},
      {"SMM with Kmin = Kmax refuses every step", '1', 2, cherry(60),
       [](Fixture& f) {
         f.s.fixed_mrca_state = 0;
         f.s.Kmin = f.s.Kmax = 7;
         f.ms.mu = 0.5;
       },
       [](Fixture& f, int draws, MTRand&) {
         EXPECT_EQ(f.allele(1), 7);
         EXPECT_EQ(f.allele(2), 7);
         EXPECT_GT(draws, 121);  // draw_mrca_state, 2 x 60 binomial draws, and the refused steps
         EXPECT_EQ(f.ms.locus_allele_count, 1);
       }},
      {"GSM with Kmin = Kmax refuses every step", '5', 2, cherry(60),
       [](Fixture& f) {
         f.s.Kmin = f.s.Kmax = f.s.fixed_mrca_state = 7;
         f.ms.mu = 0.5;
         f.s.var_geom_GSM = 2;
       },
       [](Fixture& f, int, MTRand&) {
         EXPECT_EQ(f.allele(1), 7);
         EXPECT_EQ(f.allele(2), 7);
       }},
      {"SMM at the upper bound: a step up is refused", '1', 2, cherry(1),
       [](Fixture& f) {
         f.s.Kmax = 10;
         f.s.fixed_mrca_state = 10;
         f.ms.mu = 1;
       },
       [](Fixture& f, int draws, MTRand& twin) {
         // draw_mrca_state; then per gene: the binomial draw (p = 1 needs its one
         // trial), the step draw.
         u(twin);
         u(twin);
         const int gene1 = u(twin) < 0.5 ? 9 : 10;
         u(twin);
         const int gene2 = u(twin) < 0.5 ? 9 : 10;
         EXPECT_EQ(f.allele(1), gene1);
         EXPECT_EQ(f.allele(2), gene2);
         EXPECT_EQ(draws, 5);
         EXPECT_EQ(f.ds.allele_max[1], std::max(gene1, gene2));
       }},
      {"a branch of length 0 draws nothing and keeps the state", '1', 3, kZeroBranchTree,
       [](Fixture& f) { f.ms.mu = 1; },
       [](Fixture& f, int draws, MTRand&) {
         EXPECT_EQ(draws, 1 + 3 * (7 + 7));  // draw_mrca_state, then 7 binomial + 7 step draws per gene
         EXPECT_EQ(f.allele(4), 500);
       }},
      {"IAM labels advance by every mutation of a branch", '2', 3, kZeroBranchTree,
       [](Fixture& f) { f.ms.mu = 1; },
       [](Fixture& f, int draws, MTRand&) {
         EXPECT_EQ(draws, 3 * 7);  // no MRCA draw, binomial draws only
         EXPECT_EQ(f.allele(5), 1);
         EXPECT_EQ(f.allele(4), 1);   // zero-length branch
         EXPECT_EQ(f.allele(3), 8);   // second descendant of the MRCA
         EXPECT_EQ(f.allele(1), 15);  // node 4's descendants come after
         EXPECT_EQ(f.allele(2), 22);
         EXPECT_EQ(f.ms.locus_allele_count, 3);
         EXPECT_EQ(f.ds.allele_min[1], 8);
         EXPECT_EQ(f.ds.allele_max[1], 22);
       }},
      {"IAM: two mutations below the MRCA give state 3; the bounds widen the range", '2', 2, cherry(2),
       [](Fixture& f) {
         f.ms.mu = 1;
         f.s.Kmin = 10;
         f.s.Kmax = 2;
       },
       [](Fixture& f, int, MTRand&) {
         EXPECT_EQ(f.allele(1), 3);
         EXPECT_EQ(f.allele(2), 5);
         EXPECT_EQ(f.ds.allele_max[1], 10);  // starts at Kmin
         EXPECT_EQ(f.ds.allele_min[1], 2);   // starts at Kmax
       }},
      {"KAM with Kmax = 2 flips at every mutation",
       '3',
       3,
       {{4, 3, {1, 2}}, {5, 5, {4, 3}}},
       [](Fixture& f) {
         f.ms.mu = 1;
         f.s.fixed_mrca_state = 0;
         f.s.Kmax = 2;
       },
       [](Fixture& f, int, MTRand&) {
         const int root = f.allele(5);
         ASSERT_TRUE(root == 1 || root == 2);
         EXPECT_EQ(f.allele(4), root);      // two mutations
         EXPECT_EQ(f.allele(3), 3 - root);  // five
         EXPECT_EQ(f.allele(1), 3 - root);  // two + three
         EXPECT_EQ(f.allele(2), 3 - root);
       }},
      {"KAM letters follow the states", '3', 2, cherry(400),
       [](Fixture& f) {
         f.ms.mu = 0.05;
         f.s.Kmax = 36;
         f.s.fixed_mrca_state = 0;
         f.s.migrate_letters = true;
       },
       [](Fixture& f, int, MTRand&) {
         for (int n = 1; n <= 3; ++n) {
           const int a = f.allele(n);
           ASSERT_GE(a, 1);
           ASSERT_LE(a, 36);
           EXPECT_EQ(f.letter_code(n), a <= 26 ? 'a' + a - 1 : '0' + a - 27) << "node " << n;
         }
         EXPECT_EQ(f.out.str(), "");
       }},
      {"IAM letters: 27 is '0', a state above 36 is reported and takes the last letter", '2', 2, cherry(26),
       [](Fixture& f) {
         f.ms.mu = 1;
         f.s.migrate_letters = true;
       },
       [](Fixture& f, int, MTRand&) {
         EXPECT_EQ(f.allele(1), 27);
         EXPECT_EQ(f.allele(2), 53);
         EXPECT_EQ(f.letter_code(1), '0');
         EXPECT_EQ(f.letter_code(2), '0');
         EXPECT_EQ(f.letter_code(3), 'a');
         EXPECT_EQ(f.out.str(),
                   "probleme : too many alleles (>36) to translate to letter code"
                   "\n allele number 53 can not be translate");
         EXPECT_EQ(f.in.get(), 'b');  // one key was read
       }},
      {"IAM without letter coding writes no letter", '2', 2, cherry(26), [](Fixture& f) { f.ms.mu = 1; },
       [](Fixture& f, int, MTRand&) {
         EXPECT_EQ(f.letter_code(1), '\0');
         EXPECT_EQ(f.out.str(), "");
       }},
      {"an MRCA of twelve descendants reaches all of them",
       '2',
       12,
       {{13, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}},
       [](Fixture& f) { f.ms.mu = 1; },
       [](Fixture& f, int, MTRand&) {
         for (int k = 1; k <= 12; ++k) EXPECT_EQ(f.allele(k), 1 + 3 * k) << "gene " << k;
         EXPECT_EQ(f.ms.locus_allele_count, 12);
       }},
  };
  for (const EdgeCase& c : cases) {
    for (std::uint32_t seed = 1; seed <= 30; ++seed) {
      SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
      Fixture f(c.n_genes, c.tree);
      c.setup(f);
      const int draws = f.run(c.model, seed);
      MTRand twin(seed);
      c.check(f, draws, twin);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// The draws of one mutation, in order, for the stepwise models on a star of
// four genes under an MRCA of generation 2 with mu = 1 (every generation of
// a branch mutates), with bounds close enough to refuse some steps.
TEST(MutationPass, StepwiseModelsDrawInTheirOrderAndRespectTheBounds) {
  const std::vector<Internal> star{{5, 2, {1, 2, 3, 4}}};
  for (char model : {'1', '4', '5'}) {
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
      Fixture f(4, star);
      f.s.Kmin = 48;
      f.s.Kmax = 53;
      f.s.fixed_mrca_state = 50;
      f.s.pSMM = 0.6;
      f.s.var_geom_TPM = 3;
      f.s.var_geom_GSM = 1.5;
      f.ms.mu = 1;
      f.run(model, seed);
      MTRand twin(seed);
      u(twin);  // draw_mrca_state
      for (int gene = 1; gene <= 4; ++gene) {
        int state = 50;
        for (int g = 0; g < 2; ++g) u(twin);  // binomial draws of the branch
        for (int m = 0; m < 2; ++m) {
          int step = 1;
          if (model == '4' && u(twin) >= f.s.pSMM) step = geometric_step(f.s.var_geom_TPM, twin);
          if (model == '5') step = geometric_step(f.s.var_geom_GSM, twin);
          const int next = u(twin) < 0.5 ? state - step : state + step;
          if (next >= f.s.Kmin && next <= f.s.Kmax) state = next;
        }
        ASSERT_EQ(f.allele(gene), state) << "model " << model << " seed " << seed << " gene " << gene;
      }
    }
  }
}

// The MRCA state against a plain scan of the rule, over ranges where the
// fraction k / (Kmax - Kmin + 1) leaves some draws without a state.
// Every model has its pass; a value that names no model (only a fault can
// make one) ends the run rather than leaving the locus without mutations.
TEST(MutationPass, AValueOutsideTheModelsEndsTheRun) {
  Fixture f(2, cherry(5));
  f.ms.mu = 0.5;
  f.s.pSMM = 0.5;
  f.s.var_geom_TPM = f.s.var_geom_GSM = 2;
  for (const MutationModel m : kMutationModels) {
    f.s.model_mut = m;
    MTRand rng(3);
    EXPECT_NO_THROW(mutation_pass(f.con, f.s, f.rc, f.ds, f.node_table, f.top, rng, f.ms)) << model_name(m);
  }
  f.s.model_mut = static_cast<MutationModel>('8');
  MTRand rng(3);
  EXPECT_THROW(mutation_pass(f.con, f.s, f.rc, f.ds, f.node_table, f.top, rng, f.ms), FatalError);
}

TEST(MutationPass, DrawnMrcaStateIsTheSmallestQualifyingState) {
  struct Range {
    int kmin, kmax;
  };
  for (const Range r : {Range{1, 10}, Range{0, 9}, Range{-2, 2}, Range{3, 5}, Range{7, 7},
                        Range{5, 4}, Range{1, 100000}, Range{-50, 2000}}) {
    Settings s;
    s.fixed_mrca_state = 0;
    s.Kmin = r.kmin;
    s.Kmax = r.kmax;
    MTRand rng(17), twin(17);
    for (int i = 0; i < 2000; ++i) {
      const double u = static_cast<double>(twin.rand());
      int expected = 0;
      for (int k = r.kmin; k <= r.kmax; ++k)
        if (u <= static_cast<double>(k) / (r.kmax - r.kmin + 1)) {
          expected = k;
          break;
        }
      ASSERT_EQ(draw_mrca_state(s, rng), expected) << r.kmin << ".." << r.kmax << " draw " << i;
    }
  }
}

TEST(MutationPass, AlleleCountsAccumulateOverTheLociOfADataSet) {
  Fixture f(2, cherry(26), 3);
  f.ms.mu = 1;
  f.run('2', 1);  // states 27 and 53: two alleles
  EXPECT_EQ(f.ds.allele_count[1], 2);
  EXPECT_FLOAT_EQ(f.ms.allele_count_mean, 2.0f / 3.0f);
  f.ms.mu = 0;  // no mutation: one allele
  f.run('1', 1);
  EXPECT_EQ(f.ms.locus_allele_count, 1);
  EXPECT_FLOAT_EQ(f.ms.allele_count_mean, 1.0f);
}

TEST(MutationPass, IamDataSetBoundsSpanTheSampledStatesOfAllLoci) {
  Fixture f(2, {}, 2);
  const int states[3][3] = {{0, 0, 0}, {0, 4, 9}, {0, 2, 17}};  // [gene][locus]
  for (int g = 1; g <= 2; ++g)
    for (int l = 1; l <= 2; ++l) f.node_table(g, l).allele = states[g][l];
  f.node_table(3, 1).allele = 500;  // an ancestral node is not a sampled gene
  const int kmin = f.s.Kmin, kmax = f.s.Kmax;
  store_sampled_states(f.ds, f.node_table, 2, 2);
  iam_data_set_bounds(f.s, f.rc, f.ds);
  EXPECT_EQ(f.ds.Kmax, 17);
  EXPECT_EQ(f.ds.Kmin, 2);
  EXPECT_EQ(f.s.Kmin, kmin);  // the settings' bounds stay for the next data set
  EXPECT_EQ(f.s.Kmax, kmax);
}

// Three genes: node 4 (generation 2) over genes 1 and 2, node 5 (generation
// 10, the MRCA) over node 4 and gene 3. In walk order the branches are
// 5 -> 4 (8 generations), 5 -> 3 (10), 4 -> 1 (2), 4 -> 2 (2): 22 in all.
TEST(MutationPass, SnpPlacesItsOneMutationByCumulativeBranchLength) {
  const std::vector<Internal> tree{{4, 2, {1, 2}}, {5, 10, {4, 3}}};
  struct Branch {
    double upto;  // cumulative length at the end of the branch
    int derived[4];  // expected states of genes 1..3 (entry 0 unused)
  };
  const Branch branches[] = {{8, {0, 2, 2, 1}}, {18, {0, 1, 1, 2}}, {20, {0, 2, 1, 1}}, {22, {0, 1, 2, 1}}};
  int hits[4] = {0, 0, 0, 0};
  for (std::uint32_t seed = 1; seed <= 400; ++seed) {
    Fixture f(3, tree);
    f.s.Kmin = 1;
    f.s.Kmax = 2;
    f.ms.mu = 0.5;  // not read: the model has no rate
    MTRand twin(seed);
    const double target = u(twin) * 22;
    ASSERT_EQ(f.run('6', seed), 1) << "seed " << seed;  // exactly one uniform
    int b = 0;
    while (b < 3 && !(target < branches[b].upto)) ++b;
    ++hits[b];
    for (int g = 1; g <= 3; ++g) ASSERT_EQ(f.allele(g), branches[b].derived[g]) << "seed " << seed;
    EXPECT_EQ(f.allele(5), 1);  // the MRCA is ancestral
    EXPECT_EQ(f.ms.locus_allele_count, 2);
    EXPECT_EQ(f.ms.n_mut, 1);
    const int derived = (f.allele(1) == 2) + (f.allele(2) == 2) + (f.allele(3) == 2);
    EXPECT_DOUBLE_EQ(f.ms.minor_allele_frequency, std::min(derived, 3 - derived) / 3.0);
  }
  for (int b = 0; b < 4; ++b) EXPECT_GT(hits[b], 0) << "branch " << b << " never chosen";
}

TEST(MutationPass, SnpNeverPlacesTheMutationOnABranchOfLengthZero) {
  for (std::uint32_t seed = 1; seed <= 200; ++seed) {
    Fixture f(3, kZeroBranchTree);
    f.s.Kmin = 1;
    f.s.Kmax = 2;
    ASSERT_EQ(f.run('6', seed), 1);
    // The branches of length 7 are 5 -> 3, 4 -> 1 and 4 -> 2: one gene
    // carries the derived state, never genes 1 and 2 together.
    ASSERT_EQ((f.allele(1) == 2) + (f.allele(2) == 2) + (f.allele(3) == 2), 1) << "seed " << seed;
  }
  // One gene and no branch: the draw is still spent and the gene is ancestral.
  Fixture one(1, {});
  one.s.Kmin = 1;
  one.s.Kmax = 2;
  EXPECT_EQ(one.run('6', 3), 1);
  EXPECT_EQ(one.allele(1), 1);
  EXPECT_EQ(one.ms.n_mut, 0);
  EXPECT_EQ(one.ms.minor_allele_frequency, 0);
}

// The DNA pass replayed on a twin generator: the branches in walk order,
// one binomial draw each, then for each of its mutations a site U * L + 1
// drawn again at U = 1 or on a site already hit. The sites, the node below
// each, and the states (haplotypes numbered by first appearance among genes
// 1..n) follow, and the pass takes exactly the replayed draws.
TEST(MutationPass, DnaDrawsSitesPerBranchAndNumbersHaplotypesByFirstAppearance) {
  // Node 5 (generation 3) over genes 1 and 4, node 6 (generation 9, the
  // MRCA) over node 5, gene 2 and gene 3: walk order 6->5, 6->2, 6->3, 5->1, 5->4.
  const std::vector<Internal> tree{{5, 3, {1, 4}}, {6, 9, {5, 2, 3}}};
  const int below[] = {5, 2, 3, 1, 4};
  const int lengths[] = {6, 9, 9, 3, 3};
  const int L = 12;
  const double mu = 0.15;
  int polymorphic = 0;
  for (std::uint32_t seed = 1; seed <= 150; ++seed) {
    Fixture f(4, tree);
    f.s.model_mut = MutationModel::DNA;
    f.s.seq_length = L;
    f.ms.mu = mu;
    MTRand twin(seed);
    std::vector<std::pair<int, int>> expected;  // (position, node)
    std::vector<bool> hit(L + 1, false);
    for (int b = 0; b < 5; ++b) {
      const int n_mut = static_cast<int>(binom(mu, lengths[b], twin));
      for (int m = 0; m < n_mut; ++m) {
        int pos = 0;
        while (pos == 0 || hit[static_cast<std::size_t>(pos)]) {
          const double w = u(twin) * L;
          pos = w >= L ? 0 : static_cast<int>(w) + 1;
        }
        hit[static_cast<std::size_t>(pos)] = true;
        expected.emplace_back(pos, below[b]);
      }
    }
    if (expected.size() > static_cast<std::size_t>(L)) continue;  // the run would end: see below
    const std::uint32_t next = twin.next_word();
    MTRand rng(seed);
    mutation_pass(f.con, f.s, f.rc, f.ds, f.node_table, f.top, rng, f.ms);
    ASSERT_EQ(rng.next_word(), next) << "seed " << seed;
    std::sort(expected.begin(), expected.end());
    const std::vector<DnaSite>& sites = f.ds.dna.sites(1);
    ASSERT_EQ(sites.size(), expected.size()) << "seed " << seed;
    for (std::size_t i = 0; i < sites.size(); ++i) {
      EXPECT_EQ(sites[i].position, expected[i].first) << "seed " << seed;
      EXPECT_EQ(sites[i].node, expected[i].second) << "seed " << seed;
    }
    // Each gene's haplotype from the sites above it, numbered in gene order.
    const int parent[] = {0, 5, 6, 6, 5, 6, 0};
    std::vector<std::vector<int>> haplotype(5);
    for (int g = 1; g <= 4; ++g)
      for (const DnaSite& d : sites)
        for (int n = g; n != 0; n = parent[n])
          if (n == d.node) haplotype[static_cast<std::size_t>(g)].push_back(d.position);
    std::vector<std::vector<int>> seen;
    for (int g = 1; g <= 4; ++g) {
      const auto& h = haplotype[static_cast<std::size_t>(g)];
      auto at = std::find(seen.begin(), seen.end(), h);
      if (at == seen.end()) at = seen.insert(seen.end(), h);
      EXPECT_EQ(f.allele(g), at - seen.begin() + 1) << "seed " << seed << " gene " << g;
    }
    EXPECT_EQ(f.ms.locus_allele_count, static_cast<int>(seen.size()));
    EXPECT_EQ(f.ms.n_mut, static_cast<int>(sites.size()));
    polymorphic += seen.size() > 2 ? 1 : 0;
  }
  EXPECT_GT(polymorphic, 10);  // the seeds reach trees of three haplotypes and more
}

TEST(MutationPass, DnaEndsTheRunWhenEverySiteIsHitAndStartsEachAttemptAfresh) {
  // Two branches of 4 generations at rate 1: eight mutations.
  Fixture full(2, cherry(4));
  full.s.model_mut = MutationModel::DNA;
  full.s.seq_length = 7;
  full.ms.mu = 1;
  MTRand rng(9);
  EXPECT_THROW(mutation_pass(full.con, full.s, full.rc, full.ds, full.node_table, full.top, rng, full.ms),
               FatalError);
  EXPECT_NE(full.err.str().find("needs more mutations than its 7 sites"), std::string::npos) << full.err.str();

  // With exactly as many sites as mutations every site is hit once; an
  // attempt again at the locus keeps none of the earlier sites.
  Fixture f(2, cherry(4));
  f.s.model_mut = MutationModel::DNA;
  f.s.seq_length = 8;
  f.ms.mu = 1;
  for (std::uint32_t seed = 1; seed <= 3; ++seed) {
    MTRand a(seed);
    mutation_pass(f.con, f.s, f.rc, f.ds, f.node_table, f.top, a, f.ms);
    const std::vector<DnaSite>& sites = f.ds.dna.sites(1);
    ASSERT_EQ(sites.size(), 8u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(sites[static_cast<std::size_t>(i)].position, i + 1);
    EXPECT_EQ(f.allele(1), 1);
    EXPECT_EQ(f.allele(2), 2);
    EXPECT_EQ(f.allele(3), 3);  // the MRCA's sequence is in no sampled gene
  }
}

TEST(MutationPass, LocusRateIsTheSettingOrAGammaDraw) {
  Settings s;
  s.mutation_rate = 0.0005;
  MTRand rng(4);
  EXPECT_EQ(locus_rate(s, rng), 0.0005);
  s.variable_mutation_rate = true;
  MTRand twin(4);
  EXPECT_EQ(locus_rate(s, rng), gamma_mut(0.00025, twin));
  s.model_mut = MutationModel::SNP;  // no rate and no draw
  EXPECT_EQ(locus_rate(s, rng), 0);
  EXPECT_EQ(rng.next_word(), twin.next_word());
  // DNA: the rate per site times the length, at most 1.
  s.model_mut = MutationModel::DNA;
  s.seq_length = 400;
  MTRand twin2(6), rng2(6);
  EXPECT_EQ(locus_rate(s, rng2), std::min(1.0, 400 * gamma_mut(0.00025, twin2)));
  s.variable_mutation_rate = false;
  EXPECT_DOUBLE_EQ(locus_rate(s, rng2), 0.2);
  s.mutation_rate = 0.01;
  EXPECT_EQ(locus_rate(s, rng2), 1);
  EXPECT_EQ(rng2.next_word(), twin2.next_word());
}


// Every model's row and its rule agree: the sampled states stay in the range
// the row gives, the run summary names the model, and the tree sequence's
// record of the states is kept exactly by the models whose row says so.
TEST(MutationPass, EveryModelsRuleKeepsToItsRow) {
  const std::vector<Internal> tree{{5, 200, {1, 2}}, {6, 300, {3, 4}}, {7, 500, {5, 6}}};
  for (const MutationModel m : kMutationModels) {
    const MutationModelTraits& row = traits_of(m);
    SCOPED_TRACE(row.name);
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
      Fixture f(4, tree);
      f.s.Kmin = 1;
      f.s.Kmax = 6;
      f.s.fixed_mrca_state = 0;
      f.s.pSMM = 0.5;
      f.s.var_geom_TPM = 0.36;
      f.s.var_geom_GSM = 0.36;
      f.s.seq_length = 10000;
      f.s.tree_sequence_output = true;
      f.ms.mu = 0.01;
      f.run(code_char(m), seed);
      for (int g = 1; g <= 4; ++g) {
        const int a = f.allele(g);
        switch (row.states) {
          case StateRange::stepwise:
          case StateRange::upper: EXPECT_TRUE(a >= 1 && a <= 6) << a; break;
          case StateRange::labels: EXPECT_GE(a, 1); break;
          case StateRange::biallelic: EXPECT_TRUE(a == 1 || a == 2) << a; break;
          case StateRange::haplotypes: EXPECT_TRUE(a >= 1 && a <= 4) << a; break;
        }
      }
      EXPECT_EQ(f.ds.branch_states.loci() >= 1, row.logs_branch_states);
      EXPECT_EQ(model_summary(f.s).rfind(row.name, 0), 0u) << model_summary(f.s);
    }
  }
  EXPECT_EQ(model_names(", "), "SMM, IAM, KAM, TPM, GSM, SNP or DNA");
}

}  // namespace
}  // namespace gridelle
