#pragma once
// A small world for the lattice, dispersal and genealogy tests: settings of
// one run, with the values the settings checks derive, and every table a
// genealogy needs.
#include <memory>
#include <sstream>

#include "common/console.hpp"
#include "dispersal/dispersal_state.hpp"
#include "dispersal/empirical_dispersal.hpp"
#include "genealogy/genealogy.hpp"
#include "genealogy/lineages.hpp"
#include "genealogy/node_table.hpp"
#include "genealogy/phases.hpp"
#include "input/density_matrix.hpp"
#include "input/settings_checks.hpp"
#include "lattice/lattice.hpp"
#include "mutation/data_set_tables.hpp"
#include "random/mtrand.hpp"
#include "settings/run_counters.hpp"
#include "settings/settings.hpp"
#include "support/config_codes.hpp"

namespace gridelle::testing {

// Settings of a one-phase run on an X x Y lattice: every later phase never
// starts. The sample is a single node (1, 1) of `individuals` individuals.
inline Settings one_phase(int X, int Y, int deme_size, char code, int edge = 0) {
  Settings s;
  s.data_set_count = 1;
  s.n_locus = 1;
  s.ploidy = 1;
  s.is_diploid = false;
  s.EdgeEffect = edge_of_number(edge);
  s.max_lattice_x = X;
  s.max_lattice_y = Y;
  s.dim_sample1 = 1;
  s.dim_sample2 = 1;
  s.xmin_sample = 1;
  s.ymin_sample = 1;
  s.sampled_per_deme = 1;
  s.sample_spacing = 1;
  for (auto& ph : s.phase) {
    ph.deme_size = deme_size;
    ph.phase_lattice_x = X;
    ph.phase_lattice_y = Y;
    ph.void_period = 1;
    ph.zone_void_period = 1;
    set_kernel(ph, code);
    ph.emigration_rate = 0.5;
    ph.GeoG = 0.5;
    ph.DX_max = 3;
    ph.Pareto_Shape = 2.0;
  }
  s.Gn1 = s.Gn2 = s.Gn3 = kNeverGn;
  return s;
}

// The values the settings checks derive: sample_spacing_x/Y, homogeneous<p>,
// all_phases_homogeneous and origin_slot_period.
inline void derive(Settings& s) {
  s.sample_spacing_y = s.phase[0].phase_lattice_y == 1 ? 1 : s.sample_spacing;
  s.sample_spacing_x = s.phase[0].phase_lattice_x == 1 ? 1 : s.sample_spacing;
  s.phase[0].homogeneous = !s.specific_density_design && !s.phase[0].zone && s.phase[0].void_period == 1;
  for (int p = 1; p < 4; ++p) s.phase[p].homogeneous = !s.phase[p].zone && s.phase[p].void_period == 1;
  s.all_phases_homogeneous =
      (!s.specific_density_design && s.phase[0].homogeneous &&
       ((s.phase[1].homogeneous && s.phase[2].homogeneous && s.phase[3].homogeneous) || s.Gn1 == kNeverGn))
          ? 1
          : 0;
  s.origin_slot_period = 0;
  if (!s.all_phases_homogeneous) {
    if (!s.specific_density_design && !s.phase[0].zone && !s.phase[0].homogeneous)
      s.origin_slot_period = s.phase[0].void_period;
    for (int p = 1; p < 4; ++p)
      if (!s.phase[p].zone && !s.phase[p].homogeneous && s.phase[p].void_period > s.origin_slot_period &&
          s.Gn(p) < 2147483646)
        s.origin_slot_period = s.phase[p].void_period;
    if (s.origin_slot_period == 0)
      s.origin_slot_period = s.max_lattice_x > s.max_lattice_y ? s.max_lattice_x : s.max_lattice_y;
  }
  derive_size_changes(s);
}

struct World {
  Settings s;
  RunCounters counters;
  DataSetTables ds;
  NodeTable node_table;
  LineageTables lin;
  LatticeState lat;
  DispersalState disp;
  GenealogyState gen;
  EmpiricalDispersal emp;
  MTRand rng;
  std::ostringstream out, err, run_summary;
  std::istringstream in;
  Console con{out, err, in, false};
  Matrix<int> density_matrix;  // Specific_Density_Design: read from the working directory
  std::unique_ptr<GenealogyContext> ctx_;

  explicit World(const Settings& settings, std::uint32_t seed = 12345) : s(settings), rng(seed) {
    derive(s);
    counters.rep = 1;
    counters.locus = 1;
    const int per_node = s.sampled_per_deme * s.ploidy;
    counters.n_genes =
        s.specific_sample_design ? per_node * s.Spec_SampleSize : per_node * s.dim_sample1 * s.dim_sample2;
    counters.largest_side = s.max_lattice_x > s.max_lattice_y ? s.max_lattice_x : s.max_lattice_y;
    node_table.allocate_one_locus(con, counters.n_genes);
    ds.sample_positions.assign(static_cast<std::size_t>(2 * counters.n_genes + 2), Coord{});
    lin.allocate(con, counters.n_genes);
    lat.allocate(con, s);
    if (s.effective_dispersal)
      emp.start_data_set(con, counters.largest_side, s.max_lattice_x, s.max_lattice_y);
    read_run_density_matrix(s, con, density_matrix);
    ctx_ = std::make_unique<GenealogyContext>(
        GenealogyContext{s, counters, ds, node_table, lin, lat, disp, gen, emp, rng, con, run_summary});
    ctx_->density_matrix = &density_matrix;
  }
  GenealogyContext& ctx() { return *ctx_; }

  // The list position that node `node`, a lineage at the start of the
  // generation just run, now shares: its own, or that of the node it merged
  // into (which took its position and slot). 0 when there is none.
  int list_position_after_mergers(int node) const {
    for (int guard = 0; node != 0 && guard <= lin.highest_node; ++guard) {
      if (const int k = lin.list_position(node); k != 0) return k;
      node = node_table(node, counters.locus).parent_node;
    }
    return 0;
  }

  // A new locus attempt: fresh node records (those of one locus, as a data
  // set holds them) and lineage tables.
  void new_locus(int locus) {
    counters.locus = locus;
    node_table.follow(locus);
    reset_locus_nodes(node_table, counters.n_genes, locus);
    lin.allocate(con, counters.n_genes);
  }
};

}  // namespace gridelle::testing
