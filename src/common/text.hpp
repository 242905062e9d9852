#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace gridelle {

// 0 when a and b have the same length and the same characters once every
// character is upper-cased; otherwise -1 or 1.
int cmp_nocase(std::string_view a, std::string_view b);

// The words of v: its longest runs of characters none of which is one of
// separators, in order.
std::vector<std::string> split_words(std::string_view v, std::string_view separators = " \t");

// v without the separators at either end.
std::string_view trim_ends(std::string_view v, std::string_view separators = " \t");

}  // namespace gridelle
