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
  int dens_sample = 1;
  bool diploid = true;
  int dimRes1G0 = 1;
  int dimRes2G0 = 1;
  int vide_sample = 1;
  int EdgeEffect = 1;
  int xmin = 1;
  int ymin = 1;
  int n_locus = 1;
  int repet = 1;
};

struct StatsFixture {
  std::ostringstream out, err;
  std::istringstream in;
  Console con{out, err, in, false};
  Settings s;
  RunCounters rc;
  NodeTable noeud;
  DataSetTables ds;
  StatisticsState st;
  float nbre_allele_moy = 0;
  PlainTotals run;  // the run sums, as a run of one sequence of data sets adds them
  RunFigures fig;   // the run's figures, once the last data set is in
  std::ostringstream simulpars;
  std::optional<RunCommitter<PlainSum>> committer;

  explicit StatsFixture(const Layout& L) {
    s.dim_sample1 = L.dim_sample1;
    s.dim_sample2 = L.dim_sample2;
    s.dens_sample = L.dens_sample;
    s.diploidebool = L.diploid;
    s.ploidy = L.diploid ? 2 : 1;
    s.phase[0].dimRes1G = L.dimRes1G0;
    s.phase[0].dimRes2G = L.dimRes2G0;
    s.phase[0].dens = 10;
    s.vide_sample = L.vide_sample;
    s.vide_sampleY = L.dimRes2G0 == 1 ? 1 : L.vide_sample;
    s.vide_sampleX = L.dimRes1G0 == 1 ? 1 : L.vide_sample;
    s.EdgeEffect = edge_of_number(L.EdgeEffect);
    s.xmin_sample = L.xmin;
    s.ymin_sample = L.ymin;
    s.n_locus = L.n_locus;
    s.repet = L.repet;
    s.Kmin = 1;
    s.Kmax = 10;
    s.model_mut = model_of_digit('1');
    s.max_allele = 10;
    s.calculoui = true;
    s.fichier_genepop = "fixture_";
    rc.n_genes = s.dens_sample * s.ploidy * s.dim_sample1 * s.dim_sample2;
    noeud.allocate(con, rc.n_genes, s.n_locus);
  }

  // The run sums at 0, and the run files' committer (after the settings).
  void start_run() {
    start_run_totals(con, run, s);
    committer.emplace(con, s, rc.n_genes, simulpars);
  }

  // Data-set tables, accumulators, node records and the sample placement.
  void start_dataset(int rep) {
    rc.rep = rep;
    const std::size_t per_locus = static_cast<std::size_t>(s.n_locus) + 2;
    ds.nbre_allele.assign(per_locus, 0);
    ds.allele_max.assign(per_locus, 0);
    ds.allele_min.assign(per_locus, 0);
    ds.mrca.assign(per_locus, 0);
    ds.coord_individus.assign(2 * static_cast<std::size_t>(rc.n_genes) + 2, Coord{});
    ds.Kmin = s.Kmin;
    ds.Kmax = s.Kmax;
    allocate_dataset_statistics(con, st, s);
    noeud.reset_all(rc.n_genes, s.n_locus);
    ini_moy(st, s, ds, nbre_allele_moy);
    int g = 1;
    for (int c = 0; c < s.dim_sample1; ++c)
      for (int r = 0; r < s.dim_sample2; ++r)
        for (int i = 0; i < s.dens_sample; ++i)
          for (int k = 0; k < s.ploidy; ++k)
            ds.coord_individus[static_cast<std::size_t>(g++)].set(
                s.xmin_sample + c * s.vide_sampleX, s.ymin_sample + r * s.vide_sampleY);
  }

  // States of genes 1..n_genes at a locus, and the allele count and range the
  // mutation pass records (range starting from Kmin / Kmax).
  void set_states(int locus, const std::vector<int>& states) {
    ASSERT_EQ(static_cast<int>(states.size()), rc.n_genes);
    std::set<int> distinct(states.begin(), states.end());
    int amax = s.Kmin, amin = s.Kmax;
    for (int g = 1; g <= rc.n_genes; ++g) {
      const int a = states[static_cast<std::size_t>(g - 1)];
      noeud(g, locus).allele = a;
      amax = std::max(amax, a);
      amin = std::min(amin, a);
    }
    const std::size_t l = static_cast<std::size_t>(locus);
    ds.nbre_allele[l] = static_cast<int>(distinct.size());
    ds.allele_max[l] = amax;
    ds.allele_min[l] = amin;
    nbre_allele_moy += static_cast<float>(static_cast<double>(distinct.size()) / s.n_locus);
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
      noeud(p, locus).generation = t[static_cast<std::size_t>(k - 1)];
    }
    int cur = rc.n_genes + 1;
    int next = rc.n_genes + n_ind + 1;
    for (int k = 2; k <= n_ind; ++k, ++next) {
      link(locus, next, cur);
      link(locus, next, rc.n_genes + k);
      noeud(next, locus).generation = top;
      cur = next;
    }
  }

  void link(int locus, int parent, int child) {
    noeud(parent, locus).add_descendant(child);
    noeud(child, locus).ancetre = parent;
  }

  // What the driver does after an accepted locus.
  void accept_locus(int locus, int mrca) {
    ds.mrca[static_cast<std::size_t>(locus)] = mrca;
    ds.mrca_moy += static_cast<double>(static_cast<unsigned>(mrca) / static_cast<unsigned>(s.n_locus));
    rc.locus = locus;
    if (s.calculoui && s.diploidebool) calcul_coa_individuel(con, st, s, rc, noeud);
    ds.mrca_max = std::max(ds.mrca_max, mrca);
  }

  // Identity by distance of the data set and its addition to the run sums.
  void identity() {
    calcul_proba_identite(con, st, s, rc, noeud, ds);
    add_identity_to_run(st, s, run);
  }
  // The diversity statistics of the data set and their additions to the run
  // sums; after the last data set, the run's figures and their console lines.
  void diversity() {
    hetero_fis_data_set(con, st, s, rc, noeud, ds);
    add_diversity_to_run(st, s, run);
    if (rc.rep == s.repet) {
      fig = run_figures(run.sums);
      finish_run_sums(fig, s);
      print_run_diversity(con, fig, s);
    }
  }

  // What a run of one sequence of data sets does after the last locus: the
  // statistics, their additions to the run sums and the run files' lines.
  void end_dataset() {
    data_set_statistics(con, st, s, rc, noeud, ds, run);
    committer->data_set(data_set_lines(s, rc, st, ds, nbre_allele_moy, false), run);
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
