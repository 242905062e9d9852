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
  const int vx = at_least_one(s.vide_sampleX);
  const int vy = at_least_one(s.vide_sampleY);
  const int X0 = s.phase[0].dimRes1G;
  const int Y0 = s.phase[0].dimRes2G;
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

void calcul_proba_identite(Console& con, StatisticsState& st, const Settings& s,
                           const RunCounters& rc, const NodeTable& noeud, const DataSetTables& ds) {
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
    const Coord& cg = ds.coord_individus[idx(g)];
    for (int h = 1; h < g; ++h) {
      const Coord& ch = ds.coord_individus[idx(h)];
      const PairClasses pc = pair_classes(s, cg, ch);
      // The two genes of one diploid individual: genes 2k-1 and 2k of a deme.
      const bool same_individual =
          s.diploidebool && cg.y() == ch.y() && cg.x() == ch.x() && g % 2 == 0 && h == g - 1;
      if (pc.n == 0 && !same_individual) continue;
      for (int l = 1; l <= L; ++l) {
        const bool same = noeud(g, l).allele == noeud(h, l).allele;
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
  for (int l = 1; l <= L; ++l) {
    const std::size_t row = idx(l) * cols;
    for (int r = 0; r <= r_max; ++r) {
      const std::int64_t id = ident[row + idx(r)];
      const double q =
          id == 0 ? 0.0 : static_cast<double>(id) / static_cast<double>(pairs[row + idx(r)]);
      st.Q1[idx(l)][idx(r)] = q;
      st.Q1_moy[idx(r)] += q / L;
    }
    if (s.diploidebool) {
      st.Qind2[idx(l)] =
          static_cast<double>(within_ident[idx(l)]) / static_cast<double>(within[idx(l)]);
      st.Qind_moy += st.Qind2[idx(l)] / L;
    }
  }
}

void add_identity_to_run(const StatisticsState& st, const Settings& s, PlainTotals& run) {
  const int r_max = identity_class_limit(s, st.n_classes);
  for (int r = 0; r <= r_max && idx(r) < run.Q1.size(); ++r)
    run.Q1[idx(r)].add(st.Q1_moy[idx(r)] / s.repet);
  if (s.diploidebool) run.add(RunSum::Qind, st.Qind_moy / s.repet);
}

void calcul_coa_individuel(Console& con, StatisticsState& st, const Settings& s,
                           const RunCounters& rc, const NodeTable& noeud) {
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
      node = noeud(node, locus).ancetre;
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
      st.temps_coa += noeud(common, locus).generation;
      st.compteur3 += 1;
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
    st.temps_coa_moy = static_cast<double>(st.temps_coa) / static_cast<double>(st.compteur3);
}

void add_coalescence_to_run(const StatisticsState& st, const Settings& s, PlainTotals& run) {
  run.add(RunSum::coa, st.temps_coa_moy / s.repet);
}

void calcul_proba_identite_matrice(Console& con, StatisticsState& st, const Settings& s,
                                   const RunCounters& rc, const NodeTable& noeud,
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
  fit(st.QMatrix_Moy);
  if (st.QMatrix.size() != idx(std::max(0, L))) st.QMatrix.resize(idx(std::max(0, L)));
  for (DemePairTable<double>& t : st.QMatrix) fit(t);

  // Sample indices of each gene's deme; -1 when it is not a sampled deme.
  const int vx = at_least_one(s.vide_sampleX);
  const int vy = at_least_one(s.vide_sampleY);
  std::vector<int> cell_of(idx(std::max(0, n_genes)) + 1, -1);
  for (int g = 1; g <= n_genes; ++g) {
    const Coord& c = ds.coord_individus[idx(g)];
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
      const int ag = noeud(g, l).allele;
      for (int h = 1; h < g; ++h) {
        const int ch = cell_of[idx(h)];
        if (ch < 0) continue;
        const std::size_t cell = idx(cg) * side + idx(ch);
        ++pairs[cell];
        if (ag == noeud(h, l).allele) ++ident[cell];
      }
    }
    std::vector<double>& q = st.QMatrix[idx(l - 1)].v;
    for (std::size_t cell = 0; cell < cells; ++cell) {
      q[cell] = pairs[cell] != 0
                    ? static_cast<double>(ident[cell]) / static_cast<double>(pairs[cell])
                    : -1.0;
      st.QMatrix_Moy.v[cell] += q[cell] / L;
    }
  }
}

void add_identity_matrix_to_run(const StatisticsState& st, const Settings& s, PlainTotals& run) {
  const std::vector<double>& moy = st.QMatrix_Moy.v;
  if (run.QMatrix.size() < moy.size()) run.QMatrix.resize(moy.size());
  for (std::size_t cell = 0; cell < moy.size(); ++cell) run.QMatrix[cell].add(moy[cell] / s.repet);
}

void ecriture_matrice_proba_id(Console& con, const std::vector<double>& cells, const Settings& s) {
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
              f << s.xmin_sample + x1 * s.vide_sampleX << ' ' << s.ymin_sample + y1 * s.vide_sampleY
                << ' ' << s.xmin_sample + x2 * s.vide_sampleX << ' '
                << s.ymin_sample + y2 * s.vide_sampleY << ' ' << v << '\n';
            }
    }
    con.print("\n");
  });
}

}  // namespace gridelle
