#include "statistics/sample_genotypes.hpp"

#include <cstddef>

namespace gridelle {

SampleGenotypes simulated_sample(const Settings& s, const RunCounters& rc, const DataSetTables& ds) {
  SampleGenotypes out;
  const int ploidy = s.ploidy;
  out.ploidy = ploidy;
  const int per_deme = ploidy * s.sampled_per_deme;
  const int n_ind = rc.n_genes / ploidy;
  out.individuals.reserve(static_cast<std::size_t>(n_ind));
  int population = 0;
  for (int g = 1; g <= rc.n_genes; g += ploidy) {
    if (g == 1 || (g - 1) % per_deme == 0) ++population;
    const Coord& c = ds.sample_positions[static_cast<std::size_t>(g)];
    out.individuals.push_back({c.x(), c.y(), population});
  }
  out.locus_names.reserve(static_cast<std::size_t>(s.n_locus));
  out.alleles.resize(static_cast<std::size_t>(s.n_locus));
  for (int l = 1; l <= s.n_locus; ++l) {
    out.locus_names.push_back("locus" + std::to_string(l));
    std::vector<int>& a = out.alleles[static_cast<std::size_t>(l - 1)];
    a.resize(static_cast<std::size_t>(n_ind * ploidy));
    for (int g = 1; g <= n_ind * ploidy; ++g) a[static_cast<std::size_t>(g - 1)] = ds.genotypes(g, l);
  }
  return out;
}

}  // namespace gridelle
