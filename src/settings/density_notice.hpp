#pragma once
// The reminder of a run with Specific_Density_Design and a regular sample
// design: the two designs must agree. It prints the reminder and waits for a
// key; a run prints it where the density table is first used.
#include "common/console.hpp"
#include "settings/settings.hpp"

namespace gridelle {

void density_design_notice(const Settings& s, Console& con);

}  // namespace gridelle
