// SMM, the stepwise mutation model: each mutation moves the state one step
// up or down (U < 0.5: down), a move outside the bounds being refused.
#include <cmath>

#include "mutation/mutation_walk.hpp"

namespace gridelle {
namespace {

class Smm {
 public:
  static constexpr bool kBranchDraws = true;
  explicit Smm(MutationPass& p) : p_(p), log_(p) {}
  int root() { return K_ini(p_.s, p_.alea); }
  void mutate(int& state, int n_mut, int child) {
    for (int m = 0; m < n_mut; ++m) {
      bounded_step(state, 1, static_cast<double>(p_.alea.rand()) < 0.5, p_.s);
      log_.note(child, state);
    }
  }
  void finish() {}
  void counted() {}
  static std::string summary(const Settings& s) { return "SMM(" + std::to_string(s.Kmax - s.Kmin + 1) + " alleles)"; }
  static DemeExpectation expectation(const Settings& s) {
    const double dens0 = s.phase[0].dens;
    return {1 - 1 / std::sqrt(1 + 8 * dens0 * s._mu), 2 * dens0 * s._mu};
  }

 private:
  MutationPass& p_;
  StateLog log_;
};

}  // namespace

extern constinit const ModelRule kSmmRule = rule_of<Smm>();

}  // namespace gridelle
