/*
 * Turns the sampled genes of one data set into a text file of allelic-state counts per locus and
 * population. A writer opens its file first, has count_states fill a dense table from the node
 * table, builds the whole text in memory from that table, and writes it in one go before a checked
 * close. The populations are numbered from 1 by dg2002_population, and dg2002_population_count
 * gives the upper bound that the table is sized for. The two layouts share the counting and differ
 * in how they walk the table.
 */
#include "output/dg2002.hpp"

#include <cstdint>
#include <fstream>

#include "common/fatal.hpp"
#include "common/storage.hpp"
#include "common/write_check.hpp"

namespace gridelle {

namespace {

// Counts of the sampled genes per state index j (1..K), locus (1..n_locus)
// and population (1..P), with the smallest and largest state index seen at
// each locus. Index 0 of every dimension is a spare entry.
struct StateCounts {
  int K = 0;
  int n_locus = 0;
  int P = 0;
  std::vector<std::int32_t> count;
  std::vector<std::int32_t> min_seen;  // per locus, initially K
  std::vector<std::int32_t> max_seen;  // per locus, initially 0

  // Population varies fastest, then locus, then state. With n_locus = 2 and P = 3, at(1, 2, 3) is
  // entry (1*3 + 2)*4 + 3 = 23. The factors are widened before they are multiplied, so a large
  // table does not overflow int.
  std::int32_t& at(int j, int l, int p) {
    const std::size_t idx =
        (static_cast<std::size_t>(j) * static_cast<std::size_t>(n_locus + 1) +
         static_cast<std::size_t>(l)) *
            static_cast<std::size_t>(P + 1) +
        static_cast<std::size_t>(p);
    return count[idx];
  }
};

// With K above 0, a locus where no gene is counted keeps min_seen = K and max_seen = 0; for K > 1
// or K = 1 alike the minimum then exceeds the maximum, and a loop from one to the other does
// nothing.
StateCounts count_states(Console& con, const Settings& s, const RunCounters& counters,
                         const DataSetTables& data, const NodeTable& noeud) {
  StateCounts t;
  const int K = s.Kmax - s.Kmin + 1;
  t.K = K > 0 ? K : 0;
  t.n_locus = s.n_locus;
  const int P = dg2002_population_count(s);
  t.P = P > 0 ? P : 0;
  allocate(con, t.count, static_cast<std::ptrdiff_t>(t.K + 1) * (t.n_locus + 1) * (t.P + 1),
           alloc_msg::tab3_1);
  allocate(con, t.min_seen, t.n_locus + 1, alloc_msg::ivector);
  allocate(con, t.max_seen, t.n_locus + 1, alloc_msg::ivector);
  for (int l = 0; l <= t.n_locus; ++l) {
    t.min_seen[static_cast<std::size_t>(l)] = t.K;
    t.max_seen[static_cast<std::size_t>(l)] = 0;
  }

  for (int l = 1; l <= t.n_locus; ++l) {
    for (int g = 1; g <= counters.n_genes; ++g) {
      const int state = noeud(g, l).allele;
      if (state < s.Kmin || state > s.Kmax) continue;  // outside the range: not counted
      const int pop = dg2002_population(s, data.coord_individus, g);
      if (pop < 1 || pop > t.P) continue;  // a gene off the sample grid has no population
      // State Kmin gets index 1: with Kmin = 5, state 7 gives j = 3.
      const int j = state - s.Kmin + 1;
      ++t.at(j, l, pop);
      auto& lo = t.min_seen[static_cast<std::size_t>(l)];
      auto& hi = t.max_seen[static_cast<std::size_t>(l)];
      if (j < lo) lo = j;
      if (j > hi) hi = j;
    }
  }
  return t;
}

std::filesystem::path file_path(const std::filesystem::path& dir, const std::string& name) {
  return dir.empty() ? std::filesystem::path(name) : dir / name;
}

void open_or_stop(Console& con, std::ofstream& f, const std::filesystem::path& path,
                  const char* writer) {
  f.open(path, std::ios::out | std::ios::trunc);
  if (!f) {
    con.printf("%s cannot open file: %s\n", writer, path.string().c_str());
    fatal(1, "cannot open " + path.string());
  }
}

void close_and_check(Console& con, std::ofstream& f, const std::filesystem::path& path) {
  close_or_stop(con, f, path.string(), true);
}

}  // namespace

std::string dg2002_file_name(const Settings& s, int rep) {
  return s.fichier_stepsim + std::to_string(rep) + (s.txt_extensionbool ? ".txt" : "");
}

int dg2002_population_count(const Settings& s) {
  return s.Specific_Sample_Designbool ? s.Spec_SampleSize : s.dim_sample1 * s.dim_sample2;
}

int dg2002_population(const Settings& s, const std::vector<Coord>& coord_individus, int g) {
  if (s.Specific_Sample_Designbool) {
    // Genes of one deme are consecutive: with ploidy 2 and dens_sample 10, genes 1 to 20 are
    // population 1 and gene 21 gives 20/20 + 1 = 2.
    const int per_deme = s.ploidy * s.dens_sample;
    return per_deme > 0 ? (g - 1) / per_deme + 1 : 0;
  }
  // A zero spacing would divide by zero below; the 0 returned lies outside 1..P, so count_states
  // skips the gene.
  if (s.vide_sampleX == 0 || s.vide_sampleY == 0) return 0;
  const Coord& c = coord_individus[static_cast<std::size_t>(g)];
  const int a = (c.x() - s.xmin_sample) / s.vide_sampleX;
  const int b = (c.y() - s.ymin_sample) / s.vide_sampleY;
  // With dim_sample1 = 4, the deme at a = 2, b = 1 is population 1*4 + 2 + 1 = 7.
  return b * s.dim_sample1 + a + 1;
}

void ecriture_fichiers_DG2002SMM(Console& con, const Settings& s, const RunCounters& counters,
                                 const DataSetTables& data, const NodeTable& noeud,
                                 const std::filesystem::path& dir) {
  const std::filesystem::path path = file_path(dir, dg2002_file_name(s, counters.rep));
  std::ofstream fDG2002;
  open_or_stop(con, fDG2002, path, "ecriture_fichiers_DG2002SMM()");

  StateCounts t = count_states(con, s, counters, data, noeud);
  // The design's sample size, not a sum of the counts: a gene that count_states leaves out is
  // still included in this figure.
  const int sample_size = s.dens_sample * s.ploidy;
  std::string out;
  for (int l = 1; l <= t.n_locus; ++l) {
    if (l > 1) out += '\n';
    for (int p = 1; p <= t.P; ++p) out += format(p == 1 ? "%d" : " %d", sample_size);
    out += '\n';
    // The range is taken over all populations of the locus, so the state numbers mean the same in
    // each "pop" block.
    const int lo = t.min_seen[static_cast<std::size_t>(l)];
    const int hi = t.max_seen[static_cast<std::size_t>(l)];
    for (int p = 1; p <= t.P; ++p) {
      out += "pop\n";
      for (int j = lo; j <= hi; ++j) {
        const int c = t.at(j, l, p);
        // With lo = 3, index 5 is written as state 2. AllStates adds the zero counts between lo
        // and hi, not those outside.
        if (c > 0 || s.AllStates) out += format("%d %d\n", j - lo, c);
      }
    }
  }
  fDG2002 << out;
  close_and_check(con, fDG2002, path);
}

void ecriture_fichiers_DG2002KAM(Console& con, const Settings& s, const RunCounters& counters,
                                 const DataSetTables& data, const NodeTable& noeud,
                                 const std::filesystem::path& dir) {
  const std::filesystem::path path = file_path(dir, dg2002_file_name(s, counters.rep));
  std::ofstream fDG2002;
  open_or_stop(con, fDG2002, path, "ecriture_fichiers_DG2002KAM()");

  StateCounts t = count_states(con, s, counters, data, noeud);
  std::string out;
  for (int l = 1; l <= t.n_locus; ++l) {
    for (int p = 1; p <= t.P; ++p) {
      // Walks the full range 1..K, so the range seen at the locus plays no part in this layout.
      for (int j = 1; j <= t.K; ++j) {
        const int c = t.at(j, l, p);
        if (c > 0 || s.AllStates) out += format(j == t.K ? "%d" : "%d ", c);
      }
      out += ";\n";
    }
  }
  fDG2002 << out;
  close_and_check(con, fDG2002, path);
}

void ecriture_fichiers_DG2002(Console& con, const Settings& s, const RunCounters& counters,
                              const DataSetTables& data, const NodeTable& noeud,
                              const std::filesystem::path& dir) {
  if (s.model_mut == '2' || s.model_mut == '3')
    ecriture_fichiers_DG2002KAM(con, s, counters, data, noeud, dir);
  else
    ecriture_fichiers_DG2002SMM(con, s, counters, data, noeud, dir);
}

}  // namespace gridelle
