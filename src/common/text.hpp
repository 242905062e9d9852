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

// v as a message may echo it: every byte that does not print (a control
// character, DEL, a byte that is not part of a well-formed UTF-8 character,
// a UTF-8 control character) written \xNN, and, when the echo would be
// longer than `width` characters, its first characters up to `width`
// followed by "... (N bytes)" with N the length of v. Printable ASCII and
// well-formed UTF-8 characters are kept as they are.
std::string echo_text(std::string_view v, std::size_t width = 60);

}  // namespace gridelle
