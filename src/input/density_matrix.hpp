#pragma once
#include <istream>

#include "common/console.hpp"
#include "common/storage.hpp"
#include "settings/density_notice.hpp"
#include "settings/settings.hpp"

namespace gridelle {

// Reads SpecificDensityFilename into deme_sizes[x][y] for x = 1..phase_lattice_x0,
// y = 1..phase_lattice_y0 and checks it against the sample design. Every failure
// prints its lines and raises FatalError. Returns 0.
int getDensityFromFile(const Settings& s, Console& con, Matrix<int>& deme_sizes);

// The two parts of getDensityFromFile. read_density_matrix reads and checks
// the file (every failure fatal); a run reads it once, at its start.
// density_design_notice (settings/density_notice.hpp) prints the reminder.
void read_density_matrix(const Settings& s, Console& con, Matrix<int>& deme_sizes);
// The same from `file`, an open stream of the matrix's text
// (SpecificDensityFilename names it in the messages).
void read_density_matrix(const Settings& s, Console& con, Matrix<int>& deme_sizes, std::istream& file);
// The table of a run with Specific_Density_Design: read_density_matrix into
// a table of the run's size (nothing without it).
void read_run_density_matrix(const Settings& s, Console& con, Matrix<int>& table);

}  // namespace gridelle
