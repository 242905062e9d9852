// GSM, the generalised stepwise model: each mutation moves the state a
// geometric number of steps of variance Geometric_Variance_In_GSM, down
// when U < 0.5; a move outside the bounds is refused.
#include <limits>

#include "mutation/mutation_walk.hpp"

namespace gridelle {
namespace {

class Gsm {
 public:
  static constexpr bool kBranchDraws = true;
  explicit Gsm(MutationPass& p) : p_(p), log_(p) {}
  int root() { return K_ini(p_.s, p_.alea); }
  void mutate(int& state, int n_mut, int child) {
    for (int m = 0; m < n_mut; ++m) {
      const int step = loi_geom(p_.s.var_geom_GSM, p_.alea);
      bounded_step(state, step, static_cast<double>(p_.alea.rand()) < 0.5, p_.s);
      log_.note(child, state);
    }
  }
  void finish() {}
  void counted() {}
  static std::string summary(const Settings& s) { return "GSM(" + std::to_string(s.Kmax - s.Kmin + 1) + " alleles)"; }
  static DemeExpectation expectation(const Settings&) {
    const double inf = std::numeric_limits<double>::infinity();
    return {inf, inf};
  }

 private:
  MutationPass& p_;
  StateLog log_;
};

}  // namespace

extern constinit const ModelRule kGsmRule = rule_of<Gsm>();

}  // namespace gridelle
