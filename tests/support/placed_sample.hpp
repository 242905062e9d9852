#pragma once
// A data set written by hand for the writers' tests: sampled demes at given
// (x, y), `per_deme` individuals each (the genes of a diploid individual
// consecutive), and the state of every gene at every locus in the node table
// and the genotype matrix.
#include <cstddef>
#include <sstream>
#include <utility>
#include <vector>

#include "common/console.hpp"
#include "genealogy/node_table.hpp"
#include "mutation/data_set_tables.hpp"
#include "mutation/mutation.hpp"
#include "settings/run_counters.hpp"
#include "settings/settings.hpp"

namespace gridelle::testing {

struct PlacedSample {
  std::ostringstream out, err;
  std::istringstream in;
  Console con{out, err, in, false};
  Settings s;
  RunCounters rc;
  DataSetTables ds;
  NodeTable node_table;

  // states[l - 1][g - 1] is gene g at locus l.
  PlacedSample(bool diploid, const std::vector<std::pair<int, int>>& demes, int per_deme,
               const std::vector<std::vector<int>>& states) {
    s.is_diploid = diploid;
    s.ploidy = diploid ? 2 : 1;
    s.sampled_per_deme = per_deme;
    s.n_locus = static_cast<int>(states.size());
    rc.n_genes = s.ploidy * per_deme * static_cast<int>(demes.size());
    ds.sample_positions.assign(static_cast<std::size_t>(2 * rc.n_genes + 2), Coord{});
    for (int g = 1; g <= rc.n_genes; ++g) {
      const auto& [x, y] = demes[static_cast<std::size_t>((g - 1) / (s.ploidy * per_deme))];
      ds.sample_positions[static_cast<std::size_t>(g)].set(x, y);
    }
    node_table.allocate(con, rc.n_genes, s.n_locus);
    node_table.reset_all(rc.n_genes, s.n_locus);
    for (int l = 1; l <= s.n_locus; ++l)
      for (int g = 1; g <= rc.n_genes; ++g)
        node_table(g, l).allele = states[static_cast<std::size_t>(l - 1)][static_cast<std::size_t>(g - 1)];
    store_sampled_states(ds, node_table, rc.n_genes, s.n_locus);
  }
};

}  // namespace gridelle::testing
