// TPM, the two-phase model: each mutation is one step with probability
// SMM_Probability_In_TPM, otherwise a geometric number of steps of variance
// Geometric_Variance_In_TPM.
#include "mutation/models/stepwise.hpp"

namespace gridelle {
namespace {

struct TpmStep {
  static int size(const Settings& s, MTRand& rng) {
    const double u1 = static_cast<double>(rng.rand());
    return u1 < s.pSMM ? 1 : geometric_step(s.var_geom_TPM, rng);
  }
  static DemeExpectation expectation(const Settings& s) { return RuleDefaults::expectation(s); }
};

}  // namespace

extern constinit const ModelRule kTpmRule = rule_of<StepwiseRule<TpmStep>>();

}  // namespace gridelle
