#include "driver/html_run_report.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <sstream>

#include "common/console.hpp"
#include "driver/help.hpp"
#include "driver/run.hpp"
#include "genealogy/phases.hpp"
#include "statistics/sample_genotypes.hpp"
#include "lattice/lattice.hpp"
#include "statistics/identity_expectation.hpp"
#include "statistics/sample_genotypes.hpp"
#include "statistics/statistics_files.hpp"
#include "statistics/summary_table.hpp"

namespace gridelle {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool regular_statistics(const Settings& s) { return s.generic_computations && !s.specific_sample_design; }

std::string trimmed(std::string t) {
  while (!t.empty() && (t.back() == '\n' || t.back() == ' ')) t.pop_back();
  return t;
}

// A number as a reader would write it: no trailing zeros.
std::string short_number(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

// The rectangle of lattice nodes spanned by the sampled nodes.
struct Area {
  int x0 = 0, x1 = -1, y0 = 0, y1 = -1;
};

Area sampled_area(const Settings& s) {
  Area a;
  if (s.specific_sample_design) {
    if (s.Spec_Sample_Coord.size() < 3) return a;
    const std::vector<int>& xs = s.Spec_Sample_Coord[1];
    const std::vector<int>& ys = s.Spec_Sample_Coord[2];
    const std::size_t n = std::min({xs.size(), ys.size(), static_cast<std::size_t>(std::max(0, s.Spec_SampleSize))});
    if (n == 0) return a;
    a.x0 = a.x1 = xs[0];
    a.y0 = a.y1 = ys[0];
    for (std::size_t i = 1; i < n; ++i) {
      a.x0 = std::min(a.x0, xs[i]), a.x1 = std::max(a.x1, xs[i]);
      a.y0 = std::min(a.y0, ys[i]), a.y1 = std::max(a.y1, ys[i]);
    }
    return a;
  }
  a.x0 = s.xmin_sample;
  a.y0 = s.ymin_sample;
  a.x1 = s.xmin_sample + (s.dim_sample1 - 1) * std::max(1, s.sample_spacing_x);
  a.y1 = s.ymin_sample + (s.dim_sample2 - 1) * std::max(1, s.sample_spacing_y);
  return a;
}

std::vector<std::pair<std::string, double>> kernel_parameters(const Settings& s, int p) {
  const PhaseSettings& ph = s.phase[static_cast<std::size_t>(p)];
  const std::string d = std::to_string(p);
  std::vector<std::pair<std::string, double>> out;
  if (!ph.dispersal_kernel) return out;
  for (const KernelRead& read : kernel_traits(*ph.dispersal_kernel).reads)
    if (read.parameter != KernelParameter::Range || s.total_disp)
      out.push_back({parameter_traits(read.parameter).keyword + d, parameter_value(ph, read.parameter)});
  return out;
}

std::string deme_note(const Settings& s, int p, const Matrix<int>* density) {
  const PhaseSettings& ph = s.phase[static_cast<std::size_t>(p)];
  std::vector<std::string> parts;
  if (p == 0 && s.specific_density_design) {
    const GenesPerDeme g = genes_per_deme(s, 0, density);
    parts.push_back("sizes from " + s.SpecificDensityFilename + ", mean " +
                    short_number(g.genes / std::max(1, s.ploidy)) + " over the sampled area");
  }
  if (ph.void_period > 1)
    parts.push_back("a deme every " + std::to_string(ph.void_period) + " nodes along each axis");
  if (ph.zone)
    parts.push_back("zone x " + std::to_string(s.xmin_zone) + "-" + std::to_string(s.xmax_zone) + ", y " +
                    std::to_string(s.ymin_zone) + "-" + std::to_string(s.ymax_zone) + ": " +
                    std::to_string(ph.zone_deme_size) + " per deme, a deme every " +
                    std::to_string(ph.zone_void_period) + " nodes");
  const SizeChange& c = ph.growth;
  if (c.mode != GrowthLaw::None && p < 3) {
    std::string t = std::string(growth_law(c.mode).label) + " change towards Ind_Per_Pop" +
                    std::to_string(p + 1) + " = " +
                    std::to_string(s.phase[static_cast<std::size_t>(p + 1)].deme_size);
    if (c.mode == GrowthLaw::Logistic) t += ", rate " + short_number(c.LogisticGrowthRate);
    parts.push_back(t);
  }
  std::string note;
  for (const std::string& part : parts) note += (note.empty() ? "" : "; ") + part;
  return note;
}


// The size a continuous change gives the demes of a phase at generation g,
// as the genealogy computes it.
double changed_size(const SizeChange& c, double g) { return deme_size_at(c, g - c.growthStart); }

// The phases reached, back in time from the sample, up to the oldest common
// ancestor.
std::vector<HtmlReportEpoch> history(const Settings& s, const HtmlReportRecord& record,
                                     const std::vector<BuiltDistribution>& built, int mrca_max) {
  std::vector<HtmlReportEpoch> out;
  for (std::size_t i = 0; i < record.phases.size(); ++i) {
    const HtmlReportPhaseRecord& r = record.phases[i];
    const PhaseSettings& ph = s.phase[static_cast<std::size_t>(r.phase)];
    HtmlReportEpoch e;
    e.phase = r.phase;
    e.start = static_cast<double>(r.start);
    if (i + 1 < record.phases.size()) e.end = static_cast<double>(record.phases[i + 1].start);
    e.lattice_x = r.lattice_x;
    e.lattice_y = r.lattice_y;
    e.kernel = r.kernel;
    for (const BuiltDistribution& b : built)
      if (b.phase == r.phase) {
        e.sigma2 = b.sig;
        break;
      }
    // The curve runs to the next phase, or to the oldest ancestor.
    const double last = std::isfinite(e.end) ? e.end : std::max(e.start + 1, static_cast<double>(mrca_max));
    if (ph.growth.mode != GrowthLaw::None && r.phase < 3) {
      // Points evenly spaced both in generations and in their logarithm, so
      // that the curve is smooth on either scale.
      std::vector<double> gs;
      const int n = 48;
      for (int k = 0; k <= n; ++k) {
        const double f = static_cast<double>(k) / n;
        gs.push_back(e.start + f * (last - e.start));
        gs.push_back(std::exp(std::log1p(e.start) + f * (std::log1p(last) - std::log1p(e.start))) - 1);
      }
      std::sort(gs.begin(), gs.end());
      // The next phase takes over at its start: the curve reaches it with
      // the size of the phase's last generation, the one the genealogy used.
      const double last_generation = std::isfinite(e.end) ? std::max(e.start, last - 1) : last;
      for (const double g : gs) {
        const double gg = std::clamp(g, e.start, last);
        if (e.size.empty() || gg > e.size.back().first)
          e.size.push_back({gg, changed_size(ph.growth, std::min(gg, last_generation))});
      }
    } else {
      e.size = {{e.start, static_cast<double>(ph.deme_size)}, {last, static_cast<double>(ph.deme_size)}};
    }
    out.push_back(std::move(e));
  }
  return out;
}

// The lattice of phase 0 with its deme sizes and the sampled demes.
HtmlReportDesign design(const Settings& s, const Matrix<int>* density) {
  HtmlReportDesign g;
  const PhaseSettings& p0 = s.phase[0];
  const int X = p0.phase_lattice_x, Y = p0.phase_lattice_y;
  g.lattice_x = X;
  g.lattice_y = Y;
  g.edge = s.EdgeEffect;
  if (X < 1 || Y < 1 || static_cast<long long>(X) * Y > 1000000) return g;
  const bool matrix = s.specific_density_design && density != nullptr && !density->empty();
  PhaseValues cur;
  copy_phase_parameters(s, 0, cur);
  g.deme_size.assign(static_cast<std::size_t>(X), std::vector<int>(static_cast<std::size_t>(Y), 0));
  if (p0.zone) g.in_zone.assign(static_cast<std::size_t>(X), std::vector<bool>(static_cast<std::size_t>(Y), false));
  for (int x = 1; x <= X; ++x)
    for (int y = 1; y <= Y; ++y) {
      const auto ux = static_cast<std::size_t>(x), uy = static_cast<std::size_t>(y);
      int size = 0;
      if (matrix)
        size = ux < density->rows() && uy < density->cols() ? (*density)[ux][uy] : 0;
      else
        size = node_size_at(s, cur, x, y);
      g.deme_size[ux - 1][uy - 1] = size;
      if (p0.zone && s.xmin_zone <= x && x <= s.xmax_zone && s.ymin_zone <= y && y <= s.ymax_zone)
        g.in_zone[ux - 1][uy - 1] = true;
    }
  if (matrix)
    g.size_source = "deme sizes from " + s.SpecificDensityFilename;
  else {
    g.size_source = "Ind_Per_Pop0 = " + std::to_string(p0.deme_size);
    if (p0.void_period > 1)
      g.size_source += ", a deme every " + std::to_string(p0.void_period) + " nodes along each axis";
    if (p0.zone)
      g.size_source += "; zone x " + std::to_string(s.xmin_zone) + "\u2013" + std::to_string(s.xmax_zone) +
                       ", y " + std::to_string(s.ymin_zone) + "\u2013" + std::to_string(s.ymax_zone) + ": " +
                       std::to_string(p0.zone_deme_size) + " per deme, a deme every " +
                       std::to_string(p0.zone_void_period) + " nodes";
  }
  if (s.specific_sample_design) {
    if (s.Spec_Sample_Coord.size() >= 3)
      for (int i = 0; i < s.Spec_SampleSize; ++i) {
        const auto ui = static_cast<std::size_t>(i);
        if (ui >= s.Spec_Sample_Coord[1].size() || ui >= s.Spec_Sample_Coord[2].size()) break;
        g.sampled.push_back({s.Spec_Sample_Coord[1][ui], s.Spec_Sample_Coord[2][ui], i + 1});
      }
  } else {
    for (int c = 0; c < s.dim_sample1; ++c)
      for (int r = 0; r < s.dim_sample2; ++r)
        g.sampled.push_back({s.xmin_sample + c * s.sample_spacing_x, s.ymin_sample + r * s.sample_spacing_y,
                             c * s.dim_sample2 + r + 1});
  }
  return g;
}

// The model's identity at equilibrium for each distance class shown, when
// the run is one the recursion of identity by descent describes exactly;
// otherwise the reason it is not drawn.
void expected_identity(const Settings& s, const std::vector<BuiltDistribution>& built, int mrca_max,
                       const std::vector<int>& classes, HtmlReportIbd& ibd) {
  const PhaseSettings& p0 = s.phase[0];
  const int X = p0.phase_lattice_x, Y = p0.phase_lattice_y;
  const BuiltDistribution* k0 = nullptr;
  for (const BuiltDistribution& b : built)
    if (b.phase == 0 && !b.axial_kernel.empty()) {
      k0 = &b;
      break;
    }
  std::string why;
  if (!s.priors_file.empty())
    why = "each data set draws some of its settings from " + s.priors_file;
  else if (!edge_traits(s.EdgeEffect).periodic)
    why = "the lattice is not circular (its edges are " + std::string(edge_traits(s.EdgeEffect).report) + ")";
  else if (!traits_of(s.model_mut).identity_by_descent)
    why = "identity in state equals identity by descent under the infinite-allele model only (here " +
          std::string(model_name(s.model_mut)) + ")";
  else if (s.variable_mutation_rate)
    why = "the mutation rate varies among loci";
  else if (s.min_allele > 1)
    why = "loci with fewer than Min_Allele_Number alleles are simulated again, which selects the genealogies";
  else if (s.specific_density_design || p0.void_period != 1 || p0.zone || p0.growth.mode != GrowthLaw::None)
    why = "the demes of phase 0 are not all of one constant size";
  else if (s.Gn(1) < kNeverGn && mrca_max >= s.Gn(1))
    why = "the genealogies reach generation " + std::to_string(s.Gn(1)) +
          ", where phase 1 begins, while the expectation is of phase 0 alone at equilibrium";
  else if (k0 == nullptr)
    why = "the run has no dispersal distribution of phase 0";
  else if (Y > 1 && s.twoD_disp != TwoDMode::Simple1DProduct)
    why = "the moves along the two axes are not independent (2D_Dispersal is not Simple1DProduct)";
  // The displacements of the pairs of sampled demes in each class, with
  // their counts, as the identity statistics form the classes.
  std::vector<std::vector<std::pair<std::pair<int, int>, long long>>> pairs(classes.size());
  std::vector<int> slot(static_cast<std::size_t>(classes.empty() ? 0 : classes.back() + 1), -1);
  for (std::size_t i = 0; i < classes.size(); ++i) slot[static_cast<std::size_t>(classes[i])] = static_cast<int>(i);
  const int vx = std::max(1, s.sample_spacing_x), vy = std::max(1, s.sample_spacing_y);
  auto add = [&](int cls, int dx, int dy, long long count) {
    if (cls < 0 || static_cast<std::size_t>(cls) >= slot.size() || slot[static_cast<std::size_t>(cls)] < 0) return;
    auto& v = pairs[static_cast<std::size_t>(slot[static_cast<std::size_t>(cls)])];
    for (auto& [d, n] : v)
      if (d == std::pair{dx, dy}) {
        n += count;
        return;
      }
    v.push_back({{dx, dy}, count});
  };
  const long long cost = static_cast<long long>(X) * Y * (s.dim_sample1 + s.dim_sample2 + 1);
  if (why.empty() && (cost > 40000000LL || s.dim_sample1 > 1000 || s.dim_sample2 > 1000))
    why = "the lattice is too large for a quick sum over its " + std::to_string(static_cast<long long>(X) * Y) +
          " frequencies";
  if (!why.empty()) {
    ibd.expected_note = "The exact expectation is not drawn: " + why + ".";
    return;
  }
  // Pairs of one deme: class 0, and on a circular lattice the class of a
  // whole turn along each axis that wraps.
  add(0, 0, 0, 1);
  if (X != vx) add(X / vx, 0, 0, 1);
  if (Y != vy) add(Y / vy, 0, 0, 1);
  for (int d = 1; d < s.dim_sample1; ++d) {  // pairs along a row, dim_sample2 rows
    const long long n = static_cast<long long>(s.dim_sample1 - d) * s.dim_sample2;
    add(d, d * vx, 0, n);
    if (X != vx && (X - d * vx) / vx != d) add((X - d * vx) / vx, d * vx, 0, n);
  }
  for (int d = 1; d < s.dim_sample2; ++d) {  // pairs along a column
    const long long n = static_cast<long long>(s.dim_sample2 - d) * s.dim_sample1;
    add(d, 0, d * vy, n);
    if (Y != vy && (Y - d * vy) / vy != d) add((Y - d * vy) / vy, 0, d * vy, n);
  }
  std::vector<std::pair<int, int>> at;
  for (const auto& v : pairs)
    for (const auto& [disp, n] : v)
      if (std::find(at.begin(), at.end(), disp) == at.end()) at.push_back(disp);
  IdentityLattice m;
  m.X = X;
  m.Y = Y;
  m.axial = k0->axial_kernel;
  m.genes_per_deme = static_cast<double>(p0.deme_size) * s.ploidy;
  m.mu = s.mutation_rate;
  const std::vector<double> q = equilibrium_identity(m, at);
  for (const auto& v : pairs) {
    double sum = 0;
    long long n = 0;
    for (const auto& [disp, count] : v) {
      sum += static_cast<double>(count) * q[static_cast<std::size_t>(std::find(at.begin(), at.end(), disp) - at.begin())];
      n += count;
    }
    ibd.expected_qr.push_back(n > 0 ? sum / static_cast<double>(n) : kNaN);
  }
}

}  // namespace

GenesPerDeme genes_per_deme(const Settings& s, int p, const Matrix<int>* density) {
  GenesPerDeme g;
  g.genes = static_cast<double>(s.phase[static_cast<std::size_t>(p)].deme_size) * s.ploidy;
  if (p != 0 || !s.specific_density_design || density == nullptr || density->empty()) return g;
  const Area a = sampled_area(s);
  double sum = 0;
  long long nodes = 0;
  for (int x = std::max(1, a.x0); x <= a.x1; ++x)
    for (int y = std::max(1, a.y0); y <= a.y1; ++y) {
      const auto ux = static_cast<std::size_t>(x), uy = static_cast<std::size_t>(y);
      if (ux >= density->rows() || uy >= density->cols()) continue;
      sum += (*density)[ux][uy];
      ++nodes;
    }
  if (nodes == 0) return g;
  const double mean = sum / static_cast<double>(nodes);
  g.genes = mean * s.ploidy;
  g.note = "D = " + short_number(g.genes) + " = " + std::to_string(s.ploidy) + " \u00d7 " + short_number(mean) +
           ", the mean deme size of " + s.SpecificDensityFilename + " over the " + std::to_string(nodes) +
           " nodes of the sampled area (x " + std::to_string(a.x0) + "\u2013" + std::to_string(a.x1) + ", y " +
           std::to_string(a.y0) + "\u2013" + std::to_string(a.y1) + ", empty nodes included).";
  return g;
}

int torus_half_class(const Settings& s) {
  if (edge_traits(s.EdgeEffect).distance != PairDistance::ShortWayRound) return -1;
  const int vx = std::max(1, s.sample_spacing_x), vy = std::max(1, s.sample_spacing_y);
  const int X0 = s.phase[0].phase_lattice_x, Y0 = s.phase[0].phase_lattice_y;
  int limit = INT_MAX;
  // The axes along which identity.cpp counts a pair the other way round too.
  if (X0 != vx) limit = std::min(limit, X0 / (2 * vx));
  if (Y0 != vy) limit = std::min(limit, Y0 / (2 * vy));
  return limit == INT_MAX ? -1 : limit;
}

HtmlDataSetFacts html_data_set_facts(const Settings& s, const RunCounters& rc, const StatisticsState& st,
                                     const DataSetTables& ds,
                                     const DispersalState& disp, const Regressions* fits) {
  HtmlDataSetFacts f;
  f.rep = rc.rep;
  const bool regular = regular_statistics(s);
  if (regular) {
    const int R = reported_distance_classes(s);
    for (int r = 0; r <= R; ++r)
      f.qr.push_back(static_cast<std::size_t>(r) < st.Q1_mean.size() ? st.Q1_mean[static_cast<std::size_t>(r)]
                                                                     : kNaN);
  }
  for (int l = 1; l <= s.n_locus && static_cast<std::size_t>(l) < ds.mrca.size(); ++l) {
    f.mrca_sum += ds.mrca[static_cast<std::size_t>(l)];
    ++f.mrca_count;
  }
  for (int l = 1; l <= s.n_locus; ++l) {
    const auto i = static_cast<std::size_t>(l);
    if (i < ds.allele_count.size()) f.allele_counts.push_back(ds.allele_count[i]);
    if (regular && s.iterative_statistics && s.want_HexpNei && i < st.HexpNei.size())
      f.heterozygosity.push_back(st.HexpNei[i]);
    if (regular && s.iterative_statistics && s.want_Var && i < st.Var.size())
      f.size_variance.push_back(st.Var[i]);
  }
  if (regular && s.is_diploid) f.q0 = st.Qind_mean;
  if (regular && s.iterative_statistics) {
    if (s.want_HexpNei) f.he = st.HexpNei_mean;
    if (s.is_diploid) f.fis = st.fis_mean;
  }
  if (rc.rep == 1) f.builds = disp.builds;
  // The slope of the regression of genetic on geographic distance, between
  // individuals (a-hat) for diploids, between demes otherwise, as the
  // reference table computes it; the slope alone, without its bootstrap.
  // With IBD_Regression the last data set keeps the pairs of its regression
  // for the page's plot.
  const bool plot = s.ibd_regression && rc.rep == s.data_set_count;
  if (regular || plot) {
    Regression fitted;
    if (fits == nullptr) {
      SummaryOptions o = summary_options(s);
      o.bootstrap = 0;
      const SampleGenotypes g = simulated_sample(s, rc, ds);
      const std::uint32_t seed = static_cast<std::uint32_t>(s.Seeds);
      fitted = s.ploidy == 2 ? individual_regression(g, o, seed, rc.rep) : deme_regression(g, o, seed, rc.rep);
    }
    const Regression& reg = fits == nullptr ? fitted : s.ploidy == 2 ? fits->individuals : fits->demes;
    if (reg.defined && regular) f.slope = reg.slope;
    if (reg.defined && plot) {
      HtmlReportRegression& h = f.regression;
      h.x = reg.x;
      h.y = reg.y;
      h.slope = reg.slope;
      h.intercept = reg.intercept;
      h.dsigma2 = reg.dsigma2;
      h.min_distance = reg.min_used;
      h.max_distance = reg.max_used;
    }
  }
  return f;
}

void write_run_report(Console& con, const Settings& s, const Matrix<int>* density, const RunFigures& sums,
                      int mrca_max, const EmpiricalDispersal* emp, const HtmlReportCollector& c) {
  std::ostringstream summary;
  write_model_summary(s, summary);
  HtmlRunFacts facts;
  facts.seed = static_cast<std::uint32_t>(s.Seeds);
  facts.density = density;
  facts.model_summary = summary.str();
  write_html_report(con, kHtmlReportFileName, html_report_data(s, facts, sums, mrca_max, emp, c));
}

HtmlReportData html_report_data(const Settings& s, const HtmlRunFacts& facts, const RunFigures& sums,
                                int mrca_max, const EmpiricalDispersal* emp, const HtmlReportCollector& c) {
  HtmlReportData d;
  d.title = s.SettingsFilename + " (data files " + s.genepop_base_name + "...)";
  d.model_summary = facts.model_summary;
  d.data_sets = s.data_set_count;
  d.loci = s.n_locus;
  // The page holds what the settings and the results fix, and no run-time
  // figure: a run gives the same page on one thread, on many, or merged
  // from shards.
  long long mrca_sum = 0, mrca_count = 0;
  for (const HtmlDataSetFacts& f : c.data_sets) {
    mrca_sum += f.mrca_sum;
    mrca_count += f.mrca_count;
  }
  d.mrca_mean = mrca_count > 0 ? static_cast<double>(mrca_sum) / static_cast<double>(mrca_count) : kNaN;
  d.mrca_max = s.data_set_count > 0 ? mrca_max : kNaN;
  // IBD_Regression: the regression of the last data set.
  for (const HtmlDataSetFacts& f : c.data_sets)
    if (s.ibd_regression && f.rep == s.data_set_count) {
      HtmlReportRegression& h = d.regression;
      h = f.regression;
      const bool individuals = s.ploidy == 2;
      h.scope = "data set " + std::to_string(f.rep) + " of " + std::to_string(s.data_set_count);
      h.statistic = individuals ? "a-hat between individuals (Rousset 2000)" : "F/(1-F) between demes (Rousset 1997)";
      h.symbol = individuals ? "a-hat" : "F/(1-F)";
      h.two_d = summary_options(s).two_d;
    }
  const PhaseSettings& p0 = s.phase[0];
  d.lattice_2d = p0.phase_lattice_y > 1;
  const std::vector<BuiltDistribution>* builds = nullptr;
  for (const HtmlDataSetFacts& f : c.data_sets)
    if (f.rep == 1) builds = &f.builds;
  static const std::vector<BuiltDistribution> none;
  const std::vector<BuiltDistribution>& built = builds ? *builds : none;

  // The record: the program, the seed, the phases the genealogies reached.
  d.record.version = trimmed(version_text());
  d.record.has_seed = true;
  d.record.seed = facts.seed;
  d.record.seed_source = "the last number of Random_Seeds, modulo 2^32; a settings file without Random_Seeds uses 0. "
                         "Random_Seeds=" + std::to_string(facts.seed) + " repeats the run";
  std::string not_reached;
  for (int p = 0; p < 4; ++p) {
    const int start = s.Gn(p);
    const bool defined = p == 0 || (start < kNeverGn && phase_of_generation(s, start) == p);
    if (!defined) continue;
    if (p > 0 && (s.data_set_count < 1 || start > mrca_max)) {
      not_reached += (not_reached.empty() ? "" : ", ") + std::to_string(p) + " (from generation " +
                     std::to_string(start) + ")";
      continue;
    }
    const PhaseSettings& ph = s.phase[static_cast<std::size_t>(p)];
    HtmlReportPhaseRecord r;
    r.phase = p;
    r.start = start;
    r.lattice_x = ph.phase_lattice_x;
    r.lattice_y = ph.phase_lattice_y;
    r.deme_size = ph.deme_size;
    r.deme_note = deme_note(s, p, facts.density);
    r.kernel = ph.dispersal_kernel ? std::string(1, code_char(*ph.dispersal_kernel)) + ", " +
                                         kernel_description(*ph.dispersal_kernel)
                                   : std::string(1, ph.kernel_char);
    r.parameters = kernel_parameters(s, p);
    d.record.phases.push_back(std::move(r));
  }
  if (!not_reached.empty())
    d.record.phases_note = "Not reached by any genealogy (the oldest common ancestor is at generation " +
                           std::to_string(mrca_max) + "): phase " + not_reached + ".";
  d.history = history(s, d.record, built, mrca_max);
  d.design = design(s, facts.density);

  for (const BuiltDistribution& b : built) {
    HtmlReportPhase ph;
    ph.phase = b.phase;
    ph.label = std::string(kernel_description(b.code)) + " (code " + std::string(1, code_char(b.code)) + ")";
    ph.axial_kernel = b.axial_kernel;
    ph.sigma2 = b.sig;
    ph.kurtosis = b.kurt;
    // Each phase's own genes per deme.
    const GenesPerDeme g = genes_per_deme(s, b.phase, facts.density);
    const bool two_d = s.phase[static_cast<std::size_t>(b.phase)].phase_lattice_y > 1;
    ph.genes_per_deme = g.genes;
    ph.genes_note = g.note;
    ph.neighbourhood = two_d ? 2 * std::numbers::pi * g.genes * b.sig : 2 * g.genes * b.sig;
    d.phases.push_back(std::move(ph));
  }

  std::vector<const HtmlDataSetFacts*> with_qr;
  for (const HtmlDataSetFacts& f : c.data_sets)
    if (!f.qr.empty()) with_qr.push_back(&f);
  if (!with_qr.empty()) {
    const std::size_t classes = with_qr.front()->qr.size();
    const double n = static_cast<double>(with_qr.size());
    std::vector<int> shown;
    for (std::size_t r = 0; r < classes; ++r) {
      // A class that holds no pair of sampled genes reads 0 in every data
      // set; it is left out rather than drawn as an identity of 0.
      bool any = r == 0;
      for (const HtmlDataSetFacts* f : with_qr) any = any || f->qr[r] != 0;
      if (!any) continue;
      double sum = 0, sq = 0;
      for (const HtmlDataSetFacts* f : with_qr) {
        sum += f->qr[r];
        sq += f->qr[r] * f->qr[r];
      }
      const double mean = sum / n;
      const double var = n > 1 ? (sq - n * mean * mean) / (n - 1) : kNaN;
      d.ibd.distance.push_back(static_cast<double>(r) * std::max(1, s.sample_spacing));
      d.ibd.qr_mean.push_back(mean);
      d.ibd.qr_se.push_back(n > 1 && var >= 0 ? std::sqrt(var / n) : kNaN);
      shown.push_back(static_cast<int>(r));
    }
    const int half = torus_half_class(s);
    if (half >= 0) {
      d.ibd.fit_max_distance = static_cast<double>(half) * std::max(1, s.sample_spacing);
      const int vx = std::max(1, s.sample_spacing_x), vy = std::max(1, s.sample_spacing_y);
      const int X0 = p0.phase_lattice_x, Y0 = p0.phase_lattice_y;
      d.ibd.torus_size = X0 != vx && (Y0 == vy || X0 / (2 * vx) <= Y0 / (2 * vy)) ? X0 : Y0;
    }
    // Expected slope of the phase-0 kernel, with the genes per deme of the
    // neighbourhood above.
    const double D = genes_per_deme(s, 0, facts.density).genes;
    for (const BuiltDistribution& b : built)
      if (b.phase == 0 && b.sig > 0 && D > 0) {
        d.ibd.expected_slope = d.lattice_2d ? 1.0 / (2 * std::numbers::pi * D * b.sig) : 1.0 / (2 * D * b.sig);
        break;
      }
    expected_identity(s, built, mrca_max, shown, d.ibd);
  }

  if (emp != nullptr && s.effective_dispersal && !emp->effective_frequencies.empty()) {
    for (const auto& row : emp->effective_frequencies) {
      d.realised.freq_x.push_back(row[1]);
      d.realised.freq_y.push_back(row[2]);
    }
    if (!d.realised.freq_x.empty()) {
      d.realised.freq_x.pop_back();  // the spare row past 2G
      d.realised.freq_y.pop_back();
    }
    const int X = p0.phase_lattice_x, Y = p0.phase_lattice_y;
    for (int x = 1; x <= X; ++x) {
      std::vector<double> col;
      for (int y = 1; y <= Y; ++y) {
        const auto ux = static_cast<std::size_t>(x), uy = static_cast<std::size_t>(y);
        const double all = static_cast<double>(emp->allEffectiveMoves_over_run[ux][uy]);
        const double moved = static_cast<double>(emp->effectiveImmigration_over_run[ux][uy]);
        col.push_back(all > 0 ? moved / all : kNaN);
      }
      d.realised.immigration.push_back(std::move(col));
    }
  }

  // The run means of Various_Statistics.txt, as that file gives them.
  if (regular_statistics(s) && s.data_set_count > 0) {
    RunFigures fig = sums;
    if (s.is_diploid) d.statistics.q0 = fig[RunSum::Qind];
    if (s.iterative_statistics) {
      finish_run_sums(fig, s);
      d.statistics.q1 = fig[RunSum::Qpop];
      d.statistics.q1_last = std::max(s.dim_sample1, s.dim_sample2) - 1;
      if (s.is_diploid) {
        d.statistics.fis = fig[RunSum::fis];
        d.statistics.fis_ratio = fig[RunSum::fis_numer] / fig[RunSum::fis_denom];
      }
    }
  }

  // Every data set: the per-locus values of all of them, and the run-level
  // statistics data set by data set.
  d.loci_stats.scope = c.data_sets.size() == 1 ? "the data set" : "all " + std::to_string(c.data_sets.size()) + " data sets";
  HtmlReportSpread q0{"q0", "Q0 (within-individual identity)", {}};
  HtmlReportSpread he{"he", "mean expected heterozygosity", {}};
  HtmlReportSpread fis{"fis", "Fis", {}};
  HtmlReportSpread slope{"slope",
                         std::string(s.ploidy == 2 ? "slope of a-hat" : "slope of Fst/(1-Fst)") + " on " +
                             (d.lattice_2d ? "ln distance" : "distance"),
                         {}};
  for (const HtmlDataSetFacts& f : c.data_sets) {
    d.loci_stats.allele_counts.insert(d.loci_stats.allele_counts.end(), f.allele_counts.begin(), f.allele_counts.end());
    d.loci_stats.heterozygosity.insert(d.loci_stats.heterozygosity.end(), f.heterozygosity.begin(),
                                       f.heterozygosity.end());
    d.loci_stats.size_variance.insert(d.loci_stats.size_variance.end(), f.size_variance.begin(),
                                      f.size_variance.end());
    q0.values.push_back(f.q0);
    he.values.push_back(f.he);
    fis.values.push_back(f.fis);
    slope.values.push_back(f.slope);
  }
  for (HtmlReportSpread* sp : {&q0, &he, &fis, &slope})
    if (std::any_of(sp->values.begin(), sp->values.end(), [](double v) { return std::isfinite(v); }))
      d.spreads.push_back(std::move(*sp));
  if (!s.priors_file.empty())
    d.data_set_note = "Each data set drew some of its settings from " + s.priors_file +
                      "; the record, the design, the history and the kernels give the values of the settings file "
                      "(the kernels: those data set 1 built).";
  // A further per-data-set statistic is one more HtmlDataSetFacts value,
  // its place in the shard record's report line, and one more spread here.
  return d;
}

}  // namespace gridelle
