// GSM, the generalised stepwise model: each mutation moves the state a
// geometric number of steps of variance Geometric_Variance_In_GSM.
#include "mutation/models/stepwise.hpp"

namespace gridelle {
namespace {

struct GsmStep {
  static int size(const Settings& s, MTRand& rng) { return geometric_step(s.var_geom_GSM, rng); }
  static DemeExpectation expectation(const Settings& s) { return RuleDefaults::expectation(s); }
};

}  // namespace

extern constinit const ModelRule kGsmRule = rule_of<StepwiseRule<GsmStep>>();

}  // namespace gridelle
