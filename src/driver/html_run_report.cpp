#include "driver/html_run_report.hpp"

#include <cmath>
#include <limits>
#include <numbers>

#include "common/console.hpp"
#include "statistics/statistics_files.hpp"

namespace gridelle {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool regular_statistics(const Settings& s) { return s.calculoui && !s.Specific_Sample_Designbool; }

}  // namespace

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

HtmlReportData html_report_data(const Settings& s, int mrca_max, const DispersalState& disp, const EmpiricalDispersal* emp,
                                const HtmlReportCollector& c, const std::string& model_summary,
                                double elapsed_seconds) {
  HtmlReportData d;
  d.title = s.SettingsFilename + " (data files " + s.fichier_genepop + "...)";
  d.model_summary = model_summary;
  d.data_sets = s.repet;
  d.loci = s.n_locus;
  d.elapsed_seconds = elapsed_seconds;
  d.mrca_mean = c.mrca_count > 0 ? c.mrca_sum / static_cast<double>(c.mrca_count) : kNaN;
  d.mrca_max = s.repet > 0 ? mrca_max : kNaN;
  const PhaseSettings& p0 = s.phase[0];
  d.lattice_2d = p0.dimRes2G > 1;

  // Genes per deme, as the dispersal report counts them.
  const double D = static_cast<double>(p0.dens) * s.ploidy;
  for (const BuiltDistribution& b : disp.builds) {
    HtmlReportPhase ph;
    ph.phase = b.phase;
    ph.label = std::string(kernel_description(b.code)) + " (code " + std::string(1, code_char(b.code)) + ")";
    ph.migra = b.migra;
    ph.sigma2 = b.sig;
    ph.kurtosis = b.kurt;
    const bool two_d = s.phase[static_cast<std::size_t>(b.phase)].dimRes2G > 1;
    ph.neighbourhood = two_d ? 2 * std::numbers::pi * D * b.sig : 2 * D * b.sig;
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
    // Expected slope of the phase-0 kernel, as the dispersal report gives it.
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

  d.loci_stats.scope = "data set " + std::to_string(c.latest_data_set) + " of " + std::to_string(s.repet);
  d.loci_stats.allele_counts = c.allele_counts;
  d.loci_stats.heterozygosity = c.heterozygosity;
  return d;
}

}  // namespace gridelle
