#pragma once
// The one mutation walk over the genealogy of a locus, and what a model's
// rule gives it. Each model's rule is in its own file in models/ and comes
// to the rest of the program as a ModelRule: the walk instantiated with the
// rule, its summary text and its expectations. The walk is a template, so
// the rule's transition is inlined in the loop over the branches: the
// choice of model costs one call through a pointer per locus.
#include <cstdint>
#include <limits>
#include <string>

#include "mutation/mutation.hpp"
#include "mutation/variates.hpp"

namespace gridelle {

// One locus's pass: what every rule reads and writes.
struct MutationPass {
  Console& con;
  const Settings& s;
  const RunCounters& rc;
  DataSetTables& ds;
  NodeTable& node_table;
  int nodes;  // highest_node: the MRCA's number
  MTRand& rng;
  MutationState& ms;
};

// Records the state each mutation leaves on its branch, when the tree
// sequence is written and the model keeps that record (no draw, no effect
// on the states).
class StateLog {
 public:
  explicit StateLog(const MutationPass& p)
      : on_(p.s.tree_sequence_output && traits_of(p.s.model_mut).logs_branch_states),
        locus_(p.rc.locus),
        log_(p.ds.branch_states) {
    if (on_) log_.begin_locus(locus_);
  }
  void note(int node, int state) {
    if (on_) log_.add(locus_, node, state);
  }

 private:
  bool on_;
  int locus_;
  BranchStates& log_;
};

// A stepwise move of `step` units, refused outside Kmin..Kmax.
inline void bounded_step(int& state, std::int64_t step, bool down, const Settings& s) {
  const std::int64_t next = down ? std::int64_t{state} - step : std::int64_t{state} + step;
  if (next < s.Kmin || next > s.Kmax) return;
  state = static_cast<int>(next);
}

// The parts of the pass that no model changes (mutation.cpp): every node
// marked unassigned; after the walk, the count of the sampled states
// (count_alleles) and, for the label models with letter coding on, the
// letter of every node.
void reset_markers(const MutationPass& p);
void count_states(MutationPass& p);
void give_letters(MutationPass& p);

// What a rule leaves as it is unless it says otherwise: a binomial draw per
// branch, nothing to do after the walk, and no closed form at equilibrium.
struct RuleDefaults {
  static constexpr bool kBranchDraws = true;
  void finish() {}
  void counted() {}
  static DemeExpectation expectation(const Settings&) {
    const double inf = std::numeric_limits<double>::infinity();
    return {inf, inf};
  }
};

// A model's rule is a class built once per locus, after the markers are
// reset, from the pass (its setup, and any draw it makes before the walk),
// with (RuleDefaults gives the ones marked *)
//   * static constexpr bool kBranchDraws: whether each branch of length L > 0
//     draws binom(mu, L) mutations (no draw when L = 0);
//   int root(): the MRCA's state (it may draw);
//   void mutate(int& state, int n_mut, int child): the n_mut mutations of
//     the branch above `child`, applied to `state` (the parent's);
//   * void finish(): after the walk, before the states are counted;
//   * void counted(): after they are counted;
//   static std::string summary(const Settings&): the model as the run
//     summary names it;
//   * static DemeExpectation expectation(const Settings&): what it predicts in
//     one deme at equilibrium.
template <class Rule>
void mutation_walk(MutationPass& p) {
  reset_markers(p);
  Rule rule(p);
  // Locals: the pass itself escapes to the draws, which would otherwise
  // have its members read again after each of them.
  const int locus = p.rc.locus;
  const int nodes = p.nodes;
  NodeTable& node_table = p.node_table;
  MTRand& rng = p.rng;
  MutationState& ms = p.ms;
  node_table(nodes, locus).allele = rule.root();
  ms.n_mut_locus = 0;
  // Node numbers exceed those of their descendants, so a parent's state is
  // final by the time its descendants are visited.
  for (int i = nodes; i >= 1; --i) {
    const NodeRecord& parent = node_table(i, locus);
    for (int k = 1; k <= parent.child_count; ++k) {
      const int c = parent.desc(k);
      NodeRecord& child = node_table(c, locus);
      if (child.allele != kUnassignedAllele) continue;
      child.allele = parent.allele;
      int n_mut = 0;
      if constexpr (Rule::kBranchDraws) {
        const int length = parent.generation - child.generation;
        n_mut = length == 0 ? 0 : static_cast<int>(binom(ms.mu, length, rng));
        ms.n_mut = n_mut;
        ms.n_mut_locus += n_mut;
      }
      rule.mutate(child.allele, n_mut, c);
    }
  }
  rule.finish();
  count_states(p);
  rule.counted();
  give_letters(p);
}

// A model as the rest of the program calls it.
struct ModelRule {
  void (*pass)(MutationPass&);
  std::string (*summary)(const Settings&);
  DemeExpectation (*expectation)(const Settings&);
};

template <class Rule>
constexpr ModelRule rule_of() {
  return {&mutation_walk<Rule>, &Rule::summary, &Rule::expectation};
}

}  // namespace gridelle
