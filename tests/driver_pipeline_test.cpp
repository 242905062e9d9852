// The data-set pipeline on its own: an independent data set simulated in a
// pipeline that has run others before it is the data set simulated alone;
// the IAM state range lives in the data set, never in the settings; and the
// run sums keep the names and the order of the shard record.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "driver/data_set_simulator.hpp"
#include "driver/independent.hpp"
#include "settings_support.hpp"
#include "statistics/run_sums.hpp"

namespace gridelle {
namespace {

namespace fs = std::filesystem;

std::string with_setting(std::string text, const std::string& key, const std::string& value) {
  const std::size_t at = text.find("\n" + key + "=");
  if (at == std::string::npos) return text + key + "=" + value + "\n";
  const std::size_t end = text.find('\n', at + 1);
  return text.replace(at + 1, end - at - 1, key + "=" + value);
}

// Settings read from the base text with every statistic on, run in a
// scratch directory of their own (the realised-dispersal files go there).
struct PipelineRun {
  PipelineRun(const std::string& name, const std::string& model,
              const std::vector<std::pair<std::string, std::string>>& extra = {})
      : previous(fs::current_path()) {
    std::string text = testing::kBaseSettings;
    for (const auto& [key, value] :
         std::vector<std::pair<std::string, std::string>>{{"Mutation_Model", model},
                                                          {"Locus_Number", "3"},
                                                          {"Run_Number", "4"},
                                                          {"Generic_Computations", "true"},
                                                          {"Hexp_Nei", "true"},
                                                          {"Allelic_Variance", "true"},
                                                          {"Iterative_Statistics", "true"},
                                                          {"Iterative_Identity_Probability", "true"},
                                                          {"Prob_Id_Matrix", "true"},
                                                          {"Effective_Dispersal", "true"},
                                                          {"Independent_Data_Sets", "true"}})
      text = with_setting(text, key, value);
    for (const auto& [key, value] : extra) text = with_setting(text, key, value);
    testing::ReadOutcome r = testing::read_settings_text("pipeline_" + name, text);
    EXPECT_EQ(r.status, 0) << r.out;
    s = r.s;
    fs::current_path(fs::path(r.file).parent_path());
  }
  ~PipelineRun() { fs::current_path(previous); }

  fs::path previous;
  Settings s;
  std::ostringstream out, err;
  std::istringstream in;
  Console con{out, err, in, false};
};

// Everything a data set hands to the run: its lines, its shares of the run
// sums, and the sampled states of every locus.
struct DataSetOutcome {
  DataSetResult r;
  std::vector<int> alleles;
};

DataSetOutcome simulate(DataSetBundle& b, int k) {
  DataSetOutcome o;
  simulate_data_set(b, k, o.r);
  const DataSetState& st = b.sim.state();
  for (int l = 1; l <= b.sim.settings().n_locus; ++l)
    for (int g = 1; g <= st.counters.n_genes; ++g) o.alleles.push_back(st.dataset.genotypes(g, l));
  return o;
}

void expect_same(const DataSetOutcome& a, const DataSetOutcome& b) {
  EXPECT_EQ(a.alleles, b.alleles);
  EXPECT_EQ(a.r.lines.run_summary, b.r.lines.run_summary);
  EXPECT_EQ(a.r.lines.Q1_mean, b.r.lines.Q1_mean);
  EXPECT_EQ(a.r.lines.row.HexpNei, b.r.lines.row.HexpNei);
  EXPECT_EQ(a.r.lines.row.fis, b.r.lines.row.fis);
  EXPECT_EQ(a.r.lines.row.allele_count, b.r.lines.row.allele_count);
  for (std::size_t i = 0; i < kRunSumCount; ++i)
    EXPECT_EQ(a.r.add.totals.sums.sum(i).value(), b.r.add.totals.sums.sum(i).value()) << kRunSumNames[i];
  ASSERT_EQ(a.r.add.totals.QMatrix.size(), b.r.add.totals.QMatrix.size());
  for (std::size_t c = 0; c < a.r.add.totals.QMatrix.size(); ++c)
    EXPECT_EQ(a.r.add.totals.QMatrix[c].value(), b.r.add.totals.QMatrix[c].value());
  EXPECT_EQ(a.r.add.totals.mrca_max, b.r.add.totals.mrca_max);
  EXPECT_EQ(a.r.add.realised.effective, b.r.add.realised.effective);
  EXPECT_EQ(a.r.add.realised.immigration, b.r.add.realised.immigration);
}

TEST(DataSetPipeline, AnIndependentDataSetIsTheSameAfterOthersOrAlone) {
  for (const char* model : {"SMM", "IAM"}) {
    SCOPED_TRACE(model);
    PipelineRun run(std::string("reuse_") + model, model);
    const RunFrame frame = run_frame(run.s);
    DataSetBundle reused(run.con, frame);
    simulate(reused, 1);
    simulate(reused, 2);
    const DataSetOutcome after = simulate(reused, 3);
    DataSetBundle alone(run.con, frame);
    const DataSetOutcome fresh = simulate(alone, 3);
    expect_same(after, fresh);
    EXPECT_FALSE(after.r.lines.row.HexpNei.empty());
  }
}

// Sees the genealogy options of every locus attempt.
class OptionsSeen : public LocusObserver {
 public:
  int genealogy(GenealogyContext& ctx) override {
    plain.push_back(ctx.options.plain_moves);
    return simulate_genealogy(ctx);
  }
  std::vector<bool> plain;
};

TEST(DataSetPipeline, TheGenealogyOptionsReachEveryLocusAndThePlainRouteGivesTheSameDataSet) {
  PipelineRun run("options", "SMM");
  std::vector<std::vector<int>> alleles;
  for (const bool plain : {false, true}) {
    GenealogyOptions options;
    options.plain_moves = plain;
    MTRand rng(11);
    std::ostringstream run_summary;
    DataSetSimulator sim(run.con, run_frame(run.s, options), rng, run_summary);
    OptionsSeen seen;
    sim.reset(1, DataSetStart::fresh);
    sim.simulate_loci(seen);
    ASSERT_FALSE(seen.plain.empty());
    for (const bool p : seen.plain) EXPECT_EQ(p, plain);
    std::vector<int>& a = alleles.emplace_back();
    for (int l = 1; l <= run.s.n_locus; ++l)
      for (int g = 1; g <= sim.state().counters.n_genes; ++g)
        a.push_back(sim.state().dataset.genotypes(g, l));
  }
  EXPECT_EQ(alleles[0], alleles[1]);
}

TEST(DataSetPipeline, TheIamStateRangeIsTheDataSetsAndTheSettingsStay) {
  PipelineRun run("iam_range", "IAM");
  const int kmin = run.s.Kmin, kmax = run.s.Kmax;
  MTRand rng(7);
  std::ostringstream run_summary;
  DataSetSimulator sim(run.con, run_frame(run.s), rng, run_summary);
  PlainTotals totals;
  start_run_totals(run.con, totals, run.s);
  for (int rep = 1; rep <= 2; ++rep) {
    sim.reset(rep, DataSetStart::carry_on);
    const DataSetTables& ds = sim.state().dataset;
    EXPECT_EQ(ds.Kmin, kmin);  // every data set starts from the settings' range
    EXPECT_EQ(ds.Kmax, kmax);
    sim.simulate_loci();
    sim.end_loci();
    int lo = 1 << 30, hi = 0;
    for (int l = 1; l <= run.s.n_locus; ++l)
      for (int g = 1; g <= sim.state().counters.n_genes; ++g) {
        lo = std::min(lo, sim.state().dataset.genotypes(g, l));
        hi = std::max(hi, sim.state().dataset.genotypes(g, l));
      }
    EXPECT_EQ(ds.Kmin, lo);
    EXPECT_EQ(ds.Kmax, hi);
    EXPECT_EQ(run.s.Kmin, kmin);
    EXPECT_EQ(run.s.Kmax, kmax);
    sim.statistics(totals);
  }
}

// Counts the locus attempts, and shows each accepted locus to `accepted`
// while its genealogy is in the node table.
class AttemptsSeen : public LocusObserver {
 public:
  int genealogy(GenealogyContext& ctx) override {
    ++attempts;
    return simulate_genealogy(ctx);
  }
  void locus_accepted(int, int locus) override {
    if (accepted) accepted(locus);
  }
  int attempts = 0;
  std::function<void(int)> accepted;
};

// The first data set of `run`, simulated whole from a generator seeded with
// `seed`, its locus attempts counted; `accepted` sees the state of the
// simulator at each accepted locus.
struct OneDataSet {
  OneDataSet(PipelineRun& run, std::uint32_t seed,
             const std::function<void(const DataSetState&, int)>& accepted = {})
      : rng(seed), sim(run.con, run_frame(run.s), rng, run_summary) {
    if (accepted) seen.accepted = [this, accepted](int locus) { accepted(sim.state(), locus); };
    start_run_totals(run.con, totals, run.s);
    sim.reset(1, DataSetStart::carry_on);
    sim.simulate_loci(seen);
    sim.end_loci();
    sim.statistics(totals);
  }
  MTRand rng;
  std::ostringstream run_summary;
  DataSetSimulator sim;
  PlainTotals totals;
  AttemptsSeen seen;
};

// The node records are those of one locus, reused from locus to locus and
// from attempt to attempt: their size does not depend on the loci.
TEST(DataSetPipeline, TheNodeTableHoldsOneLocusWhateverTheLoci) {
  std::vector<std::size_t> bytes;
  for (const char* loci : {"2", "40"}) {
    PipelineRun run(std::string("one_locus_") + loci, "SNP",
                    {{"Allelic_Variance", "false"}, {"Locus_Number", loci}, {"SNP_Min_Allele_Frequency", "0.2"}});
    OneDataSet one(run, 5);
    const NodeTable& table = one.sim.state().node_table;
    EXPECT_EQ(table.loci(), 1);
    EXPECT_EQ(table.nodes(), 2 * one.sim.state().counters.n_genes + 2);
    EXPECT_GT(one.seen.attempts, run.s.n_locus);  // loci tried again on the same records
    bytes.push_back(table.bytes());
  }
  EXPECT_EQ(bytes[0], bytes[1]);
}

TEST(DataSetPipeline, SnpLociAreBiallelicAndAboveTheMinimumFrequencyAfterAttemptsAgain) {
  PipelineRun run("snp", "SNP", {{"Allelic_Variance", "false"}, {"SNP_Min_Allele_Frequency", "0.2"}});
  OneDataSet one(run, 5);
  const DataSetSimulator& sim = one.sim;
  const AttemptsSeen& seen = one.seen;
  const int n_genes = sim.state().counters.n_genes;
  for (int l = 1; l <= run.s.n_locus; ++l) {
    int derived = 0;
    for (int g = 1; g <= n_genes; ++g) {
      const int a = sim.state().dataset.genotypes(g, l);
      ASSERT_TRUE(a == 1 || a == 2) << "locus " << l << " gene " << g << ": " << a;
      derived += a == 2 ? 1 : 0;
    }
    EXPECT_GE(std::min(derived, n_genes - derived), 0.2 * n_genes) << "locus " << l;
    EXPECT_EQ(sim.state().dataset.allele_count[static_cast<std::size_t>(l)], 2);
  }
  // A rarer state below a fifth of the genes is common: some loci were
  // simulated again.
  EXPECT_GT(seen.attempts, run.s.n_locus);
  EXPECT_EQ(sim.state().dataset.Kmin, 1);
  EXPECT_EQ(sim.state().dataset.Kmax, 2);
}

// A DNA data set: every locus's sites are distinct positions of the
// sequence, in order; the genes' states are their haplotypes (the sites
// above them) numbered by first appearance; a locus short of
// Min_Allele_Number haplotypes is simulated again without the sites of the
// attempt before.
TEST(DataSetPipeline, DnaStatesAreTheHaplotypesOfTheSitesAfterAttemptsAgain) {
  PipelineRun run("dna", "DNA",
                  {{"Allelic_Variance", "false"},
                   {"Mutation_Rate", "0.0000002"},
                   {"Sequence_Length", "300"},
                   {"Min_Allele_Number", "4"},
                   {"Locus_Number", "6"}});
  std::vector<std::uint8_t> carries;
  std::vector<int> stack;
  int highest = 0;
  int checked = 0;
  OneDataSet one(run, 8, [&](const DataSetState& st, int l) {
    SCOPED_TRACE("locus " + std::to_string(l));
    ++checked;
    const int n_genes = st.counters.n_genes;
    const std::vector<DnaSite>& sites = st.dataset.dna.sites(l);
    std::vector<std::string> haplotype(static_cast<std::size_t>(n_genes) + 1, std::string(sites.size(), '0'));
    for (std::size_t i = 0; i < sites.size(); ++i) {
      ASSERT_GE(sites[i].position, 1);
      ASSERT_LE(sites[i].position, 300);
      if (i > 0) {
        ASSERT_LT(sites[i - 1].position, sites[i].position);
      }
      dna_site_carriers(st.node_table, l, sites[i].node, n_genes, carries, stack);
      for (int g = 1; g <= n_genes; ++g)
        if (carries[static_cast<std::size_t>(g)] != 0) haplotype[static_cast<std::size_t>(g)][i] = '1';
    }
    std::vector<std::string> order;
    for (int g = 1; g <= n_genes; ++g) {
      const std::string& h = haplotype[static_cast<std::size_t>(g)];
      auto at = std::find(order.begin(), order.end(), h);
      if (at == order.end()) at = order.insert(order.end(), h);
      ASSERT_EQ(st.node_table(g, l).allele, at - order.begin() + 1) << "gene " << g;
    }
    EXPECT_GE(order.size(), 4u) << "sites " << sites.size();
    EXPECT_EQ(st.dataset.allele_count[static_cast<std::size_t>(l)], static_cast<int>(order.size()));
    highest = std::max(highest, static_cast<int>(order.size()));
  });
  const DataSetSimulator& sim = one.sim;
  const AttemptsSeen& seen = one.seen;
  const DataSetState& st = sim.state();
  EXPECT_EQ(checked, run.s.n_locus);
  EXPECT_GT(seen.attempts, run.s.n_locus);  // some loci showed fewer than 4 haplotypes
  EXPECT_EQ(st.dataset.Kmin, 1);
  EXPECT_EQ(st.dataset.Kmax, highest);
}

// The genotype matrix holds, for every accepted locus, the states its
// sampled genes have in the node table, in the narrowest width for the
// data set's states: SNP and DNA loci tried again, IAM labels, and stepwise
// states on either side of 0 that need two bytes.
TEST(DataSetPipeline, TheGenotypeMatrixHoldsTheAcceptedLociInTheNarrowestWidth) {
  struct Case {
    const char* name;
    const char* model;
    std::vector<std::pair<std::string, std::string>> extra;
    int width;  // 0: whatever the states need
  };
  const std::vector<Case> cases = {
      {"snp", "SNP", {{"Allelic_Variance", "false"}, {"SNP_Min_Allele_Frequency", "0.2"}}, 1},
      {"dna", "DNA", {{"Allelic_Variance", "false"}, {"Mutation_Rate", "0.0000002"}, {"Sequence_Length", "300"},
                      {"Min_Allele_Number", "4"}}, 1},
      {"iam", "IAM", {}, 0},
      {"smm_wide", "SMM", {{"Allelic_Lower_Bound", "-30000"}, {"Allelic_Upper_Bound", "30000"}, {"genepop", "false"}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PipelineRun run(std::string("matrix_") + c.name, c.model, c.extra);
    // The states of the node table when each locus is accepted.
    std::vector<std::vector<int>> states(static_cast<std::size_t>(run.s.n_locus) + 1);
    OneDataSet one(run, 5, [&](const DataSetState& st, int l) {
      for (int g = 1; g <= st.counters.n_genes; ++g) states[static_cast<std::size_t>(l)].push_back(st.node_table(g, l).allele);
    });
    const DataSetState& st = one.sim.state();
    const GenotypeMatrix& m = st.dataset.genotypes;
    int lo = 1 << 30, hi = -(1 << 30);
    for (int l = 1; l <= run.s.n_locus; ++l) {
      ASSERT_EQ(states[static_cast<std::size_t>(l)].size(), static_cast<std::size_t>(st.counters.n_genes));
      for (int g = 1; g <= st.counters.n_genes; ++g) {
        const int a = states[static_cast<std::size_t>(l)][static_cast<std::size_t>(g - 1)];
        ASSERT_EQ(m(g, l), a) << "gene " << g << " locus " << l;
        lo = std::min(lo, a);
        hi = std::max(hi, a);
      }
    }
    EXPECT_EQ(m.width(), GenotypeMatrix::width_for(lo, hi)) << lo << ".." << hi;
    if (c.width != 0) {
      EXPECT_EQ(m.width(), c.width) << lo << ".." << hi;
    }
  }
}

TEST(RunSums, TheShardRecordNamesKeepTheirOrder) {
  // Shard records written by earlier versions list their sums under these
  // names, in this order; a record is read back in the same order.
  const std::array<std::string, 16> names = {
      "mrca_moy_glob",    "coa_moy_glob",         "Qind_moy_glob",      "hetero_moy_glob",
      "HexpNei_moy_glob", "HexpNei_moy_glob_var", "DeltaH_moy_glob",    "DeltaH_moy_glob_var",
      "Var_moy_glob",     "Var_moy_glob_var",     "M_moy_glob",         "M_moy_glob_var",
      "fis_moy_glob",     "fis_moy_numer_glob",   "fis_moy_denom_glob", "Qpop_moy_glob"};
  ASSERT_EQ(kRunSumCount, names.size());
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(kRunSumNames[i], names[i]) << i;
}

TEST(RunSums, DataSetSharesMergeExactlyWhateverTheGrouping) {
  // Shares whose plain running sum rounds differently from their exact sum.
  const std::vector<double> shares = {1e16, 1.0, -1e16, 1.0, 3.0e-17, 0.5};
  RunTotals<ExactSum> one_by_one, halves, second_half;
  PlainTotals running;
  for (std::size_t i = 0; i < shares.size(); ++i) {
    PlainTotals share;
    share.add(RunSum::HexpNei_sq, shares[i]);
    share.add_mrca(static_cast<int>(i));
    one_by_one.merge(share);
    (i < 3 ? halves : second_half).merge(share);
    running.add(RunSum::HexpNei_sq, shares[i]);
  }
  halves.merge(second_half);
  EXPECT_EQ(one_by_one.value(RunSum::HexpNei_sq), 2.5);
  EXPECT_EQ(halves.value(RunSum::HexpNei_sq), 2.5);
  EXPECT_EQ(halves.mrca_max, 5);
  EXPECT_EQ(one_by_one.value(RunSum::Qpop), 0);
  // The plain sum keeps the order of the terms: what a run of one sequence of
  // data sets has always printed.
  EXPECT_EQ(running.value(RunSum::HexpNei_sq), ((((1e16 + 1.0) - 1e16) + 1.0) + 3.0e-17) + 0.5);
}

}  // namespace
}  // namespace gridelle
