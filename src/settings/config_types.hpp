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
#include "settings/mutation_models.hpp"

namespace gridelle {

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
