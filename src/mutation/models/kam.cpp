// KAM, the K-allele model: each mutation draws a new state among 1..Kmax
// other than the current one.
#include "mutation/mutation_walk.hpp"

namespace gridelle {
namespace {

class Kam : public RuleDefaults {
 public:
  explicit Kam(MutationPass& p) : p_(p), log_(p), kmax_(static_cast<double>(p.s.Kmax)) {}
  int root() { return draw_mrca_state(p_.s, p_.rng); }
  void mutate(int& state, int n_mut, int child) {
    for (int m = 0; m < n_mut; ++m) {
      // A draw giving the current state is discarded, and so is U = 1, which
      // would give Kmax + 1: states stay in 1..Kmax.
      for (;;) {
        const double w = static_cast<double>(p_.rng.rand()) * kmax_ + 1.0;
        if (w >= kmax_ + 1.0) continue;
        const int next = static_cast<int>(w);
        if (next == state) continue;
        state = next;
        break;
      }
      log_.note(child, state);
    }
  }
  static std::string summary(const Settings& s) { return "KAM (" + std::to_string(s.Kmax - s.Kmin + 1) + " alleles)"; }
  static DemeExpectation expectation(const Settings& s) {
    // In double: 8 * deme_size0 and the like would leave int for large demes.
    const double deme_size0 = s.phase[0].deme_size;
    const double mu = s.mutation_rate;
    const double theta = 4 * deme_size0 * mu;
    const int K = s.Kmax - s.Kmin;
    return {1 - (theta / (K - 1) + 1) / (theta * K / (K - 1) + 1),
            mu * deme_size0 * K * (K - 1) * (K + 1) / 6};
  }

 private:
  MutationPass& p_;
  StateLog log_;
  double kmax_;
};

}  // namespace

extern constinit const ModelRule kKamRule = rule_of<Kam>();

}  // namespace gridelle
