#pragma once
// The lineage bookkeeping of one locus attempt: which nodes are still
// lineages, where they are, and the parent slot each drew this generation.
#include <cstdint>
#include <vector>

#include "common/console.hpp"
#include "common/coord.hpp"
#include "common/storage.hpp"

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

struct LineageTables {
  // no_noeud_restant[1..nbre_noeud_restant]: node numbers of the lineages,
  // in list order (the order of every draw in a generation).
  std::vector<int> no_noeud_restant;
  std::vector<Position> coord_noeud;  // current position, per node number
  std::vector<Position> coord_ori;    // new position during a dispersal step
  std::vector<int> aleat_noeud;    // parent slot drawn this generation
  int nbre_noeud_restant = 0;
  int nbre_noeud_existant = 0;
  int no_noeud_coalesce = 0;

  // The locus-attempt tables: 2*n_genes + 2 records, n_genes + 2 list entries.
  void allocate(Console& con, int n_genes) {
    const std::ptrdiff_t nodes = 2 * static_cast<std::ptrdiff_t>(n_genes) + 2;
    gridelle::allocate(con, coord_noeud, nodes, alloc_msg::istructure);
    gridelle::allocate(con, coord_ori, nodes, alloc_msg::istructure);
    gridelle::allocate(con, aleat_noeud, nodes, alloc_msg::ivector);
    gridelle::allocate(con, no_noeud_restant, static_cast<std::ptrdiff_t>(n_genes) + 2,
                       alloc_msg::ivector);
  }
};

}  // namespace gridelle
