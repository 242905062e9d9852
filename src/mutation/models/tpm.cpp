// TPM, the two-phase model: each mutation is one step with probability
// SMM_Probability_In_TPM, otherwise a geometric number of steps of variance
// Geometric_Variance_In_TPM; then U < 0.5 takes it down. A move outside the
// bounds is refused.
#include <limits>

#include "mutation/mutation_walk.hpp"

namespace gridelle {
namespace {

class Tpm {
 public:
  static constexpr bool kBranchDraws = true;
  explicit Tpm(MutationPass& p) : p_(p), log_(p) {}
  int root() { return K_ini(p_.s, p_.alea); }
  void mutate(int& state, int n_mut, int child) {
    for (int m = 0; m < n_mut; ++m) {
      const double u1 = static_cast<double>(p_.alea.rand());
      const int step = u1 < p_.s.pSMM ? 1 : loi_geom(p_.s.var_geom_TPM, p_.alea);
      bounded_step(state, step, static_cast<double>(p_.alea.rand()) < 0.5, p_.s);
      log_.note(child, state);
    }
  }
  void finish() {}
  void counted() {}
  static std::string summary(const Settings& s) { return "TPM(" + std::to_string(s.Kmax - s.Kmin + 1) + " alleles)"; }
  static DemeExpectation expectation(const Settings&) {
    const double inf = std::numeric_limits<double>::infinity();
    return {inf, inf};
  }

 private:
  MutationPass& p_;
  StateLog log_;
};

}  // namespace

extern constinit const ModelRule kTpmRule = rule_of<Tpm>();

}  // namespace gridelle
