#pragma once
// The mutation models and what the rest of the program asks about them, in
// one table. A new model is an enumerator and its row here, its rule in
// src/mutation/models/ and its line in the rule table (mutation.cpp); the
// settings reader, the checks, the statistics and the writers ask the row.
#include <array>
#include <cstddef>
#include <iterator>
#include <string>

namespace gridelle {

// Mutation_Model. The underlying value is the model's digit.
enum class MutationModel : char {
  SMM = '1',  // stepwise mutation model
  IAM = '2',  // infinite alleles
  KAM = '3',  // K alleles
  TPM = '4',  // two-phase model
  GSM = '5',  // generalised stepwise model
  SNP = '6',  // one biallelic site per locus, one mutation on the genealogy
  DNA = '7',  // a sequence of Sequence_Length sites under infinite sites
};

// Which states a locus can take, and from what.
enum class StateRange {
  stepwise,    // Allelic_Lower_Bound..Allelic_Upper_Bound, reached by steps (a state may be 0 or negative)
  upper,       // any of 1..Allelic_Upper_Bound, drawn afresh by each mutation
  labels,      // a new label per mutation, from 1 up, without bound
  biallelic,   // 1 (ancestral) or 2 (derived), whatever the bounds say
  haplotypes,  // haplotypes numbered from 1 up, at most one per sampled gene
};

// What the mutation rate is.
enum class RateUse {
  per_locus,  // Mutation_Rate per locus and generation
  per_site,   // Mutation_Rate per site, times Sequence_Length
  unused,     // one mutation per locus whatever the rate
};

// How far a stepwise mutation moves, and so which settings it reads.
enum class StepSizes {
  none,       // not a stepwise model
  one,        // one step
  two_phase,  // one step with SMM_Probability_In_TPM, else Geometric_Variance_In_TPM
  geometric,  // Geometric_Variance_In_GSM
};

struct MutationModelTraits {
  MutationModel model;
  const char* name;  // as a settings file, the run summary and the data files write it
  StateRange states;
  RateUse rate;
  StepSizes steps;
  bool nucleotide_sites;     // states are nucleotide sites: VCF files, no allelic size
  bool sequence_sites;       // a locus is Sequence_Length sites (ds.dna holds them)
  bool minor_allele_filter;  // SNP_Min_Allele_Frequency applies
  bool logs_branch_states;   // each mutation's state goes to the tree sequence's record
  bool bounds_from_states;   // the data set's bounds are the sampled states' range
  bool identity_by_descent;  // identity in state is identity by descent
  bool delta_h;              // the DeltaH statistic has its expected-diversity tables
  bool letter_detail;        // a state beyond the letter codes is named in the message
  const char* no_size_reason;  // why Allelic_Variance has no meaning ("" where it has)
};

inline constexpr MutationModelTraits kMutationModelTraits[] = {
    {MutationModel::SMM, "SMM", StateRange::stepwise, RateUse::per_locus, StepSizes::one, false, false, false, true,
     false, false, false, false, ""},
    {MutationModel::IAM, "IAM", StateRange::labels, RateUse::per_locus, StepSizes::none, false, false, false, true,
     true, true, false, true, ""},
    {MutationModel::KAM, "KAM", StateRange::upper, RateUse::per_locus, StepSizes::none, false, false, false, true,
     false, false, false, false, ""},
    {MutationModel::TPM, "TPM", StateRange::stepwise, RateUse::per_locus, StepSizes::two_phase, false, false, false,
     true, false, false, false, false, ""},
    {MutationModel::GSM, "GSM", StateRange::stepwise, RateUse::per_locus, StepSizes::geometric, false, false, false,
     true, false, false, true, false, ""},
    {MutationModel::SNP, "SNP", StateRange::biallelic, RateUse::unused, StepSizes::none, true, false, true, false,
     false, false, false, false, "a biallelic site"},
    {MutationModel::DNA, "DNA", StateRange::haplotypes, RateUse::per_site, StepSizes::none, true, true, false, false,
     true, false, false, true, "sequence haplotypes"},
};

// The rows follow the models' digits from '1'.
constexpr bool traits_in_digit_order() {
  std::size_t i = 0;
  for (const MutationModelTraits& t : kMutationModelTraits)
    if (static_cast<std::size_t>(static_cast<char>(t.model) - '1') != i++) return false;
  return true;
}
static_assert(traits_in_digit_order(), "one row per mutation model, in the order of their digits");

constexpr const MutationModelTraits& traits_of(MutationModel m) {
  return kMutationModelTraits[static_cast<std::size_t>(static_cast<char>(m) - '1')];
}

constexpr const char* model_name(MutationModel m) { return traits_of(m).name; }

// Every model, in the order of their digits.
inline constexpr auto kMutationModels = [] {
  std::array<MutationModel, std::size(kMutationModelTraits)> all{};
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = kMutationModelTraits[i].model;
  return all;
}();

// Stepwise models: a mutation adds or takes a number of steps to the state,
// within Allelic_Lower_Bound .. Allelic_Upper_Bound, so a state may be 0 or
// negative.
constexpr bool is_stepwise(MutationModel m) { return traits_of(m).states == StateRange::stepwise; }

// Sequence models: nucleotide sites, which VCF files hold; a state has no
// size, and the size-based expectations are not printed.
constexpr bool is_sequence_model(MutationModel m) { return traits_of(m).nucleotide_sites; }

// Label models: a state is a label without distance; they carry a letter
// code and write the label files of the DG2002 output.
constexpr bool labels_states(MutationModel m) { return !is_stepwise(m); }

// The names of the models as a message lists them: "SMM,IAM,... or DNA"
// with `separator` ",", "SMM, IAM, ... or DNA" with ", ".
inline std::string model_names(const char* separator) {
  std::string list;
  const std::size_t n = std::size(kMutationModelTraits);
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) list += i + 1 == n ? " or " : separator;
    list += kMutationModelTraits[i].name;
  }
  return list;
}

}  // namespace gridelle
