#pragma once
// The genealogy of one locus, simulated backward in time generation by
// generation: phase changes, lineage moves, parent slots and mergers, until
// one lineage, the most recent common ancestor, remains.
#include <cstdint>
#include <ostream>
#include <string>

#include "common/console.hpp"
#include "dispersal/dispersal_state.hpp"
#include "dispersal/empirical_dispersal.hpp"
#include "genealogy/lineages.hpp"
#include "genealogy/node_table.hpp"
#include "genealogy/phases.hpp"
#include "genealogy/sample_positions.hpp"
#include "lattice/lattice.hpp"
#include "random/mtrand.hpp"
#include "settings/run_counters.hpp"
#include "settings/settings.hpp"

namespace gridelle {

// Everything a genealogy reads or changes, by reference. Build one per run
// (the references stay valid for the run) and call simulate_genealogy for
// every locus attempt.
struct GenealogyContext {
  const Settings& s;
  RunCounters& counters;     // rep, locus, n_genes, largest_side, dispersal_summary_written
  SamplePositions& dataset;  // sample_positions (sampling positions)
  NodeTable& node_table;
  LineageTables& lin;      // allocated for the locus attempt
  LatticeState& lat;       // deme_sizes allocated for the run (LatticeState::allocate)
  DispersalState& disp;
  GenealogyState& gen;
  EmpiricalDispersal& emp;  // counted only when s.effective_dispersal
  MTRand& rng;
  Console& con;
  std::ostream& run_summary;  // "simul_pars.txt", for the dispersal report
  GenealogyOptions options{};
  // The node sizes of Specific_Density_Design, read when the run starts
  // (read_run_density_matrix); null without that design.
  const Matrix<int>* density_matrix = nullptr;
  // The data set's number for the messages (counters.rep counts from 1
  // again for independent data sets); 0 when the genealogy is not part of
  // a data set.
  int data_set = 0;
};

// Builds the distribution of the current phase (build_phase_kernel) and reports the
// build: the console line at every build of locus 1 of data set 1 (and the
// report page's record of it), the run-summary block into `run_summary` at
// the first build of the run (while dispersal_summary_written is false, which it
// sets).
void build_and_report_dispersal(const Settings& s, RunCounters& counters, const LatticeState& lat,
                                DispersalState& d, Console& con, std::ostream& run_summary);

// Simulates the genealogy of the current locus (ctx.counters.locus) on the
// node records of that locus, which must be in their initial state. Returns
// the generation of the most recent common ancestor (ctx.gen.currentGeneration;
// ctx.lin.highest_node is its node number).
//
// A signal that arrives meanwhile stops the generations within
// kInterruptCheckGenerations of them: ctx.gen.interrupted is then set and
// the genealogy is incomplete (the locus is to be dropped). A genealogy that
// would reach ctx.options.generation_limit stops the run
// (stop_at_generation_limit).
int simulate_genealogy(GenealogyContext& ctx);

// The steps of simulate_genealogy, for callers that follow a genealogy
// generation by generation.
// Start of a locus attempt: generation 0, the phase-0 lattice as the current
// one, capacity for every table the locus can need, sample placement.
void start_locus(GenealogyContext& ctx);
// One generation: counter, phase change and moves, continuous size change,
// parent slots, mergers. The generation limit as in run_generations.
void run_generation(GenealogyContext& ctx);
// Generations, each as run_generation runs it, until one lineage remains
// or until the lineages counted at the start of each generation (the
// lineage-generations) reach `budget` (> 0): at least one generation when
// more than one lineage is left. Stops early when a signal arrives
// (ctx.gen.interrupted). Returns the lineage-generations run. When the next
// generation would be ctx.options.generation_limit, stops the run instead
// (stop_at_generation_limit): the counter never goes beyond the limit.
std::int64_t run_generations(GenealogyContext& ctx, std::int64_t budget);

// The end of a genealogy that reached the generation limit with lineages
// left: prints the locus, the data set, the generation, the lineages left
// and the probable cause (demes so large that lineages do not meet), then
// raises FatalError(-1).
[[noreturn]] void stop_at_generation_limit(GenealogyContext& ctx);

// The moves of generation ctx.gen.currentGeneration by the plain rule: the
// phase change when the generation starts a phase, the tables of the phase,
// and the move of every lineage. Picks the fast loop for the generations
// before the next phase start (ctx.gen.fast_generations) unless the plain
// route is asked for.
void move_lineages(GenealogyContext& ctx);
// One axial move of the homogeneous route (x, then y: 0 without a look at
// the table on a one-dimensional lattice), one word each.
int axial_move_x(GenealogyContext& ctx);
int axial_move_y(GenealogyContext& ctx);

// The invariants of the genealogy between generations: the list holds as
// many lineages as there are nodes without a parent, every listed node has
// no parent, every descendant points back to its parent, and every lineage
// lies on the current lattice. Returns an empty text when they hold, what
// fails otherwise.
std::string verify(const GenealogyContext& ctx);
// The genealogy's state as text: generation, lattice, lineages (node,
// position, slot) and the nodes of the current locus.
void print_state(const GenealogyContext& ctx, std::ostream& os);
// verify, as an assertion: a failure prints the state and ends the run
// (bug_failure).
void check_genealogy(GenealogyContext& ctx);

// The parent slot of a lineage in a node of K genes for the generator word
// r, as the rule forms it: static_cast<int>(static_cast<float>(U * K)) + 1
// with U = r * kUnit and the product in extended precision.
int parent_slot_literal(std::uint32_t r, int K);
// The same value, through integer arithmetic where that is exact.
//
// With w = r * (2^32 + 1), U * K = w * K / 2^64 = q + f, q an integer, 0 <= f
// < 1. For 1 <= K <= 2^22, q < 2^22 is a float, so the product rounded to 64
// bits and then to float stays at q or above; it stays below q + 1 unless
// q + f lies within half a float ulp (at most (q + 1) * 2^-24) plus half an
// extended ulp (2^-41 at most) of q + 1. So when 1 - f > (q + 1) * 2^-23 (or
// f = 0, U * K = q exactly) the slot is q + 1; the other words, a fraction
// of about K * 2^-23 of them, take the literal route.
//
// In integers: w * K = m * 2^32 + m with m = r * K < 2^54. With m = mh *
// 2^32 + ml (ml, mh < 2^32), that is (ml + mh) * 2^32 + ml: the fraction f
// is F / 2^64 with F = t * 2^32 + ml, t = (ml + mh) mod 2^32, and q is mh
// plus the carry of ml + mh. The test 2^64 - F > (q + 1) * 2^41 or F = 0,
// that is ~F >= (q + 1) * 2^41 (~F = 2^64 - 1 - F), holds exactly when
// ~t >= (q + 1) * 2^9 in 32 bits ((q + 1) * 2^9 < 2^32, and the low half
// ~ml of ~F cannot make up for a shortfall in the high half).
inline bool parent_slot_small(int K) { return static_cast<unsigned>(K) - 1u < (1u << 22); }
// parent_slot for a K known to be small (parent_slot_small): a loop whose K
// holds for many draws tests it once.
inline int parent_slot_of_small(std::uint32_t r, int K) {
  const std::uint64_t m = std::uint64_t{r} * static_cast<std::uint32_t>(K);
  const auto mh = static_cast<std::uint32_t>(m >> 32);
  const auto ml = static_cast<std::uint32_t>(m);
  const std::uint32_t t = ml + mh;
  const std::uint32_t q1 = mh + (t < ml ? 1u : 0u) + 1u;
  if (static_cast<std::uint32_t>(~t) >= q1 << 9) return static_cast<int>(q1);
  return parent_slot_literal(r, K);
}
inline int parent_slot(std::uint32_t r, int K) {
  return parent_slot_small(K) ? parent_slot_of_small(r, K) : parent_slot_literal(r, K);
}

// Reserves every table a locus of these settings can need (the
// distributions of every phase the run can reach, the per-origin tables of
// its non-homogeneous phase), so that no generation allocates.
void reserve_genealogy_tables(const Settings& s, DispersalState& disp);

// The node records of one locus to their initial values (before a locus
// attempt: at the start of a data set, after a rejected attempt and after
// an accepted locus).
void reset_locus_nodes(NodeTable& node_table, int n_genes, int locus);

}  // namespace gridelle
