#include "statistics/statistics_files.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "common/fatal.hpp"
#include "output/run_files.hpp"
#include "statistics/diversity.hpp"
#include "statistics/identity.hpp"

namespace gridelle {

namespace {

std::size_t idx(int i) { return static_cast<std::size_t>(i); }

double entry(const std::vector<double>& v, int i) {
  return i >= 0 && idx(i) < v.size() ? v[idx(i)] : 0.0;
}

template <class T>
void zero_loci(std::vector<T>& v, int n_locus, T value = T{}) {
  const std::size_t end = std::min(v.size(), idx(std::max(0, n_locus)) + 1);
  for (std::size_t l = 1; l < end; ++l) v[l] = value;
}

void write_header(std::ostream& f, const Settings& s) {
  const int L = s.n_locus;
  std::string h;
  if (s.diploidebool)
    for (int l = 1; l <= L; ++l) h += format("Het_loc%3d  ", l);
  if (s.HexpNeioui)
    for (int l = 1; l <= L; ++l) h += format("Hexp_loc%3d ", l);
  if (s.DeltaHoui)
    for (int l = 1; l <= L; ++l) h += format("DeltaH_loc%3d ", l);
  if (s.Varoui) {
    for (int l = 1; l <= L; ++l) h += format("  Var_loc%3d    ", l);
    for (int l = 1; l <= L; ++l) h += format("  MGW_loc%3d    ", l);
  }
  for (int l = 1; l <= L; ++l) h += format("Fis_loc%3d  ", l);
  for (int l = 1; l <= L; ++l) h += format("nb_alleles%3d ", l);
  if (s.diploidebool) h += "Het_moy     ";
  if (s.HexpNeioui) h += "Hexp_moy    ";
  if (s.DeltaHoui) h += "DeltaH_moy  ";
  if (s.Varoui) {
    h += " Var_moy        ";
    h += " MGW_moy        ";
  }
  h += "fis_moy    ";
  h += "nb_allele_moy \n";
  f << h;
}

void write_row(std::ostream& f, const StatisticsState& st, const Settings& s,
               const RunCounters& rc, const DataSetTables& ds, float nbre_allele_moy) {
  const int L = s.n_locus;
  const bool first = rc.rep == 1;
  std::string r;
  if (s.diploidebool)
    for (int l = 1; l <= L; ++l) r += format("%lf   ", st.hetero[idx(l)]);
  if (s.HexpNeioui)
    for (int l = 1; l <= L; ++l) r += format("%lf   ", st.HexpNei[idx(l)]);
  if (s.DeltaHoui)
    for (int l = 1; l <= L; ++l) r += format("%lf     ", st.DeltaH[idx(l)]);
  if (s.Varoui) {
    for (int l = 1; l <= L; ++l) r += format("%8.6e   ", st.Var[idx(l)]);
    for (int l = 1; l <= L; ++l) r += format("%8.6e   ", st.M[idx(l)]);
  }
  for (int l = 1; l <= L; ++l) r += format("%lf   ", st.fis[idx(l)]);
  for (int l = 1; l <= L; ++l) r += format("%10d    ", ds.nbre_allele[idx(l)]);
  if (s.diploidebool) r += format("%lf   ", st.hetero_moy);
  if (s.HexpNeioui) r += format("%lf   ", st.HexpNei_moy);
  if (s.DeltaHoui) r += format("%lf   ", st.DeltaH_moy);
  if (s.Varoui) {
    r += format(first ? "% 8.6e   " : "%8.6e   ", st.Var_moy);
    r += format("%8.6e   ", st.M_moy);
  }
  r += format(first ? "%lf  " : "%lf   ", st.fis_moy);
  r += format("%lf   \n", static_cast<double>(nbre_allele_moy));
  f << r;
}

}  // namespace

int reported_distance_classes(const Settings& s) {
  return distance_extent(s) / std::max(1, s.vide_sample);
}

void ini_moy(StatisticsState& st, const Settings& s, DataSetTables& ds, float& nbre_allele_moy) {
  const int L = s.n_locus;
  nbre_allele_moy = 0;
  st.freq = FreqTable{};
  for (std::vector<double>* v : {&st.HexpNei, &st.Var, &st.DeltaH, &st.fis, &st.hetero, &st.M})
    zero_loci(*v, L);
  zero_loci(ds.mrca, L);
  zero_loci(ds.nbre_allele, L);
  zero_loci(ds.allele_max, L, -1000);
  zero_loci(ds.allele_min, L, 1000);
  st.HexpNei_moy = st.DeltaH_moy = st.Var_moy = st.M_moy = st.hetero_moy = 0;
  st.fis_moy = st.Qpop_moy = st.fis_moy_denom = st.fis_moy_numer = 0;
  ds.mrca_moy = 0;
  st.Qind_moy = 0;
  st.compteur3 = 0;
  st.temps_coa = 0;
  st.temps_coa_moy = 0;
  if (!s.Specific_Sample_Designbool) {
    st.Q1.fill(0.0);
    std::fill(st.Q1_moy.begin(), st.Q1_moy.end(), 0.0);
  }
}

void ecriture_fichier_moyennes(Console& con, const StatisticsState& st, StatisticsFiles& files, const Settings& s,
                               const RunCounters& rc, const std::vector<double>& q1_run,
                               const RunFigures& fig, int mrca_max) {
  const bool regular = !s.Specific_Sample_Designbool;
  const bool iterative_id = s.suiviQ && regular;
  const int R = reported_distance_classes(s);

  if (rc.rep == 1) {
    files.various.open(con);
    if (iterative_id) {
      files.id_prob.open(con);
      std::string h = "#   ";
      for (int m = 0; m <= R; ++m) h += format("  Qr(%2d)     meanQr(%2d)   ", m, m);
      files.id_prob << h << '\n';
    }
    files.various << format("run: %s with ", s.fichier_genepop.c_str())
                << format("%d simulated data files of %d loci;\n", s.repet, s.n_locus);
  }

  if (iterative_id && files.id_prob.is_open()) {
    std::string line = format("%d ", rc.rep);
    for (int m = 0; m <= R; ++m) {
      const double glob = entry(q1_run, m);
      const double running = rc.rep == s.repet ? glob : glob * s.repet / rc.rep;
      line += format("%.10f %.10f ", entry(st.Q1_moy, m), running);
    }
    files.id_prob << line << '\n';
  }

  files.various.flush(con);
  if (files.id_prob.is_open()) files.id_prob.flush(con);
  if (rc.rep != s.repet) return;

  std::string t;
  t += format("MRCA MOY = %6lf\n", fig[RunSum::mrca]);
  t += format("MRCA MAX = %d\n", mrca_max);
  if (regular) {
    if (s.diploidebool)
      t += format("Mean within-individual identity prob. (Q0) = %.12lf;\n", fig[RunSum::Qind]);
    t += format("Mean within-population identity prob. (Q1)  = %11.8lf \n", fig[RunSum::Qpop]);
    for (int r = 0; r <= R; ++r)
      t += format("Mean identity prob. for genes at %2d steps (Qr%2d) = %.12f;\n", r, r,
                  entry(q1_run, r));
  }
  if (s.diploidebool) t += format("Mean intra-individual coalescence time = %.8f\n", fig[RunSum::coa]);
  if (regular) {
    if (s.diploidebool)
      t += format("Mean Observed heterozygosity = %11.8lf\n", fig[RunSum::hetero]);
    if (s.HexpNeioui)
      t += format(
          "Mean genetic diversity (Nei Expected Heterozygosity) and SE = %11.8lf (+- %11.8lf))\n",
          fig[RunSum::HexpNei], 1.96 * fig[RunSum::HexpNei_sq]);
    if (s.DeltaHoui)
      t += format("Mean DeltaH (Cornuet & Luikart 1996) and SE = %11.8lf (+- %11.8lf))\n",
                  fig[RunSum::DeltaH], 1.96 * fig[RunSum::DeltaH_sq]);
    if (s.Varoui) {
      t += format("Mean Variance of allelic size and SE = %11.8lf (+- %11.8lf))\n",
                  fig[RunSum::Var], 1.96 * fig[RunSum::Var_sq]);
      t += format("Mean M statistic (Garza & Williamson 2001) and SE = %11.8lf (+- %11.8lf))\n",
                  fig[RunSum::M], 1.96 * fig[RunSum::M_sq]);
    }
    t += format("Mean Fis = %11.8lf \n", fig[RunSum::fis]);
    t += format("Mean Fis calculated as mean_num/mean_denom = %11.8lf\n",
                fig[RunSum::fis_numer] / fig[RunSum::fis_denom]);
    t += "Theoretical expectations for : \n";
    if (traits_of(s.model_mut).states == StateRange::biallelic)
      t += "Genetic diversity Hexp: none under SNP (no closed form for one segregating site)\n";
    else
      t += format("Genetic diversity Hexp = %11.8lf\n", fig.Hexp);
    if (is_sequence_model(s.model_mut))
      t += std::string("Variance in allelic size Vexp: none under ") + model_name(s.model_mut) +
           " (no allelic size)\n";
    else
      t += format("Variance in allelic size Vexp = %11.8lf\n", fig.Vexp);
  }
  files.various << t;
  files.various.flush(con);
}

void append_various_statistics(Console& con, StatisticsFiles& files, const std::string& text) {
  if (!files.various.is_open()) files.various.open(con);
  files.various << text;
  files.various.flush(con);
}

void ecriture_fichier_Fis_Het(Console& con, const StatisticsState& st, StatisticsFiles& files, const Settings& s,
                              const RunCounters& rc, const DataSetTables& ds, float nbre_allele_moy) {
  KeptFile& f = files.iterative;
  if (!f.is_open()) {
    f.open(con);
    if (rc.rep == 1) write_header(f, s);
  }
  write_row(f, st, s, rc, ds, nbre_allele_moy);
  f.flush(con);
}

void data_set_statistics(Console& con, StatisticsState& st, const Settings& s,
                         const RunCounters& rc, const NodeTable& noeud, const DataSetTables& ds,
                         PlainTotals& run) {
  const bool regular = !s.Specific_Sample_Designbool;
  if (s.calculoui && regular) {
    calcul_proba_identite(con, st, s, rc, noeud, ds);
    add_identity_to_run(st, s, run);
    if (s.Fis_Het) {
      hetero_fis_data_set(con, st, s, rc, noeud, ds);
      add_diversity_to_run(st, s, run);
    }
  }
  if (s.calculoui) run.add(RunSum::mrca, ds.mrca_moy / s.repet);
  if (s.calculoui && s.diploidebool) add_coalescence_to_run(st, s, run);
  if (s.Prob_Id_Matrix && regular) {
    calcul_proba_identite_matrice(con, st, s, rc, noeud, ds);
    add_identity_matrix_to_run(st, s, run);
  }
  run.add_mrca(ds.mrca_max);
}

void run_end_statistics(Console& con, const std::vector<double>& qmatrix, const Settings& s) {
  if (s.Prob_Id_Matrix && !s.Specific_Sample_Designbool) ecriture_matrice_proba_id(con, qmatrix, s);
}

}  // namespace gridelle
