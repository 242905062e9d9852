#pragma once
#include <string>
#include <string_view>

namespace gridelle {

// 0 when a and b have the same length and the same characters once every
// character is upper-cased; otherwise -1 or 1.
int cmp_nocase(std::string_view a, std::string_view b);

}  // namespace gridelle
