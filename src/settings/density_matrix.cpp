#include "settings/density_matrix.hpp"

namespace gridelle {

// Placeholder until the reader lands.
int getDensityFromFile(const Settings&, Console&, Matrix<int>&) { return 0; }

}  // namespace gridelle
