// The fast loops of the edge rule ReflectingEdge (see fast_loops.hpp).
#include "genealogy/fast_loops.hpp"

namespace gridelle {
GRIDELLE_FAST_ROUTES_INSTANCES(ReflectingEdge)
}  // namespace gridelle
