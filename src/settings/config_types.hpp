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

// Dispersal_Distribution<p>: the kernel. The underlying value is the
// settings file's code.
enum class KernelCode : char {
  Builtin0 = '0',  // built-in truncated Pareto, sigma^2 4
  Nearest1 = '1',  // nearest neighbours, 1/3 stay
  Pareto2 = '2',   // built-in Pareto kernels '2' .. '9'
  Pareto3 = '3',
  Pareto4 = '4',
  Pareto5 = '5',
  Pareto6 = '6',
  Pareto7 = '7',
  Pareto8 = '8',
  Pareto9 = '9',
  NearestA = 'a',       // nearest neighbours, 2/3 stay
  NearestB = 'b',       // nearest neighbours with rate Mig
  Pareto = 'P',         // Pareto with Mig and Pareto_Shape
  Geometric = 'g',      // geometric with Mig and Geometric_Shape
  GeometricWide = 'f',  // geometric normalised over the lattice
  Sichel = 'S',         // Sichel mixture
};

// The kernel of a settings code, none for a code the program has no
// kernel for.
constexpr std::optional<KernelCode> kernel_code_of(char c) {
  switch (c) {
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
    case 'a':
    case 'b':
    case 'P':
    case 'g':
    case 'f':
    case 'S': return static_cast<KernelCode>(c);
    default: return std::nullopt;
  }
}
constexpr char code_char(KernelCode k) { return static_cast<char>(k); }
constexpr char code_char(MutationModel m) { return static_cast<char>(m); }

// Kernels whose emigration rate is Total_Emigration_Rate<p>.
constexpr bool reads_emigration_rate(KernelCode k) {
  switch (k) {
    case KernelCode::NearestB:
    case KernelCode::Pareto:
    case KernelCode::Geometric:
    case KernelCode::GeometricWide: return true;
    case KernelCode::Builtin0:
    case KernelCode::Nearest1:
    case KernelCode::Pareto2:
    case KernelCode::Pareto3:
    case KernelCode::Pareto4:
    case KernelCode::Pareto5:
    case KernelCode::Pareto6:
    case KernelCode::Pareto7:
    case KernelCode::Pareto8:
    case KernelCode::Pareto9:
    case KernelCode::NearestA:
    case KernelCode::Sichel: return false;
  }
  return false;
}

// Kernels whose range is disp_max<p> when Total_Range_Dispersal is true.
constexpr bool reads_disp_max(KernelCode k) {
  switch (k) {
    case KernelCode::Pareto:
    case KernelCode::Geometric:
    case KernelCode::GeometricWide:
    case KernelCode::Sichel: return true;
    case KernelCode::Builtin0:
    case KernelCode::Nearest1:
    case KernelCode::Pareto2:
    case KernelCode::Pareto3:
    case KernelCode::Pareto4:
    case KernelCode::Pareto5:
    case KernelCode::Pareto6:
    case KernelCode::Pareto7:
    case KernelCode::Pareto8:
    case KernelCode::Pareto9:
    case KernelCode::NearestA:
    case KernelCode::NearestB: return false;
  }
  return false;
}

// What the kernel is, in words (the run report's phase labels).
constexpr const char* kernel_description(KernelCode code) {
  switch (code) {
    case KernelCode::Builtin0:
    case KernelCode::Pareto2:
    case KernelCode::Pareto3:
    case KernelCode::Pareto6:
    case KernelCode::Pareto7:
    case KernelCode::Pareto9: return "built-in Pareto kernel";
    case KernelCode::Pareto4:
    case KernelCode::Pareto5:
    case KernelCode::Pareto8: return "built-in Pareto kernel on void nodes";
    case KernelCode::Nearest1: return "stepping stone, 1/3 each way";
    case KernelCode::NearestA: return "stepping stone, 1/6 each way";
    case KernelCode::NearestB: return "stepping stone";
    case KernelCode::Pareto: return "Pareto kernel";
    case KernelCode::Geometric: return "geometric kernel";
    case KernelCode::GeometricWide: return "geometric kernel, lattice-wide";
    case KernelCode::Sichel: return "Sichel mixture";
  }
  return "kernel";
}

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
