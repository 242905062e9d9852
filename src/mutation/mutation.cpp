#include "mutation/mutation.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include <string>

#include "common/fatal.hpp"
#include "mutation/variates.hpp"

namespace gridelle {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Marker reset, then the top-down walk. `apply(state, n_mut)` performs the
// n_mut mutations of one branch on `state`, in the model's own way.
template <class Apply>
void walk_down(const RunCounters& rc, NodeTable& noeud, int nbre_noeud_existant,
               int mrca_state, MTRand& alea, MutationState& ms, Apply&& apply) {
  const int locus = rc.locus;
  noeud(nbre_noeud_existant, locus).allele = mrca_state;
  ms.n_mut_locus = 0;
  // Node numbers exceed those of their descendants, so a parent's state is
  // final by the time its descendants are visited.
  for (int i = nbre_noeud_existant; i >= 1; --i) {
    const NodeRecord& parent = noeud(i, locus);
    for (int k = 1; k <= parent.nbre_descendant; ++k) {
      NodeRecord& child = noeud(parent.desc(k), locus);
      if (child.allele != kUnassignedAllele) continue;
      child.allele = parent.allele;
      const int length = parent.generation - child.generation;
      ms.n_mut = length == 0 ? 0 : static_cast<int>(binom(ms.mu, length, alea));
      ms.n_mut_locus += ms.n_mut;
      if constexpr (std::is_invocable_v<Apply&, int&, int, int>)
        apply(child.allele, ms.n_mut, parent.desc(k));
      else
        apply(child.allele, ms.n_mut);
    }
  }
}

// Records the state each mutation leaves on its branch, when the tree
// sequence is written (no draw, no effect on the states).
class StateLog {
 public:
  StateLog(const Settings& s, const RunCounters& rc, DataSetTables& ds)
      : on_(s.tree_sequence_output), locus_(rc.locus), log_(ds.branch_states) {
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

void reset_markers(const RunCounters& rc, NodeTable& noeud, int nbre_noeud_existant) {
  for (int n = 1; n <= nbre_noeud_existant; ++n) noeud(n, rc.locus).allele = kUnassignedAllele;
}

// A stepwise move of `step` units, refused outside Kmin..Kmax.
void bounded_step(int& state, std::int64_t step, bool down, const Settings& s) {
  const std::int64_t next = down ? std::int64_t{state} - step : std::int64_t{state} + step;
  if (next < s.Kmin || next > s.Kmax) return;
  state = static_cast<int>(next);
}

// Letter codes of the Migrate coding: 1..26 -> 'a'..'z', 27..36 -> '0'..'9'.
// A state outside 1..36 is reported and the node takes the letter last given.
void letter_codes(Console& con, bool iam, const RunCounters& rc, NodeTable& noeud,
                  int nbre_noeud_existant) {
  char last = '\0';
  for (int n = 1; n <= nbre_noeud_existant; ++n) {
    NodeRecord& r = noeud(n, rc.locus);
    const int a = r.allele;
    if (a >= 1 && a <= 26) {
      last = static_cast<char>('a' + (a - 1));
    } else if (a >= 27 && a <= 36) {
      last = static_cast<char>('0' + (a - 27));
    } else {
      con.error("probleme : too many alleles (>36) to translate to letter code");
      if (iam) con.errorf("\n allele number %d can not be translate", a);
      con.wait_key();
    }
    r.lettre = static_cast<unsigned char>(last);
  }
}

}  // namespace

double locus_rate(const Settings& s, MTRand& alea) {
  if (s.model_mut == MutationModel::SNP) return 0;  // no rate, no draw
  const double per_site = s.variable_mubool ? gamma_mut(0.5 * s._mu, alea) : s._mu;
  if (s.model_mut != MutationModel::DNA) return per_site;
  // A branch takes at most one mutation per generation: a drawn rate whose
  // product with the length exceeds 1 is 1.
  return std::min(1.0, per_site * static_cast<double>(s.seq_length));
}

int K_ini(const Settings& s, MTRand& alea) {
  const double u = static_cast<double>(alea.rand());  // spent even when Kini is set
  if (s.Kini != 0) return s.Kini;
  if (s.Kmin > s.Kmax) return 0;
  const double range = static_cast<double>(std::int64_t{s.Kmax} - std::int64_t{s.Kmin} + 1);
  // The smallest k with u <= k / range; k / range grows with k, so start near
  // u * range and step to the exact boundary instead of scanning from Kmin.
  auto qualifies = [&](std::int64_t k) { return u <= static_cast<double>(k) / range; };
  std::int64_t k = std::max<std::int64_t>(s.Kmin, static_cast<std::int64_t>(std::ceil(u * range)) - 2);
  while (k <= s.Kmax && !qualifies(k)) ++k;
  while (k > s.Kmin && qualifies(k - 1)) --k;
  return k <= s.Kmax ? static_cast<int>(k) : 0;
}

void compter_allele(const Settings& s, const RunCounters& rc, DataSetTables& ds,
                    const NodeTable& noeud, MutationState& ms) {
  const int locus = rc.locus;
  ms.scratch.clear();
  int high = s.Kmin;
  int low = s.Kmax;
  for (int g = 1; g <= rc.n_genes; ++g) {
    const int a = noeud(g, locus).allele;
    ms.scratch.push_back(a);
    high = std::max(high, a);
    low = std::min(low, a);
  }
  int distinct = 1;
  if (rc.n_genes >= 2) {
    std::sort(ms.scratch.begin(), ms.scratch.end());
    distinct = static_cast<int>(std::unique(ms.scratch.begin(), ms.scratch.end()) - ms.scratch.begin());
  }
  ms.nbre_allele_loc = distinct;
  ds.nbre_allele[at(locus)] = distinct;
  ds.allele_max[at(locus)] = high;
  ds.allele_min[at(locus)] = low;
  ms.nbre_allele_moy = static_cast<float>(static_cast<double>(ms.nbre_allele_moy) +
                                          static_cast<double>(distinct) / s.n_locus);
}

void compter_alleles_SMM(Console&, const Settings& s, const RunCounters& rc, DataSetTables& ds,
                         NodeTable& noeud, int nbre_noeud_existant, MTRand& alea,
                         MutationState& ms) {
  reset_markers(rc, noeud, nbre_noeud_existant);
  const int root = K_ini(s, alea);
  StateLog log(s, rc, ds);
  walk_down(rc, noeud, nbre_noeud_existant, root, alea, ms, [&](int& state, int n_mut, int child) {
    for (int m = 0; m < n_mut; ++m) {
      bounded_step(state, 1, static_cast<double>(alea.rand()) < 0.5, s);
      log.note(child, state);
    }
  });
  compter_allele(s, rc, ds, noeud, ms);
}

void compter_alleles_TPM(Console&, const Settings& s, const RunCounters& rc, DataSetTables& ds,
                         NodeTable& noeud, int nbre_noeud_existant, MTRand& alea,
                         MutationState& ms) {
  reset_markers(rc, noeud, nbre_noeud_existant);
  const int root = K_ini(s, alea);
  StateLog log(s, rc, ds);
  walk_down(rc, noeud, nbre_noeud_existant, root, alea, ms, [&](int& state, int n_mut, int child) {
    for (int m = 0; m < n_mut; ++m) {
      const double u1 = static_cast<double>(alea.rand());
      const int step = u1 < s.pSMM ? 1 : loi_geom(s.var_geom_TPM, alea);
      bounded_step(state, step, static_cast<double>(alea.rand()) < 0.5, s);
      log.note(child, state);
    }
  });
  compter_allele(s, rc, ds, noeud, ms);
}

void compter_alleles_GSM(Console&, const Settings& s, const RunCounters& rc, DataSetTables& ds,
                         NodeTable& noeud, int nbre_noeud_existant, MTRand& alea,
                         MutationState& ms) {
  reset_markers(rc, noeud, nbre_noeud_existant);
  const int root = K_ini(s, alea);
  StateLog log(s, rc, ds);
  walk_down(rc, noeud, nbre_noeud_existant, root, alea, ms, [&](int& state, int n_mut, int child) {
    for (int m = 0; m < n_mut; ++m) {
      const int step = loi_geom(s.var_geom_GSM, alea);
      bounded_step(state, step, static_cast<double>(alea.rand()) < 0.5, s);
      log.note(child, state);
    }
  });
  compter_allele(s, rc, ds, noeud, ms);
}

void compter_alleles_KAM(Console& con, const Settings& s, const RunCounters& rc,
                         DataSetTables& ds, NodeTable& noeud, int nbre_noeud_existant,
                         MTRand& alea, MutationState& ms) {
  reset_markers(rc, noeud, nbre_noeud_existant);
  const int root = K_ini(s, alea);
  const double kmax = static_cast<double>(s.Kmax);
  StateLog log(s, rc, ds);
  walk_down(rc, noeud, nbre_noeud_existant, root, alea, ms, [&](int& state, int n_mut, int child) {
    for (int m = 0; m < n_mut; ++m) {
      // A draw giving the current state is discarded, and so is U = 1, which
      // would give Kmax + 1: states stay in 1..Kmax.
      for (;;) {
        const double w = static_cast<double>(alea.rand()) * kmax + 1.0;
        if (w >= kmax + 1.0) continue;
        const int next = static_cast<int>(w);
        if (next == state) continue;
        state = next;
        break;
      }
      log.note(child, state);
    }
  });
  compter_allele(s, rc, ds, noeud, ms);
  if (s.migrate_lettre_oui) letter_codes(con, false, rc, noeud, nbre_noeud_existant);
}

void compter_alleles_IAM(Console& con, const Settings& s, const RunCounters& rc,
                         DataSetTables& ds, NodeTable& noeud, int nbre_noeud_existant,
                         MTRand& alea, MutationState& ms) {
  reset_markers(rc, noeud, nbre_noeud_existant);
  // Every mutation event creates a label never used before at this locus; a
  // branch with several mutations advances the counter by all of them.
  int counter = 1;
  StateLog log(s, rc, ds);
  walk_down(rc, noeud, nbre_noeud_existant, 1, alea, ms, [&](int& state, int n_mut, int child) {
    if (n_mut == 0) return;
    for (int m = 1; m <= n_mut; ++m) log.note(child, counter + m);
    counter += n_mut;
    state = counter;
  });
  compter_allele(s, rc, ds, noeud, ms);
  if (s.migrate_lettre_oui) letter_codes(con, true, rc, noeud, nbre_noeud_existant);
}

void compter_alleles_SNP(Console& con, const Settings& s, const RunCounters& rc,
                         DataSetTables& ds, NodeTable& noeud, int nbre_noeud_existant,
                         MTRand& alea, MutationState& ms) {
  const int locus = rc.locus;
  reset_markers(rc, noeud, nbre_noeud_existant);
  // Total length of the genealogy, over the branches in the order of the
  // walk below (parents from the MRCA down, children in their order).
  std::int64_t total = 0;
  for (int i = nbre_noeud_existant; i >= 1; --i) {
    const NodeRecord& parent = noeud(i, locus);
    for (int k = 1; k <= parent.nbre_descendant; ++k)
      total += parent.generation - noeud(parent.desc(k), locus).generation;
  }
  // The one draw of the pass: the mutation falls on the first branch, in
  // walk order, whose cumulative length exceeds U * total; U = 1 gives the
  // last branch of positive length.
  const double target = static_cast<double>(alea.rand()) * static_cast<double>(total);
  int hit = 0;  // the child node below the mutation, 0 for none
  std::int64_t cumulative = 0;
  bool found = false;
  for (int i = nbre_noeud_existant; i >= 1 && !found; --i) {
    const NodeRecord& parent = noeud(i, locus);
    for (int k = 1; k <= parent.nbre_descendant; ++k) {
      const int child = parent.desc(k);
      const int length = parent.generation - noeud(child, locus).generation;
      if (length <= 0) continue;
      cumulative += length;
      hit = child;
      if (target < static_cast<double>(cumulative)) {
        found = true;
        break;
      }
    }
  }
  noeud(nbre_noeud_existant, locus).allele = 1;
  for (int i = nbre_noeud_existant; i >= 1; --i) {
    const NodeRecord& parent = noeud(i, locus);
    for (int k = 1; k <= parent.nbre_descendant; ++k) {
      const int c = parent.desc(k);
      NodeRecord& child = noeud(c, locus);
      if (child.allele != kUnassignedAllele) continue;
      child.allele = c == hit ? 2 : parent.allele;
    }
  }
  ms.n_mut = hit == 0 ? 0 : 1;
  compter_allele(s, rc, ds, noeud, ms);
  int derived = 0;
  for (int g = 1; g <= rc.n_genes; ++g) derived += noeud(g, locus).allele == 2 ? 1 : 0;
  const int minor = std::min(derived, rc.n_genes - derived);
  ms.minor_allele_frequency =
      rc.n_genes > 0 ? static_cast<double>(minor) / static_cast<double>(rc.n_genes) : 0.0;
  if (s.migrate_lettre_oui) letter_codes(con, false, rc, noeud, nbre_noeud_existant);
}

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

}  // namespace

void compter_alleles_DNA(Console& con, const Settings& s, const RunCounters& rc, DataSetTables& ds,
                         NodeTable& noeud, int nbre_noeud_existant, MTRand& alea, MutationState& ms) {
  const int locus = rc.locus;
  DnaSites& dna = ds.dna;
  if (dna.loci() < s.n_locus || dna.loci() < locus || dna.length() != s.seq_length)
    dna.start(std::max(s.n_locus, locus), s.seq_length);
  dna.begin_locus(locus);
  reset_markers(rc, noeud, nbre_noeud_existant);
  const int length = s.seq_length;
  const double sites_d = static_cast<double>(length);
  int sites = 0;
  // Haplotype labels while walking: the MRCA's node number for the
  // ancestral sequence, and the node below a branch that carries mutations
  // for the new sequence it starts. Each mutation of the branch falls on a
  // site drawn uniformly in 1..length (U = 1, which would give length + 1,
  // and a site already hit are drawn again).
  walk_down(rc, noeud, nbre_noeud_existant, nbre_noeud_existant, alea, ms,
            [&](int& state, int n_mut, int child) {
              if (n_mut == 0) return;
              for (int m = 0; m < n_mut; ++m) {
                if (sites == length) dna_sites_exhausted(con, s, rc);
                int position = 0;
                do {
                  const double w = static_cast<double>(alea.rand()) * sites_d;
                  position = w >= sites_d ? 0 : static_cast<int>(w) + 1;
                } while (position == 0 || dna.hit(position));
                dna.add(locus, position, child);
                ++sites;
              }
              state = child;
            });
  dna.end_locus(locus);
  ms.n_mut = sites;
  // The haplotypes become states 1, 2, ... in order of first appearance
  // among the sampled genes 1..n_genes, then among the other nodes in their
  // order.
  std::vector<int>& number = ms.haplotype_number;
  number.assign(static_cast<std::size_t>(nbre_noeud_existant) + 1, 0);
  int next = 0;
  for (int n = 1; n <= nbre_noeud_existant; ++n) {
    NodeRecord& r = noeud(n, locus);
    int& k = number[static_cast<std::size_t>(r.allele)];
    if (k == 0) k = ++next;
    r.allele = k;
  }
  compter_allele(s, rc, ds, noeud, ms);
  if (s.migrate_lettre_oui) letter_codes(con, true, rc, noeud, nbre_noeud_existant);
}

void dna_site_carriers(const NodeTable& noeud, int locus, int node, int n_genes, std::vector<std::uint8_t>& carries,
                       std::vector<int>& stack) {
  carries.assign(static_cast<std::size_t>(n_genes) + 1, 0);
  stack.clear();
  stack.push_back(node);
  while (!stack.empty()) {
    const int n = stack.back();
    stack.pop_back();
    if (n <= n_genes) {
      carries[static_cast<std::size_t>(n)] = 1;
      continue;
    }
    const NodeRecord& r = noeud(n, locus);
    for (int k = 1; k <= r.nbre_descendant; ++k) stack.push_back(r.desc(k));
  }
}

void mutation_pass(Console& con, const Settings& s, const RunCounters& rc, DataSetTables& ds,
                   NodeTable& noeud, int nbre_noeud_existant, MTRand& alea, MutationState& ms) {
  // No default: a model without its pass is a compile-time warning (-Wswitch).
  switch (s.model_mut) {
    case MutationModel::SMM:
      return compter_alleles_SMM(con, s, rc, ds, noeud, nbre_noeud_existant, alea, ms);
    case MutationModel::IAM:
      return compter_alleles_IAM(con, s, rc, ds, noeud, nbre_noeud_existant, alea, ms);
    case MutationModel::KAM:
      return compter_alleles_KAM(con, s, rc, ds, noeud, nbre_noeud_existant, alea, ms);
    case MutationModel::TPM:
      return compter_alleles_TPM(con, s, rc, ds, noeud, nbre_noeud_existant, alea, ms);
    case MutationModel::GSM:
      return compter_alleles_GSM(con, s, rc, ds, noeud, nbre_noeud_existant, alea, ms);
    case MutationModel::SNP:
      return compter_alleles_SNP(con, s, rc, ds, noeud, nbre_noeud_existant, alea, ms);
    case MutationModel::DNA:
      return compter_alleles_DNA(con, s, rc, ds, noeud, nbre_noeud_existant, alea, ms);
  }
  // Only a value outside the enumerators gets here: a bug, never a settings file.
  fatal_unprinted(-1, "\n(!) Internal error: no mutation pass for mutation model " +
                          std::string(1, code_char(s.model_mut)) + "\n");
}

std::string model_summary(const Settings& s) {
  const std::string k = std::to_string(s.Kmax - s.Kmin + 1);
  switch (s.model_mut) {
    case MutationModel::SMM: return "SMM(" + k + " alleles)";
    case MutationModel::IAM: return "IAM";
    case MutationModel::KAM: return "KAM (" + k + " alleles)";
    case MutationModel::TPM: return "TPM(" + k + " alleles)";
    case MutationModel::GSM: return "GSM(" + k + " alleles)";
    case MutationModel::SNP: return "SNP (one biallelic site per locus)";
    case MutationModel::DNA: return "DNA (" + std::to_string(s.seq_length) + " sites per locus, infinite sites)";
  }
  return "";
}

DemeExpectation deme_expectation(const Settings& s) {
  // In double: 8 * dens0 and the like would leave int for large demes.
  const double dens0 = s.phase[0].dens;
  const double mu = s._mu;
  const double theta = 4 * dens0 * mu;
  const double inf = std::numeric_limits<double>::infinity();
  DemeExpectation e;
  switch (s.model_mut) {
    case MutationModel::SMM:
      e.Hexp = 1 - 1 / std::sqrt(1 + 8 * dens0 * mu);
      e.Vexp = 2 * dens0 * mu;
      break;
    case MutationModel::IAM:
      e.Hexp = theta / (theta + 1);
      e.Vexp = inf;
      break;
    case MutationModel::KAM: {
      const int K = s.Kmax - s.Kmin;
      e.Hexp = 1 - (theta / (K - 1) + 1) / (theta * K / (K - 1) + 1);
      e.Vexp = mu * dens0 * K * (K - 1) * (K + 1) / 6;
      break;
    }
    case MutationModel::TPM:
    case MutationModel::GSM:
    case MutationModel::SNP:
      e.Hexp = inf;
      e.Vexp = inf;
      break;
    case MutationModel::DNA: {
      // Every mutation makes a new haplotype: the infinite-alleles figure
      // with the rate of the whole sequence.
      const double theta_locus = theta * s.seq_length;
      e.Hexp = theta_locus / (theta_locus + 1);
      e.Vexp = inf;
      break;
    }
  }
  return e;
}

bool state_zero_possible(const Settings& s) {
  switch (s.model_mut) {
    case MutationModel::SMM:
    case MutationModel::TPM:
    case MutationModel::GSM: return s.Kmin <= 0;
    case MutationModel::KAM: return s.Kmin <= 0 && s.Kini == 0;  // only the MRCA draw gives 0
    case MutationModel::IAM: return false;                       // IAM labels start at 1
    case MutationModel::SNP: return false;                       // states 1 and 2
    case MutationModel::DNA: return false;                       // haplotypes from 1 up
  }
  return false;
}

void iam_data_set_bounds(const Settings& s, const RunCounters& rc, const NodeTable& noeud,
                         DataSetTables& ds) {
  int high = 0;
  int low = INT_MAX;
  for (int l = 1; l <= s.n_locus; ++l)
    for (int g = 1; g <= rc.n_genes; ++g) {
      const int a = noeud(g, l).allele;
      high = std::max(high, a);
      low = std::min(low, a);
    }
  ds.Kmax = high;
  ds.Kmin = low;
}

}  // namespace gridelle
