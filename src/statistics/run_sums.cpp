#include "statistics/run_sums.hpp"

#include <cmath>

#include "mutation/mutation.hpp"

namespace gridelle {

namespace {

// Mean over the data sets and standard error of the mean of a per-locus
// statistic: on entry `sum` holds the sum of the data-set means and `sq` the
// sum of squares of the per-locus values; on exit the mean and the SE.
void mean_and_se(double& sum, double& sq, int data_set_count, double N) {
  const double mean = sum / data_set_count;
  const double se = std::sqrt(sq / (N - 1) - mean * mean) / std::sqrt(N);
  sum = mean;
  sq = se;
}

}  // namespace

void finish_run_sums(RunFigures& f, const Settings& s) {
  const int L = s.n_locus;
  const bool diploid = s.is_diploid;
  // Means over the data sets and standard errors.
  const double N = static_cast<double>(s.data_set_count) * static_cast<double>(L);
  if (diploid) f[RunSum::hetero] /= s.data_set_count;
  if (s.want_HexpNei) mean_and_se(f[RunSum::HexpNei], f[RunSum::HexpNei_sq], s.data_set_count, N);
  if (s.want_DeltaH) mean_and_se(f[RunSum::DeltaH], f[RunSum::DeltaH_sq], s.data_set_count, N);
  if (s.want_Var) {
    mean_and_se(f[RunSum::Var], f[RunSum::Var_sq], s.data_set_count, N);
    mean_and_se(f[RunSum::M], f[RunSum::M_sq], s.data_set_count, N);
  }
  f[RunSum::Qpop] /= s.data_set_count;
  if (diploid) {
    f[RunSum::fis] /= s.data_set_count;
    f[RunSum::fis_numer] /= s.data_set_count;
    f[RunSum::fis_denom] /= s.data_set_count;
  }

  // Expectations of the mutation model in one deme of deme_size0 individuals.
  const DemeExpectation expected = deme_expectation(s);
  f.Hexp = expected.Hexp;
  f.Vexp = expected.Vexp;
}

}  // namespace gridelle
