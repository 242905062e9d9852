/*
 * Computes the statistics of each data set, adds them to the run totals and writes them out, both
 * as aligned text and as long tab-separated tables. reset_means clears the shared StatisticsState,
 * data_set_statistics fills it, and the writers then read it together with the data-set tables.
 * Run sums hold shares already divided by the number of data sets, so a writer called before the
 * last one has to scale them up. Files are opened once, stay open between calls and are flushed
 * after each block.
 */
#include "statistics/statistics_files.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/fatal.hpp"
#include "output/run_files.hpp"
#include "statistics/diversity.hpp"
#include "statistics/identity.hpp"

namespace gridelle {

namespace {

std::size_t idx(int i) { return static_cast<std::size_t>(i); }

// An index outside the vector reads as 0, so a table that was never sized, or one shorter than the
// reported classes, prints zeros instead of being read past its end.
double entry(const std::vector<double>& v, int i) {
  return i >= 0 && idx(i) < v.size() ? v[idx(i)] : 0.0;
}

template <class T>
void zero_loci(std::vector<T>& v, int n_locus, T value = T{}) {
  // Entry 0 is left alone, as loci count from 1. With 3 loci and 5 entries, end is min(5, 4) = 4
  // and entries 1..3 are set; an empty vector gives end 0 and the loop does not run.
  const std::size_t end = std::min(v.size(), idx(std::max(0, n_locus)) + 1);
  for (std::size_t l = 1; l < end; ++l) v[l] = value;
}

// The columns follow the same flags in the same order as write_row. A column added, dropped or
// moved here needs the same change there, or values end up under the wrong titles.
void write_header(std::ostream& f, const Settings& s) {
  const int L = s.n_locus;
  std::string h;
  if (s.is_diploid)
    for (int l = 1; l <= L; ++l) h += format("Het_loc%3d  ", l);
  if (s.want_HexpNei)
    for (int l = 1; l <= L; ++l) h += format("Hexp_loc%3d ", l);
  if (s.want_DeltaH)
    for (int l = 1; l <= L; ++l) h += format("DeltaH_loc%3d ", l);
  if (s.want_Var) {
    for (int l = 1; l <= L; ++l) h += format("  Var_loc%3d    ", l);
    for (int l = 1; l <= L; ++l) h += format("  MGW_loc%3d    ", l);
  }
  for (int l = 1; l <= L; ++l) h += format("Fis_loc%3d  ", l);
  for (int l = 1; l <= L; ++l) h += format("nb_alleles%3d ", l);
  if (s.is_diploid) h += "Het_moy     ";
  if (s.want_HexpNei) h += "Hexp_moy    ";
  if (s.want_DeltaH) h += "DeltaH_moy  ";
  if (s.want_Var) {
    h += " Var_moy        ";
    h += " MGW_moy        ";
  }
  h += "fis_moy    ";
  h += "nb_allele_moy \n";
  f << h;
}

void write_row(std::ostream& f, const StatisticsState& st, const Settings& s, const RunCounters& rc,
               const DataSetTables& ds, float allele_count_mean) {
  const int L = s.n_locus;
  // The first row differs from later ones in spacing alone: the blank flag puts a space before a
  // non-negative mean variance, and the mean Fis is followed by two spaces instead of three. A
  // reader that splits on whitespace sees no difference.
  const bool first = rc.rep == 1;
  std::string r;
  if (s.is_diploid)
    for (int l = 1; l <= L; ++l) r += format("%lf   ", st.hetero[idx(l)]);
  if (s.want_HexpNei)
    for (int l = 1; l <= L; ++l) r += format("%lf   ", st.HexpNei[idx(l)]);
  if (s.want_DeltaH)
    for (int l = 1; l <= L; ++l) r += format("%lf     ", st.DeltaH[idx(l)]);
  if (s.want_Var) {
    for (int l = 1; l <= L; ++l) r += format("%8.6e   ", st.Var[idx(l)]);
    for (int l = 1; l <= L; ++l) r += format("%8.6e   ", st.M[idx(l)]);
  }
  for (int l = 1; l <= L; ++l) r += format("%lf   ", st.fis[idx(l)]);
  for (int l = 1; l <= L; ++l) r += format("%10d    ", ds.allele_count[idx(l)]);
  if (s.is_diploid) r += format("%lf   ", st.hetero_mean);
  if (s.want_HexpNei) r += format("%lf   ", st.HexpNei_mean);
  if (s.want_DeltaH) r += format("%lf   ", st.DeltaH_mean);
  if (s.want_Var) {
    r += format(first ? "% 8.6e   " : "%8.6e   ", st.Var_mean);
    r += format("%8.6e   ", st.M_mean);
  }
  r += format(first ? "%lf  " : "%lf   ", st.fis_mean);
  r += format("%lf   \n", static_cast<double>(allele_count_mean));
  f << r;
}

}  // namespace

int reported_distance_classes(const Settings& s) {
  // The floor of 1 keeps a zero spacing from dividing by zero. The result is the highest class,
  // not a count: an extent of 20 with spacing 3 gives 6, and callers loop over classes 0..6
  // inclusive.
  return distance_extent(s) / std::max(1, s.sample_spacing);
}

void reset_means(StatisticsState& st, const Settings& s, DataSetTables& ds, float& allele_count_mean) {
  const int L = s.n_locus;
  allele_count_mean = 0;
  // An empty range (hi below lo) makes holds() false for every state until the table is filled
  // again, so no frequency of the previous data set can be read by mistake.
  st.freq = FreqTable{};
  for (std::vector<double>* v : {&st.HexpNei, &st.Var, &st.DeltaH, &st.fis, &st.hetero, &st.M})
    zero_loci(*v, L);
  zero_loci(ds.mrca, L);
  zero_loci(ds.allele_count, L);
  // The maximum starts below the minimum, so a locus where nothing was counted shows max < min,
  // and a running comparison can begin with any state between the two bounds.
  zero_loci(ds.allele_max, L, -1000);
  zero_loci(ds.allele_min, L, 1000);
  st.HexpNei_mean = st.DeltaH_mean = st.Var_mean = st.M_mean = st.hetero_mean = 0;
  st.fis_mean = st.Qpop_mean = st.fis_mean_denom = st.fis_mean_numer = 0;
  ds.mrca_mean = 0;
  st.Qind_mean = 0;
  st.coa_individuals = 0;
  st.coa_time_sum = 0;
  st.coa_time_mean = 0;
  // These two tables are sized only for a regular sample design; allocate_dataset_statistics
  // leaves them empty otherwise.
  if (!s.specific_sample_design) {
    st.Q1.fill(0.0);
    std::fill(st.Q1_mean.begin(), st.Q1_mean.end(), 0.0);
  }
}

void write_mean_statistics(Console& con, const StatisticsState& st, StatisticsFiles& files, const Settings& s,
                           const RunCounters& rc, const std::vector<double>& q1_run, const RunFigures& fig,
                           int mrca_max) {
  const bool regular = !s.specific_sample_design;
  const bool iterative_id = s.iterative_identity && regular;
  const int R = reported_distance_classes(s);

  // Opening and titles belong to the first data set alone. The identity file may stay closed for
  // the whole run, which is why the code below asks is_open before using it.
  if (rc.rep == 1) {
    files.various.open(con);
    if (iterative_id) {
      files.id_prob.open(con);
      std::string h = "#   ";
      for (int m = 0; m <= R; ++m) h += format("  Qr(%2d)     meanQr(%2d)   ", m, m);
      files.id_prob << h << '\n';
    }
    files.various << format("run: %s with ", s.genepop_base_name.c_str())
                  << format("%d simulated data files of %d loci;\n", s.data_set_count, s.n_locus);
  }

  if (iterative_id && files.id_prob.is_open()) {
    std::string line = format("%d ", rc.rep);
    for (int m = 0; m <= R; ++m) {
      const double run_value = entry(q1_run, m);
      // q1_run sums identities already divided by data_set_count, so a partial sum is scaled back
      // to the data sets done. With 10 data sets and an identity of 0.5 in each of the first 4,
      // the sum is 0.2 and 0.2 * 10 / 4 = 0.5. At the last data set the factor would be 1 and the
      // sum is used as it is.
      const double running = rc.rep == s.data_set_count ? run_value : run_value * s.data_set_count / rc.rep;
      line += format("%.10f %.10f ", entry(st.Q1_mean, m), running);
    }
    files.id_prob << line << '\n';
  }

  files.various.flush(con);
  if (files.id_prob.is_open()) files.id_prob.flush(con);
  // The run figures are complete only at the last data set, so earlier calls end here, after their
  // identity line has been flushed.
  if (rc.rep != s.data_set_count) return;

  std::string t;
  t += format("MRCA MOY = %6lf\n", fig[RunSum::mrca]);
  t += format("MRCA MAX = %d\n", mrca_max);
  // The identity figures are accumulated only under a regular sample design, whereas the MRCA
  // lines above and the coalescence time below do not depend on it.
  if (regular) {
    if (s.is_diploid)
      t += format("Mean within-individual identity prob. (Q0) = %.12lf;\n", fig[RunSum::Qind]);
    t += format("Mean within-population identity prob. (Q1)  = %11.8lf \n", fig[RunSum::Qpop]);
    for (int r = 0; r <= R; ++r)
      t += format("Mean identity prob. for genes at %2d steps (Qr%2d) = %.12f;\n", r, r,
                  entry(q1_run, r));
  }
  if (s.is_diploid) t += format("Mean intra-individual coalescence time = %.8f\n", fig[RunSum::coa]);
  if (regular) {
    if (s.is_diploid) t += format("Mean Observed heterozygosity = %11.8lf\n", fig[RunSum::hetero]);
    if (s.want_HexpNei)
      t += format(
          "Mean genetic diversity (Nei Expected Heterozygosity) and SE = %11.8lf (+- %11.8lf))\n",
          fig[RunSum::HexpNei], 1.96 * fig[RunSum::HexpNei_sq]);
    if (s.want_DeltaH)
      t += format("Mean DeltaH (Cornuet & Luikart 1996) and SE = %11.8lf (+- %11.8lf))\n",
                  fig[RunSum::DeltaH], 1.96 * fig[RunSum::DeltaH_sq]);
    // As for the other statistics, the number after +- is 1.96 times the _sq figure, not the
    // figure itself.
    if (s.want_Var) {
      t += format("Mean Variance of allelic size and SE = %11.8lf (+- %11.8lf))\n",
                  fig[RunSum::Var], 1.96 * fig[RunSum::Var_sq]);
      t += format("Mean M statistic (Garza & Williamson 2001) and SE = %11.8lf (+- %11.8lf))\n",
                  fig[RunSum::M], 1.96 * fig[RunSum::M_sq]);
    }
    // The first line averages the Fis of the data sets; the second divides the accumulated
    // numerator by the accumulated denominator, so data sets with a larger denominator weigh more.
    // The two generally differ.
    t += format("Mean Fis = %11.8lf \n", fig[RunSum::fis]);
    t += format("Mean Fis calculated as mean_num/mean_denom = %11.8lf\n",
                fig[RunSum::fis_numer] / fig[RunSum::fis_denom]);
    t += "Theoretical expectations for : \n";
    // The two expectations are tested separately: a biallelic model loses the diversity figure and
    // a sequence model the size variance, each replaced by a sentence.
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
  // Opens the file only if no earlier call did; otherwise the text lands directly after what is
  // already written.
  if (!files.various.is_open()) files.various.open(con);
  files.various << text;
  files.various.flush(con);
}

void write_iterative_statistics_row(Console& con, const StatisticsState& st, StatisticsFiles& files,
                                    const Settings& s, const RunCounters& rc, const DataSetTables& ds,
                                    float allele_count_mean) {
  KeptFile& f = files.iterative;
  // Opening depends on the file's state, the header on the data set number as well: a file first
  // opened after data set 1 begins with a row and no titles.
  if (!f.is_open()) {
    f.open(con);
    if (rc.rep == 1) write_header(f, s);
  }
  write_row(f, st, s, rc, ds, allele_count_mean);
  f.flush(con);
}

namespace {

constexpr const char* kTidyHeader = "data_set\tlocus\tstatistic\tclass\tvalue\n";

// Ties the header to the opening itself, so the writers can call this for every data set and still
// get one header line.
void tidy_open(Console& con, KeptFile& f) {
  if (f.is_open()) return;
  f.open(con);
  f << kTidyHeader;
}

// 0 stays a number because class 0 is a real distance class; only negative arguments mean that the
// column does not apply.
std::string tidy_cell(int n) { return n < 0 ? std::string("NA") : std::to_string(n); }

// One row; `rep`, `locus` or `cls` below 0 are written NA, as is a value that is not finite.
void tidy_row(std::string& out, int rep, int locus, const char* statistic, int cls, double value,
              const char* fmt = "%.10g") {
  // The cells follow the column order of kTidyHeader. Data set 3, locus -1, "Hexp", class -1 and
  // value 0.5 give 3, NA, Hexp, NA, 0.5, separated by tabs.
  out += tidy_cell(rep);
  out += '\t';
  out += tidy_cell(locus);
  out += '\t';
  out += statistic;
  out += '\t';
  out += tidy_cell(cls);
  out += '\t';
  // Callers pass NaN on purpose to get NA; infinities end up the same way.
  out += std::isfinite(value) ? format(fmt, value) : std::string("NA");
  out += '\n';
}

}  // namespace

void write_tidy_identity_rows(Console& con, StatisticsFiles& files, const Settings& s, const RunCounters& rc,
                              const std::vector<double>& Q1_mean, const std::vector<std::int64_t>& pairs,
                              const std::vector<double>& q1_run, const std::vector<bool>& seen) {
  KeptFile& f = files.id_prob_tidy;
  tidy_open(con, f);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const int R = reported_distance_classes(s);
  std::string out;
  for (int m = 0; m <= R; ++m) {
    // A class without pairs would otherwise show a 0 that reads like a measured identity. A
    // missing or short `pairs` counts as no pairs.
    const bool has_pairs = idx(m) < pairs.size() && pairs[idx(m)] > 0;
    tidy_row(out, rc.rep, -1, "Qr", m, has_pairs ? entry(Q1_mean, m) : nan, "%.10f");
  }
  for (int m = 0; m <= R; ++m) {
    const double run_value = entry(q1_run, m);
    // Scaled as in write_mean_statistics, so both files report the same running mean. `seen`
    // covers the run so far, so a class can be NA under Qr for this data set and still have a
    // number under meanQr.
    const double running = rc.rep == s.data_set_count ? run_value : run_value * s.data_set_count / rc.rep;
    const bool any = idx(m) < seen.size() && seen[idx(m)];
    tidy_row(out, rc.rep, -1, "meanQr", m, any ? running : nan, "%.10f");
  }
  f << out;
  f.flush(con);
}

void write_tidy_statistics_rows(Console& con, const StatisticsState& st, StatisticsFiles& files,
                                const Settings& s, const RunCounters& rc, const DataSetTables& ds,
                                float allele_count_mean) {
  KeptFile& f = files.iterative_tidy;
  tidy_open(con, f);
  const int L = s.n_locus;
  std::string out;
  // A statistic that is switched off leaves no rows at all, not NA rows. One that is on gives L +
  // 1 rows, the last being the mean with locus NA: 3 loci make 4 rows.
  const auto per_locus = [&](bool wanted, const char* name, const std::vector<double>& v, double mean) {
    if (!wanted) return;
    for (int l = 1; l <= L; ++l) tidy_row(out, rc.rep, l, name, -1, entry(v, l));
    tidy_row(out, rc.rep, -1, name, -1, mean);
  };
  per_locus(s.is_diploid, "Het", st.hetero, st.hetero_mean);
  per_locus(s.want_HexpNei, "Hexp", st.HexpNei, st.HexpNei_mean);
  per_locus(s.want_DeltaH, "DeltaH", st.DeltaH, st.DeltaH_mean);
  per_locus(s.want_Var, "Var", st.Var, st.Var_mean);
  per_locus(s.want_Var, "MGW", st.M, st.M_mean);
  per_locus(true, "Fis", st.fis, st.fis_mean);
  // Written outside per_locus because the allele counts are not a vector of doubles; the bounds
  // test takes over the role of entry().
  for (int l = 1; l <= L; ++l)
    tidy_row(out, rc.rep, l, "nb_alleles", -1,
             idx(l) < ds.allele_count.size() ? static_cast<double>(ds.allele_count[idx(l)]) : 0.0);
  tidy_row(out, rc.rep, -1, "nb_alleles", -1, static_cast<double>(allele_count_mean));
  f << out;
  f.flush(con);
}

void write_tidy_various_rows(Console& con, StatisticsFiles& files, const Settings& s,
                             const std::vector<double>& q1_run, const std::vector<bool>& seen,
                             const RunFigures& fig, int mrca_max) {
  KeptFile& f = files.various_tidy;
  tidy_open(con, f);
  const bool regular = !s.specific_sample_design;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::string out;
  // The class defaults to -1, hence NA; only the Qr rows pass one.
  const auto run_row = [&](const char* name, double value, int cls = -1) {
    tidy_row(out, -1, -1, name, cls, value, "%.12g");
  };
  // The data set column is NA: these are figures of the whole run.
  run_row("MRCA_mean", fig[RunSum::mrca]);
  // Twelve significant digits print a 32-bit maximum in full, without an exponent.
  run_row("MRCA_max", mrca_max);
  if (regular) {
    if (s.is_diploid) run_row("Q0", fig[RunSum::Qind]);
    run_row("Q1", fig[RunSum::Qpop]);
    for (int r = 0; r <= reported_distance_classes(s); ++r)
      run_row("Qr", idx(r) < seen.size() && seen[idx(r)] ? entry(q1_run, r) : nan, r);
  }
  if (s.is_diploid) run_row("coalescence_time_within_individuals", fig[RunSum::coa]);
  if (regular) {
    if (s.is_diploid) run_row("Het", fig[RunSum::hetero]);
    if (s.want_HexpNei) {
      run_row("Hexp", fig[RunSum::HexpNei]);
      // Each _SE row carries the factor 1.96, so it equals the number after +- in the text
      // summary.
      run_row("Hexp_SE", 1.96 * fig[RunSum::HexpNei_sq]);
    }
    if (s.want_DeltaH) {
      run_row("DeltaH", fig[RunSum::DeltaH]);
      run_row("DeltaH_SE", 1.96 * fig[RunSum::DeltaH_sq]);
    }
    if (s.want_Var) {
      run_row("Var", fig[RunSum::Var]);
      run_row("Var_SE", 1.96 * fig[RunSum::Var_sq]);
      run_row("MGW", fig[RunSum::M]);
      run_row("MGW_SE", 1.96 * fig[RunSum::M_sq]);
    }
    run_row("Fis", fig[RunSum::fis]);
    // If the denominator is 0 the quotient is not finite and the row shows NA.
    run_row("Fis_ratio_of_means", fig[RunSum::fis_numer] / fig[RunSum::fis_denom]);
    // Models without an expected value get NaN, written NA, where the text summary has a sentence.
    run_row("Hexp_expected",
            traits_of(s.model_mut).states == StateRange::biallelic ? nan : static_cast<double>(fig.Hexp));
    run_row("Vexp_expected", is_sequence_model(s.model_mut) ? nan : static_cast<double>(fig.Vexp));
  }
  f << out;
  f.flush(con);
}

// Each add_ call comes right after the computation whose results it takes from `st`, and it must
// run once per data set, since every call adds another share to the run.
void data_set_statistics(Console& con, StatisticsState& st, const Settings& s, const RunCounters& rc, const DataSetTables& ds, PlainTotals& run) {
  const bool regular = !s.specific_sample_design;
  if (s.generic_computations && regular) {
    identity_probabilities(con, st, s, rc, ds);
    add_identity_to_run(st, s, run);
    if (s.iterative_statistics) {
      hetero_fis_data_set(con, st, s, rc, ds);
      add_diversity_to_run(st, s, run);
    }
  }
  // Dividing here makes the sum over the run a mean: with 2 data sets whose mean MRCAs are 100 and
  // 300, the shares 50 and 150 add up to 200.
  if (s.generic_computations) run.add(RunSum::mrca, ds.mrca_mean / s.data_set_count);
  if (s.generic_computations && s.is_diploid) add_coalescence_to_run(st, s, run);
  // Independent of generic_computations: the identity matrix can be asked for alone.
  if (s.Prob_Id_Matrix && regular) {
    identity_matrix_probabilities(con, st, s, rc, ds);
    add_identity_matrix_to_run(st, s, run);
  }
  // Outside every condition, so the largest MRCA is tracked whatever statistics are switched on.
  run.add_mrca(ds.mrca_max);
}

void run_end_statistics(Console& con, const std::vector<double>& qmatrix, const Settings& s) {
  // The same condition under which start_run_totals gives the deme-pair sums any cells; without it
  // there is nothing to write.
  if (s.Prob_Id_Matrix && !s.specific_sample_design) write_identity_matrix(con, qmatrix, s);
}

}  // namespace gridelle
