/*
 * Derives table sizes from the settings and creates the tables of a data set. Locus tables get
 * n_locus + 2 entries for 1-based indexing, distance tables one entry per class, and deme-pair
 * tables the square of the sampled area. allocate_dataset_statistics starts everything afresh,
 * while ensure_statistics_tables adds only what is absent or too small.
 */
#include "statistics/statistics_state.hpp"

#include <algorithm>

namespace gridelle {

namespace {

int at_least_one(int v) { return v < 1 ? 1 : v; }

DemePairTable<double> deme_pair_table(Console& con, const Settings& s) {
  DemePairTable<double> t;
  t.d1 = std::max(0, s.dim_sample1);
  t.d2 = std::max(0, s.dim_sample2);
  // Widened before multiplying: 200 by 300 sampled demes give a side of 60000 and 3.6e9 cells,
  // beyond a 32-bit int.
  const std::ptrdiff_t side = static_cast<std::ptrdiff_t>(t.d1) * t.d2;
  allocate(con, t.v, side * side, alloc_msg::dvector);
  return t;
}

}  // namespace

int distance_extent(const Settings& s) {
  return std::max({s.dim_sample1, s.dim_sample2, s.phase[0].phase_lattice_x});
}

int distance_class_count(const Settings& s) {
  // Classes 0..D+1 with D = distance_extent; the class measured the other way
  // round a circular lattice reaches phase_lattice_x0 / sample_spacing_x along rows and
  // phase_lattice_y0 / sample_spacing_y along columns, and the latter can exceed D.
  const int D = distance_extent(s);
  const int row_wrap = s.phase[0].phase_lattice_x / at_least_one(s.sample_spacing_x);
  const int col_wrap = s.phase[0].phase_lattice_y / at_least_one(s.sample_spacing_y);
  // With an extent of 10, a lattice 40 high and spacing 1, D + 2 is 12 but the columns need
  // classes 0..40, so the result is 41.
  return std::max({D + 2, row_wrap + 1, col_wrap + 1, 1});
}

std::size_t deme_pair_cells(const Settings& s) {
  const std::size_t side =
      static_cast<std::size_t>(std::max(0, s.dim_sample1)) * static_cast<std::size_t>(std::max(0, s.dim_sample2));
  return side * side;
}

void allocate_dataset_statistics(Console& con, StatisticsState& st, const Settings& s) {
  const std::ptrdiff_t per_locus = static_cast<std::ptrdiff_t>(s.n_locus) + 2;
  for (std::vector<double>* v :
       {&st.hetero, &st.HexpNei, &st.DeltaH, &st.Var, &st.M, &st.fis, &st.Qind2})
    allocate(con, *v, per_locus, alloc_msg::dvector);
  st.freq = FreqTable{};
  st.n_classes = distance_class_count(s);
  // Cleared before the design test, so that a change to a specific sample design leaves no old
  // tables behind.
  st.Q1.release();
  st.Q1_mean.clear();
  st.QMatrix.clear();
  st.QMatrix_mean = DemePairTable<double>{};
  if (s.specific_sample_design) return;
  st.Q1.allocate(con, per_locus, st.n_classes, alloc_msg::dmatrix1, alloc_msg::dmatrix2);
  allocate(con, st.Q1_mean, st.n_classes, alloc_msg::dvector);
  if (s.Prob_Id_Matrix) {
    st.QMatrix_mean = deme_pair_table(con, s);
    try {
      // Every locus starts as a copy of the zeroed mean table.
      st.QMatrix.assign(static_cast<std::size_t>(std::max(0, s.n_locus)), st.QMatrix_mean);
    } catch (const std::bad_alloc&) {
      nrerror(con, alloc_msg::dvector);
    }
  }
}

void ensure_statistics_tables(Console& con, StatisticsState& st, const Settings& s) {
  const std::size_t per_locus = static_cast<std::size_t>(std::max(0, s.n_locus)) + 2;
  // resize keeps the values already present and zeroes only the added entries.
  for (std::vector<double>* v :
       {&st.hetero, &st.HexpNei, &st.DeltaH, &st.Var, &st.M, &st.fis, &st.Qind2})
    if (v->size() < per_locus) v->resize(per_locus, 0.0);
  if (st.n_classes < 1) st.n_classes = distance_class_count(s);
  const std::size_t classes = static_cast<std::size_t>(st.n_classes);
  if (st.Q1.rows() < per_locus || st.Q1.cols() < classes)
    st.Q1.allocate(con, static_cast<std::ptrdiff_t>(per_locus), st.n_classes, alloc_msg::dmatrix1,
                   alloc_msg::dmatrix2);
  if (st.Q1_mean.size() < classes) st.Q1_mean.resize(classes, 0.0);
}

}  // namespace gridelle
