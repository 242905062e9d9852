#include "statistics/diversity.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "common/fatal.hpp"

namespace gridelle {

const std::array<double, 156> Hexp_GSMs100 = {
    0, 0, 0.19149255, 0.34028941, 0.46678172, 0.56743466, 0.64368663, 0.69987672, 0.74241582, 0.77549535,
    0.80070707, 0.82224988, 0.83940492, 0.85369846, 0.86608793, 0.87623859, 0.88527461, 0.8930353, 0.8999432, 0.90606415,
    0.91158018, 0.91626543, 0.92065599, 0.92465557, 0.92805518, 0.93124045, 0.93432545, 0.93700485, 0.93956555, 0.94196583,
    0.94412433, 0.94613763, 0.94806428, 0.94987692, 0.95136958, 0.95304185, 0.95446937, 0.95579344, 0.95714082, 0.95825146,
    0.9594776, 0.96055465, 0.9616704, 0.96262956, 0.96359032, 0.96455177, 0.96531625, 0.9661398, 0.9671137, 0.96779654,
    0.96843296, 0.96911619, 0.96977584, 0.97043175, 0.97107251, 0.97162576, 0.97219564, 0.9727753, 0.97327106, 0.97379882,
    0.9742936, 0.97477233, 0.97523296, 0.97565571, 0.97609682, 0.97653392, 0.97692181, 0.97732312, 0.97772187, 0.97807068,
    0.97843922, 0.97876906, 0.97911917, 0.97944844, 0.97979235, 0.98007672, 0.98038837, 0.98069973, 0.98096754, 0.98125839,
    0.98154127, 0.98176691, 0.98208152, 0.98231417, 0.98256286, 0.98281302, 0.98303982, 0.98326427, 0.98349047, 0.98373072,
    0.98395383, 0.98412205, 0.98431176, 0.98453663, 0.98476496, 0.9849545, 0.98514464, 0.98533484, 0.98550484, 0.98571439,
    0.98585977, 0.98606018, 0.98622117, 0.98636781, 0.98653165, 0.98669666, 0.98686333, 0.98700487, 0.98717398, 0.98729641,
    0.98747136, 0.98759653, 0.98774493, 0.98786251, 0.98800758, 0.98814924, 0.98828825, 0.98840539, 0.98855534, 0.98867229,
    0.98880873, 0.98891466, 0.98903334, 0.98915491, 0.9892733, 0.98937655, 0.98949944, 0.98961634, 0.98971716, 0.98984463,
    0.98991543, 0.99004974, 0.99015223, 0.99025791, 0.990368, 0.99044519, 0.99056254, 0.99066993, 0.99076498, 0.99080417,
    0.99098084, 0.99102149, 0.99117637, 0.99120068, 0.99131017, 0.99134583, 0.99134828, 0.99157812, 0.98772143, 0.99172778,
    0.99183182, 0.99179, 0.99193333, 0.99205, 0.99215, 0,
};

const std::array<double, 61> Hexp_GSMs30 = {
    0, 0, 0.22830195, 0.40138901, 0.52696065, 0.6211678, 0.6918355, 0.73754651, 0.77559422, 0.80411304,
    0.82764967, 0.84540352, 0.85957917, 0.87327738, 0.88373603, 0.89269392, 0.90120951, 0.90781574, 0.91287772, 0.91842095,
    0.92357622, 0.92789402, 0.93142196, 0.93531951, 0.93835109, 0.94167386, 0.94430822, 0.94655735, 0.94886433, 0.95092748,
    0.95290439, 0.95495305, 0.95655019, 0.9582709, 0.95985712, 0.96143896, 0.9629032, 0.96422282, 0.96546751, 0.96675947,
    0.9678547, 0.96895461, 0.97005926, 0.97109945, 0.97195721, 0.9728708, 0.97377368, 0.97457602, 0.97540988, 0.97618186,
    0.97695963, 0.97767515, 0.9783862, 0.97907978, 0.97974441, 0.98034314, 0.98102694, 0.98160494, 0.98222222, 0.98277778,
    0,
};

namespace {

std::size_t idx(int i) { return static_cast<std::size_t>(i); }

[[noreturn]] void stop_deltah(Console& con, const char* message) {
  con.error(message);
  fatal(1, message);
}

// Frequencies of the data set's states Kmin..Kmax among the sampled genes of
// every locus. The table spans the states that occur within those bounds:
// states that do not occur have frequency 0 and add nothing to any sum over
// states.
void fill_frequencies(Console& con, StatisticsState& st, const Settings& s, const RunCounters& rc,
                      const DataSetTables& ds) {
  const int n = rc.n_genes;
  const int L = s.n_locus;
  int lo = std::numeric_limits<int>::max();
  int hi = std::numeric_limits<int>::min();
  for (int l = 1; l <= L; ++l)
    for (int g = 1; g <= n; ++g) {
      const int a = ds.genotypes(g, l);
      if (a < ds.Kmin || a > ds.Kmax) continue;
      lo = std::min(lo, a);
      hi = std::max(hi, a);
    }
  FreqTable& f = st.freq;
  f = FreqTable{};
  if (lo > hi) return;
  f.lo = lo;
  f.hi = hi;
  f.m.allocate(con, static_cast<std::ptrdiff_t>(L) + 1,
               static_cast<std::ptrdiff_t>(hi) - static_cast<std::ptrdiff_t>(lo) + 1,
               alloc_msg::dmatrix1, alloc_msg::dmatrix2);
  for (int l = 1; l <= L; ++l) {
    for (int g = 1; g <= n; ++g) {
      const int a = ds.genotypes(g, l);
      if (f.holds(a)) f.at(l, a) += 1;
    }
    for (int a = lo; a <= hi; ++a) f.at(l, a) /= n;
  }
}

}  // namespace

int hexp_gsm_table_limit(int n_genes) {
  if (n_genes == 200) return static_cast<int>(Hexp_GSMs100.size()) - 1;
  if (n_genes == 60) return static_cast<int>(Hexp_GSMs30.size()) - 1;
  return -1;
}

void var_allele(Console& con, StatisticsState& st, const Settings& s, const RunCounters& rc, const DataSetTables& ds) {
  const int n = rc.n_genes;
  const int L = s.n_locus;
  std::vector<double> m1, m2;
  allocate(con, m1, static_cast<std::ptrdiff_t>(L) + 2, alloc_msg::dvector);
  allocate(con, m2, static_cast<std::ptrdiff_t>(L) + 2, alloc_msg::dvector);
  for (int l = 1; l <= L; ++l) {
    double sum = 0;
    double sum_sq = 0;
    for (int g = 1; g <= n; ++g) {
      const double a = ds.genotypes(g, l);
      sum += a;
      sum_sq += a * a;
    }
    m1[idx(l)] = sum / n;
    m2[idx(l)] = sum_sq / n;
    st.Var[idx(l)] = (m2[idx(l)] - m1[idx(l)] * m1[idx(l)]) * n / (n - 1);
    st.Var_mean += st.Var[idx(l)];
  }
  st.Var_mean /= L;
  for (int l = 1; l <= L; ++l) {
    const std::int64_t range = static_cast<std::int64_t>(ds.allele_max[idx(l)]) -
                               static_cast<std::int64_t>(ds.allele_min[idx(l)]) + 1;
    st.M[idx(l)] = static_cast<double>(ds.allele_count[idx(l)]) / static_cast<double>(range);
    st.M_mean += st.M[idx(l)];
  }
  st.M_mean /= L;
}

void hetero_fis_data_set(Console& con, StatisticsState& st, const Settings& s, const RunCounters& rc, const DataSetTables& ds) {
  const int n = rc.n_genes;
  const int L = s.n_locus;
  const bool diploid = s.is_diploid;
  ensure_statistics_tables(con, st, s);

  if (s.want_HexpNei) fill_frequencies(con, st, s, rc, ds);
  const bool deltah = s.want_HexpNei && s.want_DeltaH;
  if (deltah && !traits_of(s.model_mut).delta_h)
    stop_deltah(con, "wrong mutation model to calculate DeltaH; program finished");

  const int D = std::max(s.dim_sample1, s.dim_sample2);
  for (int l = 1; l <= L; ++l) {
    const std::size_t li = idx(l);
    if (diploid) st.hetero[li] = 1 - st.Qind2[li];
    if (s.want_HexpNei) {
      double sum = 0;
      for (int a = st.freq.lo; a <= st.freq.hi; ++a) {
        const double f = st.freq.at(l, a);
        sum += f * (1 - f);
      }
      st.HexpNei[li] = static_cast<double>(n) / (n - 1) * sum;
    }
    double Qpop = 0;
    if (D > 1 && li < st.Q1.rows()) {
      double sum = 0;
      for (int r = 1; r <= D - 1 && r < st.n_classes; ++r) sum += st.Q1[li][idx(r)];
      Qpop = sum / (D - 1);
    }
    if (diploid) {
      st.fis[li] = 1 - Qpop > 1e-9 ? (st.Qind2[li] - Qpop) / (1 - Qpop) : 0;
      st.hetero_mean += st.hetero[li];
    }
    if (s.want_HexpNei) st.HexpNei_mean += st.HexpNei[li];
    if (deltah) {
      const int a = ds.allele_count[li];
      const int limit = hexp_gsm_table_limit(n);
      if (a > s.max_allele || (limit >= 0 && (a < 0 || a > limit)))
        stop_deltah(con, "Too many alleles in the sample to calculate DeltaH; program finished");
      if (n == 200)
        st.DeltaH[li] = st.HexpNei[li] - Hexp_GSMs100[idx(a)];
      else if (n == 60)
        st.DeltaH[li] = st.HexpNei[li] - Hexp_GSMs30[idx(a)];
      else
        stop_deltah(con, "Can not calculate DeltaH with this sample size; program finished");
      st.DeltaH_mean += st.DeltaH[li];
    }
    if (diploid) {
      st.fis_mean_numer += st.Qind2[li] - Qpop;
      st.fis_mean_denom += 1 - Qpop;
    }
    st.Qpop_mean += Qpop;
  }

  // Means over the loci of the data set.
  if (diploid) st.hetero_mean /= L;
  if (s.want_HexpNei) st.HexpNei_mean /= L;
  if (s.want_DeltaH) st.DeltaH_mean /= L;
  if (diploid) st.fis_mean = st.fis_mean_denom > 1e-9 ? st.fis_mean_numer / st.fis_mean_denom : 0;
  st.Qpop_mean /= L;

  if (s.want_Var) var_allele(con, st, s, rc, ds);
}

void add_diversity_to_run(const StatisticsState& st, const Settings& s, PlainTotals& run) {
  const int L = s.n_locus;
  const bool diploid = s.is_diploid;
  // Sums of squares of the per-locus values, locus by locus.
  for (int l = 1; l <= L; ++l) {
    const std::size_t li = idx(l);
    if (s.want_HexpNei) run.add(RunSum::HexpNei_sq, st.HexpNei[li] * st.HexpNei[li]);
    if (s.want_HexpNei && s.want_DeltaH) run.add(RunSum::DeltaH_sq, st.DeltaH[li] * st.DeltaH[li]);
    if (s.want_Var) {
      run.add(RunSum::Var_sq, st.Var[li] * st.Var[li]);
      run.add(RunSum::M_sq, st.M[li] * st.M[li]);
    }
  }
  // The data set's means over its loci.
  if (s.want_Var) {
    run.add(RunSum::Var, st.Var_mean);
    run.add(RunSum::M, st.M_mean);
  }
  if (diploid) run.add(RunSum::hetero, st.hetero_mean);
  run.add(RunSum::HexpNei, st.HexpNei_mean);
  run.add(RunSum::DeltaH, st.DeltaH_mean);
  if (diploid) {
    run.add(RunSum::fis_numer, st.fis_mean_numer);
    run.add(RunSum::fis_denom, st.fis_mean_denom);
    run.add(RunSum::fis, st.fis_mean);
  }
  run.add(RunSum::Qpop, st.Qpop_mean);
}

void print_run_diversity(Console& con, const RunFigures& f, const Settings& s) {
  const bool diploid = s.is_diploid;
  con.print("\n");
  if (diploid)
    con.printf("\n Qind moy=%11.8lf (hetero moy=%11.8lf)", f[RunSum::Qind], f[RunSum::hetero]);
  if (s.want_HexpNei)
    con.printf("\n HexpNei=%11.8lf (+- %11.8lf)", f[RunSum::HexpNei],
               1.96 * f[RunSum::HexpNei_sq]);
  if (s.want_DeltaH)
    con.printf("\n DeltaH=%11.8lf (+- %11.8lf)", f[RunSum::DeltaH], 1.96 * f[RunSum::DeltaH_sq]);
  if (s.want_Var) {
    con.printf("\n Var=%11.8lf (+- %11.8lf)", f[RunSum::Var], 1.96 * f[RunSum::Var_sq]);
    con.printf("\n M=%11.8lf (+- %11.8lf)", f[RunSum::M], 1.96 * f[RunSum::M_sq]);
  }
  if (diploid) {
    con.printf("\n Fis moy=%11.8lf ", f[RunSum::fis]);
    con.printf("\n Fis moy2=Fis multirepet=%11.8lf ", f[RunSum::fis_numer] / f[RunSum::fis_denom]);
  }
  con.printf("\n Qpop moy=%11.8lf \n ", f[RunSum::Qpop]);
  con.print("\n Some theoretical expectations: ");
  if (traits_of(s.model_mut).states == StateRange::biallelic) {
    con.print("none under SNP (Hexp has no closed form for one segregating site; no allelic size for Vexp)");
    return;
  }
  con.printf("\n Hexp=%11.8lf", f.Hexp);
  if (traits_of(s.model_mut).states == StateRange::haplotypes)
    con.print("\n Vexp: none under DNA (haplotypes have no allelic size)");
  else
    con.printf("\n Vexp=%11.8lf", f.Vexp);
}

}  // namespace gridelle
