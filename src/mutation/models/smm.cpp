// SMM, the stepwise mutation model: each mutation moves the state one step.
#include <cmath>

#include "mutation/models/stepwise.hpp"

namespace gridelle {
namespace {

struct SmmStep {
  static int size(const Settings&, MTRand&) { return 1; }
  static DemeExpectation expectation(const Settings& s) {
    // In double: 8 * deme_size0 and the like would leave int for large demes.
    const double deme_size0 = s.phase[0].deme_size;
    const double mu = s.mutation_rate;
    return {1 - 1 / std::sqrt(1 + 8 * deme_size0 * mu), 2 * deme_size0 * mu};
  }
};

}  // namespace

extern constinit const ModelRule kSmmRule = rule_of<StepwiseRule<SmmStep>>();

}  // namespace gridelle
