/*
 * Gives a sample's genotypes one interface over two stores: another matrix read in place, or a
 * matrix of the sample's own. The editing calls share one route: states are unpacked into plain
 * vectors, changed, and repacked by set_loci, which also ends a view. simulated_sample fills the
 * individuals before it calls view, because view derives the gene count from them.
 */
#include "statistics/sample_genotypes.hpp"

#include <algorithm>
#include <cstddef>

namespace gridelle {

namespace {

// The narrowest matrix width for the states of `loci`.
int width_of(const std::vector<std::vector<int>>& loci) {
  // Starting at 1 gives a sample without loci a width too. Empty loci are skipped because they
  // have no smallest or largest element to dereference.
  int width = 1;
  for (const std::vector<int>& l : loci)
    if (!l.empty())
      width = std::max(width, GenotypeMatrix::width_for(*std::min_element(l.begin(), l.end()),
                                                        *std::max_element(l.begin(), l.end())));
  return width;
}

}  // namespace

bool SampleGenotypes::locus_typed(int locus) const {
  for (int at = 0; at < n_genes_; ++at)
    if (state(locus, at) != 0) return true;
  return false;
}

void SampleGenotypes::locus_states(int locus, std::vector<int>& out) const {
  out.resize(static_cast<std::size_t>(n_genes_));
  for (int at = 0; at < n_genes_; ++at) out[static_cast<std::size_t>(at)] = state(locus, at);
}

std::vector<int> SampleGenotypes::locus_states(int locus) const {
  std::vector<int> out;
  locus_states(locus, out);
  return out;
}

std::vector<std::vector<int>> SampleGenotypes::all_loci() const {
  std::vector<std::vector<int>> out(static_cast<std::size_t>(n_locus_));
  for (int l = 0; l < n_locus_; ++l) locus_states(l, out[static_cast<std::size_t>(l)]);
  return out;
}

void SampleGenotypes::view(const GenotypeMatrix& m, int loci) {
  view_ = &m;
  own_ = GenotypeMatrix();
  n_locus_ = loci;
  // Needs `individuals` filled and `ploidy` set beforehand: 30 diploid individuals give 60 genes.
  n_genes_ = individual_count() * ploidy;
}

void SampleGenotypes::set_loci(const std::vector<std::vector<int>>& loci) {
  view_ = nullptr;
  n_locus_ = static_cast<int>(loci.size());
  // The first locus fixes the gene count for all, so the others must not be shorter.
  n_genes_ = loci.empty() ? individual_count() * ploidy : static_cast<int>(loci.front().size());
  own_.start(n_genes_, n_locus_, width_of(loci));
  for (int l = 0; l < n_locus_; ++l) {
    const std::vector<int>& a = loci[static_cast<std::size_t>(l)];
    own_.store(l + 1, [&](int g) { return a[static_cast<std::size_t>(g - 1)]; });
  }
}

void SampleGenotypes::add_locus(const std::vector<int>& states) {
  std::vector<std::vector<int>> loci = all_loci();
  loci.push_back(states);
  set_loci(loci);
}

void SampleGenotypes::set_state(int locus, int at, int state) {
  // Repacked whole because the new state may need a wider matrix, and a viewed matrix is const.
  // Each call therefore copies every locus.
  std::vector<std::vector<int>> loci = all_loci();
  loci[static_cast<std::size_t>(locus)][static_cast<std::size_t>(at)] = state;
  set_loci(loci);
}

void SampleGenotypes::keep_loci(const std::vector<char>& keep) {
  std::vector<std::string> names;
  std::vector<std::vector<int>> loci;
  for (int l = 0; l < n_locus_; ++l)
    if (keep[static_cast<std::size_t>(l)]) {
      // Names may run out before the loci do; a kept locus beyond them simply adds no name.
      if (static_cast<std::size_t>(l) < locus_names.size()) names.push_back(locus_names[static_cast<std::size_t>(l)]);
      loci.push_back(locus_states(l));
    }
  locus_names = std::move(names);
  set_loci(loci);
}

SampleGenotypes simulated_sample(const Settings& s, const RunCounters& rc, const DataSetTables& ds) {
  SampleGenotypes out;
  const int ploidy = s.ploidy;
  out.ploidy = ploidy;
  const int per_deme = ploidy * s.sampled_per_deme;
  const int n_ind = rc.n_genes / ploidy;
  out.individuals.reserve(static_cast<std::size_t>(n_ind));
  int population = 0;
  for (int g = 1; g <= rc.n_genes; g += ploidy) {
    // With ploidy 2 and 10 individuals per deme, per_deme is 20 and the population number rises at
    // genes 1, 21, 41.
    if (g == 1 || (g - 1) % per_deme == 0) ++population;
    const Coord& c = ds.sample_positions[static_cast<std::size_t>(g)];
    out.individuals.push_back({c.x(), c.y(), population});
  }
  out.locus_names.reserve(static_cast<std::size_t>(s.n_locus));
  for (int l = 1; l <= s.n_locus; ++l) out.locus_names.push_back("locus" + std::to_string(l));
  out.view(ds.genotypes, s.n_locus);
  return out;
}

}  // namespace gridelle
