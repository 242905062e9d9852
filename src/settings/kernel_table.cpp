/*
 * Reduces a symmetric axial kernel, stored for distances from 0 up, to its variance and kurtosis,
 * and answers range and code-list queries from the rows of kKernels. Each row points to its moment
 * and range rules, so callers need no switch over the codes.
 */
#include "settings/kernel_table.hpp"

#include <vector>

namespace gridelle {

using LD = long double;

void moments_of_every_distance(std::span<const long double> axial_kernel, int dx_max, DispersalMoments& m) {
  LD sig = 0;
  LD k4 = 0;
  LD tail = 0;
  for (int k = 1; k <= dx_max; ++k) {
    const LD kk = static_cast<LD>(k) * k;
    tail += axial_kernel[k];
    sig += 2 * kk * axial_kernel[k];
    k4 += 2 * kk * kk * axial_kernel[k];
  }
  m.checksum = axial_kernel[0] + 2 * tail;
  m.sig = sig;
  // With 1/3 at distances 0 and 1, sig and k4 are both 2/3, giving 1.5 - 3 = -1.5.
  m.kurt = k4 / (sig * sig) - 3;
}

void moments_of_every_third_distance(std::span<const long double> axial_kernel, int dx_max,
                                     DispersalMoments& m) {
  LD sig = 0;
  LD k4 = 0;
  // k stays a distance in nodes, not a step number, so the squares need no rescaling.
  for (int k = 3; k <= dx_max; k += 3) {
    const LD kk = static_cast<LD>(k) * k;
    sig += 2 * kk * axial_kernel[k];
    k4 += 2 * kk * kk * axial_kernel[k];
  }
  m.sig = sig;
  m.kurt = k4 / (sig * sig) - 3;
}

WideDispersalRange wide_dispersal_range(std::optional<KernelCode> code, bool total_disp, long long DX_max,
                                        long long X, long long Y) {
  if (!code) return {};
  WideDispersalRange r = kernel_traits(*code).range(total_disp, DX_max, X, Y);
  // The range rules leave known false, so it is set here.
  r.known = true;
  return r;
}

std::string kernel_codes_text() {
  // Runs of three digits or more are written "first to last".
  std::vector<std::string> parts;
  const std::size_t n = std::size(kKernels);
  for (std::size_t i = 0; i < n;) {
    std::size_t j = i;
    const auto digit = [&](std::size_t at) {
      const char c = code_char(kKernels[at].code);
      return c >= '0' && c <= '9';
    };
    while (j + 1 < n && digit(j) && digit(j + 1) &&
           code_char(kKernels[j + 1].code) == code_char(kKernels[j].code) + 1)
      ++j;
    const std::string first(1, code_char(kKernels[i].code));
    // A run of two is listed singly: i advances by one and the second digit is scanned again.
    if (j >= i + 2) {
      parts.push_back(first + " to " + std::string(1, code_char(kKernels[j].code)));
      i = j + 1;
    } else {
      parts.push_back(first);
      ++i;
    }
  }
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i)
    text += (i == 0 ? "" : i + 1 == parts.size() ? " or " : ", ") + parts[i];
  return text;
}

}  // namespace gridelle
