#include "mutation/mutation.hpp"

#include "mutation/mutation_walk.hpp"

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

// Letter codes of the Migrate coding: 1..26 -> 'a'..'z', 27..36 -> '0'..'9'.
// A state outside 1..36 is reported and the node takes the letter last given.
void letter_codes(Console& con, bool iam, const RunCounters& rc, NodeTable& node_table, int highest_node) {
  char last = '\0';
  for (int n = 1; n <= highest_node; ++n) {
    NodeRecord& r = node_table(n, rc.locus);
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
    r.letter_code = static_cast<unsigned char>(last);
  }
}

}  // namespace

double locus_rate(const Settings& s, MTRand& rng) {
  const RateUse use = traits_of(s.model_mut).rate;
  if (use == RateUse::unused) return 0;  // no rate, no draw
  const double rate = s.variable_mutation_rate ? gamma_mut(0.5 * s.mutation_rate, rng) : s.mutation_rate;
  if (use == RateUse::per_locus) return rate;
  // Per site: a branch takes at most one mutation per generation, so a drawn
  // rate whose product with the length exceeds 1 is 1.
  return std::min(1.0, rate * static_cast<double>(s.seq_length));
}

int draw_mrca_state(const Settings& s, MTRand& rng) {
  const double u = static_cast<double>(rng.rand());  // spent even when fixed_mrca_state is set
  if (s.fixed_mrca_state != 0) return s.fixed_mrca_state;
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

void count_alleles(const Settings& s, const RunCounters& rc, DataSetTables& ds, const NodeTable& node_table,
                   MutationState& ms) {
  const int locus = rc.locus;
  ms.scratch.clear();
  int high = s.Kmin;
  int low = s.Kmax;
  for (int g = 1; g <= rc.n_genes; ++g) {
    const int a = node_table(g, locus).allele;
    ms.scratch.push_back(a);
    high = std::max(high, a);
    low = std::min(low, a);
  }
  int distinct = 1;
  if (rc.n_genes >= 2) {
    std::sort(ms.scratch.begin(), ms.scratch.end());
    distinct = static_cast<int>(std::unique(ms.scratch.begin(), ms.scratch.end()) - ms.scratch.begin());
  }
  ms.locus_allele_count = distinct;
  ds.allele_count[at(locus)] = distinct;
  ds.allele_max[at(locus)] = high;
  ds.allele_min[at(locus)] = low;
  ms.allele_count_mean = static_cast<float>(static_cast<double>(ms.allele_count_mean) +
                                            static_cast<double>(distinct) / s.n_locus);
}

void reset_markers(const MutationPass& p) {
  for (int n = 1; n <= p.nodes; ++n) p.node_table(n, p.rc.locus).allele = kUnassignedAllele;
}

void count_states(MutationPass& p) { count_alleles(p.s, p.rc, p.ds, p.node_table, p.ms); }

void give_letters(MutationPass& p) {
  if (labels_states(p.s.model_mut) && p.s.migrate_letters)
    letter_codes(p.con, traits_of(p.s.model_mut).letter_detail, p.rc, p.node_table, p.nodes);
}

void dna_site_carriers(const NodeTable& node_table, int locus, int node, int n_genes,
                       std::vector<std::uint8_t>& carries, std::vector<int>& stack) {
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
    const NodeRecord& r = node_table(n, locus);
    for (int k = 1; k <= r.child_count; ++k) stack.push_back(r.desc(k));
  }
}

// The rule of each model, in its own file in models/.
extern const ModelRule kSmmRule, kIamRule, kKamRule, kTpmRule, kGsmRule, kSnpRule, kDnaRule;

namespace {

// No default: a model without its rule is a compile-time warning (-Wswitch).
const ModelRule& rule_of(MutationModel m) {
  switch (m) {
    case MutationModel::SMM: return kSmmRule;
    case MutationModel::IAM: return kIamRule;
    case MutationModel::KAM: return kKamRule;
    case MutationModel::TPM: return kTpmRule;
    case MutationModel::GSM: return kGsmRule;
    case MutationModel::SNP: return kSnpRule;
    case MutationModel::DNA: return kDnaRule;
  }
  // Only a value outside the enumerators gets here: a bug, never a settings file.
  fatal_unprinted(-1, "\n(!) Internal error: no mutation pass for mutation model " +
                          std::string(1, code_char(m)) + "\n");
}

}  // namespace

void mutation_pass(Console& con, const Settings& s, const RunCounters& rc, DataSetTables& ds,
                   NodeTable& node_table, int highest_node, MTRand& rng, MutationState& ms) {
  MutationPass pass{con, s, rc, ds, node_table, highest_node, rng, ms};
  rule_of(s.model_mut).pass(pass);
}

std::string model_summary(const Settings& s) { return rule_of(s.model_mut).summary(s); }

DemeExpectation deme_expectation(const Settings& s) { return rule_of(s.model_mut).expectation(s); }

bool state_zero_possible(const Settings& s) {
  switch (traits_of(s.model_mut).states) {
    case StateRange::stepwise: return s.Kmin <= 0;
    case StateRange::upper: return s.Kmin <= 0 && s.fixed_mrca_state == 0;  // only the MRCA draw gives 0
    case StateRange::labels: return false;                      // labels start at 1
    case StateRange::biallelic: return false;                   // states 1 and 2
    case StateRange::haplotypes: return false;                  // haplotypes from 1 up
  }
  return false;
}

void iam_data_set_bounds(const Settings& s, const RunCounters& rc, DataSetTables& ds) {
  const GenotypeMatrix& m = ds.genotypes;
  int high = 0;
  int low = INT_MAX;
  for (int l = 1; l <= s.n_locus; ++l)
    for (int g = 1; g <= rc.n_genes; ++g) {
      const int a = m(g, l);
      high = std::max(high, a);
      low = std::min(low, a);
    }
  ds.Kmax = high;
  ds.Kmin = low;
}

void store_sampled_states(DataSetTables& ds, const NodeTable& node_table, int locus) {
  ds.genotypes.store(locus, [&](int g) { return node_table(g, locus).allele; });
  if (ds.letters.loci() >= locus)
    ds.letters.store(locus, [&](int g) { return static_cast<signed char>(node_table(g, locus).letter_code & 0xFF); });
}

void store_sampled_states(DataSetTables& ds, const NodeTable& node_table, int n_genes, int n_locus) {
  ds.genotypes.start(n_genes, n_locus, 1);
  ds.letters.start(n_genes, n_locus, 1);
  for (int l = 1; l <= n_locus; ++l) store_sampled_states(ds, node_table, l);
}

}  // namespace gridelle
