#pragma once
// Assertions of the program's own invariants. A failed one is a bug, not a
// condition of the input: it prints where it was detected (file and line)
// and what failed, on both streams of the console, and ends the run through
// FatalError with kBugStatus, like every fatal condition.
#include <string>
#include <string_view>

#include "common/console.hpp"
#include "common/fatal.hpp"

namespace gridelle {

inline constexpr int kBugStatus = 70;

[[noreturn]] inline void bug_failure(Console& con, const char* file, int line, std::string_view what) {
  // The path from the source tree's src/ on, whatever directory it was built in.
  std::string_view where(file);
  if (const auto p = where.rfind("/src/"); p != std::string_view::npos) where.remove_prefix(p + 1);
  const std::string text =
      "\n(!) Internal error at " + std::string(where) + ":" + std::to_string(line) + ": " + std::string(what) + "\n";
  con.print(text);
  con.eprint(text);
  con.flush();
  fatal(kBugStatus, "internal error: " + std::string(what));
}

}  // namespace gridelle

// GRIDELLE_BUG_ASSERT(con, condition, what): bug_failure when condition is
// false; `what` (anything a std::string_view takes) is built only then.
#define GRIDELLE_BUG_ASSERT(con, condition, what)                                 \
  do {                                                                          \
    if (!(condition)) [[unlikely]]                                              \
      ::gridelle::bug_failure((con), __FILE__, __LINE__, (what));               \
  } while (false)
