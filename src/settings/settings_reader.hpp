#pragma once
#include <string>
#include <vector>

#include "common/console.hpp"
#include "settings/settings.hpp"

namespace gridelle {

// Reads the settings file into `s`, then applies the consistency checks and
// derives vide_sampleX, vide_sampleY, fixe0..fixe3, fixe_global and sym.
// Every failure prints its lines and raises FatalError. Returns 0.
int read_settings_file(Settings& s, Console& con, const std::string& filename);

// The names of every keyword the reader accepts, as written in its table
// (phase keywords with their digit, alternative spellings included), in the
// order they are compared. Used to check the manual against the reader.
std::vector<std::string> settings_keyword_names();

}  // namespace gridelle
