#include "statistics/summary_table.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>

#include "common/console.hpp"
#include "random/mtrand.hpp"
#include "settings/statistic_groups.hpp"
#include "statistics/statistics_files.hpp"

namespace gridelle {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Third word of the bootstrap generators' keys, after the seed and the data
// set: one stream for the regression between individuals, one for demes,
// one for e-hat between individuals (so that asking for it leaves the other
// two unchanged).
constexpr std::uint32_t kIndividualStream = 0x49424431u;
constexpr std::uint32_t kDemeStream = 0x49424432u;
constexpr std::uint32_t kIndividualEStream = 0x49424433u;

std::size_t ix(int i) { return static_cast<std::size_t>(i); }
int at_least_one(int v) { return v < 1 ? 1 : v; }

int individual_count(const SampleGenotypes& g) { return g.individual_count(); }
int locus_count(const SampleGenotypes& g) { return g.locus_count(); }

int gene(const SampleGenotypes& g, int locus, int individual, int k) { return g.gene(locus, individual, k); }
// Every gene of the individual is typed at the locus.
bool typed(const SampleGenotypes& g, int locus, int individual) { return g.typed(locus, individual); }

// ---------------------------------------------------------------- diversity

struct DiversityMeans {
  double ho = kNaN, he = kNaN, alleles = kNaN, fis = kNaN, var = kNaN, m = kNaN;
};

double mean_or_nan(double sum, int n) { return n > 0 ? sum / n : kNaN; }

DiversityMeans diversity(const SampleGenotypes& g) {
  const int L = locus_count(g);
  const int I = individual_count(g);
  double ho = 0, he = 0, na = 0, fis = 0, var = 0, m = 0;
  int n_ho = 0, n_he = 0, n_na = 0, n_fis = 0, n_var = 0;
  std::vector<int> states, locus;
  for (int l = 0; l < L; ++l) {
    states.clear();
    g.locus_states(l, locus);
    for (const int a : locus)
      if (a != 0) states.push_back(a);
    const int n = static_cast<int>(states.size());
    if (n == 0) continue;
    std::sort(states.begin(), states.end());
    // Distinct states and Nei's unbiased gene diversity, state by state in
    // increasing order.
    int distinct = 0;
    double sum = 0;
    for (std::size_t i = 0; i < states.size();) {
      std::size_t j = i;
      while (j < states.size() && states[j] == states[i]) ++j;
      double f = 0;
      f += static_cast<double>(j - i);
      f /= n;
      sum += f * (1 - f);
      ++distinct;
      i = j;
    }
    na += distinct;
    ++n_na;
    double he_l = kNaN;
    if (n > 1) {
      he_l = static_cast<double>(n) / (n - 1) * sum;
      he += he_l;
      ++n_he;
    }
    if (g.ploidy == 2) {
      int typed_ind = 0, het = 0;
      for (int i = 0; i < I; ++i) {
        if (!typed(g, l, i)) continue;
        ++typed_ind;
        if (gene(g, l, i, 0) != gene(g, l, i, 1)) ++het;
      }
      if (typed_ind > 0) {
        const double ho_l = static_cast<double>(het) / typed_ind;
        ho += ho_l;
        ++n_ho;
        if (n > 1 && he_l > 0) {
          fis += 1 - ho_l / he_l;
          ++n_fis;
        }
      }
    }
    if (n > 1) {
      double s1 = 0, s2 = 0;
      for (const int a : locus) {
        if (a == 0) continue;
        const double v = a;
        s1 += v;
        s2 += v * v;
      }
      const double m1 = s1 / n;
      const double m2 = s2 / n;
      var += (m2 - m1 * m1) * n / (n - 1);
      m += static_cast<double>(distinct) / (static_cast<double>(states.back()) - states.front() + 1);
      ++n_var;
    }
  }
  DiversityMeans d;
  d.ho = mean_or_nan(ho, n_ho);
  d.he = mean_or_nan(he, n_he);
  d.alleles = mean_or_nan(na, n_na);
  d.fis = mean_or_nan(fis, n_fis);
  d.var = mean_or_nan(var, n_var);
  d.m = mean_or_nan(m, n_var);
  return d;
}

// ----------------------------------------------------------------- identity

// The identity classes of two genes in demes a and b (a after b in the
// sample's order, or the other way: the classes use the absolute offsets).
struct Classes {
  std::array<int, 4> c{};
  int n = 0;
  void add(int d) { c[ix(n++)] = d; }
};

Classes classes_of(const SummaryOptions& o, const SampledIndividual& a, const SampledIndividual& b) {
  Classes pc;
  const int vx = at_least_one(o.spacing_x);
  const int vy = at_least_one(o.spacing_y);
  if (a.y == b.y) {
    const int d = std::abs(a.x - b.x) / vx;
    pc.add(d);
    if (o.circular && o.lattice_x != vx) {
      const int dw = (o.lattice_x - d * vx) / vx;
      if (dw != d) pc.add(dw);
    }
  }
  if (a.x == b.x) {
    const int d = std::abs(a.y - b.y) / vy;
    if (d != 0) pc.add(d);
    if (o.circular && o.lattice_y != vy) {
      const int dw = (o.lattice_y - d * vy) / vy;
      if (dw != d) pc.add(dw);
    }
  }
  return pc;
}

// Qr of classes 0..identity_classes: per locus the share of identical pairs
// of typed genes in the class, averaged over the loci that have such pairs.
// The classes of a pair of genes depend on their demes alone: each locus
// counts its pairs deme pair by deme pair from the states' counts in each
// deme (the counts of the pairs of genes one by one, in another order).
std::vector<double> identity_by_class(const SampleGenotypes& g, const SummaryOptions& o) {
  const int R = std::max(0, o.identity_classes);
  const int L = locus_count(g);
  const int G = individual_count(g) * g.ploidy;
  const std::size_t cols = ix(R) + 1;
  // The demes of the genes, and the pairs of demes (a deme with itself too)
  // that have classes.
  std::vector<int> deme_of(ix(G));
  std::vector<const SampledIndividual*> demes;
  for (int a = 0; a < G; ++a) {
    const SampledIndividual& ia = g.individuals[ix(a / g.ploidy)];
    std::size_t u = 0;
    while (u < demes.size() && (demes[u]->x != ia.x || demes[u]->y != ia.y)) ++u;
    if (u == demes.size()) demes.push_back(&ia);
    deme_of[ix(a)] = static_cast<int>(u);
  }
  struct DemePair {
    int u, v;
    Classes pc;
  };
  std::vector<DemePair> deme_pairs;
  for (std::size_t u = 0; u < demes.size(); ++u)
    for (std::size_t v = u; v < demes.size(); ++v) {
      const Classes pc = classes_of(o, *demes[u], *demes[v]);
      if (pc.n > 0) deme_pairs.push_back({static_cast<int>(u), static_cast<int>(v), pc});
    }
  // Per locus and class the share of identical pairs, NaN without pairs.
  std::vector<double> shares(ix(L) * cols, kNaN);
  std::vector<std::array<int, 2>> typed_genes;          // (deme, state)
  std::vector<std::size_t> begin(demes.size() + 1);      // each deme's runs of states
  std::vector<std::array<int, 2>> runs;                  // (state, count)
  std::vector<long long> pairs(cols), ident(cols);
  std::vector<int> states;
  for (int l = 0; l < L; ++l) {
    g.locus_states(l, states);
    typed_genes.clear();
    for (int a = 0; a < G; ++a)
      if (states[ix(a)] != 0) typed_genes.push_back({deme_of[ix(a)], states[ix(a)]});
    std::sort(typed_genes.begin(), typed_genes.end());
    runs.clear();
    std::size_t t = 0;
    for (std::size_t u = 0; u < demes.size(); ++u) {
      begin[u] = runs.size();
      while (t < typed_genes.size() && typed_genes[t][0] == static_cast<int>(u)) {
        std::size_t e = t;
        while (e < typed_genes.size() && typed_genes[e] == typed_genes[t]) ++e;
        runs.push_back({typed_genes[t][1], static_cast<int>(e - t)});
        t = e;
      }
    }
    begin[demes.size()] = runs.size();
    std::fill(pairs.begin(), pairs.end(), 0);
    std::fill(ident.begin(), ident.end(), 0);
    for (const DemePair& dp : deme_pairs) {
      long long np = 0, ni = 0;
      const std::size_t u0 = begin[ix(dp.u)], u1 = begin[ix(dp.u) + 1];
      if (dp.u == dp.v) {
        long long n = 0;
        for (std::size_t i = u0; i < u1; ++i) {
          const long long c = runs[i][1];
          n += c;
          ni += c * (c - 1) / 2;
        }
        np = n * (n - 1) / 2;
      } else {
        const std::size_t v0 = begin[ix(dp.v)], v1 = begin[ix(dp.v) + 1];
        long long nu = 0, nv = 0;
        for (std::size_t i = u0; i < u1; ++i) nu += runs[i][1];
        for (std::size_t j = v0; j < v1; ++j) nv += runs[j][1];
        np = nu * nv;
        for (std::size_t i = u0, j = v0; i < u1 && j < v1;) {
          if (runs[i][0] < runs[j][0]) {
            ++i;
          } else if (runs[j][0] < runs[i][0]) {
            ++j;
          } else {
            ni += static_cast<long long>(runs[i][1]) * runs[j][1];
            ++i;
            ++j;
          }
        }
      }
      if (np == 0) continue;
      for (int k = 0; k < dp.pc.n; ++k) {
        const int d = dp.pc.c[ix(k)];
        if (d < 0 || d > R) continue;
        pairs[ix(d)] += np;
        ident[ix(d)] += ni;
      }
    }
    for (std::size_t r = 0; r < cols; ++r)
      if (pairs[r] > 0)
        shares[ix(l) * cols + r] =
            ident[r] == 0 ? 0.0 : static_cast<double>(ident[r]) / static_cast<double>(pairs[r]);
  }
  std::vector<double> q(cols, kNaN);
  for (int r = 0; r <= R; ++r) {
    int with_pairs = 0;
    for (int l = 0; l < L; ++l)
      if (!std::isnan(shares[ix(l) * cols + ix(r)])) ++with_pairs;
    if (with_pairs == 0) continue;
    double mean = 0;
    for (int l = 0; l < L; ++l) {
      const double share = shares[ix(l) * cols + ix(r)];
      if (std::isnan(share)) continue;
      mean += share / with_pairs;
    }
    q[ix(r)] = mean;
  }
  return q;
}

// ---------------------------------------------------------------- F-statistics

// One population at one locus: typed individuals (genes for haploids), and
// per state (increasing) its gene count and, for diploids, the heterozygotes
// that carry it.
struct PopLocus {
  int n = 0;
  std::vector<int> state, count, het;
};

struct Populations {
  std::vector<int> of;  // population index (0-based) of each individual
  std::vector<SampledIndividual> where;  // deme of each population (its first individual)
};

Populations populations(const SampleGenotypes& g) {
  Populations p;
  std::vector<int> numbers;
  for (const SampledIndividual& i : g.individuals) numbers.push_back(i.population);
  std::vector<int> sorted = numbers;
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  p.where.resize(sorted.size());
  std::vector<bool> seen(sorted.size(), false);
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const int k = static_cast<int>(std::lower_bound(sorted.begin(), sorted.end(), numbers[i]) - sorted.begin());
    p.of.push_back(k);
    if (!seen[ix(k)]) {
      seen[ix(k)] = true;
      p.where[ix(k)] = g.individuals[i];
    }
  }
  return p;
}

// The populations at one locus, computed afresh for each locus so that
// nothing is kept per locus. `genes` is scratch space.
struct LocusPopulations {
  std::vector<PopLocus> at;                            // [population]
  std::vector<std::vector<std::array<int, 2>>> genes;  // (state, heterozygous) per population
};

void locus_populations(const SampleGenotypes& g, const Populations& p, int l, LocusPopulations& out) {
  const std::size_t P = p.where.size();
  out.at.resize(P);
  out.genes.resize(P);
  for (PopLocus& pl : out.at) {
    pl.n = 0;
    pl.state.clear();
    pl.count.clear();
    pl.het.clear();
  }
  for (auto& v : out.genes) v.clear();
  for (int i = 0; i < individual_count(g); ++i) {
    if (!typed(g, l, i)) continue;
    PopLocus& pl = out.at[ix(p.of[ix(i)])];
    std::vector<std::array<int, 2>>& genes = out.genes[ix(p.of[ix(i)])];
    if (g.ploidy == 2) {
      ++pl.n;
      const int a = gene(g, l, i, 0), b = gene(g, l, i, 1);
      genes.push_back({a, a != b ? 1 : 0});
      genes.push_back({b, a != b ? 1 : 0});
    } else {
      ++pl.n;
      genes.push_back({gene(g, l, i, 0), 0});
    }
  }
  for (std::size_t k = 0; k < P; ++k) {
    auto& v = out.genes[k];
    std::sort(v.begin(), v.end());
    PopLocus& pl = out.at[k];
    for (std::size_t i = 0; i < v.size();) {
      std::size_t j = i;
      int het = 0;
      while (j < v.size() && v[j][0] == v[i][0]) het += v[j++][1];
      pl.state.push_back(v[i][0]);
      pl.count.push_back(static_cast<int>(j - i));
      pl.het.push_back(het);
      i = j;
    }
  }
}

// Weir & Cockerham's variance components a, b, c of one locus among the
// populations `members` (b + c is the within-population part); false when
// undefined (fewer than two populations typed, or too few individuals).
// `states` is scratch space.
bool wc_components(const std::vector<PopLocus>& locus, const std::vector<int>& members, int ploidy,
                   double& a, double& b, double& c, std::vector<int>& states) {
  a = b = c = 0;
  int r = 0;
  double N = 0, sum_sq = 0;
  states.clear();
  for (const int k : members) {
    const PopLocus& pl = locus[ix(k)];
    if (pl.n == 0) continue;
    ++r;
    N += pl.n;
    sum_sq += static_cast<double>(pl.n) * pl.n;
    states.insert(states.end(), pl.state.begin(), pl.state.end());
  }
  if (r < 2) return false;
  std::sort(states.begin(), states.end());
  states.erase(std::unique(states.begin(), states.end()), states.end());
  const double nbar = N / r;
  const double nc = (N - sum_sq / N) / (r - 1);
  if (nc <= 0) return false;
  if (ploidy == 2 && nbar <= 1) return false;
  if (ploidy == 1 && N - r <= 0) return false;
  for (const int u : states) {
    double sp = 0, sh = 0;
    // Frequencies and heterozygote shares of state u in each population.
    auto each = [&](auto&& f) {
      for (const int k : members) {
        const PopLocus& pl = locus[ix(k)];
        if (pl.n == 0) continue;
        const auto it = std::lower_bound(pl.state.begin(), pl.state.end(), u);
        double p = 0, h = 0;
        if (it != pl.state.end() && *it == u) {
          const std::size_t at = ix(static_cast<int>(it - pl.state.begin()));
          p = static_cast<double>(pl.count[at]) / (ploidy * pl.n);
          h = static_cast<double>(pl.het[at]) / pl.n;
        }
        f(pl.n, p, h);
      }
    };
    each([&](int n, double p, double h) {
      sp += n * p;
      sh += n * h;
    });
    const double pbar = sp / N;
    double ss = 0, within = 0;
    each([&](int n, double p, double) {
      ss += n * (p - pbar) * (p - pbar);
      within += n * p * (1 - p);
    });
    if (ploidy == 2) {
      const double s2 = ss / ((r - 1) * nbar);
      const double hbar = sh / N;
      const double pq = pbar * (1 - pbar);
      a += nbar / nc * (s2 - (pq - (r - 1.0) / r * s2 - hbar / 4) / (nbar - 1));
      b += nbar / (nbar - 1) * (pq - (r - 1.0) / r * s2 - (2 * nbar - 1) / (4 * nbar) * hbar);
      c += hbar / 2;
    } else {
      const double msp = ss / (r - 1);
      const double msg = within / (N - r);
      a += (msp - msg) / nc;
      b += msg;
    }
  }
  return true;
}

double fst_all(const SampleGenotypes& g, const Populations& p) {
  std::vector<int> all(p.where.size());
  for (std::size_t k = 0; k < all.size(); ++k) all[k] = static_cast<int>(k);
  double num = 0, den = 0;
  bool any = false;
  std::vector<int> states;
  LocusPopulations locus;
  for (int l = 0; l < locus_count(g); ++l) {
    locus_populations(g, p, l, locus);
    double a, b, c;
    if (!wc_components(locus.at, all, g.ploidy, a, b, c, states)) continue;
    any = true;
    num += a;
    den += a + b + c;
  }
  return any && den != 0 ? num / den : kNaN;
}

// ---------------------------------------------------------------- regression

// Distance between two demes in lattice steps, the short way round each side
// of a circular lattice.
double deme_distance(const SummaryOptions& o, const SampledIndividual& a, const SampledIndividual& b) {
  double dx = std::abs(a.x - b.x);
  double dy = std::abs(a.y - b.y);
  if (o.circular) {
    dx = std::min(dx, o.lattice_x - dx);
    dy = std::min(dy, o.lattice_y - dy);
  }
  return o.two_d ? std::sqrt(dx * dx + dy * dy) : dx + dy;
}

// The bootstrap of complete data with one denominator per locus: the slope
// is then a ratio of sums over loci, sum_l w_l T_l / (Sxx sum_l w_l D_l).
struct LinearBootstrap {
  std::vector<double> T, D;
  double sxx = 0;
};

// The pairs of demes the regression uses: the two populations, their
// distance and its geographic variable. The genetic distance of a pair is
// the sum of the numerators of F_ST / (1 - F_ST) over the loci where both
// are typed, over the sum of the denominators (the loci weighted by their
// resample counts in the bootstrap).
struct DemePairs {
  std::vector<std::array<int, 2>> pairs;
  std::vector<double> x, dist;
};

struct Fit {
  bool defined = false;
  double slope = 0, intercept = 0;
  std::vector<double> x, y, dist;  // the pairs used (kept on request)
};

Fit fit(const std::vector<double>& x, const std::vector<double>& y) {
  Fit f;
  const std::size_t n = x.size();
  if (n < 2) return f;
  double mx = 0, my = 0;
  for (std::size_t i = 0; i < n; ++i) {
    mx += x[i];
    my += y[i];
  }
  mx /= static_cast<double>(n);
  my /= static_cast<double>(n);
  double sxx = 0, sxy = 0;
  for (std::size_t i = 0; i < n; ++i) {
    sxx += (x[i] - mx) * (x[i] - mx);
    sxy += (x[i] - mx) * (y[i] - my);
  }
  if (!(sxx > 0)) return f;
  f.defined = true;
  f.slope = sxy / sxx;
  f.intercept = my - f.slope * mx;
  return f;
}

// Per-pair sums of a fit, reused from one fit to the next.
struct FitScratch {
  std::vector<double> x, y;
};

// The regression of the pairs' genetic distances num / den on x (a pair
// with no weighted locus typed, or a zero denominator, left out).
Fit pairs_fit(const DemePairs& t, const double* num, const double* den, const int* cnt, bool keep_points,
              FitScratch& s) {
  const std::size_t P = t.x.size();
  std::vector<double>& x = s.x;
  std::vector<double>& y = s.y;
  std::vector<double> dist;
  x.clear();
  y.clear();
  for (std::size_t p = 0; p < P; ++p) {
    if (cnt[p] == 0 || den[p] == 0) continue;
    x.push_back(t.x[p]);
    y.push_back(num[p] / den[p]);
    if (keep_points) dist.push_back(t.dist[p]);
  }
  Fit f = fit(x, y);
  if (keep_points) {
    f.x = x;
    f.y = y;
    f.dist = std::move(dist);
  }
  return f;
}

double neighbourhood(const SummaryOptions& o, double slope) {
  if (!(slope > 0)) return kNaN;
  return o.two_d ? 1 / (4 * kPi * slope) : 1 / (4 * slope);
}

// The loci of the deme regression in blocks of kDemeBlock: the pairs'
// numerators and denominators at each locus of a block, [b * pairs + p],
// with typed 0 where the components are undefined.
constexpr int kDemeBlock = 16;
struct DemeBlock {
  int first = 0, n = 0;
  std::vector<double> num, den;
  std::vector<char> typed;
};

template <class F>
void for_each_deme_block(const SampleGenotypes& g, const Populations& pops, const DemePairs& t, F&& f) {
  const int L = locus_count(g);
  const std::size_t P = t.pairs.size();
  DemeBlock blk;
  blk.num.assign(ix(kDemeBlock) * P, 0.0);
  blk.den.assign(ix(kDemeBlock) * P, 0.0);
  blk.typed.assign(ix(kDemeBlock) * P, 0);
  LocusPopulations locus;
  std::vector<int> members(2), states;
  for (int l0 = 0; l0 < L; l0 += kDemeBlock) {
    blk.first = l0;
    blk.n = std::min(kDemeBlock, L - l0);
    for (int b = 0; b < blk.n; ++b) {
      locus_populations(g, pops, l0 + b, locus);
      const std::size_t row = ix(b) * P;
      for (std::size_t p = 0; p < P; ++p) {
        double a, bw, c;
        members[0] = t.pairs[p][0];
        members[1] = t.pairs[p][1];
        const bool ok = wc_components(locus.at, members, g.ploidy, a, bw, c, states);
        blk.num[row + p] = ok ? a : 0.0;
        blk.den[row + p] = ok ? bw + c : 0.0;
        blk.typed[row + p] = ok ? 1 : 0;
      }
    }
    f(blk);
  }
}

// Counts of each locus in up to kDemeBatch weightings of the loci (the
// estimate's ones, the bootstrap's resamples), half a byte a count (a
// resample draws each locus about once); a count of 15 or more is kept
// aside.
class LocusWeights {
 public:
  void start(int rows, int loci) {
    loci_ = loci;
    rows_ = rows;
    stride_ = (ix(loci) + 1) / 2;
    w_.assign(ix(rows) * stride_, 0);
    big_.clear();
  }
  void set_row(int row, const std::vector<int>& w) {
    std::uint8_t* r = &w_[ix(row) * stride_];
    for (int l = 0; l < loci_; ++l) {
      const int c = w[ix(l)];
      const auto v = static_cast<std::uint8_t>(std::min(c, kAside));
      r[ix(l) / 2] = static_cast<std::uint8_t>(l % 2 == 0 ? (r[ix(l) / 2] & 0xF0) | v : (r[ix(l) / 2] & 0x0F) | v << 4);
      if (c >= kAside) big_.push_back({row, l, c});
    }
  }
  int rows() const { return rows_; }
  int at(int row, int l) const {
    const std::uint8_t b = w_[ix(row) * stride_ + ix(l) / 2];
    const int c = l % 2 == 0 ? b & 0x0F : b >> 4;
    if (c < kAside) return c;
    for (const auto& e : big_)
      if (e[0] == row && e[1] == l) return e[2];
    return c;
  }

 private:
  static constexpr int kAside = 15;
  int loci_ = 0, rows_ = 0;
  std::size_t stride_ = 0;
  std::vector<std::uint8_t> w_;
  std::vector<std::array<int, 3>> big_;
};

// Weightings of the loci processed together over one pass of the loci: their
// counts take half a byte a locus each, and their per-pair sums 20 bytes a
// pair each (kept within kDemeSumBytes).
constexpr int kDemeBatch = 256;
constexpr std::size_t kDemeSumBytes = std::size_t{32} << 20;
// Pairs per stretch of the sums, so that a stretch of each block's terms
// stays in cache while every weighting adds it.
constexpr std::size_t kDemePairStretch = 512;

// The per-pair sums of each weighting of `w`, locus by locus in locus order:
// num[k * pairs + p] += w_kl num_lp, den likewise, cnt += w_kl, over the loci
// with w_kl > 0 where the pair is typed (the order of the additions of a fit
// of one weighting alone).
void weighted_sums(const SampleGenotypes& g, const Populations& pops, const DemePairs& t, const LocusWeights& w,
                   std::vector<double>& num, std::vector<double>& den, std::vector<int>& cnt) {
  const std::size_t P = t.pairs.size();
  const int K = w.rows();
  num.assign(ix(K) * P, 0.0);
  den.assign(ix(K) * P, 0.0);
  cnt.assign(ix(K) * P, 0);
  for_each_deme_block(g, pops, t, [&](const DemeBlock& blk) {
    for (std::size_t p0 = 0; p0 < P; p0 += kDemePairStretch) {
      const std::size_t p1 = std::min(P, p0 + kDemePairStretch);
      for (int k = 0; k < K; ++k) {
        double* nk = &num[ix(k) * P];
        double* dk = &den[ix(k) * P];
        int* ck = &cnt[ix(k) * P];
        for (int b = 0; b < blk.n; ++b) {
          const int wi = w.at(k, blk.first + b);
          if (wi == 0) continue;
          const double wl = wi;
          const std::size_t row = ix(b) * P;
          const double* nl = &blk.num[row];
          const double* dl = &blk.den[row];
          const char* tl = &blk.typed[row];
          for (std::size_t p = p0; p < p1; ++p) {
            if (!tl[p]) continue;
            nk[p] += wl * nl[p];
            dk[p] += wl * dl[p];
            ck[p] += wi;
          }
        }
      }
    }
  });
}

// The regression between demes and its bootstrap. The pairs' terms are
// computed afresh from the genotypes on each pass over the loci, never kept
// for every locus: the first pass serves the estimate and the first batch of
// resamples, each further pass a batch (the resamples drawn in their order,
// each batch's counts kept, half a byte a locus).
Regression deme_fits(const SampleGenotypes& g, const Populations& pops, const DemePairs& t,
                     const SummaryOptions& o, std::uint32_t seed, int data_set, std::uint32_t stream) {
  Regression r;
  r.dsigma2 = r.dsigma2_low = r.dsigma2_high = kNaN;
  r.slope = r.intercept = kNaN;
  r.min_used = r.max_used = kNaN;
  const int L = locus_count(g);
  const std::size_t P = t.pairs.size();
  const int B = o.bootstrap < 1 || L < 1 ? 0 : o.bootstrap;
  const int by_sums = static_cast<int>(std::max<std::size_t>(1, kDemeSumBytes / (20 * std::max<std::size_t>(1, P))));
  const int K = std::max(1, std::min({kDemeBatch, by_sums, B + 1}));

  MTRand rng;
  const std::array<std::uint32_t, 3> key = {seed, static_cast<std::uint32_t>(data_set), stream};
  rng.seed_key(key);
  std::vector<int> w(ix(L));
  const auto draw = [&]() {
    std::fill(w.begin(), w.end(), 0);
    for (int k = 0; k < L; ++k) {
      const std::uint64_t u = rng.next_word();
      ++w[ix(static_cast<int>((u * static_cast<std::uint64_t>(L)) >> 32))];
    }
  };
  LocusWeights weights;
  std::vector<double> num, den;
  std::vector<int> cnt;
  FitScratch scratch;
  std::vector<double> slopes;
  slopes.reserve(ix(B));
  int drawn = 0;
  bool first = true;
  while (first || drawn < B) {
    // The first pass: the estimate (every locus once) in row 0.
    const int lead = first ? 1 : 0;
    const int nk = std::min(K - lead, B - drawn);
    weights.start(lead + nk, L);
    if (first) weights.set_row(0, std::vector<int>(ix(L), 1));
    for (int k = 0; k < nk; ++k) {
      draw();
      weights.set_row(lead + k, w);
    }
    drawn += nk;
    weighted_sums(g, pops, t, weights, num, den, cnt);
    if (first) {
      first = false;
      Fit f = pairs_fit(t, num.data(), den.data(), cnt.data(), true, scratch);
      r.pairs = static_cast<std::int64_t>(f.x.size());
      if (!f.defined) return r;
      r.defined = true;
      r.slope = f.slope;
      r.intercept = f.intercept;
      r.dsigma2 = neighbourhood(o, f.slope);
      if (o.keep_pairs) {
        r.x = std::move(f.x);
        r.y = std::move(f.y);
      }
      r.min_used = *std::min_element(f.dist.begin(), f.dist.end());
      r.max_used = *std::max_element(f.dist.begin(), f.dist.end());
    }
    for (int k = lead; k < lead + nk; ++k) {
      const std::size_t at = ix(k) * P;
      const Fit fb = pairs_fit(t, &num[at], &den[at], &cnt[at], false, scratch);
      if (fb.defined) slopes.push_back(fb.slope);
    }
  }
  if (slopes.empty()) return r;
  std::sort(slopes.begin(), slopes.end());
  const int n_slopes = static_cast<int>(slopes.size());
  // Percentile interval: the ((B+1) 2.5%)-th and ((B+1) 97.5%)-th of the
  // sorted slopes (the 25th and 975th of 999).
  int k_lo = static_cast<int>(std::floor((n_slopes + 1) * 0.025));
  k_lo = std::clamp(k_lo, 1, n_slopes);
  const int k_hi = std::clamp(n_slopes + 1 - k_lo, 1, n_slopes);
  const double s_lo = slopes[ix(k_lo - 1)];
  const double s_hi = slopes[ix(k_hi - 1)];
  r.dsigma2_low = neighbourhood(o, s_hi);
  r.dsigma2_high = neighbourhood(o, s_lo);
  return r;
}

double geographic(const SummaryOptions& o, double d) { return o.two_d ? std::log(d) : d; }

bool used_distance(const SummaryOptions& o, double d) { return d > 0 && d >= o.min_distance; }

}  // namespace

namespace {

// ------------------------------------------------ regression between individuals
//
// The pairs of individuals are never stored: every pass over them computes
// each pair's terms again from the genotypes, in the order of the pairs
// (i < j, i then j increasing), so that memory stays that of the sample
// whatever the number of pairs. The sums are taken pair by pair and locus by
// locus in that same order, whichever fit they serve.

// Per locus: whether it enters the regression (typed individuals enough),
// its denominator shared by every pair typed there, and the numerator of a
// pair from the homozygotes among its two individuals (0, 1 or 2) and the
// number k of its four pairs of genes that are identical (0 to 4).
struct IndividualLocus {
  bool used = false;
  double den = 0;
  std::array<std::array<double, 5>, 3> num{};
};

// The genotypes one individual after another (its loci side by side).
struct IndividualGenes {
  int loci = 0;
  std::vector<std::array<int, 2>> genes;  // [i * loci + l]
  std::vector<unsigned char> state;       // [i * loci + l]: 0 untyped, 1 heterozygote, 2 homozygote
};

// Loci first .. first + n - 1 (all of them by default); `t` is reused.
void individual_genes(const SampleGenotypes& g, int first, int n, IndividualGenes& t) {
  const int I = individual_count(g);
  const int L = n;
  t.loci = L;
  t.genes.assign(ix(I) * ix(L), {0, 0});
  t.state.assign(ix(I) * ix(L), 0);
  for (int l = 0; l < L; ++l)
    for (int i = 0; i < I; ++i) {
      const std::size_t at = ix(i) * ix(L) + ix(l);
      if (!typed(g, first + l, i)) continue;
      const int a = gene(g, first + l, i, 0), b = gene(g, first + l, i, 1);
      t.genes[at] = {a, b};
      t.state[at] = a == b ? 2 : 1;
    }
}

// Loci first .. first + n - 1 (loci[0] the first of them).
std::vector<IndividualLocus> individual_loci(const SampleGenotypes& g, bool e_hat, int first, int count) {
  const int I = individual_count(g);
  const int L = first + count;
  std::vector<IndividualLocus> loci(ix(count));
  std::vector<double> within(ix(I), 0.0);
  std::vector<char> ok(ix(I), 0);
  for (int l = first; l < L; ++l) {
    // Within-individual identity, and its mean Qw over the typed individuals.
    int n = 0;
    double qw = 0;
    for (int i = 0; i < I; ++i) {
      ok[ix(i)] = typed(g, l, i) ? 1 : 0;
      if (!ok[ix(i)]) continue;
      within[ix(i)] = gene(g, l, i, 0) == gene(g, l, i, 1) ? 1.0 : 0.0;
      qw += within[ix(i)];
      ++n;
    }
    if (n == 0 || (e_hat && n < 2)) continue;
    qw /= n;
    // e-hat instead compares the pair's mismatch 1 - Qij with the mean
    // mismatch 1 - Qb of all pairs of typed individuals of the sample:
    // (Qb - Qij) / (1 - Qb); over loci, the sums of Qb - Qij over the sums
    // of 1 - Qb.
    double qb = 0;
    if (e_hat) {
      double pairs_typed = 0;
      for (int i = 0; i < I; ++i) {
        if (!ok[ix(i)]) continue;
        const int a0 = gene(g, l, i, 0), a1 = gene(g, l, i, 1);
        for (int j = i + 1; j < I; ++j) {
          if (!ok[ix(j)]) continue;
          const int b0 = gene(g, l, j, 0), b1 = gene(g, l, j, 1);
          qb += ((a0 == b0) + (a0 == b1) + (a1 == b0) + (a1 == b1)) / 4.0;
          pairs_typed += 1;
        }
      }
      qb /= pairs_typed;
    }
    // a-hat of a pair: SSb / (2 SSw) - 1/2 with SSw = 1 - Qw, the
    // within-individual sum of squares averaged over the sample, and SSb =
    // 1 + (Qi + Qj) / 2 - 2 Qij between the two individuals (Qij the mean
    // identity of their four pairs of genes); over loci, the sums of
    // SSb - SSw over the sums of 2 SSw.
    IndividualLocus& u = loci[ix(l - first)];
    u.used = true;
    u.den = e_hat ? 1 - qb : 2 * (1 - qw);
    for (int h = 0; h <= 2; ++h)
      for (int k = 0; k <= 4; ++k) {
        const double qij = k / 4.0;
        const double both = h;  // Qi + Qj
        u.num[ix(h)][ix(k)] = e_hat ? qb - qij : qw + both / 2 - 2 * qij;
      }
  }
  return loci;
}

// The loci where both individuals of a pair are typed, with the pair's
// numerator and the locus's denominator, in locus order.
struct PairTerms {
  std::vector<int> locus;
  std::vector<double> num, den;
  int n = 0;
  std::uint64_t loci = 0;  // bit l for each locus l < 64 of the list
};

void pair_terms(const IndividualGenes& t, const std::vector<IndividualLocus>& loci, int i, int j,
                PairTerms& p) {
  const std::size_t L = ix(t.loci);
  const std::array<int, 2>* gi = &t.genes[ix(i) * L];
  const std::array<int, 2>* gj = &t.genes[ix(j) * L];
  const unsigned char* si = &t.state[ix(i) * L];
  const unsigned char* sj = &t.state[ix(j) * L];
  int n = 0;
  std::uint64_t bits = 0;
  for (std::size_t l = 0; l < L; ++l) {
    if (si[l] == 0 || sj[l] == 0 || !loci[l].used) continue;
    if (l < 64) bits |= std::uint64_t{1} << l;
    const int a0 = gi[l][0], a1 = gi[l][1], b0 = gj[l][0], b1 = gj[l][1];
    const int k = (a0 == b0) + (a0 == b1) + (a1 == b0) + (a1 == b1);
    const int h = (si[l] == 2) + (sj[l] == 2);
    p.locus[ix(n)] = static_cast<int>(l);
    p.num[ix(n)] = loci[l].num[ix(h)][ix(k)];
    p.den[ix(n)] = loci[l].den;
    ++n;
  }
  p.n = n;
  p.loci = bits;
}

// Visits the pairs of individuals the regression uses, in their order:
// f(i, j, x, d) with d the distance between their demes and x its
// geographic variable. `row` is told after each i the pairs of individuals
// gone through so far (used or not).
template <class F, class Row>
void for_each_individual_pair(const SampleGenotypes& g, const SummaryOptions& o, F&& f, Row&& row) {
  const int I = individual_count(g);
  std::uint64_t seen = 0;
  for (int i = 0; i < I; ++i) {
    const SampledIndividual& a = g.individuals[ix(i)];
    // The individuals of a deme follow one another: the distance is
    // computed once for each run of them.
    bool have = false;
    int bx = 0, by = 0;
    bool use = false;
    double d = 0, x = 0;
    for (int j = i + 1; j < I; ++j) {
      const SampledIndividual& b = g.individuals[ix(j)];
      if (!have || b.x != bx || b.y != by) {
        have = true;
        bx = b.x;
        by = b.y;
        d = deme_distance(o, a, b);
        use = used_distance(o, d);
        if (use) x = geographic(o, d);
      }
      if (use) f(i, j, x, d);
    }
    seen += ix(I - 1 - i);
    row(seen);
  }
}

// A pair in a pass of the estimate takes about the time of ten resamples
// refitted side by side: it counts for that many fits in the progress.
constexpr std::uint64_t kEstimateFits = 10;

// Tells `progress` the pairs gone through, in units of pair fits.
class PassCounter {
 public:
  PassCounter(PairProgress* p, std::uint64_t total) : progress_(p), total_(total) {}
  // A pass of `fits` fits over the pairs of individuals.
  auto pass(std::uint64_t fits) {
    const std::uint64_t before = done_;
    done_ += fits * pairs_;
    return [this, before, fits](std::uint64_t seen) {
      if (progress_ != nullptr) progress_->advance(before + fits * seen, total_);
    };
  }
  void set_pairs(std::uint64_t pairs) { pairs_ = pairs; }

 private:
  PairProgress* progress_;
  std::uint64_t total_;
  std::uint64_t pairs_ = 0;
  std::uint64_t done_ = 0;
};

// Resamples refitted pair by pair side by side, element by element (each
// element computed exactly as it would be alone).
constexpr std::size_t kLanes = 2;
using Lanes = double __attribute__((vector_size(kLanes * sizeof(double))));

// The resamples refitted pair by pair together at most (their weights, one
// row a locus, stay within a few megabytes).
int resample_batch(int loci, int bootstrap) {
  const int by_memory = std::max(1, (1 << 19) / std::max(1, loci));
  return std::max(1, std::min(bootstrap, by_memory));
}

// Bytes of the genotypes of a block of loci, one individual after another,
// that the regression between individuals with complete data goes through
// at a time (9 bytes an individual a locus).
constexpr int kIndividualBlockBytes = 1 << 19;

// The pairs of individuals with, per locus, the numerator and denominator of
// a-hat (e_hat false) or e-hat (e_hat true); both have one denominator per
// locus, shared by every pair. A pair's genetic distance is the sum of its
// numerators over the loci it is typed at over the sum of their
// denominators (the loci weighted by their resample counts in the
// bootstrap). When every pair is typed at every locus the slope of a
// resample is a ratio of sums over loci, sum_l w_l T_l / (Sxx sum_l w_l D_l);
// otherwise each resample is refitted over the pairs.
Regression individual_pairs_regression(const SampleGenotypes& g, const SummaryOptions& o, std::uint32_t seed,
                                       int data_set, bool e_hat, PairProgress* progress) {
  Regression r;
  r.dsigma2 = r.dsigma2_low = r.dsigma2_high = kNaN;
  r.slope = r.intercept = kNaN;
  r.min_used = r.max_used = kNaN;
  const int I = individual_count(g);
  const int L = locus_count(g);
  if (g.ploidy != 2 || L == 0) return r;
  // Complete: every pair used is typed at every locus, every locus used
  // (typed individuals enough).
  bool complete = true;
  std::vector<char> all_typed(ix(I), 1);
  for (int l = 0; l < L; ++l) {
    int n = 0;
    for (int i = 0; i < I; ++i) {
      if (typed(g, l, i))
        ++n;
      else
        all_typed[ix(i)] = 0;
    }
    if (n == 0 || (e_hat && n < 2)) complete = false;
  }
  for (int i = 0; i < I && complete; ++i) {
    if (all_typed[ix(i)]) continue;
    for (int j = 0; j < I && complete; ++j)
      if (j != i && used_distance(o, deme_distance(o, g.individuals[ix(i)], g.individuals[ix(j)])))
        complete = false;
  }
  const int B = o.bootstrap < 1 ? 0 : o.bootstrap;
  const std::uint64_t all_pairs = static_cast<std::uint64_t>(I) * static_cast<std::uint64_t>(I - 1) / 2;
  const std::uint64_t refits = complete ? 0 : static_cast<std::uint64_t>(B);
  PassCounter count(progress, 2 * all_pairs * (kEstimateFits + refits));
  count.set_pairs(all_pairs);
  if (progress != nullptr) progress->start(all_pairs, L, static_cast<int>(refits));

  // With complete data and more loci than individuals or so, the loci are
  // gone through in blocks (the genotypes of a block one individual after
  // another), each pair's sums (16 bytes) carried from one block to the
  // next, so that nothing is kept per locus but the terms of the linear
  // bootstrap. Otherwise every locus of every individual is laid out (9
  // bytes each) for passes pair by pair, which keep nothing per pair.
  const bool blocked =
      complete && 16 * all_pairs <= 9 * static_cast<std::uint64_t>(I) * static_cast<std::uint64_t>(L);
  IndividualGenes genes;
  std::vector<IndividualLocus> loci;
  PairTerms terms;
  if (!blocked) {
    individual_genes(g, 0, L, genes);
    loci = individual_loci(g, e_hat, 0, L);
  }
  std::uint64_t listed = 0, used = 0;
  double x_all = 0, sx = 0, sy = 0;
  double dmin = 0, dmax = 0;
  double mx = 0, my = 0;
  double sxx = 0, sxy = 0;
  LinearBootstrap lb;
  // A pair that enters the fit (its ratio defined), in pair order.
  const auto take = [&](double x, double y, double d) {
    if (used == 0) dmin = dmax = d;
    dmin = std::min(dmin, d);
    dmax = std::max(dmax, d);
    ++used;
    sx += x;
    sy += y;
    if (o.keep_pairs) {
      r.x.push_back(x);
      r.y.push_back(y);
    }
  };
  // The means of the pairs taken; false (no fit, no pairs kept) with fewer
  // than two.
  const auto means = [&]() {
    r.pairs = static_cast<std::int64_t>(used);
    if (used < 2) {
      r.x.clear();
      r.y.clear();
      return false;
    }
    mx = sx / static_cast<double>(used);
    my = sy / static_cast<double>(used);
    return true;
  };
  if (blocked) {
    for_each_individual_pair(
        g, o,
        [&](int, int, double x, double) {
          ++listed;
          x_all += x;
        },
        [](std::uint64_t) {});
    const double mx_all = x_all / static_cast<double>(listed);
    std::vector<double> pair_num(ix(static_cast<int>(listed)), 0.0), pair_den(pair_num.size(), 0.0);
    lb.T.assign(ix(L), 0.0);
    lb.D.assign(ix(L), 0.0);
    const int block = std::max(1, std::min(L, kIndividualBlockBytes / std::max(1, 9 * I)));
    const int n_blocks = (L + block - 1) / block;
    auto first_pass = count.pass(kEstimateFits);
    terms.locus.resize(ix(block));
    terms.num.resize(ix(block));
    terms.den.resize(ix(block));
    for (int l0 = 0, nb = 0; l0 < L; l0 += block, ++nb) {
      const int n = std::min(block, L - l0);
      individual_genes(g, l0, n, genes);
      loci = individual_loci(g, e_hat, l0, n);
      for (int k = 0; k < n; ++k) lb.D[ix(l0 + k)] = loci[ix(k)].den;
      std::size_t q = 0;
      for_each_individual_pair(
          g, o,
          [&](int i, int j, double x, double) {
            pair_terms(genes, loci, i, j, terms);
            double& num = pair_num[q];
            double& den = pair_den[q];
            ++q;
            for (int k = 0; k < terms.n; ++k) {
              num += terms.num[ix(k)];
              den += terms.den[ix(k)];
            }
            const double c = x - mx_all;
            for (int k = 0; k < terms.n; ++k) lb.T[ix(l0 + k)] += c * terms.num[ix(k)];
          },
          [&](std::uint64_t seen) {
            first_pass((static_cast<std::uint64_t>(nb) * all_pairs + seen) / static_cast<std::uint64_t>(n_blocks));
          });
    }
    std::size_t q = 0;
    for_each_individual_pair(
        g, o,
        [&](int, int, double x, double d) {
          const double num = pair_num[q], den = pair_den[q];
          ++q;
          if (den == 0) return;
          const double y = num / den;
          take(x, y, d);
        },
        [](std::uint64_t) {});
    if (!means()) return r;
    q = 0;
    for_each_individual_pair(
        g, o,
        [&](int, int, double x, double) {
          const double num = pair_num[q], den = pair_den[q];
          ++q;
          const double c = x - mx_all;
          lb.sxx += c * c;
          if (den == 0) return;
          const double y = num / den;
          sxx += (x - mx) * (x - mx);
          sxy += (x - mx) * (y - my);
        },
        count.pass(kEstimateFits));
  } else {
    // The estimate: the pairs' distances, their means, then the sums of
    // squares about them; with complete data also the terms of the linear
    // bootstrap (about the mean of every pair's x).
    if (complete) {
      lb.T.assign(ix(L), 0.0);
      for (const IndividualLocus& u : loci) lb.D.push_back(u.den);
    }
    terms.locus.resize(ix(L));
    terms.num.resize(ix(L));
    terms.den.resize(ix(L));
    const auto ratio = [&](int i, int j, double& y) {
      pair_terms(genes, loci, i, j, terms);
      double num = 0, den = 0;
      for (int k = 0; k < terms.n; ++k) {
        num += terms.num[ix(k)];
        den += terms.den[ix(k)];
      }
      if (terms.n == 0 || den == 0) return false;
      y = num / den;
      return true;
    };
    for_each_individual_pair(
        g, o,
        [&](int i, int j, double x, double d) {
          ++listed;
          x_all += x;
          double y;
          if (!ratio(i, j, y)) return;
          take(x, y, d);
        },
        count.pass(kEstimateFits));
    if (!means()) return r;
    const double mx_all = x_all / static_cast<double>(listed);
    for_each_individual_pair(
        g, o,
        [&](int i, int j, double x, double) {
          double y;
          const bool in = ratio(i, j, y);
          if (complete) {
            const double c = x - mx_all;
            lb.sxx += c * c;
            for (int k = 0; k < terms.n; ++k) lb.T[ix(k)] += c * terms.num[ix(k)];
          }
          if (!in) return;
          sxx += (x - mx) * (x - mx);
          sxy += (x - mx) * (y - my);
        },
        count.pass(kEstimateFits));
  }
  if (!(sxx > 0)) {
    r.x.clear();
    r.y.clear();
    return r;
  }
  r.defined = true;
  r.slope = sxy / sxx;
  r.intercept = my - r.slope * mx;
  r.dsigma2 = neighbourhood(o, r.slope);
  r.min_used = dmin;
  r.max_used = dmax;
  if (B == 0) return r;

  MTRand rng;
  const std::array<std::uint32_t, 3> key = {seed, static_cast<std::uint32_t>(data_set),
                                            e_hat ? kIndividualEStream : kIndividualStream};
  rng.seed_key(key);
  std::vector<double> slopes;
  slopes.reserve(ix(B));
  std::vector<int> w(ix(L));
  const auto draw = [&]() {
    std::fill(w.begin(), w.end(), 0);
    for (int k = 0; k < L; ++k) {
      const std::uint64_t u = rng.next_word();
      ++w[ix(static_cast<int>((u * static_cast<std::uint64_t>(L)) >> 32))];
    }
  };
  if (complete) {
    for (int b = 0; b < B; ++b) {
      draw();
      double num = 0, den = 0;
      for (int l = 0; l < L; ++l) {
        num += w[ix(l)] * lb.T[ix(l)];
        den += w[ix(l)] * lb.D[ix(l)];
      }
      if (den != 0 && lb.sxx > 0) slopes.push_back(num / (lb.sxx * den));
    }
  } else {
    // Each batch of resamples goes twice over the pairs: the means of the
    // pairs it uses, then the sums of squares. The resamples of a batch are
    // taken kLanes at a time, each in a lane of its own that computes just
    // what a resample alone would. A locus a resample leaves out adds a zero
    // to the pair's sums, and a pair it leaves out (no locus with a
    // denominator) adds zeros to the resample's sums: neither changes a sum
    // (none of them is ever -0).
    const int K = resample_batch(L, B);
    const std::size_t blocks = (ix(K) + kLanes - 1) / kLanes;
    std::vector<Lanes> weight(ix(L) * blocks);
    std::vector<Lanes> bn(blocks), bsx(blocks), bsy(blocks), bmx(blocks), bmy(blocks), bsxx(blocks),
        bsxy(blocks);
    const Lanes zero = {};
    const Lanes one = zero + 1;
    // With 63 loci at most, the denominators of the last pair typed at a
    // set of loci are kept in the slot of that set (each set a slot of its
    // own with kSlotBits loci or fewer, a hash of the set beyond).
    constexpr int kSlotBits = 10;
    constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;
    constexpr std::uint64_t kNoLoci = ~std::uint64_t{0};  // no set of 63 loci or fewer
    std::vector<std::uint64_t> slot_loci(L <= 63 ? kSlots : 0);
    std::vector<Lanes> slot_den(slot_loci.size() * blocks);
    for (int b0 = 0; b0 < B; b0 += K) {
      const int nk = std::min(K, B - b0);
      const std::size_t n_blocks = (ix(nk) + kLanes - 1) / kLanes;
      std::fill(weight.begin(), weight.end(), zero);
      for (int k = 0; k < nk; ++k) {
        draw();
        for (int l = 0; l < L; ++l) weight[ix(l) * blocks + ix(k) / kLanes][ix(k) % kLanes] = w[ix(l)];
      }
      for (std::vector<Lanes>* v : {&bn, &bsx, &bsy, &bsxx, &bsxy}) std::fill(v->begin(), v->end(), zero);
      std::fill(slot_loci.begin(), slot_loci.end(), kNoLoci);
      // f(block, num, den): the pair's sums for the resamples of a block.
      // The denominators depend on the pair's typed loci alone: those of
      // the last pair typed at the same loci are taken again.
      const auto lanes = [&](int i, int j, auto&& f) {
        pair_terms(genes, loci, i, j, terms);
        Lanes* denominators = nullptr;
        if (!slot_loci.empty()) {
          const std::size_t slot =
              L <= kSlotBits ? terms.loci : (terms.loci * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits);
          denominators = &slot_den[slot * blocks];
          if (slot_loci[slot] != terms.loci) {
            slot_loci[slot] = terms.loci;
            for (std::size_t c = 0; c < n_blocks; ++c) {
              Lanes den = zero;
              for (int t = 0; t < terms.n; ++t)
                den += weight[ix(terms.locus[ix(t)]) * blocks + c] * terms.den[ix(t)];
              denominators[c] = den;
            }
          }
        }
        for (std::size_t c = 0; c < n_blocks; ++c) {
          Lanes num = zero;
          for (int t = 0; t < terms.n; ++t)
            num += weight[ix(terms.locus[ix(t)]) * blocks + c] * terms.num[ix(t)];
          if (denominators != nullptr) {
            f(c, num, denominators[c]);
            continue;
          }
          Lanes den = zero;
          for (int t = 0; t < terms.n; ++t)
            den += weight[ix(terms.locus[ix(t)]) * blocks + c] * terms.den[ix(t)];
          f(c, num, den);
        }
      };
      for_each_individual_pair(
          g, o,
          [&](int i, int j, double x, double) {
            lanes(i, j, [&](std::size_t c, const Lanes& num, const Lanes& den) {
              const auto in = den != zero;
              bn[c] += in ? one : zero;
              bsx[c] += in ? zero + x : zero;
              bsy[c] += in ? num / den : zero;
            });
          },
          count.pass(ix(nk)));
      for (std::size_t c = 0; c < n_blocks; ++c) {
        bmx[c] = bsx[c] / bn[c];
        bmy[c] = bsy[c] / bn[c];
      }
      for_each_individual_pair(
          g, o,
          [&](int i, int j, double x, double) {
            lanes(i, j, [&](std::size_t c, const Lanes& num, const Lanes& den) {
              const auto in = den != zero;
              const Lanes cx = x - bmx[c];
              bsxx[c] += in ? cx * cx : zero;
              bsxy[c] += in ? cx * (num / den - bmy[c]) : zero;
            });
          },
          count.pass(ix(nk)));
      for (int k = 0; k < nk; ++k) {
        const std::size_t c = ix(k) / kLanes, q = ix(k) % kLanes;
        if (bn[c][q] >= 2 && bsxx[c][q] > 0) slopes.push_back(bsxy[c][q] / bsxx[c][q]);
      }
    }
  }
  if (slopes.empty()) return r;
  std::sort(slopes.begin(), slopes.end());
  const int n_slopes = static_cast<int>(slopes.size());
  int k_lo = static_cast<int>(std::floor((n_slopes + 1) * 0.025));
  k_lo = std::clamp(k_lo, 1, n_slopes);
  const int k_hi = std::clamp(n_slopes + 1 - k_lo, 1, n_slopes);
  r.dsigma2_low = neighbourhood(o, slopes[ix(k_hi - 1)]);
  r.dsigma2_high = neighbourhood(o, slopes[ix(k_lo - 1)]);
  return r;
}

}  // namespace

Regression individual_regression(const SampleGenotypes& g, const SummaryOptions& o, std::uint32_t seed,
                                 int data_set, PairProgress* progress) {
  return individual_pairs_regression(g, o, seed, data_set, false, progress);
}

Regression individual_e_regression(const SampleGenotypes& g, const SummaryOptions& o, std::uint32_t seed,
                                   int data_set, PairProgress* progress) {
  return individual_pairs_regression(g, o, seed, data_set, true, progress);
}

Regression deme_regression(const SampleGenotypes& g, const SummaryOptions& o, std::uint32_t seed,
                           int data_set) {
  DemePairs t;
  const Populations pops = populations(g);
  const int P = static_cast<int>(pops.where.size());
  for (int i = 0; i < P; ++i)
    for (int j = i + 1; j < P; ++j) {
      const double d = deme_distance(o, pops.where[ix(i)], pops.where[ix(j)]);
      if (!used_distance(o, d)) continue;
      t.pairs.push_back({i, j});
      t.x.push_back(geographic(o, d));
      t.dist.push_back(d);
    }
  // F_ST / (1 - F_ST) of a pair of demes, multilocus: the sum of the a
  // components over the sum of the b + c components.
  return deme_fits(g, pops, t, o, seed, data_set, kDemeStream);
}

namespace {

// ------------------------------------------------------------ the groups

// What the cells of a row are computed from, and the regressions the caller
// keeps.
struct RowInput {
  const SampleGenotypes& g;
  const SummaryOptions& o;
  std::uint32_t seed;
  int data_set;
  PairProgress* progress;
  Regressions* fits;
  Regressions regressions;
};

// A block of columns of the table, in table order. A group of
// Reference_Table_Statistics is the rows with its word: one row each, but
// regression, whose columns between individuals and between demes stand on
// either side of those of ehat.
struct GroupColumns {
  std::string_view word;  // in Reference_Table_Statistics
  bool by_default;        // in the table when Reference_Table_Statistics is left out
  // Whether the sample gives the row columns when its group is chosen.
  bool (*gives_columns)(const SummaryOptions& o);
  void (*names)(const SummaryOptions& o, std::vector<std::string>& out);
  void (*cells)(RowInput& in, std::vector<std::string>& out);
  // For a row that may give no column: when the groups chosen give the table
  // none and this is the first of them, why (after "Reference_Table_Statistics
  // is misspecified:") and the fix.
  const char* empty_reason;
  const char* empty_fix;
};

bool always(const SummaryOptions&) { return true; }
bool diploid(const SummaryOptions& o) { return o.ploidy == 2; }

void regression_names(const char* kind, std::vector<std::string>& out) {
  for (const char* what : {"slope", "intercept", "Dsigma2", "Dsigma2_low", "Dsigma2_high"})
    out.push_back(std::string(kind) + "_" + what);
}
void regression_cells(const Regression& r, std::vector<std::string>& out) {
  for (const double v : {r.slope, r.intercept, r.dsigma2, r.dsigma2_low, r.dsigma2_high})
    out.push_back(table_cell(v));
}

constexpr auto kGroups = std::to_array<GroupColumns>({
    {"diversity", true, always,
     [](const SummaryOptions& o, std::vector<std::string>& out) {
       if (o.ploidy == 2) out.push_back("Ho");
       out.push_back("He");
       out.push_back("Alleles");
       if (o.ploidy == 2) out.push_back("Fis");
       if (o.allele_sizes) {
         out.push_back("Var");
         out.push_back("M");
       }
     },
     [](RowInput& in, std::vector<std::string>& out) {
       const DiversityMeans d = diversity(in.g);
       if (in.o.ploidy == 2) out.push_back(table_cell(d.ho));
       out.push_back(table_cell(d.he));
       out.push_back(table_cell(d.alleles));
       if (in.o.ploidy == 2) out.push_back(table_cell(d.fis));
       if (in.o.allele_sizes) {
         out.push_back(table_cell(d.var));
         out.push_back(table_cell(d.m));
       }
     },
     nullptr, nullptr},
    {"identity", true, [](const SummaryOptions& o) { return o.regular_sample; },
     [](const SummaryOptions& o, std::vector<std::string>& out) {
       for (int r = 0; r <= o.identity_classes; ++r) out.push_back("Qr" + std::to_string(r));
     },
     [](RowInput& in, std::vector<std::string>& out) {
       for (const double q : identity_by_class(in.g, in.o)) out.push_back(table_cell(q));
     },
     "Reference_Table_Statistics=identity with Specific_Sample_Design=true leaves the table without "
     "statistics: the identity classes need a regular sample;",
     "Add diversity, fst or regression to Reference_Table_Statistics, or use a regular sample"},
    {"fst", true, always, [](const SummaryOptions&, std::vector<std::string>& out) { out.push_back("Fst"); },
     [](RowInput& in, std::vector<std::string>& out) { out.push_back(table_cell(fst_all(in.g, populations(in.g)))); },
     nullptr, nullptr},
    // Between individuals (a-hat; diploids only).
    {"regression", true, diploid,
     [](const SummaryOptions&, std::vector<std::string>& out) { regression_names("ind", out); },
     [](RowInput& in, std::vector<std::string>& out) {
       in.regressions.individuals = individual_regression(in.g, in.o, in.seed, in.data_set, in.progress);
       regression_cells(in.regressions.individuals, out);
     },
     nullptr, nullptr},
    {"ehat", false, diploid,
     [](const SummaryOptions&, std::vector<std::string>& out) { regression_names("eind", out); },
     [](RowInput& in, std::vector<std::string>& out) {
       regression_cells(individual_e_regression(in.g, in.o, in.seed, in.data_set, in.progress), out);
     },
     "Reference_Table_Statistics=ehat with Ploidy=Haploid leaves the table without statistics: e-hat "
     "compares diploid individuals;",
     "Add diversity, fst or regression to Reference_Table_Statistics, or use Ploidy=Diploid"},
    // Between demes; the regressions of the group go to the caller.
    {"regression", true, always,
     [](const SummaryOptions&, std::vector<std::string>& out) { regression_names("deme", out); },
     [](RowInput& in, std::vector<std::string>& out) {
       in.regressions.demes = deme_regression(in.g, in.o, in.seed, in.data_set);
       regression_cells(in.regressions.demes, out);
       if (in.fits != nullptr) *in.fits = std::move(in.regressions);
     },
     nullptr, nullptr},
});

// The options of the groups alone: those chosen, and what decides the
// columns they give.
SummaryOptions group_options(const Settings& s) {
  SummaryOptions o;
  o.groups = s.table_groups;
  o.ploidy = s.ploidy;
  o.regular_sample = !s.specific_sample_design;
  o.allele_sizes = is_stepwise(s.model_mut);
  return o;
}

}  // namespace

bool SummaryOptions::has(std::string_view word) const {
  if (groups) return std::find(groups->begin(), groups->end(), word) != groups->end();
  for (const GroupColumns& c : kGroups)
    if (c.word == word) return c.by_default;
  return false;
}

std::vector<std::string_view> statistic_group_words() {
  std::vector<std::string_view> words;
  for (const GroupColumns& c : kGroups)
    if (std::find(words.begin(), words.end(), c.word) == words.end()) words.push_back(c.word);
  return words;
}

std::optional<EmptyTableRefusal> empty_table_refusal(const Settings& s) {
  const SummaryOptions o = group_options(s);
  for (const GroupColumns& c : kGroups)
    if (o.has(c.word) && c.gives_columns(o)) return std::nullopt;
  for (const GroupColumns& c : kGroups)
    if (o.has(c.word) && c.empty_reason != nullptr) return EmptyTableRefusal{c.empty_reason, c.empty_fix};
  return std::nullopt;
}

SummaryOptions summary_options(const Settings& s) {
  SummaryOptions o = group_options(s);
  o.lattice_x = s.phase[0].phase_lattice_x;
  o.lattice_y = s.phase[0].phase_lattice_y;
  o.two_d = o.lattice_x > 1 && o.lattice_y > 1;
  o.circular = edge_traits(s.EdgeEffect).distance == PairDistance::ShortWayRound;
  o.spacing_x = at_least_one(s.sample_spacing_x);
  o.spacing_y = at_least_one(s.sample_spacing_y);
  // The classes the identity-by-distance statistics measure: up to the
  // larger side of the sample.
  o.identity_classes = o.has("identity") && o.regular_sample
                           ? std::min(reported_distance_classes(s), std::max(s.dim_sample1, s.dim_sample2))
                           : 0;
  o.min_distance = s.regression_min_distance;
  o.bootstrap = s.bootstrap_resamples;
  return o;
}

std::vector<std::string> summary_column_names(const SummaryOptions& o) {
  std::vector<std::string> c;
  for (const GroupColumns& g : kGroups)
    if (o.has(g.word) && g.gives_columns(o)) g.names(o, c);
  return c;
}

std::string table_cell(double v) { return std::isfinite(v) ? format("%.10g", v) : std::string("NaN"); }

std::vector<std::string> summary_row(const SampleGenotypes& g, const SummaryOptions& o, std::uint32_t seed,
                                     int data_set, Regressions* fits, PairProgress* progress) {
  std::vector<std::string> c;
  RowInput in{g, o, seed, data_set, progress, fits, {}};
  for (const GroupColumns& group : kGroups)
    if (o.has(group.word) && group.gives_columns(o)) group.cells(in, c);
  return c;
}

std::string table_header(const TableParameters& p, const SummaryOptions& o) {
  std::vector<std::string> cells = p.names;
  const std::vector<std::string> names = summary_column_names(o);
  cells.insert(cells.end(), names.begin(), names.end());
  return table_line("dataset", {}, cells);
}

std::string tab_joined(const std::vector<std::string>& cells) {
  std::string s;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) s += '\t';
    s += cells[i];
  }
  return s;
}

std::string table_line(const std::string& first, const std::vector<std::string>& parameter_cells,
                       const std::vector<std::string>& statistic_cells) {
  std::string line = first;
  for (const std::string& c : parameter_cells) (line += '\t') += c;
  for (const std::string& c : statistic_cells) (line += '\t') += c;
  line += '\n';
  return line;
}

}  // namespace gridelle
