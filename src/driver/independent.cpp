// Independent data sets: the simulation of one data set in its own bundle of
// tables, and the committer that feeds the run files in data-set order.
#include "driver/independent.hpp"

#include <sched.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <utility>

#include "common/storage.hpp"
#include "driver/run.hpp"
#include "genealogy/genealogy.hpp"
#include "output/dg2002.hpp"
#include "output/genepop.hpp"
#include "output/migrate.hpp"
#include "statistics/diversity.hpp"
#include "statistics/identity.hpp"
#include "statistics/statistics_files.hpp"

namespace gridelle {

const std::array<const char*, kRunScalars> kRunScalarNames = {
    "mrca_moy_glob",      "coa_moy_glob",       "Qind_moy_glob",      "hetero_moy_glob",
    "HexpNei_moy_glob",   "HexpNei_moy_glob_var", "DeltaH_moy_glob",  "DeltaH_moy_glob_var",
    "Var_moy_glob",       "Var_moy_glob_var",   "M_moy_glob",         "M_moy_glob_var",
    "fis_moy_glob",       "fis_moy_numer_glob", "fis_moy_denom_glob", "Qpop_moy_glob"};

namespace {

std::size_t idx(int i) { return static_cast<std::size_t>(i); }

// The statistics run sums, by RunScalar (kMrcaSum aside: the driver keeps it).
constexpr std::array<double StatisticsState::*, kRunScalars> kStatField = {
    nullptr,
    &StatisticsState::coa_moy_glob,
    &StatisticsState::Qind_moy_glob,
    &StatisticsState::hetero_moy_glob,
    &StatisticsState::HexpNei_moy_glob,
    &StatisticsState::HexpNei_moy_glob_var,
    &StatisticsState::DeltaH_moy_glob,
    &StatisticsState::DeltaH_moy_glob_var,
    &StatisticsState::Var_moy_glob,
    &StatisticsState::Var_moy_glob_var,
    &StatisticsState::M_moy_glob,
    &StatisticsState::M_moy_glob_var,
    &StatisticsState::fis_moy_glob,
    &StatisticsState::fis_moy_numer_glob,
    &StatisticsState::fis_moy_denom_glob,
    &StatisticsState::Qpop_moy_glob};

template <class T>
void add_counts(std::vector<T>& to, const std::vector<T>& from) {
  if (to.size() < from.size()) to.resize(from.size(), T{});
  for (std::size_t i = 0; i < from.size(); ++i) to[i] += from[i];
}

void add_disp_counts(DispCounts& to, const DispCounts& from) {
  if (to.size() < from.size()) to.resize(from.size(), std::array<std::uint64_t, 4>{});
  for (std::size_t i = 0; i < from.size(); ++i)
    for (std::size_t a = 0; a < 4; ++a) to[i][a] += from[i][a];
}

void add_sums(std::vector<ExactSum>& to, const std::vector<double>& from) {
  if (to.size() < from.size()) to.resize(from.size());
  for (std::size_t i = 0; i < from.size(); ++i) to[i].add(from[i]);
}

void add_sums(std::vector<ExactSum>& to, const std::vector<ExactSum>& from) {
  if (to.size() < from.size()) to.resize(from.size());
  for (std::size_t i = 0; i < from.size(); ++i) to[i].add(from[i]);
}

std::vector<std::uint64_t> flat(const Matrix<std::uint64_t>& m) {
  std::vector<std::uint64_t> v;
  v.reserve(m.rows() * m.cols());
  for (std::size_t i = 0; i < m.rows(); ++i)
    for (const std::uint64_t c : m[i]) v.push_back(c);
  return v;
}

void unflat(const std::vector<std::uint64_t>& v, Matrix<std::uint64_t>& m) {
  std::size_t k = 0;
  for (std::size_t i = 0; i < m.rows(); ++i)
    for (std::uint64_t& c : m[i]) c = k < v.size() ? v[k++] : 0;
}

// Vectors emptied but keeping their storage, moved into `to`.
template <class T>
void keep_storage(std::vector<T>& from, std::vector<T>& to) {
  from.clear();
  to.swap(from);
}

// The dispersal, lattice and genealogy states as a run starts them, the
// storage of their tables kept: a data set then rebuilds the distributions,
// their report sums and the node sizes exactly as the first data set of a
// run does.
void renew_states(DataSetBundle& b) {
  DispersalState d;
  keep_storage(b.disp.migra, d.migra);
  keep_storage(b.disp.cum_fixex, d.cum_fixex);
  keep_storage(b.disp.cum_fixey, d.cum_fixey);
  keep_storage(b.disp.g_uncorrected_rates, d.g_uncorrected_rates);
  keep_storage(b.disp.tabdis.slot_x, d.tabdis.slot_x);
  keep_storage(b.disp.tabdis.slot_y, d.tabdis.slot_y);
  keep_storage(b.disp.tabdis.cells, d.tabdis.cells);
  keep_storage(b.disp.tabdis.denom_of_slot, d.tabdis.denom_of_slot);
  keep_storage(b.disp.tabdis.axis_x, d.tabdis.axis_x);
  keep_storage(b.disp.tabdis.axis_y, d.tabdis.axis_y);
  keep_storage(b.disp.tabdis.dest_x, d.tabdis.dest_x);
  keep_storage(b.disp.tabdis.dest_y, d.tabdis.dest_y);
  b.disp = std::move(d);

  LatticeState lat;
  lat.densite = std::move(b.lat.densite);
  lat.densite.fill(0);
  b.lat = std::move(lat);

  b.gen = GenealogyState{};
}

// The tables of the bundle, created once.
void prepare(const RunFrame& run, DataSetBundle& b) {
  if (b.allocated) return;
  b.s = run.settings;
  const Settings& s = b.s;
  Console& con = b.con;
  b.counters = RunCounters{};
  b.counters.n_genes = run.n_genes;
  b.counters.grande_dim = run.grande_dim;
  b.counters.Kmin_settings = run.settings.Kmin;
  b.counters.Kmax_settings = run.settings.Kmax;
  // The data set's shares of the run sums are made in these tables.
  allocate_run_statistics(con, b.stat, s);
  b.lat.allocate(con, s);
  b.noeud.allocate(con, run.n_genes, s.n_locus);
  reserve_genealogy_tables(s, b.disp);
  b.lin.allocate(con, run.n_genes);
  b.allocated = true;
}

}  // namespace

void RunSums::add(const DataSetContribution& c) {
  for (std::size_t i = 0; i < scalar.size(); ++i) scalar[i].add(c.scalar[i]);
  add_sums(Q1, c.Q1);
  add_sums(QMatrix, c.QMatrix);
  add_disp_counts(effective, c.effective);
  add_counts(immigration, c.immigration);
  add_counts(cumul_immigration, c.cumul_immigration);
  mrca_max = std::max(mrca_max, c.mrca_max);
}

void RunSums::add(const RunSums& o) {
  for (std::size_t i = 0; i < scalar.size(); ++i) scalar[i].add(o.scalar[i]);
  add_sums(Q1, o.Q1);
  add_sums(QMatrix, o.QMatrix);
  add_disp_counts(effective, o.effective);
  add_counts(immigration, o.immigration);
  add_counts(cumul_immigration, o.cumul_immigration);
  mrca_max = std::max(mrca_max, o.mrca_max);
}

void simulate_data_set(const RunFrame& run, DataSetBundle& b, int k, DataSetResult& r) {
  prepare(run, b);
  Settings& s = b.s;
  Console& con = b.con;
  const int n_locus = s.n_locus;
  const int n_genes = run.n_genes;
  s.Kmin = run.settings.Kmin;
  s.Kmax = run.settings.Kmax;

  const std::array<std::uint32_t, 2> key = {static_cast<std::uint32_t>(s.Seeds),
                                            static_cast<std::uint32_t>(k)};
  b.alea.seed_key(key);
  b.counters.rep = k;
  b.counters.locus = 0;
  b.counters.simulparsWrittenBool = false;
  b.genealogy = b.counters;
  b.genealogy.rep = 1;
  renew_states(b);
  b.simulpars.str("");

  con.gotoxy(8, 13);
  con.printf("%d   ", k);
  con.flush();

  // Data-set tables, the data set's shares of the run sums at 0.
  if (s.effective_disp) {
    b.emp.start_run(con, run.grande_dim, s.dim_reseau1, s.dim_reseau2);
    b.emp.start_data_set(con, run.grande_dim, s.dim_reseau1, s.dim_reseau2);
  }
  allocate(con, b.dataset.nbre_allele, n_locus + 2, alloc_msg::ivector);
  allocate(con, b.dataset.allele_max, n_locus + 2, alloc_msg::ivector);
  allocate(con, b.dataset.allele_min, n_locus + 2, alloc_msg::ivector);
  allocate(con, b.dataset.mrca, n_locus + 2, alloc_msg::ivector);
  allocate(con, b.dataset.coord_individus, 2 * static_cast<std::ptrdiff_t>(n_genes) + 2,
           alloc_msg::istructure);
  b.dataset.mrca_max = 0;
  allocate_dataset_statistics(con, b.stat, s);
  double mrca_share = 0;
  ini_moy_glob(b.stat, s, mrca_share);
  std::fill(b.stat.QMatrix_Moy_Glob.v.begin(), b.stat.QMatrix_Moy_Glob.v.end(), 0.0);
  ini_struct_noeud(b.noeud, n_genes, n_locus);
  ini_moy(b.stat, s, b.dataset, b.ms.nbre_allele_moy);
  write_model_summary(run.settings, b.simulpars);

  GenealogyContext ctx{s,     b.genealogy, b.dataset, b.noeud, b.lin,     b.lat,
                       b.disp, b.gen,      b.emp,     b.alea,  con,       b.simulpars};
  ctx.options = run.genealogy;
  b.counters.locus = 1;
  while (b.counters.locus <= n_locus) {
    const int locus = b.counters.locus;
    if (n_locus < 100) {
      con.gotoxy(25, 13);
      con.printf("%d   ", locus);
      con.flush();
    }
    b.genealogy.locus = locus;
    const int generation = simulate_genealogy(ctx);
    b.ms.mu = locus_rate(s, b.alea);
    mutation_pass(con, s, b.counters, b.dataset, b.noeud, b.lin.nbre_noeud_existant, b.alea, b.ms);
    if (b.ms.nbre_allele_loc < s.min_allele) {
      ini_struct_noeud2(b.noeud, n_genes, locus);
      continue;
    }
    b.dataset.mrca[idx(locus)] = generation;
    b.dataset.mrca_moy += static_cast<double>(static_cast<std::uint32_t>(generation) /
                                              static_cast<std::uint32_t>(n_locus));
    if (s.calculoui && s.diploidebool) calcul_coa_individuel(con, b.stat, s, b.counters, b.noeud);
    if (b.dataset.mrca[idx(locus)] > b.dataset.mrca_max)
      b.dataset.mrca_max = b.dataset.mrca[idx(locus)];
    ++b.counters.locus;
  }

  if (s.model_mut == '2') iam_data_set_bounds(s, b.counters, b.noeud);
  if (s.effective_disp) {
    calcul_stat_disp(b.emp);
    ecriture_disp(b.emp, s.fichier_genepop, k, con);
  }

  // The statistics of the data set; their additions to the run sums land in
  // the bundle's run accumulators, which started at 0.
  const bool regular = !s.Specific_Sample_Designbool;
  if (s.calculoui && regular) {
    calcul_proba_identite(con, b.stat, s, b.counters, b.noeud, b.dataset);
    if (s.Fis_Het) hetero_fis_data_set(con, b.stat, s, b.counters, b.noeud, b.dataset);
  }
  if (s.Prob_Id_Matrix && regular)
    calcul_proba_identite_matrice(con, b.stat, s, b.counters, b.noeud, b.dataset);

  DataSetContribution& c = r.add;
  c.scalar[kMrcaSum] = s.calculoui ? b.dataset.mrca_moy / s.repet : 0.0;
  for (std::size_t i = 1; i < kStatField.size(); ++i) c.scalar[i] = b.stat.*kStatField[i];
  c.Q1 = b.stat.Q1_moy_glob;
  c.QMatrix = b.stat.QMatrix_Moy_Glob.v;
  if (s.effective_disp) {
    c.effective = b.emp.effective_moy;
    c.immigration = flat(b.emp.effectiveImmigration_moy);
    c.cumul_immigration = flat(b.emp.cumulEffectiveImmigration_moy);
  }
  c.mrca_max = b.dataset.mrca_max;

  DataSetLines& l = r.lines;
  l.rep = k;
  l.simulpars = b.simulpars.str();
  l.wrote_report = b.genealogy.simulparsWrittenBool;
  l.has_q1 = s.calculoui && s.suiviQ && regular;
  if (l.has_q1) l.Q1_moy = b.stat.Q1_moy;
  l.has_row = s.calculoui && s.Fis_Het && regular;
  if (l.has_row) {
    IterativeRow& row = l.row;
    row.hetero = b.stat.hetero;
    row.HexpNei = b.stat.HexpNei;
    row.DeltaH = b.stat.DeltaH;
    row.Var = b.stat.Var;
    row.M = b.stat.M;
    row.fis = b.stat.fis;
    row.nbre_allele = b.dataset.nbre_allele;
    row.hetero_moy = b.stat.hetero_moy;
    row.HexpNei_moy = b.stat.HexpNei_moy;
    row.DeltaH_moy = b.stat.DeltaH_moy;
    row.Var_moy = b.stat.Var_moy;
    row.M_moy = b.stat.M_moy;
    row.fis_moy = b.stat.fis_moy;
    row.nbre_allele_moy = b.ms.nbre_allele_moy;
  }
}

void write_data_files(DataSetBundle& b) {
  const Settings& s = b.s;
  if (s.genepopoui) ecriture_fichier(b.con, s, b.counters, b.dataset, b.noeud);
  if (s.migrate_oui) ecriture_fichier_migrate(b.con, s, b.counters, b.dataset, b.noeud);
  if (s.DG2002) {
    if (s.model_mut == '2' || s.model_mut == '3')
      ecriture_fichiers_DG2002KAM(b.con, s, b.counters, b.dataset, b.noeud);
    else
      ecriture_fichiers_DG2002SMM(b.con, s, b.counters, b.dataset, b.noeud);
  }
}

RunCommitter::RunCommitter(Console& con, const Settings& s, int n_genes, std::ostream& simulpars)
    : con_(con), s_(s), simulpars_(simulpars) {
  rc_.n_genes = n_genes;
  rc_.grande_dim = std::max(s.dim_reseau1, s.dim_reseau2);
  allocate_run_statistics(con, stat_, s);
  allocate_dataset_statistics(con, stat_, s);
  double unused = 0;
  ini_moy_glob(stat_, s, unused);
  allocate(con, ds_.nbre_allele, s.n_locus + 2, alloc_msg::ivector);
  if (s.effective_disp) emp_.start_run(con, rc_.grande_dim, s.dim_reseau1, s.dim_reseau2);
  running_q1_.resize(stat_.Q1_moy_glob.size());
}

void RunCommitter::simulpars_text(const DataSetLines& lines) {
  if (report_written_) return;
  simulpars_ << lines.simulpars;
  report_written_ = lines.wrote_report;
}

void RunCommitter::data_set(const DataSetLines& lines, const RunSums& sums) {
  const Settings& s = s_;
  const bool regular = !s.Specific_Sample_Designbool;
  const bool last = lines.rep == s.repet;
  rc_.rep = lines.rep;

  if (lines.has_q1) {
    for (std::size_t m = 0; m < running_q1_.size() && m < lines.Q1_moy.size(); ++m)
      running_q1_[m].add(lines.Q1_moy[m] / s.repet);
  }
  double mrca_moy_glob = 0;
  if (last) {
    for (std::size_t i = 1; i < kStatField.size(); ++i) stat_.*kStatField[i] = sums.scalar[i].value();
    for (std::size_t m = 0; m < stat_.Q1_moy_glob.size(); ++m)
      stat_.Q1_moy_glob[m] = m < sums.Q1.size() ? sums.Q1[m].value() : 0.0;
    mrca_moy_glob = sums.scalar[kMrcaSum].value();
  } else {
    for (std::size_t m = 0; m < stat_.Q1_moy_glob.size(); ++m)
      stat_.Q1_moy_glob[m] = running_q1_[m].value();
  }

  if (s.calculoui) {
    if (!regular && last)
      con_.print("\n\n!! Calcul_Proba_Id can not be run with a specific sample design !!\n");
    if (s.Fis_Het) {
      if (regular && lines.has_row) {
        if (last) hetero_fis_run_end(con_, stat_, s);
        const IterativeRow& row = lines.row;
        stat_.hetero = row.hetero;
        stat_.HexpNei = row.HexpNei;
        stat_.DeltaH = row.DeltaH;
        stat_.Var = row.Var;
        stat_.M = row.M;
        stat_.fis = row.fis;
        ds_.nbre_allele = row.nbre_allele;
        stat_.hetero_moy = row.hetero_moy;
        stat_.HexpNei_moy = row.HexpNei_moy;
        stat_.DeltaH_moy = row.DeltaH_moy;
        stat_.Var_moy = row.Var_moy;
        stat_.M_moy = row.M_moy;
        stat_.fis_moy = row.fis_moy;
        ecriture_fichier_Fis_Het(con_, stat_, s, rc_, ds_, row.nbre_allele_moy);
      } else if (!regular && last) {
        con_.print(
            "\n!! Iterative_Statistics=true can not be run with a specific sample design, and "
            "will be ignored !!\n");
      }
    }
    if (lines.has_q1)
      for (std::size_t m = 0; m < stat_.Q1_moy.size(); ++m)
        stat_.Q1_moy[m] = m < lines.Q1_moy.size() ? lines.Q1_moy[m] : 0.0;
    ecriture_fichier_moyennes(con_, stat_, s, rc_, mrca_moy_glob, last ? sums.mrca_max : 0);
  }
  if (s.Prob_Id_Matrix && !regular && last)
    con_.print("\n!! Prob_Id_Matrix can not be run with a specific sample design !!\n");
}

void RunCommitter::run_end(const RunSums& sums) {
  const Settings& s = s_;
  if (s.effective_disp) {
    for (std::size_t j = 0; j < emp_.effective_moy.size(); ++j)
      emp_.effective_moy[j] = j < sums.effective.size() ? sums.effective[j]
                                                        : std::array<std::uint64_t, 4>{};
    unflat(sums.immigration, emp_.effectiveImmigration_moy);
    unflat(sums.cumul_immigration, emp_.cumulEffectiveImmigration_moy);
    calcul_stat_disp_moy(emp_);
    ecriture_disp_moy(emp_, con_);
  }
  if (s.Prob_Id_Matrix && !s.Specific_Sample_Designbool) {
    std::vector<double>& v = stat_.QMatrix_Moy_Glob.v;
    for (std::size_t cell = 0; cell < v.size(); ++cell)
      v[cell] = cell < sums.QMatrix.size() ? sums.QMatrix[cell].value() : 0.0;
  }
  run_end_statistics(con_, stat_, s);
}

int available_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? static_cast<int>(n) : 1;
}

}  // namespace gridelle
