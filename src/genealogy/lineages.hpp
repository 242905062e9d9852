#pragma once
// The lineage bookkeeping of one locus attempt: which nodes are still
// lineages, where they are, and the parent slot each drew this generation.
#include <cstdint>
#include <vector>

#include "common/console.hpp"
#include "common/storage.hpp"
#include "lattice/coord.hpp"

namespace gridelle {

// The position of a lineage: x then y, packed (eight bytes: the loops over
// the lineages touch half the cache lines a four-entry coordinate record
// would take).
struct Position {
  std::int32_t xv = 0, yv = 0;
  std::int32_t& x() { return xv; }
  std::int32_t& y() { return yv; }
  std::int32_t x() const { return xv; }
  std::int32_t y() const { return yv; }
  void set(std::int32_t x, std::int32_t y) {
    xv = x;
    yv = y;
  }
  friend bool operator==(const Position&, const Position&) = default;
  // The same place as a coordinate record.
  friend bool operator==(const Position& p, const Coord& c) { return p.xv == c.x() && p.yv == c.y(); }
};

// The lineage tables are held in list order: entry k of lineage_positions,
// new_positions and parent_slots belongs to the lineage at list position k (node
// lineage_nodes[k]), not to node number k. Every step of a generation
// reads the lineages in list order, so the loops read the three tables one
// entry after the other, with no detour through the node number; a merger
// moves a lineage's entries with its list position, and a new node takes
// the position and slot of the lineages it merges. Nothing reads the
// position of a node that is no longer a lineage. At the start of a locus
// attempt list position k holds node k, the sampled gene k.
struct LineageTables {
  // lineage_nodes[1..lineage_count]: node numbers of the lineages,
  // in list order (the order of every draw in a generation).
  std::vector<int> lineage_nodes;
  std::vector<Position> lineage_positions;  // current position, per list position
  std::vector<Position> new_positions;      // new position during a dispersal step, per list position
  std::vector<int> parent_slots;            // parent slot drawn this generation, per list position
  int lineage_count = 0;
  int highest_node = 0;
  int merger_node = 0;

  // The list position of node `node`, 0 when it is not a lineage (a linear
  // search: for checks and reports, not for the generation loops).
  int list_position(int node) const {
    for (int k = 1; k <= lineage_count; ++k)
      if (lineage_nodes[static_cast<std::size_t>(k)] == node) return k;
    return 0;
  }

  // The locus-attempt tables: 2*n_genes + 2 records, n_genes + 2 list entries.
  void allocate(Console& con, int n_genes) {
    const std::ptrdiff_t nodes = 2 * static_cast<std::ptrdiff_t>(n_genes) + 2;
    gridelle::allocate(con, lineage_positions, nodes, alloc_msg::istructure);
    gridelle::allocate(con, new_positions, nodes, alloc_msg::istructure);
    gridelle::allocate(con, parent_slots, nodes, alloc_msg::ivector);
    gridelle::allocate(con, lineage_nodes, static_cast<std::ptrdiff_t>(n_genes) + 2, alloc_msg::ivector);
  }
};

}  // namespace gridelle
