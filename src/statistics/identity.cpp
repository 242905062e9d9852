#include "statistics/identity.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/fatal.hpp"
#include "output/run_files.hpp"

namespace gridelle {

namespace {

int at_least_one(int v) { return v < 1 ? 1 : v; }

// Distance classes of one pair of sampled genes: up to two along the row and
// two along the column (the second of each only on a circular lattice).
struct PairClasses {
  std::array<int, 4> c{};
  int n = 0;
  void add(int d) { c[static_cast<std::size_t>(n++)] = d; }
};

PairClasses pair_classes(const Settings& s, const Coord& a, const Coord& b) {
  // a is the gene with the larger number: along a shared row or column its
  // coordinate is never below b's, since genes are numbered deme by deme.
  PairClasses pc;
  const bool circular = edge_traits(s.EdgeEffect).distance == PairDistance::ShortWayRound;
  const int vx = at_least_one(s.sample_spacing_x);
  const int vy = at_least_one(s.sample_spacing_y);
  const int X0 = s.phase[0].phase_lattice_x;
  const int Y0 = s.phase[0].phase_lattice_y;
  if (a.y() == b.y()) {
    const int d = (a.x() - b.x()) / vx;
    pc.add(d);
    if (circular && X0 != vx) {
      const int dw = (X0 - d * vx) / vx;
      if (dw != d) pc.add(dw);
    }
  }
  if (a.x() == b.x()) {
    const int d = (a.y() - b.y()) / vy;
    if (d != 0) pc.add(d);
    if (circular && Y0 != vy) {
      const int dw = (Y0 - d * vy) / vy;
      if (dw != d) pc.add(dw);
    }
  }
  return pc;
}

std::size_t idx(int i) { return static_cast<std::size_t>(i); }

// The last distance class whose identity is measured.
int identity_class_limit(const Settings& s, int n_classes) {
  return std::min(std::max(s.dim_sample1, s.dim_sample2), n_classes - 1);
}

}  // namespace

void identity_probabilities(Console& con, StatisticsState& st, const Settings& s, const RunCounters& rc, const DataSetTables& ds) {
  ensure_statistics_tables(con, st, s);
  const int n_genes = rc.n_genes;
  const int L = s.n_locus;
  const int C = st.n_classes;
  if (L < 1 || C < 1) return;
  const std::size_t cols = idx(C);
  std::vector<std::int64_t> pairs((idx(L) + 1) * cols, 0);
  std::vector<std::int64_t> ident((idx(L) + 1) * cols, 0);
  std::vector<std::int64_t> within(idx(L) + 1, 0);
  std::vector<std::int64_t> within_ident(idx(L) + 1, 0);

  for (int g = 2; g <= n_genes; ++g) {
    const Coord& cg = ds.sample_positions[idx(g)];
    for (int h = 1; h < g; ++h) {
      const Coord& ch = ds.sample_positions[idx(h)];
      const PairClasses pc = pair_classes(s, cg, ch);
      // The two genes of one diploid individual: genes 2k-1 and 2k of a deme.
      const bool same_individual =
          s.is_diploid && cg.y() == ch.y() && cg.x() == ch.x() && g % 2 == 0 && h == g - 1;
      if (pc.n == 0 && !same_individual) continue;
      for (int l = 1; l <= L; ++l) {
        const bool same = ds.genotypes(g, l) == ds.genotypes(h, l);
        const std::size_t row = idx(l) * cols;
        for (int k = 0; k < pc.n; ++k) {
          const int d = pc.c[idx(k)];
          if (d < 0 || d >= C) continue;
          ++pairs[row + idx(d)];
          if (same) ++ident[row + idx(d)];
        }
        if (same_individual) {
          ++within[idx(l)];
          if (same) ++within_ident[idx(l)];
        }
      }
    }
  }

  const int r_max = identity_class_limit(s, C);
  st.Q1_pairs.assign(pairs.begin() + static_cast<std::ptrdiff_t>(cols),
                     pairs.begin() + static_cast<std::ptrdiff_t>(2 * cols));
  // The classes past the last one measured have no identity either.
  st.Q1_pairs.resize(std::min(cols, idx(r_max) + 1));
  for (int l = 1; l <= L; ++l) {
    const std::size_t row = idx(l) * cols;
    for (int r = 0; r <= r_max; ++r) {
      const std::int64_t id = ident[row + idx(r)];
      const double q =
          id == 0 ? 0.0 : static_cast<double>(id) / static_cast<double>(pairs[row + idx(r)]);
      st.Q1[idx(l)][idx(r)] = q;
      st.Q1_mean[idx(r)] += q / L;
    }
    if (s.is_diploid) {
      st.Qind2[idx(l)] =
          static_cast<double>(within_ident[idx(l)]) / static_cast<double>(within[idx(l)]);
      st.Qind_mean += st.Qind2[idx(l)] / L;
    }
  }
}

void add_identity_to_run(const StatisticsState& st, const Settings& s, PlainTotals& run) {
  const int r_max = identity_class_limit(s, st.n_classes);
  for (int r = 0; r <= r_max && idx(r) < run.Q1.size(); ++r)
    run.Q1[idx(r)].add(st.Q1_mean[idx(r)] / s.data_set_count);
  if (s.is_diploid) run.add(RunSum::Qind, st.Qind_mean / s.data_set_count);
}

void within_individual_coalescence(Console& con, StatisticsState& st, const Settings& s,
                                   const RunCounters& rc, const NodeTable& node_table) {
  const int n_genes = rc.n_genes;
  const int locus = rc.locus;
  const int max_node = 2 * n_genes;
  const std::size_t max_len = idx(max_node);
  if (st.lineage_mark.size() < idx(max_node) + 2) st.lineage_mark.assign(idx(max_node) + 2, 0);

  // Follows the ancestors of `node` up to the MRCA (ancestor number below 1).
  // Returns false when the chain leaves the table or is longer than a
  // genealogy can be.
  auto walk = [&](int node, auto&& visit) {
    std::size_t len = 0;
    while (node >= 1) {
      if (node > max_node || ++len > max_len) return false;
      if (visit(node)) return true;
      node = node_table(node, locus).parent_node;
    }
    return true;
  };

  for (int j = 1; j < n_genes; j += 2) {
    if (++st.lineage_epoch == 0) {
      std::fill(st.lineage_mark.begin(), st.lineage_mark.end(), 0u);
      st.lineage_epoch = 1;
    }
    const std::uint32_t epoch = st.lineage_epoch;
    bool ok = walk(j + 1, [&](int n) {
      st.lineage_mark[idx(n)] = epoch;
      return false;
    });
    int common = 0;
    if (ok)
      ok = walk(j, [&](int n) {
        if (st.lineage_mark[idx(n)] != epoch) return false;
        common = n;
        return true;
      });
    if (ok && common != 0) {
      st.coa_time_sum += node_table(common, locus).generation;
      st.coa_individuals += 1;
      continue;
    }

    // No common ancestor: list both lineages, one pair of nodes per line.
    std::vector<int> a, b;
    walk(j, [&](int n) {
      a.push_back(n);
      return false;
    });
    walk(j + 1, [&](int n) {
      b.push_back(n);
      return false;
    });
    con.errorf("\n\n !!probleme de calcul de temps de coa intra individu au locus: %d\n", locus);
    const std::size_t rows = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < rows; ++i)
      con.errorf("%d %d\n", i < a.size() ? a[i] : 0, i < b.size() ? b[i] : 0);
    fatal(-1, "no common ancestor for the two genes of an individual");
  }

  if (locus == s.n_locus)
    st.coa_time_mean = static_cast<double>(st.coa_time_sum) / static_cast<double>(st.coa_individuals);
}

void add_coalescence_to_run(const StatisticsState& st, const Settings& s, PlainTotals& run) {
  run.add(RunSum::coa, st.coa_time_mean / s.data_set_count);
}

void identity_matrix_probabilities(Console& con, StatisticsState& st, const Settings& s,
                                   const RunCounters& rc,
                                   const DataSetTables& ds) {
  const int n_genes = rc.n_genes;
  const int L = s.n_locus;
  const int d1 = std::max(0, s.dim_sample1);
  const int d2 = std::max(0, s.dim_sample2);
  const std::size_t side = idx(d1) * idx(d2);
  const std::size_t cells = side * side;

  // Tables sized for another layout (or not at all) are made afresh.
  auto fit = [&](DemePairTable<double>& t) {
    if (t.d1 == d1 && t.d2 == d2 && t.v.size() == cells) return;
    t.d1 = d1;
    t.d2 = d2;
    allocate(con, t.v, static_cast<std::ptrdiff_t>(cells), alloc_msg::dvector);
  };
  fit(st.QMatrix_mean);
  if (st.QMatrix.size() != idx(std::max(0, L))) st.QMatrix.resize(idx(std::max(0, L)));
  for (DemePairTable<double>& t : st.QMatrix) fit(t);

  // Sample indices of each gene's deme; -1 when it is not a sampled deme.
  const int vx = at_least_one(s.sample_spacing_x);
  const int vy = at_least_one(s.sample_spacing_y);
  std::vector<int> cell_of(idx(std::max(0, n_genes)) + 1, -1);
  for (int g = 1; g <= n_genes; ++g) {
    const Coord& c = ds.sample_positions[idx(g)];
    const int ox = c.x() - s.xmin_sample;
    const int oy = c.y() - s.ymin_sample;
    if (ox < 0 || oy < 0) continue;
    const int x = ox / vx;
    const int y = oy / vy;
    if (x >= d1 || y >= d2) continue;
    cell_of[idx(g)] = x * d2 + y;
  }

  std::vector<std::int64_t> pairs(cells, 0);
  std::vector<std::int64_t> ident(cells, 0);
  for (int l = 1; l <= L; ++l) {
    std::fill(pairs.begin(), pairs.end(), 0);
    std::fill(ident.begin(), ident.end(), 0);
    for (int g = 2; g <= n_genes; ++g) {
      const int cg = cell_of[idx(g)];
      if (cg < 0) continue;
      const int ag = ds.genotypes(g, l);
      for (int h = 1; h < g; ++h) {
        const int ch = cell_of[idx(h)];
        if (ch < 0) continue;
        const std::size_t cell = idx(cg) * side + idx(ch);
        ++pairs[cell];
        if (ag == ds.genotypes(h, l)) ++ident[cell];
      }
    }
    std::vector<double>& q = st.QMatrix[idx(l - 1)].v;
    for (std::size_t cell = 0; cell < cells; ++cell) {
      q[cell] = pairs[cell] != 0
                    ? static_cast<double>(ident[cell]) / static_cast<double>(pairs[cell])
                    : -1.0;
      st.QMatrix_mean.v[cell] += q[cell] / L;
    }
  }
}

void add_identity_matrix_to_run(const StatisticsState& st, const Settings& s, PlainTotals& run) {
  const std::vector<double>& mean_matrix = st.QMatrix_mean.v;
  if (run.QMatrix.size() < mean_matrix.size()) run.QMatrix.resize(mean_matrix.size());
  for (std::size_t cell = 0; cell < mean_matrix.size(); ++cell)
    run.QMatrix[cell].add(mean_matrix[cell] / s.data_set_count);
}

void write_identity_matrix(Console& con, const std::vector<double>& cells, const Settings& s) {
  write_run_file(con, RunFile::MatrixProbId, [&](std::ostream& f) {
    DemePairTable<double> t;
    t.d1 = std::max(0, s.dim_sample1);
    t.d2 = std::max(0, s.dim_sample2);
    const std::size_t side = idx(t.d1) * idx(t.d2);
    if (cells.size() == side * side) {
      for (int x1 = 0; x1 < t.d1; ++x1)
        for (int y1 = 0; y1 < t.d2; ++y1)
          for (int x2 = 0; x2 < t.d1; ++x2)
            for (int y2 = 0; y2 < t.d2; ++y2) {
              const double v = cells[t.index(x1, y1, x2, y2)];
              if (!(v >= 0)) continue;
              f << s.xmin_sample + x1 * s.sample_spacing_x << ' ' << s.ymin_sample + y1 * s.sample_spacing_y
                << ' ' << s.xmin_sample + x2 * s.sample_spacing_x << ' '
                << s.ymin_sample + y2 * s.sample_spacing_y << ' ' << v << '\n';
            }
    }
    con.print("\n");
  });
}

}  // namespace gridelle
