#include "statistics/run_sums.hpp"

#include <cmath>
#include <limits>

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
  const int dens0 = s.phase[0].dens;
  const double mu = s._mu;
  const double theta = 4 * dens0 * mu;
  const double inf = std::numeric_limits<double>::infinity();
  switch (s.model_mut) {
    case MutationModel::SMM:
      f.Hexp = 1 - 1 / std::sqrt(1 + 8 * dens0 * mu);
      f.Vexp = 2 * dens0 * mu;
      break;
    case MutationModel::IAM:
      f.Hexp = theta / (theta + 1);
      f.Vexp = inf;
      break;
    case MutationModel::KAM: {
      const int K = s.Kmax - s.Kmin;
      f.Hexp = 1 - (theta / (K - 1) + 1) / (theta * K / (K - 1) + 1);
      f.Vexp = mu * dens0 * K * (K - 1) * (K + 1) / 6;
      break;
    }
    case MutationModel::TPM:
    case MutationModel::GSM:
      f.Hexp = inf;
      f.Vexp = inf;
      break;
  }
}

}  // namespace gridelle
