#include "genealogy/genealogy.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <type_traits>

#include "common/bug_assert.hpp"
#include "common/fatal.hpp"
#include "dispersal/cumulative.hpp"
#include "dispersal/kernels.hpp"
#include "genealogy/mergers.hpp"
#include "genealogy/moves.hpp"
#include "genealogy/sample_placement.hpp"
#include "settings/density_notice.hpp"

namespace gridelle {

void reset_locus_nodes(NodeTable& node_table, int n_genes, int locus) {
  node_table.reset_locus(n_genes, locus);
}

namespace {
// The phases a run can reach (phase 0, and those whose start is set) and
// the dispersal range of each (left unknown for the others).
struct ReachedPhases {
  std::array<bool, 4> reached{};
  std::array<DispersalRange, 4> ranges{};
};
ReachedPhases reached_phases(const Settings& s) {
  ReachedPhases out;
  for (int p = 0; p < 4; ++p) {
    const auto i = static_cast<std::size_t>(p);
    out.reached[i] = p == 0 || s.Gn(p) < kNeverGn;
    if (!out.reached[i]) continue;
    const PhaseSettings& ph = s.phase[i];
    out.ranges[i] =
        dispersal_range(ph.dispersal_kernel, s.total_disp, ph.DX_max, ph.phase_lattice_x, ph.phase_lattice_y);
  }
  return out;
}
}  // namespace

void reserve_genealogy_tables(const Settings& s, DispersalState& disp) {
  std::size_t axial_kernel = 3, cx = 2, cy = 2, rates = 0;
  int dx_all = 0, dy_all = 0;
  const auto [reached, ranges] = reached_phases(s);
  for (int p = 0; p < 4; ++p) {
    if (!reached[static_cast<std::size_t>(p)]) continue;
    const PhaseSettings& ph = s.phase[static_cast<std::size_t>(p)];
    const DispersalRange& r = ranges[static_cast<std::size_t>(p)];
    if (!r.known) continue;
    axial_kernel = std::max(axial_kernel, r.axial_kernel_size);
    cx = std::max(cx, static_cast<std::size_t>(2 * r.dx_max + 2));
    cy = std::max(cy, static_cast<std::size_t>(2 * r.dy_max + 2));
    rates = std::max(rates, static_cast<std::size_t>(std::max(ph.phase_lattice_x, 0)) *
                                static_cast<std::size_t>(std::max(ph.phase_lattice_y, 1)));
    dx_all = std::max(dx_all, r.dx_max);
    dy_all = std::max(dy_all, r.dy_max);
  }
  disp.axial_kernel.reserve(axial_kernel);
  disp.axial_cumulative_x.reserve(cx);
  disp.axial_cumulative_y.reserve(cy);
  reserve_axis_draw(static_cast<int>(cx / 2), disp.draw_x);
  reserve_axis_draw(static_cast<int>(cy / 2), disp.draw_y);
  disp.g_uncorrected_rates.reserve(rates);
  if (s.all_phases_homogeneous) return;
  for (int p = 0; p < 4; ++p) {
    const PhaseSettings& ph = s.phase[static_cast<std::size_t>(p)];
    if (!reached[static_cast<std::size_t>(p)] || ph.homogeneous || !ranges[static_cast<std::size_t>(p)].known)
      continue;
    // With constant dispersal a later locus may draw in this phase from the
    // distribution of another phase: reserve for the largest range.
    const int dx = s.build_dispersal_once ? dx_all : ranges[static_cast<std::size_t>(p)].dx_max;
    const int dy = s.build_dispersal_once ? dy_all : ranges[static_cast<std::size_t>(p)].dy_max;
    reserve_origin_tables(s, ph.phase_lattice_x, ph.phase_lattice_y, dx, dy, disp.origin_tables);
  }
}

namespace {
// Capacity of the destination tables for every lattice and range
// the run can reach, so that filling them allocates nothing.
void reserve_lap_maps(const Settings& s, GenealogyState& gen) {
  int X = 1, Y = 1, dx = 0, dy = 0;
  const auto [reached, ranges] = reached_phases(s);
  for (int p = 0; p < 4; ++p) {
    if (!reached[static_cast<std::size_t>(p)]) continue;
    const PhaseSettings& ph = s.phase[static_cast<std::size_t>(p)];
    const DispersalRange& r = ranges[static_cast<std::size_t>(p)];
    X = std::max(X, ph.phase_lattice_x);
    Y = std::max(Y, ph.phase_lattice_y);
    if (!r.known) continue;
    dx = std::max(dx, r.dx_max);
    dy = std::max(dy, r.dy_max);
  }
  gen.lap_x.dest.reserve(LapMap::capacity_for(X, dx));
  gen.lap_y.dest.reserve(LapMap::capacity_for(Y, dy));
}
}  // namespace

void start_locus(GenealogyContext& ctx) {
  const Settings& s = ctx.s;
  ctx.gen.currentGeneration = 0;
  ctx.gen.fast_generations = nullptr;
  ctx.gen.interrupted = false;
  // Every locus starts on the phase-0 lattice, also when phase 1 starts at
  // generation 1 and phase 0 is never installed.
  ctx.lat.cur.lattice_x = s.phase[0].phase_lattice_x;
  ctx.lat.cur.lattice_y = s.phase[0].phase_lattice_y;
  ctx.lat.cur.translationx = 0;
  ctx.lat.cur.translationy = 0;
  reserve_genealogy_tables(s, ctx.disp);
  reserve_lap_maps(s, ctx.gen);
  const int n = ctx.counters.n_genes;
  if (ctx.gen.merge.max_lineages < n) ctx.gen.merge.allocate(ctx.con, n);
  if (s.specific_sample_design)
    place_specific_sample(s, n, ctx.lin, ctx.dataset);
  else
    place_sample(s, n, ctx.lin, ctx.dataset);
  ctx.lin.highest_node = n;
  ctx.lin.lineage_count = n;
}

namespace {
inline std::size_t idx(int i) { return static_cast<std::size_t>(i); }
}  // namespace

// The one-axis moves draw u = U rounded to float and search the axial
// table; the word thresholds of the table (built with it) give the same move
// from the generator's word. A table without thresholds (not built through
// fill_axial_tables) is searched with the float itself.
int axial_move_x(GenealogyContext& ctx) {
  const std::uint32_t r = ctx.rng.next_word();
  const DispersalState& d = ctx.disp;
  if (d.draw_x.dmax == d.dx_max) return axis_draw_move(d.draw_x, r);
  return axis_move(d.axial_cumulative_x.data(), d.dx_max, MTRand::uniform_float(r));
}

int axial_move_y(GenealogyContext& ctx) {
  const std::uint32_t r = ctx.rng.next_word();
  if (ctx.lat.cur.lattice_y == 1) return 0;
  const DispersalState& d = ctx.disp;
  if (d.draw_y.dmax == d.dy_max) return axis_draw_move(d.draw_y, r);
  return axis_move(d.axial_cumulative_y.data(), d.dy_max, MTRand::uniform_float(r));
}

int parent_slot_literal(std::uint32_t r, int K) {
  const long double prod = (static_cast<long double>(r) * static_cast<long double>(MTRand::kUnit)) *
                           static_cast<long double>(K);
  return static_cast<int>(static_cast<float>(prod)) + 1;
}

void build_and_report_dispersal(const Settings& s, RunCounters& counters, const LatticeState& lat,
                                DispersalState& d, Console& con, std::ostream& run_summary) {
  const DispersalBuild b = build_phase_kernel(s, lat, d, con);
  if (b.built) {
    if (counters.rep == 1 && counters.locus == 1) {
      write_dispersal_console_line(con, b.code, b.moments);
      if (d.record_builds) d.builds.push_back(built_distribution(lat, d));
    }
    if (!counters.dispersal_summary_written) {
      if (b.sichel_range)
        write_sichel_range_line(run_summary, b.sichel_range->dx_max, b.sichel_range->dy_max);
      write_dispersal_summary(con, run_summary, dispersal_report_input(s, lat.cur, d));
    }
  }
  counters.dispersal_summary_written = true;
}

void move_lineages(GenealogyContext& ctx) {
  const Settings& s = ctx.s;
  PhaseValues& cur = ctx.lat.cur;
  DispersalState& d = ctx.disp;
  const int g = ctx.gen.currentGeneration;
  bool rebuilt = false;
  if (starts_phase(s, g)) {
    cur.dispersal_kernel = start_phase(g, s, ctx.lat, d, ctx.gen, ctx.rng);
    if ((ctx.counters.rep == 1 && ctx.counters.locus == 1) || !s.build_dispersal_once) {
      if (g != 1 && !s.build_dispersal_once) release_distributions(d);
      build_and_report_dispersal(s, ctx.counters, ctx.lat, d, ctx.con, ctx.run_summary);
      rebuilt = true;
    }
  } else {
    cur.translationx = 0;
    cur.translationy = 0;
  }
  // The tables of the phase: the axial ones of the homogeneous route; the
  // node sizes of the non-homogeneous phase the first time it is reached,
  // and its per-origin tables after every rebuild, and whenever the tables
  // in use were not filled for the distribution in force.
  if (cur.homogeneous) {
    if (!d.axial_tables_filled) {
      fill_axial_tables(cur, ctx.s.twoD_disp, d);
      d.axial_tables_filled = 1;
    }
  } else {
    if (!ctx.lat.deme_sizes_filled) {
      if (s.specific_density_design) {
        // The table read when the run started; its reminder about the two
        // designs comes here, where the table is first used.
        const Matrix<int>* table = ctx.density_matrix;
        GRIDELLE_BUG_ASSERT(ctx.con,
                            table != nullptr && table->rows() == ctx.lat.deme_sizes.rows() &&
                                table->cols() == ctx.lat.deme_sizes.cols(),
                            "no density matrix of the lattice's size was read at the start of the run");
        for (std::size_t i = 0; i < table->rows(); ++i)
          std::copy((*table)[i].begin(), (*table)[i].end(), ctx.lat.deme_sizes[i].begin());
        if (!s.specific_sample_design) density_design_notice(s, ctx.con);
        ctx.lat.deme_sizes_filled = true;
      } else {
        fill_deme_sizes(s, ctx.lat);
      }
    }
    if (rebuilt || !d.origin_tables.filled) fill_origin_tables(s, ctx.lat, d, ctx.con);
  }
  plain_moves(ctx);
  // The fast loop of the edge rule for the generations before the next
  // phase start, when one fits.
  ctx.gen.fast_generations =
      ctx.options.plain_moves ? nullptr : with_edge_policy(edge_rule(s), [&](auto edge) {
        using Edge = decltype(edge);
        return cur.homogeneous ? constant_route<Edge>(ctx) : weighted_route<Edge>(ctx);
      });
}

void stop_at_generation_limit(GenealogyContext& ctx) {
  const int g = ctx.gen.currentGeneration;
  const int limit = ctx.options.generation_limit;
  const PhaseValues& cur = ctx.lat.cur;
  const int ploidy = ctx.s.ploidy;
  std::string where = "Locus " + std::to_string(ctx.counters.locus);
  if (ctx.data_set > 0) where += " of data set " + std::to_string(ctx.data_set);
  std::string text = "\n(!) " + where + ": the genealogy reached generation " + std::to_string(g) + " with " +
                     std::to_string(ctx.lin.lineage_count) + " lineages left and cannot go on: generation " +
                     std::to_string(limit) +
                     (limit == kNeverGn ? " is beyond the generations the program counts (2147483647 means "
                                          "never for Gn1, Gn2 and Gn3)"
                                        : " is the generation limit of this run") +
                     ".\n";
  const std::string size = cur.homogeneous
                               ? format("Ind_Per_Pop%d=%d, %lld genes per deme", cur.phase, cur.deme_size,
                                        static_cast<long long>(cur.deme_size) * ploidy)
                               : format("the deme sizes of phase %d", cur.phase);
  text += "The lineages probably do not meet because the demes are too large (" + size +
          "): two lineages in one deme share a parent about once in as many generations as the deme has "
          "genes. Simulate smaller demes, or fewer generations in the phases with large ones.\n";
  ctx.con.error(text);
  ctx.con.flush();
  fatal(-1, "genealogy: generation limit reached");
}

namespace {
// Stops the run when generation `next` is at or beyond the limit.
inline void check_generation_limit(GenealogyContext& ctx, int next) {
  if (next >= ctx.options.generation_limit) [[unlikely]]
    stop_at_generation_limit(ctx);
}
}  // namespace

void run_generation(GenealogyContext& ctx) {
  // The counter is below the limit (at most the largest int), so the next
  // generation is formed without overflow.
  const int next = ctx.gen.currentGeneration + 1;
  check_generation_limit(ctx, next);
  if (ctx.gen.fast_generations != nullptr && !starts_phase(ctx.s, next)) {
    // Between phase starts: the fast loop picked at the phase start, for
    // this generation alone (it checks the genealogy as asked).
    ctx.gen.fast_generations(ctx, 1, next);
    return;
  }
  ctx.gen.currentGeneration = next;
  move_lineages(ctx);
  if (ctx.gen.ContSizeChange != GrowthLaw::None) ComputeDemeSize(ctx.lat, ctx.gen);
  plain_slots_and_mergers(ctx);
  if (ctx.options.verify) check_genealogy(ctx);
}

std::int64_t run_generations(GenealogyContext& ctx, std::int64_t budget) {
  std::int64_t lg = 0;
  while (ctx.lin.lineage_count > 1) {
    const int next = ctx.gen.currentGeneration + 1;
    check_generation_limit(ctx, next);
    if (ctx.gen.fast_generations != nullptr && !starts_phase(ctx.s, next)) {
      // The fast loop reads the signal itself.
      const int last = std::min(next_phase_start(ctx.s, next) - 1, ctx.options.generation_limit - 1);
      lg += ctx.gen.fast_generations(ctx, budget - lg, last);
    } else {
      lg += ctx.lin.lineage_count;
      run_generation(ctx);
      interrupted_at(ctx.gen, ctx.gen.currentGeneration);
    }
    if (ctx.gen.interrupted || lg >= budget) break;
  }
  return lg;
}

int simulate_genealogy(GenealogyContext& ctx) {
  start_locus(ctx);
  run_generations(ctx, std::numeric_limits<std::int64_t>::max());
  return ctx.gen.currentGeneration;
}

std::string verify(const GenealogyContext& ctx) {
  const LineageTables& lin = ctx.lin;
  const NodeTable& node_table = ctx.node_table;
  const int locus = ctx.counters.locus;
  const int n = lin.lineage_count;
  const int nodes = lin.highest_node;
  const int X = ctx.lat.cur.lattice_x;
  const int Y = ctx.lat.cur.lattice_y;
  if (n < 1 || nodes < n || nodes > node_table.nodes() - 2 ||
      static_cast<std::size_t>(n) >= lin.lineage_nodes.size())
    return format("%d lineages and %d nodes", n, nodes);
  int roots = 0;
  for (int i = 1; i <= nodes; ++i) {
    const NodeRecord& r = node_table(i, locus);
    if (r.parent_node == 0) ++roots;
    for (int k = 1; k <= r.child_count; ++k) {
      const int child = r.desc(k);
      if (child < 1 || child > nodes || node_table(child, locus).parent_node != i)
        return format("descendant %d of node %d does not point back to it", child, i);
    }
  }
  if (roots != n) return format("%d lineages listed, %d nodes without a parent", n, roots);
  for (int k = 1; k <= n; ++k) {
    const int node = lin.lineage_nodes[idx(k)];
    if (node < 1 || node > nodes || node_table(node, locus).parent_node != 0)
      return format("list position %d holds node %d, which is not a lineage", k, node);
    const Position& c = lin.lineage_positions[idx(k)];
    if (c.x() < 1 || c.x() > X || c.y() < 1 || c.y() > Y)
      return format("lineage %d (node %d) at (%d, %d), off the %d x %d lattice", k, node, c.x(), c.y(), X, Y);
  }
  return {};
}

void print_state(const GenealogyContext& ctx, std::ostream& os) {
  const LineageTables& lin = ctx.lin;
  const int locus = ctx.counters.locus;
  os << "generation " << ctx.gen.currentGeneration << ", locus " << locus << ", lattice "
     << ctx.lat.cur.lattice_x << " x " << ctx.lat.cur.lattice_y << ", phase " << ctx.lat.cur.phase << '\n';
  os << lin.lineage_count << " lineages (list position: node at x, y, slot):\n";
  for (int k = 1; k <= lin.lineage_count && static_cast<std::size_t>(k) < lin.lineage_nodes.size(); ++k) {
    const Position& c = lin.lineage_positions[idx(k)];
    os << "  " << k << ": " << lin.lineage_nodes[idx(k)] << " at " << c.x() << ", " << c.y() << ", "
       << lin.parent_slots[idx(k)] << '\n';
  }
  os << lin.highest_node << " nodes (node: parent, generation; descendants):\n";
  for (int i = 1; i <= lin.highest_node && i <= ctx.node_table.nodes() - 2; ++i) {
    const NodeRecord& r = ctx.node_table(i, locus);
    os << "  " << i << ": " << r.parent_node << ", " << r.generation << ";";
    for (int k = 1; k <= r.child_count; ++k) os << ' ' << r.desc(k);
    os << '\n';
  }
}

void check_genealogy(GenealogyContext& ctx) {
  const std::string what = verify(ctx);
  if (what.empty()) [[likely]]
    return;
  std::ostringstream state;
  print_state(ctx, state);
  bug_failure(ctx.con, __FILE__, __LINE__, "genealogy invariant: " + what + "\n" + state.str());
}

}  // namespace gridelle
