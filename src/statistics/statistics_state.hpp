#pragma once
// State of the genetic statistics of a data set: the per-locus result
// arrays, their means over the loci (…_moy), the identity tables by distance
// class and deme pair. The files they are written to are held apart
// (output/run_files.hpp).
// What the data sets add up to over the run is kept apart (run_sums.hpp).
//
// Per-locus arrays and the rows of Q1 are indexed by locus 1..n_locus (two
// spare entries). Distance classes are indexed from 0.
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "common/console.hpp"
#include "common/storage.hpp"
#include "settings/settings.hpp"
#include "statistics/run_sums.hpp"

namespace gridelle {

// Allele frequencies per locus over a range of states lo..hi shared by the
// loci (every state the statistics count fits, negative ones included).
struct FreqTable {
  int lo = 0;
  int hi = -1;  // empty when hi < lo
  Matrix<double> m;  // rows 0..n_locus, column s - lo

  bool holds(int s) const { return s >= lo && s <= hi; }
  double& at(int locus, int s) {
    return m[static_cast<std::size_t>(locus)][static_cast<std::size_t>(s - lo)];
  }
  double at(int locus, int s) const {
    return m[static_cast<std::size_t>(locus)][static_cast<std::size_t>(s - lo)];
  }
};

// A table over pairs of sampled demes, [x1][y1][x2][y2] with sample indices
// x in 0..dim_sample1-1 and y in 0..dim_sample2-1, stored in one block.
template <class T>
struct DemePairTable {
  int d1 = 0;
  int d2 = 0;
  std::vector<T> v;

  std::size_t cells() const { return v.size(); }
  std::size_t index(int x1, int y1, int x2, int y2) const {
    return ((static_cast<std::size_t>(x1) * static_cast<std::size_t>(d2) +
             static_cast<std::size_t>(y1)) *
                static_cast<std::size_t>(d1) +
            static_cast<std::size_t>(x2)) *
               static_cast<std::size_t>(d2) +
           static_cast<std::size_t>(y2);
  }
  T& operator()(int x1, int y1, int x2, int y2) { return v[index(x1, y1, x2, y2)]; }
  const T& operator()(int x1, int y1, int x2, int y2) const { return v[index(x1, y1, x2, y2)]; }
};

struct StatisticsState {
  // --- Per-locus results of the current data set (index 1..n_locus). ---
  std::vector<double> hetero, HexpNei, DeltaH, Var, M, fis, Qind2;
  FreqTable freq;

  // --- Identity by distance class (0..n_classes-1). ---
  // n_classes covers every class a pair can fall in, the classes measured
  // the other way round a circular lattice included.
  int n_classes = 0;
  Matrix<double> Q1;                // [locus][class], current data set
  std::vector<double> Q1_mean;      // mean over the loci of the data set
  // Pairs of sampled genes per class in the current data set (the same at
  // every locus): 0 marks a class whose identity is not defined.
  std::vector<std::int64_t> Q1_pairs;

  // --- Identity between sampled demes. ---
  std::vector<DemePairTable<double>> QMatrix;  // [locus - 1], current data set
  DemePairTable<double> QMatrix_mean;          // mean over loci

  // --- Accumulators over the loci of the current data set (reset_means). ---
  double hetero_mean = 0, HexpNei_mean = 0, DeltaH_mean = 0, Var_mean = 0, M_mean = 0;
  double fis_mean = 0, fis_mean_numer = 0, fis_mean_denom = 0, Qpop_mean = 0, Qind_mean = 0;
  std::int64_t coa_time_sum = 0;     // sum of within-individual coalescence generations (each up to 2^31 - 2)
  std::int32_t coa_individuals = 0;  // individuals counted in coa_time_sum
  double coa_time_mean = 0;

  // Work space of within_individual_coalescence, kept to avoid allocating per locus:
  // the lineage of the second gene of an individual is marked with the
  // current epoch.
  std::vector<std::uint32_t> lineage_mark;
  std::uint32_t lineage_epoch = 0;
};

// Largest sampled-deme or lattice extent that the distance classes are
// reported up to: max(dim_sample1, dim_sample2, phase_lattice_x0).
int distance_extent(const Settings& s);

// Number of distance classes the tables hold (every class a pair of sampled
// genes can be counted in).
int distance_class_count(const Settings& s);

// Cells of a table over pairs of sampled demes.
std::size_t deme_pair_cells(const Settings& s);

// The run sums at 0, with a cell per distance class (regular sample design)
// and per deme pair (Prob_Id_Matrix with a regular sample design).
// Storage that cannot be had stops the run as the other tables do.
template <class Sum>
void start_run_totals(Console& con, RunTotals<Sum>& t, const Settings& s) {
  const bool regular = !s.specific_sample_design;
  try {
    t.reset(regular ? static_cast<std::size_t>(distance_class_count(s)) : 0,
            regular && s.Prob_Id_Matrix ? deme_pair_cells(s) : 0);
  } catch (const std::bad_alloc&) {
    nrerror(con, alloc_msg::dvector);
  }
}

// Tables of one data set: the per-locus arrays, Q1 and Q1_mean (regular sample
// design), QMatrix and QMatrix_mean (Prob_Id_Matrix with a regular sample
// design), all 0. The frequency table is sized when it is filled.
void allocate_dataset_statistics(Console& con, StatisticsState& st, const Settings& s);

// Creates, zero-filled, any table the computations of a data set need that
// is missing or too small for the settings (a table that fits is left as it
// is), so that no computation writes outside a table.
void ensure_statistics_tables(Console& con, StatisticsState& st, const Settings& s);

}  // namespace gridelle
