#pragma once
#include <string>

#include "common/console.hpp"
#include "settings/settings.hpp"

namespace gridelle {

// Reads the settings file into `s`, then applies the consistency checks and
// derives vide_sampleX, vide_sampleY, fixe0..fixe3, fixe_global and sym.
// Every failure prints its lines and raises FatalError. Returns 0.
int read_settings_file(Settings& s, Console& con, const std::string& filename);

}  // namespace gridelle
