// DNA, a sequence of Sequence_Length sites under infinite sites: each
// mutation of a branch falls on a site not hit before at this locus, and
// every branch that carries mutations starts a new haplotype.
#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "common/fatal.hpp"
#include "mutation/mutation_walk.hpp"

namespace gridelle {
namespace {

// Every site of the locus is hit: infinite sites cannot place another
// mutation.
[[noreturn]] void dna_sites_exhausted(Console& con, const Settings& s, const RunCounters& rc) {
  const std::string text = "\nLocus " + std::to_string(rc.locus) + " of data set " + std::to_string(rc.rep) +
                           " needs more mutations than its " + std::to_string(s.seq_length) +
                           " sites (Sequence_Length): under infinite sites every site mutates at most once.\n"
                           "Use a longer Sequence_Length or a lower Mutation_Rate.\n";
  con.error(text);
  fatal(1, "every site of a DNA locus is already hit");
}

class Dna : public RuleDefaults {
 public:
  explicit Dna(MutationPass& p)
      : p_(p), dna_(p.ds.dna), length_(p.s.seq_length), sites_d_(static_cast<double>(p.s.seq_length)) {
    const int locus = p.rc.locus;
    if (dna_.loci() < p.s.n_locus || dna_.loci() < locus || dna_.length() != p.s.seq_length)
      dna_.start(std::max(p.s.n_locus, locus), p.s.seq_length);
    dna_.begin_locus(locus);
  }
  // Haplotype labels while walking: the MRCA's node number for the
  // ancestral sequence, and the node below a branch that carries mutations
  // for the new sequence it starts.
  int root() { return p_.nodes; }
  // Each mutation of the branch falls on a site drawn uniformly in
  // 1..length (U = 1, which would give length + 1, and a site already hit
  // are drawn again).
  void mutate(int& state, int n_mut, int child) {
    if (n_mut == 0) return;
    for (int m = 0; m < n_mut; ++m) {
      if (sites_ == length_) dna_sites_exhausted(p_.con, p_.s, p_.rc);
      int position = 0;
      do {
        const double w = static_cast<double>(p_.rng.rand()) * sites_d_;
        position = w >= sites_d_ ? 0 : static_cast<int>(w) + 1;
      } while (position == 0 || dna_.hit(position));
      dna_.add(p_.rc.locus, position, child);
      ++sites_;
    }
    state = child;
  }
  // The haplotypes become states 1, 2, ... in order of first appearance
  // among the sampled genes 1..n_genes, then among the other nodes in their
  // order.
  void finish() {
    const int locus = p_.rc.locus;
    dna_.end_locus(locus);
    p_.ms.n_mut = sites_;
    std::vector<int>& number = p_.ms.haplotype_number;
    number.assign(static_cast<std::size_t>(p_.nodes) + 1, 0);
    int next = 0;
    for (int n = 1; n <= p_.nodes; ++n) {
      NodeRecord& r = p_.node_table(n, locus);
      int& k = number[static_cast<std::size_t>(r.allele)];
      if (k == 0) k = ++next;
      r.allele = k;
    }
  }
  static std::string summary(const Settings& s) {
    return "DNA (" + std::to_string(s.seq_length) + " sites per locus, infinite sites)";
  }
  // Every mutation makes a new haplotype: the infinite-alleles figure with
  // the rate of the whole sequence.
  static DemeExpectation expectation(const Settings& s) {
    const double deme_size0 = s.phase[0].deme_size;
    const double theta = 4 * deme_size0 * s.mutation_rate;
    const double theta_locus = theta * s.seq_length;
    return {theta_locus / (theta_locus + 1), std::numeric_limits<double>::infinity()};
  }

 private:
  MutationPass& p_;
  DnaSites& dna_;
  int length_;
  double sites_d_;
  int sites_ = 0;
};

}  // namespace

extern constinit const ModelRule kDnaRule = rule_of<Dna>();

}  // namespace gridelle
