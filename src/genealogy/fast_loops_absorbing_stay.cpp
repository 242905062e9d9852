// The fast loops of the edge rule AbsorbingStayEdge (see fast_loops.hpp).
#include "genealogy/fast_loops.hpp"

namespace gridelle {
GRIDELLE_FAST_ROUTES_INSTANCES(AbsorbingStayEdge)
}  // namespace gridelle
