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

#include "settings/mutation_models.hpp"

namespace gridelle {

// Lattice_Boundaries. The underlying value is the number the run summary
// and the dispersal tables have always used for the rule.
enum class EdgeRule : int {
  Circular = 0,         // "Circular": a ring or a torus
  AbsorbingRedraw = 1,  // "Absorbing", "Absorbing1": a move off the lattice is drawn again
  Reflecting = 2,       // "Reflecting": a move off the lattice is folded back
  AbsorbingStay = 3,    // "Absorbing2": an axis whose move would leave the lattice stays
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
constexpr int edge_number(EdgeRule e) { return static_cast<int>(e); }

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
