// SNP, one biallelic site per locus: no rate and no draw per branch. The
// MRCA carries state 1 (ancestral); one U places the locus's one mutation
// on a branch with probability proportional to its length, and every node
// below that branch carries state 2 (derived).
#include <algorithm>
#include <cstdint>
#include <limits>

#include "mutation/mutation_walk.hpp"

namespace gridelle {
namespace {

class Snp : public RuleDefaults {
 public:
  static constexpr bool kBranchDraws = false;
  explicit Snp(MutationPass& p) : p_(p) {
    const int locus = p.rc.locus;
    const NodeTable& node_table = p.node_table;
    // Total length of the genealogy, over the branches in the order of the
    // walk (parents from the MRCA down, children in their order).
    std::int64_t total = 0;
    for (int i = p.nodes; i >= 1; --i) {
      const NodeRecord& parent = node_table(i, locus);
      for (int k = 1; k <= parent.child_count; ++k)
        total += parent.generation - node_table(parent.desc(k), locus).generation;
    }
    // The one draw of the pass, spent even when total = 0: the mutation
    // falls on the first branch, in walk order, whose cumulative length
    // exceeds U * total; U = 1 gives the last branch of positive length.
    const double target = static_cast<double>(p.rng.rand()) * static_cast<double>(total);
    std::int64_t cumulative = 0;
    for (int i = p.nodes; i >= 1; --i) {
      const NodeRecord& parent = node_table(i, locus);
      for (int k = 1; k <= parent.child_count; ++k) {
        const int child = parent.desc(k);
        const int length = parent.generation - node_table(child, locus).generation;
        if (length <= 0) continue;
        cumulative += length;
        hit_ = child;
        if (target < static_cast<double>(cumulative)) return;
      }
    }
  }
  int root() { return 1; }
  void mutate(int& state, int, int child) {
    if (child == hit_) state = 2;
  }
  void finish() { p_.ms.n_mut = hit_ == 0 ? 0 : 1; }
  // The rarer state's share of the sampled genes.
  void counted() {
    const int n = p_.rc.n_genes;
    int derived = 0;
    for (int g = 1; g <= n; ++g) derived += p_.node_table(g, p_.rc.locus).allele == 2 ? 1 : 0;
    const int minor = std::min(derived, n - derived);
    p_.ms.minor_allele_frequency = n > 0 ? static_cast<double>(minor) / static_cast<double>(n) : 0.0;
  }
  static std::string summary(const Settings&) { return "SNP (one biallelic site per locus)"; }

 private:
  MutationPass& p_;
  int hit_ = 0;  // the child node below the mutation, 0 for none
};

}  // namespace

extern constinit const ModelRule kSnpRule = rule_of<Snp>();

}  // namespace gridelle
