#pragma once
// The parameters of the built-in dispersal kernels, shared by the kernel
// builds and the dispersal report.
#include "settings/config_types.hpp"

namespace gridelle {

// The built-in truncated Pareto kernels: '2', '3', '6', '7', '9' on every
// node (step 1), '4' on every second node (step 2), '5' and '8' on every
// third (step 3). `no_move` is migra[0] (repeated over the first `step`
// entries), M the emigration rate of the Pareto part, n its shape.
struct BuiltinPareto {
  double no_move = 0;
  double M = 0;
  double n = 0;
  int step = 1;
};

struct BuiltinParetoEntry {
  KernelCode code;
  BuiltinPareto pars;
};
inline constexpr BuiltinParetoEntry kBuiltinPareto[] = {
    {KernelCode::Pareto2, {0.400015, 0.599985, 3.79809435, 1}},
    {KernelCode::Pareto3, {0.4, 0.6, 1.246085, 1}},
    {KernelCode::Pareto6, {0.280674, 0.719326, 2.0334337244, 1}},
    {KernelCode::Pareto7, {0.297496, 0.702504, 2.313010658, 1}},
    {KernelCode::Pareto9, {0.299987, 0.700013, 2.74376568, 1}},
    {KernelCode::Pareto4, {0.824095, 1.0 - 0.824095, 4.1078739681, 2}},
    {KernelCode::Pareto5, {0.913378, 1.0 - 0.913378, 4.43153111547, 3}},
    {KernelCode::Pareto8, {0.678842, 1.0 - 0.678842, 4.1598694692, 3}},
};

// The parameters of a built-in Pareto kernel; false for every other kernel.
inline bool builtin_pareto(KernelCode code, BuiltinPareto& b) {
  for (const BuiltinParetoEntry& e : kBuiltinPareto)
    if (e.code == code) {
      b = e.pars;
      return true;
    }
  return false;
}

// Code '0': 0.7, 0.06, 0.03, then a Pareto tail of shape kCode0Shape; its
// emigration rate is kCode0M.
inline constexpr double kCode0M = 0.3;
inline constexpr double kCode0Shape = 2.51829;

}  // namespace gridelle
