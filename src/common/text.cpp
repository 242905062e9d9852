#include "common/text.hpp"

#include <algorithm>
#include <cctype>

namespace gridelle {

int cmp_nocase(std::string_view a, std::string_view b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const int ca = std::toupper(static_cast<unsigned char>(a[i]));
    const int cb = std::toupper(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::vector<std::string> split_words(std::string_view v, std::string_view separators) {
  std::vector<std::string> w;
  std::size_t k = 0;
  while (k < v.size()) {
    k = v.find_first_not_of(separators, k);
    if (k == std::string_view::npos) break;
    const std::size_t e = std::min(v.find_first_of(separators, k), v.size());
    w.emplace_back(v.substr(k, e - k));
    k = e;
  }
  return w;
}

std::string_view trim_ends(std::string_view v, std::string_view separators) {
  const std::size_t b = v.find_first_not_of(separators);
  if (b == std::string_view::npos) return {};
  return v.substr(b, v.find_last_not_of(separators) - b + 1);
}

}  // namespace gridelle
