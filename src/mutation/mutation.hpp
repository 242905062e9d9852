#pragma once
// Allelic states down the genealogy of one locus, under the mutation
// models: SMM (stepwise), IAM (infinite alleles), KAM (K alleles), TPM
// (two-phase), GSM (generalised stepwise), SNP (one biallelic site) and DNA
// (a sequence under infinite sites).
//
// Every pass works on the records of locus `rc.locus` in `node_table`, nodes
// 1..highest_node, the MRCA being node highest_node and the
// sampled genes nodes 1..rc.n_genes. It
//   1. marks every node unassigned (111),
//   2. gives the MRCA its state (draw_mrca_state; one draw except under IAM),
//   3. walks the nodes from the MRCA down to node 1 and, for each descendant
//      still unassigned, copies the parent's state and applies binom(mu, L)
//      mutations, L being the branch length in generations (no draw when
//      L = 0),
//      (under SMM, TPM, GSM, KAM and IAM, with Tree_Sequence_Output on, the
//      state each mutation leaves goes to ds.branch_states; no draw changes),
//   4. counts the distinct sampled states and their range (count_alleles),
//   5. under the label models (IAM, KAM, SNP, DNA) with letter coding on,
//      gives every node its letter.
//
// DNA follows steps 1 to 3 with the rate of the whole sequence (locus_rate
// times Sequence_Length, at most 1) and no draw_mrca_state draw; after each branch's
// binomial draw, each of its mutations draws its site: U * Sequence_Length
// rounded down plus 1, drawn again when U = 1 or the site is already hit
// at this locus (every site mutates once: infinite sites). The sites go to
// ds.dna; the sampled genes' haplotypes become states 1, 2, ... in order of
// first appearance among genes 1..n_genes (then the other nodes in their
// order). A locus whose sites are all hit when another mutation comes ends
// the run (FatalError).
//
// SNP differs in steps 2 and 3: no rate and no draw_mrca_state draw. The MRCA carries
// state 1 (ancestral). The total length T of the genealogy is summed over
// the branches in walk order (parents from node highest_node down to
// 1, each parent's children in their order k = 1..child_count); then
// exactly one U = rng.rand() is drawn, and the mutation falls on the first
// branch in that order whose cumulative length exceeds U * T (U = 1: the
// last branch of positive length), so a branch is chosen with probability
// proportional to its length. Every node below that branch carries state 2
// (derived). The draw is spent even when T = 0 (no branch: every gene 1).
#include <cstdint>
#include <string>
#include <vector>

#include "common/console.hpp"
#include "genealogy/node_table.hpp"
#include "mutation/data_set_tables.hpp"
#include "random/mtrand.hpp"
#include "settings/run_counters.hpp"
#include "settings/settings.hpp"

namespace gridelle {

// Per-locus values of the mutation passes.
struct MutationState {
  double mu = 0;              // rate of the locus being simulated (locus_rate)
  int locus_allele_count = 0;  // distinct states among the sampled genes
  int n_mut = 0;              // mutations drawn on the branch last processed
  int n_mut_locus = 0;        // mutations drawn on all branches of the locus
  float allele_count_mean = 0;  // sum of locus_allele_count / n_locus over the data set;
                                // reset to 0 at the start of every data set
  std::vector<int> scratch;   // working copy of the sampled states, reused
  double minor_allele_frequency = 0;  // SNP: the rarer state's share of the sampled genes
  std::vector<int> haplotype_number;  // DNA: the state of each haplotype label, reused
};

// The locus rate, drawn before every locus attempt: gamma_mut(0.5 * mutation_rate) when
// the rate varies among loci, otherwise mutation_rate; under DNA that rate per site
// times Sequence_Length, at most 1; under SNP 0, without a draw.
double locus_rate(const Settings& s, MTRand& rng);

// Under DNA: carries[g] = 1 for the sampled genes g (1..n_genes) under
// `node` of locus `locus` (itself included), 0 for the others; `stack` is
// working space. Both vectors are reused from one call to the next.
void dna_site_carriers(const NodeTable& node_table, int locus, int node, int n_genes,
                       std::vector<std::uint8_t>& carries, std::vector<int>& stack);

// The pass of s.model_mut: the one walk of mutation_walk.hpp with the
// model's rule (models/). Console is used by the label models only (letter
// codes) and by DNA (a locus whose sites are all hit).
void mutation_pass(Console& con, const Settings& s, const RunCounters& rc, DataSetTables& ds,
                   NodeTable& node_table, int highest_node, MTRand& rng, MutationState& ms);

// State of the MRCA for SMM, KAM, TPM and GSM: draws one U whatever fixed_mrca_state
// holds; fixed_mrca_state when it is not 0, otherwise the smallest k in Kmin..Kmax with
// U <= k / (Kmax - Kmin + 1), or 0 when no k qualifies.
int draw_mrca_state(const Settings& s, MTRand& rng);

// Distinct-state count and range of the sampled genes of rc.locus: sets
// ms.locus_allele_count, ds.allele_count[locus], ds.allele_max[locus] (from
// Kmin up) and ds.allele_min[locus] (from Kmax down), and adds
// locus_allele_count / n_locus to ms.allele_count_mean.
void count_alleles(const Settings& s, const RunCounters& rc, DataSetTables& ds, const NodeTable& node_table,
                   MutationState& ms);

// The model as the run summary names it: "IAM", or the name and the number
// of states of the bounds, as "SMM(k alleles)" ("KAM (k alleles)").
std::string model_summary(const Settings& s);

// What the model predicts at mutation-drift equilibrium in one deme of
// deme_size0 = Ind_Per_Pop0 individuals with rate mutation_rate: the gene diversity and the
// variance of the allelic states, infinite where the model has no closed
// form (or no distance between states).
struct DemeExpectation {
  double Hexp = 0;
  double Vexp = 0;
};
DemeExpectation deme_expectation(const Settings& s);

// Whether a gene can carry the allelic state 0 (which Genepop reads as
// missing data): a stepwise state from Allelic_Lower_Bound <= 0, a KAM state
// only through the drawn MRCA state; never an IAM label.
bool state_zero_possible(const Settings& s);

// After the last locus of an IAM or DNA data set: the data set's Kmax (ds.Kmax)
// becomes the largest sampled state over all loci in ds.genotypes (at least
// 0), its Kmin the smallest. The settings' bounds, which the mutation passes read, stay.
void iam_data_set_bounds(const Settings& s, const RunCounters& rc, DataSetTables& ds);

// The sampled genes' states (nodes 1..genes) of locus `locus` of node_table
// into ds.genotypes, as the locus loop stores each accepted locus, and their
// letter codes into ds.letters when it was started for the data set.
void store_sampled_states(DataSetTables& ds, const NodeTable& node_table, int locus);
// ds.genotypes and ds.letters started for n_genes x n_locus and every locus
// 1..n_locus of node_table stored (tables built by hand).
void store_sampled_states(DataSetTables& ds, const NodeTable& node_table, int n_genes, int n_locus);

}  // namespace gridelle
