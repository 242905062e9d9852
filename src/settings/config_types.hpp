#pragma once
// The closed choices of a settings file, as types. The settings file gives
// each as a word or a one-character code; the checks turn it into one of
// these, and everything after them switches on the enum, so that a switch
// without a case for a value is flagged by the compiler (-Wswitch) rather
// than falling through a `default:`.
//
// The underlying values are the codes the settings file and the files of a
// run use, so that a value can still be printed as its code.
#include <optional>
#include <string_view>

#include "settings/edge_rules.hpp"  // EdgeRule and its table
#include "settings/kernel_table.hpp"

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

// 2D_Dispersal: how the two axes of a move are combined.
enum class TwoDMode {
  Simple1DProduct,   // "Simple1DProduct": independent x and y draws
  ProductWithoutM0,  // "1DProductWithoutm0": a no-move test, then a pair that is not (0, 0)
  XPlusY,            // "X+YDistProb": one distance split between the axes
  Other,             // any other text: no lineage moves
};

// Linear_Size_Change_Rate: the rate of a linear deme-size change.
enum class LinearSizeRate {
  Integer,  // "Integer" (the default): the whole-number rate (Dn - D) / L, truncated
  Exact,    // "Exact": the size on the line from D to Dn, rounded each generation
};

// Dispersal_Distribution<p>: the kernels and what the program knows of
// each are the rows of kernel_table.hpp.

constexpr char code_char(MutationModel m) { return static_cast<char>(m); }

// The facts about a mutation model that the rest of the program reads: a
// new model is a new enumerator, its cases here, and its mutation step
// (mutation.cpp); every switch that would miss it is flagged by -Wswitch.

// The name a settings file gives the model, and the run summary and the
// data files print.
constexpr const char* model_name(MutationModel m) {
  switch (m) {
    case MutationModel::SMM: return "SMM";
    case MutationModel::IAM: return "IAM";
    case MutationModel::KAM: return "KAM";
    case MutationModel::TPM: return "TPM";
    case MutationModel::GSM: return "GSM";
    case MutationModel::SNP: return "SNP";
    case MutationModel::DNA: return "DNA";
  }
  return "";
}

// Every model, in the order of their digits.
inline constexpr MutationModel kMutationModels[] = {
    MutationModel::SMM, MutationModel::IAM, MutationModel::KAM, MutationModel::TPM, MutationModel::GSM,
    MutationModel::SNP, MutationModel::DNA};

// Stepwise models: a mutation adds or takes a number of steps to the state,
// within Allelic_Lower_Bound .. Allelic_Upper_Bound, so a state may be 0 or
// negative.
constexpr bool is_stepwise(MutationModel m) {
  switch (m) {
    case MutationModel::SMM:
    case MutationModel::TPM:
    case MutationModel::GSM: return true;
    case MutationModel::IAM:
    case MutationModel::KAM:
    case MutationModel::SNP:
    case MutationModel::DNA: return false;
  }
  return false;
}

// Sequence models: nucleotide sites (SNP, DNA), which VCF files hold; a
// state has no size, and the size-based expectations are not printed.
constexpr bool is_sequence_model(MutationModel m) { return m == MutationModel::SNP || m == MutationModel::DNA; }

// Label models: a state is a label without distance (IAM, KAM, SNP, DNA); they carry
// a letter code and write the label files of the DG2002 output.
constexpr bool labels_states(MutationModel m) { return !is_stepwise(m); }

// The name of a 2D mode as a settings file writes it (Other: "").
constexpr const char* two_d_mode_name(TwoDMode m) {
  switch (m) {
    case TwoDMode::Simple1DProduct: return "Simple1DProduct";
    case TwoDMode::ProductWithoutM0: return "1DProductWithoutm0";
    case TwoDMode::XPlusY: return "X+YDistProb";
    case TwoDMode::Other: return "";
  }
  return "";
}

}  // namespace gridelle
