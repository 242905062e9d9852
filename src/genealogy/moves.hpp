#pragma once
// The moves of a generation, inside the genealogy: the plain rule, written
// once (plain_moves.cpp), and the fast loops (fast_loops.hpp), one loop
// template over the edge policies of lattice/boundary.hpp, which draw the
// same words and give the same destinations.
#include "genealogy/genealogy.hpp"
#include "lattice/boundary.hpp"

namespace gridelle {

// The edge rule of the settings.
inline EdgeRule edge_rule(const Settings& s) { return s.EdgeEffect; }

// The plain move of the lineage at c: its origin (the translation of a
// phase start, brought back onto the lattice), the move the rule draws for
// the edge rule and the 2D mode of the run, and its destination; the move is
// counted when realised dispersal is asked for. Out of line: the fast loops
// call it for the rare lineage they do not take.
[[gnu::noinline]] void plain_move(GenealogyContext& ctx, Position& c);
// plain_move for every lineage, in list order.
void plain_moves(GenealogyContext& ctx);
// The parent slot of every lineage, in list order (one word each, for a
// node of N genes, N the size of the lineage's node times the ploidy), by
// the literal rule, and the mergers of the generation.
void plain_slots_and_mergers(GenealogyContext& ctx);

// The fast loop of edge policy Edge for the generations after a phase start
// on the homogeneous route (constant_route) or the density-weighted one
// (weighted_route); null when no fast loop fits the tables and the lattice.
// Their instances are compiled in fast_loops_<rule>.cpp, one file per edge
// policy (GRIDELLE_FAST_ROUTES_INSTANCES in fast_loops.hpp).
template <class Edge>
GenerationsRoute constant_route(const GenealogyContext& ctx);
template <class Edge>
GenerationsRoute weighted_route(const GenealogyContext& ctx);

// The slot rule of a node of K genes in the fast loops: parent_slot, with
// the test of K taken once.
struct SlotsOfSize {
  explicit SlotsOfSize(int k) : K(k), small(parent_slot_small(k)) {}
  __attribute__((always_inline)) int operator()(std::uint32_t r) const {
    return small ? parent_slot_of_small(r, K) : parent_slot_literal(r, K);
  }
  int K;
  bool small;
};

}  // namespace gridelle
