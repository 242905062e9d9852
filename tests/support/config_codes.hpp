#pragma once
// The settings file's codes of the closed choices, for test tables that list
// cases by code: the digit of a mutation model, the number of an edge rule,
// the character of a kernel, the word of a 2D mode.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "settings/config_types.hpp"
#include "settings/settings.hpp"

namespace gridelle {

inline MutationModel model_of_digit(char digit) {
  for (const MutationModel m : kMutationModels)
    if (code_char(m) == digit) return m;
  throw std::invalid_argument(std::string("no mutation model ") + digit);
}

inline EdgeRule edge_of_number(int n) {
  for (const EdgeRuleTraits& row : kEdgeRules)
    if (edge_number(row.rule) == n) return row.rule;
  throw std::invalid_argument("no edge rule " + std::to_string(n));
}

inline KernelCode kernel_of_code(char c) {
  const std::optional<KernelCode> k = kernel_code_of(c);
  if (!k) throw std::invalid_argument(std::string("no kernel ") + c);
  return *k;
}

// The mode of a 2D_Dispersal word as the reader stores it; any other text
// gives Other.
inline TwoDMode two_d_of_name(std::string_view name) {
  for (const TwoDMode m : {TwoDMode::Simple1DProduct, TwoDMode::ProductWithoutM0, TwoDMode::XPlusY})
    if (name == two_d_mode_name(m)) return m;
  return TwoDMode::Other;
}

// Dispersal_Distribution<p>=c as the reader stores it.
inline void set_kernel(PhaseSettings& ph, char c) {
  ph.kernel_char = c;
  ph.dispersal_kernel = kernel_code_of(c);
}

}  // namespace gridelle
