#include "statistics/statistics_state.hpp"

#include <algorithm>

namespace gridelle {

namespace {

int at_least_one(int v) { return v < 1 ? 1 : v; }

DemePairTable<double> deme_pair_table(Console& con, const Settings& s) {
  DemePairTable<double> t;
  t.d1 = std::max(0, s.dim_sample1);
  t.d2 = std::max(0, s.dim_sample2);
  const std::ptrdiff_t side = static_cast<std::ptrdiff_t>(t.d1) * t.d2;
  allocate(con, t.v, side * side, alloc_msg::dvector);
  return t;
}

}  // namespace

int distance_extent(const Settings& s) {
  return std::max({s.dim_sample1, s.dim_sample2, s.phase[0].dimRes1G});
}

int distance_class_count(const Settings& s) {
  // Classes 0..D+1 with D = distance_extent; the class measured the other way
  // round a circular lattice reaches dimRes1G0 / vide_sampleX along rows and
  // dimRes2G0 / vide_sampleY along columns, and the latter can exceed D.
  const int D = distance_extent(s);
  const int row_wrap = s.phase[0].dimRes1G / at_least_one(s.vide_sampleX);
  const int col_wrap = s.phase[0].dimRes2G / at_least_one(s.vide_sampleY);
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
  st.Q1.release();
  st.Q1_moy.clear();
  st.QMatrix.clear();
  st.QMatrix_Moy = DemePairTable<double>{};
  if (s.Specific_Sample_Designbool) return;
  st.Q1.allocate(con, per_locus, st.n_classes, alloc_msg::dmatrix1, alloc_msg::dmatrix2);
  allocate(con, st.Q1_moy, st.n_classes, alloc_msg::dvector);
  if (s.Prob_Id_Matrix) {
    st.QMatrix_Moy = deme_pair_table(con, s);
    try {
      st.QMatrix.assign(static_cast<std::size_t>(std::max(0, s.n_locus)), st.QMatrix_Moy);
    } catch (const std::bad_alloc&) {
      nrerror(con, alloc_msg::dvector);
    }
  }
}

void ensure_statistics_tables(Console& con, StatisticsState& st, const Settings& s) {
  const std::size_t per_locus = static_cast<std::size_t>(std::max(0, s.n_locus)) + 2;
  for (std::vector<double>* v :
       {&st.hetero, &st.HexpNei, &st.DeltaH, &st.Var, &st.M, &st.fis, &st.Qind2})
    if (v->size() < per_locus) v->resize(per_locus, 0.0);
  if (st.n_classes < 1) st.n_classes = distance_class_count(s);
  const std::size_t classes = static_cast<std::size_t>(st.n_classes);
  if (st.Q1.rows() < per_locus || st.Q1.cols() < classes)
    st.Q1.allocate(con, static_cast<std::ptrdiff_t>(per_locus), st.n_classes, alloc_msg::dmatrix1,
                   alloc_msg::dmatrix2);
  if (st.Q1_moy.size() < classes) st.Q1_moy.resize(classes, 0.0);
}

}  // namespace gridelle
