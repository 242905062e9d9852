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

namespace gridelle {

// Mutation_Model. The underlying value is the model's digit.
enum class MutationModel : char {
  SMM = '1',  // stepwise mutation model
  IAM = '2',  // infinite alleles
  KAM = '3',  // K alleles
  TPM = '4',  // two-phase model
  GSM = '5',  // generalised stepwise model
};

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
    case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8':
    case '9': case 'a': case 'b': case 'P': case 'g': case 'f': case 'S':
      return static_cast<KernelCode>(c);
    default: return std::nullopt;
  }
}
constexpr char code_char(KernelCode k) { return static_cast<char>(k); }
constexpr char code_char(MutationModel m) { return static_cast<char>(m); }
constexpr int edge_number(EdgeRule e) { return static_cast<int>(e); }

}  // namespace gridelle
