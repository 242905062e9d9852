// IAM, the infinite-allele model: every mutation event creates a label
// never used before at this locus; the MRCA carries label 1.
#include <limits>

#include "mutation/mutation_walk.hpp"

namespace gridelle {
namespace {

class Iam : public RuleDefaults {
 public:
  explicit Iam(MutationPass& p) : log_(p) {}
  int root() { return 1; }
  // A branch with several mutations advances the counter by all of them.
  void mutate(int& state, int n_mut, int child) {
    if (n_mut == 0) return;
    for (int m = 1; m <= n_mut; ++m) log_.note(child, counter_ + m);
    counter_ += n_mut;
    state = counter_;
  }
  static std::string summary(const Settings&) { return "IAM"; }
  static DemeExpectation expectation(const Settings& s) {
    const double deme_size0 = s.phase[0].deme_size;
    const double theta = 4 * deme_size0 * s.mutation_rate;
    return {theta / (theta + 1), std::numeric_limits<double>::infinity()};
  }

 private:
  StateLog log_;
  int counter_ = 1;
};

}  // namespace

extern constinit const ModelRule kIamRule = rule_of<Iam>();

}  // namespace gridelle
