/*
 * Tallies the sampled genes by allelic state, locus and population, then formats the tally in one
 * of two text layouts. dg2002_counts sizes its table from the population count and places each
 * gene with dg2002_population. The writers read the finished table, gather their text in one
 * string and send it to the stream at the end.
 */
#include "output/dg2002.hpp"

#include <string>

#include "common/storage.hpp"

namespace gridelle {

int dg2002_population_count(const Settings& s) {
  return s.specific_sample_design ? s.Spec_SampleSize : s.dim_sample1 * s.dim_sample2;
}

int dg2002_population(const Settings& s, const std::vector<Coord>& sample_positions, int g) {
  if (s.specific_sample_design) {
    const int per_deme = s.ploidy * s.sampled_per_deme;
    // With ploidy 2 and 5 individuals per deme, genes 1 to 10 fall in population 1 and gene 11 in
    // population 2.
    return per_deme > 0 ? (g - 1) / per_deme + 1 : 0;
  }
  // Guards the divisions below; the 0 makes dg2002_counts skip the gene.
  if (s.sample_spacing_x == 0 || s.sample_spacing_y == 0) return 0;
  const Coord& c = sample_positions[static_cast<std::size_t>(g)];
  // With xmin_sample 3, spacing 2 and dim_sample1 4, a deme at x = 7 in the second row has a = 2
  // and b = 1, hence population 1 * 4 + 2 + 1 = 7.
  const int a = (c.x() - s.xmin_sample) / s.sample_spacing_x;
  const int b = (c.y() - s.ymin_sample) / s.sample_spacing_y;
  return b * s.dim_sample1 + a + 1;
}

bool dg2002_count_vector_layout(const Settings& s) {
  return labels_states(s.model_mut);
}

Dg2002Counts dg2002_counts(Console& con, const Settings& s, const RunCounters& counters,
                           const DataSetTables& data) {
  Dg2002Counts t;
  const int K = data.Kmax - data.Kmin + 1;
  t.K = K > 0 ? K : 0;
  t.n_locus = s.n_locus;
  const int P = dg2002_population_count(s);
  t.P = P > 0 ? P : 0;
  allocate(con, t.count, static_cast<std::ptrdiff_t>(t.K + 1) * (t.n_locus + 1) * (t.P + 1),
           alloc_msg::tab3_1);
  allocate(con, t.min_seen, t.n_locus + 1, alloc_msg::ivector);
  allocate(con, t.max_seen, t.n_locus + 1, alloc_msg::ivector);
  for (int l = 0; l <= t.n_locus; ++l) {
    // Inverted start values: for K of at least 1, a locus with no counted gene keeps lo above hi,
    // and the size-based writer's state loop does not run.
    t.min_seen[static_cast<std::size_t>(l)] = t.K;
    t.max_seen[static_cast<std::size_t>(l)] = 0;
  }

  for (int l = 1; l <= t.n_locus; ++l) {
    for (int g = 1; g <= counters.n_genes; ++g) {
      const int state = data.genotypes(g, l);
      if (state < data.Kmin || state > data.Kmax) continue;  // outside the range: not counted
      const int pop = dg2002_population(s, data.sample_positions, g);
      if (pop < 1 || pop > t.P) continue;  // a gene off the sample grid has no population
      const int j = state - data.Kmin + 1;
      ++t.count[t.index(j, l, pop)];
      auto& lo = t.min_seen[static_cast<std::size_t>(l)];
      auto& hi = t.max_seen[static_cast<std::size_t>(l)];
      if (j < lo) lo = j;
      if (j > hi) hi = j;
    }
  }
  return t;
}

void write_dg2002_size_based(std::ostream& out, const Settings& s, const Dg2002Counts& t) {
  const int sample_size = s.sampled_per_deme * s.ploidy;
  std::string text;
  for (int l = 1; l <= t.n_locus; ++l) {
    if (l > 1) text += '\n';
    for (int p = 1; p <= t.P; ++p) text += format(p == 1 ? "%d" : " %d", sample_size);
    text += '\n';
    const int lo = t.min_seen[static_cast<std::size_t>(l)];
    const int hi = t.max_seen[static_cast<std::size_t>(l)];
    for (int p = 1; p <= t.P; ++p) {
      text += "pop\n";
      for (int j = lo; j <= hi; ++j) {
        const int c = t.at(j, l, p);
        if (c > 0 || s.AllStates) text += format("%d %d\n", j - lo, c);
      }
    }
  }
  out << text;
}

void write_dg2002_count_vectors(std::ostream& out, const Settings& s, const Dg2002Counts& t) {
  std::string text;
  for (int l = 1; l <= t.n_locus; ++l) {
    for (int p = 1; p <= t.P; ++p) {
      for (int j = 1; j <= t.K; ++j) {
        const int c = t.at(j, l, p);
        if (c > 0 || s.AllStates) text += format(j == t.K ? "%d" : "%d ", c);
      }
      text += ";\n";
    }
  }
  out << text;
}

}  // namespace gridelle
