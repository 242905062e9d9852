// The fast loops of the edge rule CircularEdge (see fast_loops.hpp).
#include "genealogy/fast_loops.hpp"

namespace gridelle {
GRIDELLE_FAST_ROUTES_INSTANCES(CircularEdge)
}  // namespace gridelle
