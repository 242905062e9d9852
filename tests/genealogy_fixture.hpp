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
inline Settings one_phase(int X, int Y, int dens, char code, int edge = 0) {
  Settings s;
  s.repet = 1;
  s.n_locus = 1;
  s.ploidy = 1;
  s.diploidebool = false;
  s.EdgeEffect = edge_of_number(edge);
  s.dim_reseau1 = X;
  s.dim_reseau2 = Y;
  s.dim_sample1 = 1;
  s.dim_sample2 = 1;
  s.xmin_sample = 1;
  s.ymin_sample = 1;
  s.dens_sample = 1;
  s.vide_sample = 1;
  for (auto& ph : s.phase) {
    ph.dens = dens;
    ph.dimRes1G = X;
    ph.dimRes2G = Y;
    ph.vide = 1;
    ph.vide_zone = 1;
    set_kernel(ph, code);
    ph.Mig = 0.5;
    ph.GeoG = 0.5;
    ph.DX_max = 3;
    ph.Pareto_Shape = 2.0;
  }
  s.Gn1 = s.Gn2 = s.Gn3 = kNeverGn;
  return s;
}

// The values the settings checks derive: vide_sampleX/Y, fixe<p>,
// fixe_global and sym.
inline void derive(Settings& s) {
  s.vide_sampleY = s.phase[0].dimRes2G == 1 ? 1 : s.vide_sample;
  s.vide_sampleX = s.phase[0].dimRes1G == 1 ? 1 : s.vide_sample;
  s.phase[0].fixe = !s.Specific_Density_Designbool && !s.phase[0].zone && s.phase[0].vide == 1;
  for (int p = 1; p < 4; ++p) s.phase[p].fixe = !s.phase[p].zone && s.phase[p].vide == 1;
  s.fixe_global = (!s.Specific_Density_Designbool && s.phase[0].fixe &&
                   ((s.phase[1].fixe && s.phase[2].fixe && s.phase[3].fixe) || s.Gn1 == kNeverGn))
                      ? 1
                      : 0;
  s.sym = 0;
  if (!s.fixe_global) {
    if (!s.Specific_Density_Designbool && !s.phase[0].zone && !s.phase[0].fixe) s.sym = s.phase[0].vide;
    for (int p = 1; p < 4; ++p)
      if (!s.phase[p].zone && !s.phase[p].fixe && s.phase[p].vide > s.sym && s.Gn(p) < 2147483646)
        s.sym = s.phase[p].vide;
    if (s.sym == 0) s.sym = s.dim_reseau1 > s.dim_reseau2 ? s.dim_reseau1 : s.dim_reseau2;
  }
  derive_size_changes(s);
}

struct World {
  Settings s;
  RunCounters counters;
  DataSetTables ds;
  NodeTable noeud;
  LineageTables lin;
  LatticeState lat;
  DispersalState disp;
  GenealogyState gen;
  EmpiricalDispersal emp;
  MTRand alea;
  std::ostringstream out, err, simulpars;
  std::istringstream in;
  Console con{out, err, in, false};
  Matrix<int> density_matrix;  // Specific_Density_Design: read from the working directory
  std::unique_ptr<GenealogyContext> ctx_;

  explicit World(const Settings& settings, std::uint32_t seed = 12345) : s(settings), alea(seed) {
    derive(s);
    counters.rep = 1;
    counters.locus = 1;
    const int per_node = s.dens_sample * s.ploidy;
    counters.n_genes = s.Specific_Sample_Designbool ? per_node * s.Spec_SampleSize
                                                    : per_node * s.dim_sample1 * s.dim_sample2;
    counters.grande_dim = s.dim_reseau1 > s.dim_reseau2 ? s.dim_reseau1 : s.dim_reseau2;
    noeud.allocate(con, counters.n_genes, s.n_locus);
    ds.coord_individus.assign(static_cast<std::size_t>(2 * counters.n_genes + 2), Coord{});
    lin.allocate(con, counters.n_genes);
    lat.allocate(con, s);
    if (s.effective_disp) emp.start_data_set(con, counters.grande_dim, s.dim_reseau1, s.dim_reseau2);
    read_run_density_matrix(s, con, density_matrix);
    ctx_ = std::make_unique<GenealogyContext>(GenealogyContext{
        s, counters, ds, noeud, lin, lat, disp, gen, emp, alea, con, simulpars});
    ctx_->density_matrix = &density_matrix;
  }
  GenealogyContext& ctx() { return *ctx_; }

  // The list position that node `node`, a lineage at the start of the
  // generation just run, now shares: its own, or that of the node it merged
  // into (which took its position and slot). 0 when there is none.
  int list_position_after_mergers(int node) const {
    for (int guard = 0; node != 0 && guard <= lin.nbre_noeud_existant; ++guard) {
      if (const int k = lin.list_position(node); k != 0) return k;
      node = noeud(node, counters.locus).ancetre;
    }
    return 0;
  }

  // A new locus attempt: fresh node records and lineage tables.
  void new_locus(int locus) {
    counters.locus = locus;
    ini_struct_noeud2(noeud, counters.n_genes, locus);
    lin.allocate(con, counters.n_genes);
  }
};

}  // namespace gridelle::testing
