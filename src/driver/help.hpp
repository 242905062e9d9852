#pragma once
// The informational options of the command line: --help and --version.
// They are answered before anything else happens, so they open, create and
// read no file.
#include <optional>
#include <ostream>
#include <string>

namespace gridelle {

// The version of the program and the build type it was compiled with.
std::string version_text();
// Usage, the settings-file argument and where the manual is.
std::string help_text();

// If an argument is exactly "--help" (or "-h") or "--version", writes the matching text
// to `out` and returns the exit status 0; otherwise returns nothing and the
// run goes on with the arguments unchanged. --help wins when both are given.
std::optional<int> answer_info_option(int argc, const char* const* argv, std::ostream& out);

}  // namespace gridelle
