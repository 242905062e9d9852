#pragma once
// How the settings code writes a refusal: each text goes to standard output,
// as the console shows it, and the same text to standard error, which is all
// a batch log keeps. And where each keyword stood in the settings file, so
// that a message can send the user to the line to mend.
#include <string>
#include <string_view>

#include "common/console.hpp"
#include "input/study_checks.hpp"  // KeywordLines: the line of each keyword read

namespace gridelle {

inline void refusal_print(Console& con, std::string_view text) {
  con.print(text);
  con.eprint(text);
}

// "Gn1=100 (line 30)" for a keyword of the file; "Gn1=0 (no Gn1 line: the
// default)" for one the file leaves out.
inline std::string setting_at(const KeywordLines& lines, std::string_view keyword, const std::string& value) {
  const std::string k(keyword);
  const auto at = lines.find(k);
  if (at == lines.end()) return k + "=" + value + " (no " + k + " line: the default)";
  return k + "=" + value + " (line " + std::to_string(at->second) + ")";
}

inline bool is_given(const KeywordLines& lines, const std::string& keyword) {
  return lines.find(keyword) != lines.end();
}

}  // namespace gridelle
