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

namespace {

// The length of the well-formed UTF-8 character that starts v (2 to 4
// bytes: no overlong form, no surrogate, nothing above U+10FFFF), 0 when
// v does not start with one.
std::size_t utf8_length(std::string_view v) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(v[i]); };
  const unsigned char b0 = byte(0);
  std::size_t n = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (v.size() < n) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < n; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  // U+0080 to U+009F are control characters.
  if (n == 2 && b0 == 0xC2 && byte(1) <= 0x9F) return 0;
  return n;
}

}  // namespace

std::string echo_text(std::string_view v, std::size_t width) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string echo;
  std::size_t shown = 0;  // characters of the echo
  std::size_t i = 0;
  while (i < v.size()) {
    const unsigned char c = static_cast<unsigned char>(v[i]);
    std::size_t bytes = 1;
    std::string unit;
    if (c >= 0x20 && c < 0x7F) {
      unit.assign(1, static_cast<char>(c));
    } else if (c >= 0x80 && (bytes = utf8_length(v.substr(i))) != 0) {
      unit.assign(v.substr(i, bytes));
    } else {
      bytes = 1;
      unit = std::string("\\x") + kHex[c >> 4] + kHex[c & 0xF];
    }
    const std::size_t unit_width = bytes > 1 ? 1 : unit.size();
    if (shown + unit_width > width) break;
    echo += unit;
    shown += unit_width;
    i += bytes;
  }
  if (i < v.size()) echo += "... (" + std::to_string(v.size()) + " bytes)";
  return echo;
}

}  // namespace gridelle
