#include "driver/html_run_report.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

#include "common/console.hpp"
#include "driver/help.hpp"
#include "genealogy/phases.hpp"
#include "statistics/sample_genotypes.hpp"
#include "statistics/statistics_files.hpp"
#include "statistics/summary_table.hpp"

namespace gridelle {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool regular_statistics(const Settings& s) { return s.calculoui && !s.Specific_Sample_Designbool; }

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
  if (s.Specific_Sample_Designbool) {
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
  a.x1 = s.xmin_sample + (s.dim_sample1 - 1) * std::max(1, s.vide_sampleX);
  a.y1 = s.ymin_sample + (s.dim_sample2 - 1) * std::max(1, s.vide_sampleY);
  return a;
}

std::vector<std::pair<std::string, double>> kernel_parameters(const Settings& s, int p) {
  const PhaseSettings& ph = s.phase[static_cast<std::size_t>(p)];
  const std::string d = std::to_string(p);
  std::vector<std::pair<std::string, double>> out;
  if (!ph.mod) return out;
  bool ranged = false;
  switch (*ph.mod) {
    case KernelCode::NearestB: out.push_back({"Total_Emigration_Rate" + d, ph.Mig}); break;
    case KernelCode::Pareto:
      out.push_back({"Total_Emigration_Rate" + d, ph.Mig});
      out.push_back({"Pareto_Shape" + d, ph.Pareto_Shape});
      ranged = true;
      break;
    case KernelCode::Geometric:
    case KernelCode::GeometricWide:
      out.push_back({"Total_Emigration_Rate" + d, ph.Mig});
      out.push_back({"Geometric_Shape" + d, ph.GeoG});
      ranged = true;
      break;
    case KernelCode::Sichel:
      out.push_back({"Sichel_Gamma" + d, ph.Sichel_Gamma});
      out.push_back({"Sichel_Xi" + d, ph.Sichel_Xi});
      out.push_back({"Sichel_Omega" + d, ph.Sichel_Omega});
      ranged = true;
      break;
    default: break;  // the built-in kernels have no parameter
  }
  if (ranged && s.total_disp) out.push_back({"disp_max" + d, ph.DX_max});
  return out;
}

std::string deme_note(const Settings& s, int p, const Matrix<int>* density) {
  const PhaseSettings& ph = s.phase[static_cast<std::size_t>(p)];
  std::vector<std::string> parts;
  if (p == 0 && s.Specific_Density_Designbool) {
    const GenesPerDeme g = genes_per_deme(s, 0, density);
    parts.push_back("sizes from " + s.SpecificDensityFilename + ", mean " +
                    short_number(g.genes / std::max(1, s.ploidy)) + " over the sampled area");
  }
  if (ph.vide > 1) parts.push_back("a deme every " + std::to_string(ph.vide) + " nodes along each axis");
  if (ph.zone)
    parts.push_back("zone x " + std::to_string(s.xmin_zone) + "-" + std::to_string(s.xmax_zone) + ", y " +
                    std::to_string(s.ymin_zone) + "-" + std::to_string(s.ymax_zone) + ": " +
                    std::to_string(ph.dens_zone) + " per deme, a deme every " + std::to_string(ph.vide_zone) +
                    " nodes");
  const SizeChange& c = ph.growth;
  if (c.mode != 0 && p < 3) {
    static constexpr const char* kinds[] = {"", "linear", "exponential", "logistic"};
    std::string t = std::string(kinds[std::clamp(c.mode, 0, 3)]) + " change towards Ind_Per_Pop" +
                    std::to_string(p + 1) + " = " + std::to_string(s.phase[static_cast<std::size_t>(p + 1)].dens);
    if (c.mode == 3) t += ", rate " + short_number(c.LogisticGrowthRate);
    parts.push_back(t);
  }
  std::string note;
  for (const std::string& part : parts) note += (note.empty() ? "" : "; ") + part;
  return note;
}

}  // namespace

GenesPerDeme genes_per_deme(const Settings& s, int p, const Matrix<int>* density) {
  GenesPerDeme g;
  g.genes = static_cast<double>(s.phase[static_cast<std::size_t>(p)].dens) * s.ploidy;
  if (p != 0 || !s.Specific_Density_Designbool || density == nullptr || density->empty()) return g;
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
  if (s.EdgeEffect != EdgeRule::Circular) return -1;
  const int vx = std::max(1, s.vide_sampleX), vy = std::max(1, s.vide_sampleY);
  const int X0 = s.phase[0].dimRes1G, Y0 = s.phase[0].dimRes2G;
  int limit = INT_MAX;
  // The axes along which identity.cpp counts a pair the other way round too.
  if (X0 != vx) limit = std::min(limit, X0 / (2 * vx));
  if (Y0 != vy) limit = std::min(limit, Y0 / (2 * vy));
  return limit == INT_MAX ? -1 : limit;
}

void collect_html_data_set(HtmlReportCollector& c, const Settings& s, const RunCounters& rc,
                           const StatisticsState& st, const DataSetTables& ds) {
  if (regular_statistics(s)) {
    const int R = reported_distance_classes(s);
    std::vector<double> q;
    for (int r = 0; r <= R; ++r)
      q.push_back(static_cast<std::size_t>(r) < st.Q1_moy.size() ? st.Q1_moy[static_cast<std::size_t>(r)]
                                                                  : kNaN);
    c.qr_by_data_set.push_back(std::move(q));
  }
  c.latest_data_set = rc.rep;
  for (int l = 1; l <= s.n_locus && static_cast<std::size_t>(l) < ds.mrca.size(); ++l) {
    c.mrca_sum += ds.mrca[static_cast<std::size_t>(l)];
    ++c.mrca_count;
  }
  c.allele_counts.clear();
  c.heterozygosity.clear();
  for (int l = 1; l <= s.n_locus; ++l) {
    const auto i = static_cast<std::size_t>(l);
    if (i < ds.nbre_allele.size()) c.allele_counts.push_back(ds.nbre_allele[i]);
    if (regular_statistics(s) && s.HexpNeioui && i < st.HexpNei.size())
      c.heterozygosity.push_back(st.HexpNei[i]);
  }
}

void collect_html_regression(HtmlReportCollector& c, const Settings& s, const RunCounters& rc,
                             const DataSetTables& ds, const NodeTable& noeud) {
  SummaryOptions o = summary_options(s);
  o.bootstrap = 0;  // the plot shows the estimate alone
  const SampleGenotypes g = simulated_sample(s, rc, ds, noeud);
  const bool individuals = s.ploidy == 2;
  const std::uint32_t seed = static_cast<std::uint32_t>(s.Seeds);
  const Regression r = individuals ? individual_regression(g, o, seed, rc.rep) : deme_regression(g, o, seed, rc.rep);
  HtmlReportRegression& h = c.regression;
  h = HtmlReportRegression{};
  h.scope = "data set " + std::to_string(rc.rep) + " of " + std::to_string(s.repet);
  h.statistic = individuals ? "a-hat between individuals (Rousset 2000)" : "F/(1-F) between demes (Rousset 1997)";
  h.symbol = individuals ? "a-hat" : "F/(1-F)";
  h.two_d = o.two_d;
  if (!r.defined) return;
  h.x = r.x;
  h.y = r.y;
  h.slope = r.slope;
  h.intercept = r.intercept;
  h.dsigma2 = r.dsigma2;
  h.min_distance = r.min_used;
  h.max_distance = r.max_used;
}

HtmlReportData html_report_data(const Settings& s, const HtmlRunFacts& facts, const PlainTotals& totals,
                                const DispersalState& disp, const EmpiricalDispersal* emp,
                                const HtmlReportCollector& c) {
  HtmlReportData d;
  d.title = s.SettingsFilename + " (data files " + s.fichier_genepop + "...)";
  d.model_summary = facts.model_summary;
  d.data_sets = s.repet;
  d.loci = s.n_locus;
  d.elapsed_seconds = facts.elapsed_seconds;
  d.mrca_mean = c.mrca_count > 0 ? c.mrca_sum / static_cast<double>(c.mrca_count) : kNaN;
  d.regression = c.regression;
  const int mrca_max = totals.mrca_max;
  d.mrca_max = s.repet > 0 ? mrca_max : kNaN;
  const PhaseSettings& p0 = s.phase[0];
  d.lattice_2d = p0.dimRes2G > 1;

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
    if (p > 0 && (s.repet < 1 || start > mrca_max)) {
      not_reached += (not_reached.empty() ? "" : ", ") + std::to_string(p) + " (from generation " +
                     std::to_string(start) + ")";
      continue;
    }
    const PhaseSettings& ph = s.phase[static_cast<std::size_t>(p)];
    HtmlReportPhaseRecord r;
    r.phase = p;
    r.start = start;
    r.lattice_x = ph.dimRes1G;
    r.lattice_y = ph.dimRes2G;
    r.deme_size = ph.dens;
    r.deme_note = deme_note(s, p, facts.density);
    r.kernel = ph.mod ? std::string(1, code_char(*ph.mod)) + ", " + kernel_description(*ph.mod)
                      : std::string(1, ph.mod_code);
    r.parameters = kernel_parameters(s, p);
    d.record.phases.push_back(std::move(r));
  }
  if (!not_reached.empty())
    d.record.phases_note = "Not reached by any genealogy (the oldest common ancestor is at generation " +
                           std::to_string(mrca_max) + "): phase " + not_reached + ".";

  for (const BuiltDistribution& b : disp.builds) {
    HtmlReportPhase ph;
    ph.phase = b.phase;
    ph.label = std::string(kernel_description(b.code)) + " (code " + std::string(1, code_char(b.code)) + ")";
    ph.migra = b.migra;
    ph.sigma2 = b.sig;
    ph.kurtosis = b.kurt;
    // Each phase's own genes per deme.
    const GenesPerDeme g = genes_per_deme(s, b.phase, facts.density);
    const bool two_d = s.phase[static_cast<std::size_t>(b.phase)].dimRes2G > 1;
    ph.genes_per_deme = g.genes;
    ph.genes_note = g.note;
    ph.neighbourhood = two_d ? 2 * std::numbers::pi * g.genes * b.sig : 2 * g.genes * b.sig;
    d.phases.push_back(std::move(ph));
  }

  if (!c.qr_by_data_set.empty()) {
    const std::size_t classes = c.qr_by_data_set.front().size();
    const double n = static_cast<double>(c.qr_by_data_set.size());
    for (std::size_t r = 0; r < classes; ++r) {
      // A class that holds no pair of sampled genes reads 0 in every data
      // set; it is left out rather than drawn as an identity of 0.
      bool any = r == 0;
      for (const auto& q : c.qr_by_data_set) any = any || q[r] != 0;
      if (!any) continue;
      double sum = 0, sq = 0;
      for (const auto& q : c.qr_by_data_set) {
        sum += q[r];
        sq += q[r] * q[r];
      }
      const double mean = sum / n;
      const double var = n > 1 ? (sq - n * mean * mean) / (n - 1) : kNaN;
      d.ibd.distance.push_back(static_cast<double>(r) * std::max(1, s.vide_sample));
      d.ibd.qr_mean.push_back(mean);
      d.ibd.qr_se.push_back(n > 1 && var >= 0 ? std::sqrt(var / n) : kNaN);
    }
    const int half = torus_half_class(s);
    if (half >= 0) {
      d.ibd.fit_max_distance = static_cast<double>(half) * std::max(1, s.vide_sample);
      const int vx = std::max(1, s.vide_sampleX), vy = std::max(1, s.vide_sampleY);
      const int X0 = p0.dimRes1G, Y0 = p0.dimRes2G;
      d.ibd.torus_size = X0 != vx && (Y0 == vy || X0 / (2 * vx) <= Y0 / (2 * vy)) ? X0 : Y0;
    }
    // Expected slope of the phase-0 kernel, with the genes per deme of the
    // neighbourhood above.
    const double D = genes_per_deme(s, 0, facts.density).genes;
    for (const BuiltDistribution& b : disp.builds)
      if (b.phase == 0 && b.sig > 0 && D > 0) {
        d.ibd.expected_slope = d.lattice_2d ? 1.0 / (2 * std::numbers::pi * D * b.sig) : 1.0 / (2 * D * b.sig);
        break;
      }
  }

  if (emp != nullptr && s.effective_disp && !emp->deffective.empty()) {
    for (const auto& row : emp->deffective) {
      d.realised.freq_x.push_back(row[1]);
      d.realised.freq_y.push_back(row[2]);
    }
    if (!d.realised.freq_x.empty()) {
      d.realised.freq_x.pop_back();  // the spare row past 2G
      d.realised.freq_y.pop_back();
    }
    const int X = p0.dimRes1G, Y = p0.dimRes2G;
    for (int x = 1; x <= X; ++x) {
      std::vector<double> col;
      for (int y = 1; y <= Y; ++y) {
        const auto ux = static_cast<std::size_t>(x), uy = static_cast<std::size_t>(y);
        const double all = static_cast<double>(emp->cumulEffectiveImmigration_moy[ux][uy]);
        const double moved = static_cast<double>(emp->effectiveImmigration_moy[ux][uy]);
        col.push_back(all > 0 ? moved / all : kNaN);
      }
      d.realised.immigration.push_back(std::move(col));
    }
  }

  // The run means of Various_Statistics.txt, as that file gives them.
  if (regular_statistics(s) && s.repet > 0) {
    RunFigures fig = run_figures(totals.sums);
    if (s.diploidebool) d.statistics.q0 = fig[RunSum::Qind];
    if (s.Fis_Het) {
      finish_run_sums(fig, s);
      d.statistics.q1 = fig[RunSum::Qpop];
      d.statistics.q1_last = std::max(s.dim_sample1, s.dim_sample2) - 1;
      if (s.diploidebool) {
        d.statistics.fis = fig[RunSum::fis];
        d.statistics.fis_ratio = fig[RunSum::fis_numer] / fig[RunSum::fis_denom];
      }
    }
  }

  d.loci_stats.scope = "data set " + std::to_string(c.latest_data_set) + " of " + std::to_string(s.repet);
  d.loci_stats.allele_counts = c.allele_counts;
  d.loci_stats.heterozygosity = c.heterozygosity;
  return d;
}

}  // namespace gridelle
