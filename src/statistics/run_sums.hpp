#pragma once
// The sums a run keeps over its data sets, one named accumulator each, and
// the figures the run files print once the last data set is in.
//
// A data set adds its values to a table of sums (add); tables of separate
// groups of data sets (threads, shards) are added together (merge); after the
// last data set the sums become the run's figures (finish_run_sums). The sum
// type is a parameter: a run of one sequence of data sets adds in plain
// double arithmetic, in the order the data sets come, and independent data
// sets add exact sums, whose value does not depend on the grouping.
#include <algorithm>
#include <array>
#include <cstddef>
#include <type_traits>
#include <vector>

#include "settings/settings.hpp"

namespace gridelle {

// Every run-level sum of a floating-point value, in the order of the shard
// record, with its name there. A new statistic summed over the data sets is
// one more line here; the shard record then lists it too, so a line added at
// the end keeps the record of the others as it was (though records written
// without it no longer merge).
#define GRIDELLE_RUN_SUMS(X)                                                         \
  X(mrca, "mrca_moy_glob")              /* sum of mrca_mean / data_set_count */      \
  X(coa, "coa_moy_glob")                /* sum of coa_time_mean / data_set_count */  \
  X(Qind, "Qind_moy_glob")              /* sum of Qind_mean / data_set_count */      \
  X(hetero, "hetero_moy_glob")          /* sum of the data sets' hetero_mean */      \
  X(HexpNei, "HexpNei_moy_glob")        /* sum of the data sets' HexpNei_mean */     \
  X(HexpNei_sq, "HexpNei_moy_glob_var") /* sum of squares of the per-locus values */ \
  X(DeltaH, "DeltaH_moy_glob")                                                       \
  X(DeltaH_sq, "DeltaH_moy_glob_var")                                                \
  X(Var, "Var_moy_glob")                                                             \
  X(Var_sq, "Var_moy_glob_var")                                                      \
  X(M, "M_moy_glob")                                                                 \
  X(M_sq, "M_moy_glob_var")                                                          \
  X(fis, "fis_moy_glob")                                                             \
  X(fis_numer, "fis_moy_numer_glob")                                                 \
  X(fis_denom, "fis_moy_denom_glob")                                                 \
  X(Qpop, "Qpop_moy_glob")

enum class RunSum : int {
#define GRIDELLE_RUN_SUM_ID(id, name) id,
  GRIDELLE_RUN_SUMS(GRIDELLE_RUN_SUM_ID)
#undef GRIDELLE_RUN_SUM_ID
};

inline constexpr std::array kRunSumNames = {
#define GRIDELLE_RUN_SUM_NAME(id, name) name,
    GRIDELLE_RUN_SUMS(GRIDELLE_RUN_SUM_NAME)
#undef GRIDELLE_RUN_SUM_NAME
};
inline constexpr std::size_t kRunSumCount = kRunSumNames.size();

// A sum in plain double arithmetic, the terms added in the order they come.
struct PlainSum {
  double v = 0;
  void add(double x) { v += x; }
  void add(const PlainSum& o) { v += o.v; }
  double value() const { return v; }
};

// Adds one sum to another: as a sum when both are of one type (an exact sum
// stays exact), otherwise by its value.
template <class To, class From>
void add_sum(To& to, const From& from) {
  if constexpr (std::is_same_v<To, From>)
    to.add(from);
  else
    to.add(from.value());
}

// The named sums, one accumulator of type Sum each.
template <class Sum>
class RunSumTable {
 public:
  void add(RunSum which, double x) { sums_[at(which)].add(x); }
  // Adds the values of another table (of any sum type), term by term.
  template <class Other>
  void merge(const RunSumTable<Other>& o) {
    for (std::size_t i = 0; i < kRunSumCount; ++i) add_sum(sums_[i], o.sum(i));
  }
  double value(RunSum which) const { return sums_[at(which)].value(); }

  // By position, in the order of kRunSumNames.
  const Sum& sum(std::size_t i) const { return sums_[i]; }
  Sum& sum(std::size_t i) { return sums_[i]; }

 private:
  static std::size_t at(RunSum w) { return static_cast<std::size_t>(w); }
  std::array<Sum, kRunSumCount> sums_{};
};

// Everything a run adds up over its data sets: the named sums, identity by
// distance class (Q1_mean / data_set_count per class), identity between sampled deme
// pairs (QMatrix_mean / data_set_count per cell) and the largest MRCA generation.
template <class Sum>
struct RunTotals {
  RunSumTable<Sum> sums;
  std::vector<Sum> Q1;
  std::vector<Sum> QMatrix;
  int mrca_max = 0;

  void add(RunSum which, double x) { sums.add(which, x); }
  double value(RunSum which) const { return sums.value(which); }
  void add_mrca(int generation) { mrca_max = std::max(mrca_max, generation); }
  template <class Other>
  void merge(const RunTotals<Other>& o) {
    sums.merge(o.sums);
    merge_cells(Q1, o.Q1);
    merge_cells(QMatrix, o.QMatrix);
    mrca_max = std::max(mrca_max, o.mrca_max);
  }
  // Every sum to 0, the tables of cells kept at `classes` and `cells`.
  void reset(std::size_t classes, std::size_t cells) {
    sums = RunSumTable<Sum>{};
    Q1.assign(classes, Sum{});
    QMatrix.assign(cells, Sum{});
    mrca_max = 0;
  }

 private:
  template <class Other>
  static void merge_cells(std::vector<Sum>& to, const std::vector<Other>& from) {
    if (to.size() < from.size()) to.resize(from.size());
    for (std::size_t i = 0; i < from.size(); ++i) add_sum(to[i], from[i]);
  }
};

// The sums a data set adds to, in the order its loci and statistics come.
using PlainTotals = RunTotals<PlainSum>;

// The run's figures made from its sums.
struct RunFigures {
  // By RunSum: the sum itself, or once the diversity statistics are
  // finished, the mean over the data sets (a …_sq entry: the standard error
  // of the mean of its statistic).
  std::array<double, kRunSumCount> v{};
  double Hexp = 0;  // the mutation model's expectations (after the finish)
  double Vexp = 0;

  double operator[](RunSum w) const { return v[static_cast<std::size_t>(w)]; }
  double& operator[](RunSum w) { return v[static_cast<std::size_t>(w)]; }
};

// The sums as they stand.
template <class Sum>
RunFigures run_figures(const RunSumTable<Sum>& t) {
  RunFigures f;
  for (std::size_t i = 0; i < kRunSumCount; ++i) f.v[i] = t.sum(i).value();
  return f;
}

// After the last data set, when the diversity statistics were computed
// (Iterative_Statistics with a regular sample): the means over the data sets,
// the standard errors of the per-locus statistics and the model's
// expectations.
void finish_run_sums(RunFigures& f, const Settings& s);

}  // namespace gridelle
