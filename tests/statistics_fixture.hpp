#pragma once
// Small hand-made data sets for the statistics tests: a regular sample laid
// out as the lattice places it (deme by deme, x outermost, the two genes of a
// diploid individual consecutive), states set gene by gene, and simple
// genealogies in which the two genes of every individual meet at a chosen
// generation.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/console.hpp"
#include "driver/run_committer.hpp"
#include "genealogy/node_table.hpp"
#include "mutation/data_set_tables.hpp"
#include "mutation/mutation.hpp"
#include "settings/run_counters.hpp"
#include "settings/settings.hpp"
#include "statistics/diversity.hpp"
#include "statistics/identity.hpp"
#include "statistics/statistics_files.hpp"
#include "statistics/statistics_state.hpp"
#include "support/config_codes.hpp"
#include "support/test_paths.hpp"

namespace gridelle::testing {

struct Layout {
  int dim_sample1 = 1;
  int dim_sample2 = 1;
  int sampled_per_deme = 1;
  bool diploid = true;
  int phase_lattice_x0 = 1;
  int phase_lattice_y0 = 1;
  int sample_spacing = 1;
  int EdgeEffect = 1;
  int xmin = 1;
  int ymin = 1;
  int n_locus = 1;
  int data_set_count = 1;
};

struct StatsFixture {
  std::ostringstream out, err;
  std::istringstream in;
  Console con{out, err, in, false};
  Settings s;
  RunCounters rc;
  NodeTable node_table;
  DataSetTables ds;
  StatisticsState st;
  float allele_count_mean = 0;
  PlainTotals run;  // the run sums, as a run of one sequence of data sets adds them
  RunFigures fig;   // the run's figures, once the last data set is in
  std::ostringstream run_summary;
  std::optional<RunCommitter<PlainSum>> committer;

  explicit StatsFixture(const Layout& L) {
    s.dim_sample1 = L.dim_sample1;
    s.dim_sample2 = L.dim_sample2;
    s.sampled_per_deme = L.sampled_per_deme;
    s.is_diploid = L.diploid;
    s.ploidy = L.diploid ? 2 : 1;
    s.phase[0].phase_lattice_x = L.phase_lattice_x0;
    s.phase[0].phase_lattice_y = L.phase_lattice_y0;
    s.phase[0].deme_size = 10;
    s.sample_spacing = L.sample_spacing;
    s.sample_spacing_y = L.phase_lattice_y0 == 1 ? 1 : L.sample_spacing;
    s.sample_spacing_x = L.phase_lattice_x0 == 1 ? 1 : L.sample_spacing;
    s.EdgeEffect = edge_of_number(L.EdgeEffect);
    s.xmin_sample = L.xmin;
    s.ymin_sample = L.ymin;
    s.n_locus = L.n_locus;
    s.data_set_count = L.data_set_count;
    s.Kmin = 1;
    s.Kmax = 10;
    s.model_mut = model_of_digit('1');
    s.max_allele = 10;
    s.generic_computations = true;
    s.genepop_base_name = "fixture_";
    rc.n_genes = s.sampled_per_deme * s.ploidy * s.dim_sample1 * s.dim_sample2;
    node_table.allocate(con, rc.n_genes, s.n_locus);
  }

  // The run sums at 0, and the run files' committer (after the settings).
  void start_run() {
    start_run_totals(con, run, s);
    committer.emplace(con, s, rc.n_genes, run_summary);
  }

  // Data-set tables, accumulators, node records and the sample placement.
  void start_dataset(int rep) {
    rc.rep = rep;
    const std::size_t per_locus = static_cast<std::size_t>(s.n_locus) + 2;
    ds.allele_count.assign(per_locus, 0);
    ds.allele_max.assign(per_locus, 0);
    ds.allele_min.assign(per_locus, 0);
    ds.mrca.assign(per_locus, 0);
    ds.sample_positions.assign(2 * static_cast<std::size_t>(rc.n_genes) + 2, Coord{});
    ds.Kmin = s.Kmin;
    ds.Kmax = s.Kmax;
    allocate_dataset_statistics(con, st, s);
    node_table.reset_all(rc.n_genes, s.n_locus);
    ds.genotypes.start(rc.n_genes, s.n_locus, 1);
    reset_means(st, s, ds, allele_count_mean);
    int g = 1;
    for (int c = 0; c < s.dim_sample1; ++c)
      for (int r = 0; r < s.dim_sample2; ++r)
        for (int i = 0; i < s.sampled_per_deme; ++i)
          for (int k = 0; k < s.ploidy; ++k)
            ds.sample_positions[static_cast<std::size_t>(g++)].set(s.xmin_sample + c * s.sample_spacing_x,
                                                                   s.ymin_sample + r * s.sample_spacing_y);
  }

  // States of genes 1..n_genes at a locus, and the allele count and range the
  // mutation pass records (range starting from Kmin / Kmax).
  void set_states(int locus, const std::vector<int>& states) {
    ASSERT_EQ(static_cast<int>(states.size()), rc.n_genes);
    std::set<int> distinct(states.begin(), states.end());
    int amax = s.Kmin, amin = s.Kmax;
    for (int g = 1; g <= rc.n_genes; ++g) {
      const int a = states[static_cast<std::size_t>(g - 1)];
      node_table(g, locus).allele = a;
      amax = std::max(amax, a);
      amin = std::min(amin, a);
    }
    store_sampled_states(ds, node_table, locus);
    const std::size_t l = static_cast<std::size_t>(locus);
    ds.allele_count[l] = static_cast<int>(distinct.size());
    ds.allele_max[l] = amax;
    ds.allele_min[l] = amin;
    allele_count_mean += static_cast<float>(static_cast<double>(distinct.size()) / s.n_locus);
  }

  // A genealogy of a diploid sample: the genes of individual k meet in node
  // n_genes + k at generation t[k-1]; these nodes are then joined one after
  // the other at generation `top`, the last join being the MRCA.
  void set_pair_genealogy(int locus, const std::vector<int>& t, int top) {
    const int n_ind = rc.n_genes / 2;
    ASSERT_EQ(static_cast<int>(t.size()), n_ind);
    for (int k = 1; k <= n_ind; ++k) {
      const int p = rc.n_genes + k;
      link(locus, p, 2 * k - 1);
      link(locus, p, 2 * k);
      node_table(p, locus).generation = t[static_cast<std::size_t>(k - 1)];
    }
    int cur = rc.n_genes + 1;
    int next = rc.n_genes + n_ind + 1;
    for (int k = 2; k <= n_ind; ++k, ++next) {
      link(locus, next, cur);
      link(locus, next, rc.n_genes + k);
      node_table(next, locus).generation = top;
      cur = next;
    }
  }

  void link(int locus, int parent, int child) {
    node_table(parent, locus).add_child(child);
    node_table(child, locus).parent_node = parent;
  }

  // What the driver does after an accepted locus.
  void accept_locus(int locus, int mrca) {
    ds.mrca[static_cast<std::size_t>(locus)] = mrca;
    ds.mrca_mean += static_cast<double>(static_cast<unsigned>(mrca) / static_cast<unsigned>(s.n_locus));
    rc.locus = locus;
    if (s.generic_computations && s.is_diploid) within_individual_coalescence(con, st, s, rc, node_table);
    ds.mrca_max = std::max(ds.mrca_max, mrca);
  }

  // Identity by distance of the data set and its addition to the run sums.
  void identity() {
    identity_probabilities(con, st, s, rc, ds);
    add_identity_to_run(st, s, run);
  }
  // The diversity statistics of the data set and their additions to the run
  // sums; after the last data set, the run's figures and their console lines.
  void diversity() {
    hetero_fis_data_set(con, st, s, rc, ds);
    add_diversity_to_run(st, s, run);
    if (rc.rep == s.data_set_count) {
      fig = run_figures(run.sums);
      finish_run_sums(fig, s);
      print_run_diversity(con, fig, s);
    }
  }

  // What a run of one sequence of data sets does after the last locus: the
  // statistics, their additions to the run sums and the run files' lines.
  void end_dataset() {
    data_set_statistics(con, st, s, rc, ds, run);
    committer->data_set(data_set_lines(s, rc, st, ds, allele_count_mean, false), run);
    fig = committer->figures();
  }
  // After the last data set.
  void end_run() {
    EmpiricalDispersal emp;
    committer->run_end(run, emp);
  }
};

// Runs the test body in a fresh scratch directory, restoring the working
// directory afterwards.
class InScratchDir {
 public:
  explicit InScratchDir(const std::string& name)
      : previous_(std::filesystem::current_path()), dir_(scratch_dir(name)) {
    std::filesystem::current_path(dir_);
  }
  ~InScratchDir() { std::filesystem::current_path(previous_); }
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path previous_;
  std::filesystem::path dir_;
};

}  // namespace gridelle::testing
