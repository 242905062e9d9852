#pragma once
#include "common/console.hpp"
#include "common/storage.hpp"
#include "settings/settings.hpp"

namespace gridelle {

// Reads SpecificDensityFilename into densite[x][y] for x = 1..dimRes1G0,
// y = 1..dimRes2G0 and checks it against the sample design. Every failure
// prints its lines and raises FatalError. Returns 0.
int getDensityFromFile(const Settings& s, Console& con, Matrix<int>& densite);

}  // namespace gridelle
