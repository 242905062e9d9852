#include "statistics/run_sums.hpp"

#include <cmath>

#include "mutation/mutation.hpp"

namespace gridelle {

namespace {

// Mean over the data sets and standard error of the mean of a per-locus
// statistic: on entry `sum` holds the sum of the data-set means and `sq` the
// sum of squares of the per-locus values; on exit the mean and the SE.
void mean_and_se(double& sum, double& sq, int repet, double N) {
  const double mean = sum / repet;
  const double se = std::sqrt(sq / (N - 1) - mean * mean) / std::sqrt(N);
  sum = mean;
  sq = se;
}

}  // namespace

void finish_run_sums(RunFigures& f, const Settings& s) {
  const int L = s.n_locus;
  const bool diploid = s.diploidebool;
  // Means over the data sets and standard errors.
  const double N = static_cast<double>(s.repet) * static_cast<double>(L);
  if (diploid) f[RunSum::hetero] /= s.repet;
  if (s.HexpNeioui) mean_and_se(f[RunSum::HexpNei], f[RunSum::HexpNei_sq], s.repet, N);
  if (s.DeltaHoui) mean_and_se(f[RunSum::DeltaH], f[RunSum::DeltaH_sq], s.repet, N);
  if (s.Varoui) {
    mean_and_se(f[RunSum::Var], f[RunSum::Var_sq], s.repet, N);
    mean_and_se(f[RunSum::M], f[RunSum::M_sq], s.repet, N);
  }
  f[RunSum::Qpop] /= s.repet;
  if (diploid) {
    f[RunSum::fis] /= s.repet;
    f[RunSum::fis_numer] /= s.repet;
    f[RunSum::fis_denom] /= s.repet;
  }

  // Expectations of the mutation model in one deme of dens0 individuals.
  const DemeExpectation expected = deme_expectation(s);
  f.Hexp = expected.Hexp;
  f.Vexp = expected.Vexp;
}

}  // namespace gridelle
