#pragma once
// The genotypes of one sample as a Genepop file holds them: the individuals
// in file order with the deme each was sampled in, the locus names and every
// gene's allelic state. The summary statistics of the reference table read
// nothing else, so a simulated data set and a real file read back give the
// same numbers through the same code.
#include <string>
#include <vector>

#include "genealogy/node_table.hpp"
#include "mutation/data_set_tables.hpp"
#include "mutation/genotype_matrix.hpp"
#include "settings/run_counters.hpp"
#include "settings/settings.hpp"

namespace gridelle {

// One sampled individual: the deme it was sampled in and its Genepop population number (1-based).
struct SampledIndividual { int x = 0; int y = 0; int population = 0; };

// The genotypes of one sample, as a Genepop file holds them, whatever produced them (a simulated data set
// or a real file read back). The states are read through the accessors alone: they are either those of a
// data set's genotype matrix, read in place (the data set must outlive the sample), or a compact matrix of
// the sample's own. A state 0 is a missing gene.
class SampleGenotypes {
 public:
  int ploidy = 2;                                   // 1 or 2
  std::vector<SampledIndividual> individuals;       // Genepop order
  std::vector<std::string> locus_names;

  int locus_count() const { return n_locus_; }
  int individual_count() const { return static_cast<int>(individuals.size()); }
  int gene_count() const { return n_genes_; }
  // State of gene `k` (0..ploidy-1) of individual `individual` (0-based) at locus `locus` (0-based).
  int gene(int locus, int individual, int k) const { return state(locus, individual * ploidy + k); }
  // State of the gene at `at` (individual * ploidy + k) of a locus.
  int state(int locus, int at) const { return matrix()(at + 1, locus + 1); }
  // Every gene of the individual is typed at the locus.
  bool typed(int locus, int individual) const {
    for (int k = 0; k < ploidy; ++k)
      if (gene(locus, individual, k) == 0) return false;
    return true;
  }
  // Some gene is typed at the locus.
  bool locus_typed(int locus) const;
  // The states of a locus, gene by gene (individual * ploidy + k).
  std::vector<int> locus_states(int locus) const;
  void locus_states(int locus, std::vector<int>& out) const;
  std::vector<std::vector<int>> all_loci() const;

  // The states of the first loci.size() loci of `m` (genes 1..gene count of each), read in place.
  void view(const GenotypeMatrix& m, int loci);
  // A matrix of the sample's own: loci[locus][individual * ploidy + k].
  void set_loci(const std::vector<std::vector<int>>& loci);
  // One more locus, or one state changed (the sample then holds a matrix of its own).
  void add_locus(const std::vector<int>& states);
  void set_state(int locus, int at, int state);
  // Keeps the loci l with keep[l] (and their names), in order.
  void keep_loci(const std::vector<char>& keep);

 private:
  const GenotypeMatrix& matrix() const { return view_ != nullptr ? *view_ : own_; }
  const GenotypeMatrix* view_ = nullptr;
  GenotypeMatrix own_;
  int n_locus_ = 0;
  int n_genes_ = 0;
};

// The sample of the data set in ds.genotypes exactly as write_genepop writes it:
// individuals in gene order, one population per sampled deme (each deme's
// genes are consecutive), loci "locus1".."locus<n_locus>", and each gene's
// state (a state 0, which the Genepop file writes 000, reads as missing).
// The states are read in place from ds.genotypes, which must outlive the sample.
SampleGenotypes simulated_sample(const Settings& s, const RunCounters& rc, const DataSetTables& ds);

}  // namespace gridelle
