#pragma once
// The rule shared by the stepwise models: the MRCA's state drawn by draw_mrca_state,
// then each mutation moves the state Step::size steps (drawn first), down
// when the next U < 0.5, a move outside Kmin..Kmax being refused.
#include "mutation/mutation_walk.hpp"

namespace gridelle {

template <class Step>
class StepwiseRule : public RuleDefaults {
 public:
  explicit StepwiseRule(MutationPass& p) : p_(p), log_(p) {}
  int root() { return draw_mrca_state(p_.s, p_.rng); }
  void mutate(int& state, int n_mut, int child) {
    for (int m = 0; m < n_mut; ++m) {
      const int step = Step::size(p_.s, p_.rng);
      bounded_step(state, step, static_cast<double>(p_.rng.rand()) < 0.5, p_.s);
      log_.note(child, state);
    }
  }
  // "SMM(k alleles)", k being the number of states of the bounds.
  static std::string summary(const Settings& s) {
    const std::string k = std::to_string(s.Kmax - s.Kmin + 1);
    return std::string(model_name(s.model_mut)) + "(" + k + " alleles)";
  }
  static DemeExpectation expectation(const Settings& s) { return Step::expectation(s); }

 private:
  MutationPass& p_;
  StateLog log_;
};

}  // namespace gridelle
