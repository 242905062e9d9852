#include "output/realised_dispersal.hpp"

#include <cmath>
#include <locale>
#include <sstream>
#include <string>

namespace gridelle {

namespace {

// A value of a printf slot: a 0/0 (no move recorded at all, or a one-sided
// spread of 0) is written NaN, right-aligned in the slot's width, so that
// every table reader takes it for a missing number.
std::string real(const char* fmt, double v, int width) {
  if (std::isnan(v)) return format("%*s", width, "NaN");
  return format(fmt, v);
}

std::string stat_line(const char* label, double x, double y) {
  return std::string(label) + real("%12.8lf", x, 12) + " " + real("%12.8lf", y, 12) + " ";
}

}  // namespace

void write_realised_immigration(std::ostream& out, const EmpiricalDispersal& ed, RealisedScope scope) {
  const bool run = scope == RealisedScope::Run;
  const Matrix<std::uint64_t>& moved = run ? ed.effectiveImmigration_over_run : ed.effectiveImmigration;
  const Matrix<std::uint64_t>& all = run ? ed.allEffectiveMoves_over_run : ed.allEffectiveMoves;
  // The ratios in the default format of the classic locale, whatever the
  // target stream's own settings are.
  std::ostringstream text;
  text.imbue(std::locale::classic());
  for (int y = ed.dim2; y >= 1; --y) {
    for (int x = 1; x <= ed.dim1; ++x) {
      const auto ux = static_cast<std::size_t>(x);
      const auto uy = static_cast<std::size_t>(y);
      if (all[ux][uy] == 0)
        text << "NaN";
      else
        text << static_cast<double>(moved[ux][uy]) / static_cast<double>(all[ux][uy]);
      text << (x < ed.dim1 ? " " : "\n");
    }
  }
  out << text.str();
}

void write_realised_displacements(std::ostream& out, const EmpiricalDispersal& ed, RealisedScope scope) {
  const bool run = scope == RealisedScope::Run;
  const auto& c = run ? ed.effective_over_run : ed.effective;
  const auto& f = ed.effective_frequencies;
  const char* sigma_label = run ? "sigma2 = " : "sigma\xE2\x89\xA4  = ";  // U+2264 in UTF-8
  std::string text;
  for (int j = 0; j <= 2 * ed.G; ++j) {
    const auto u = static_cast<std::size_t>(j);
    const auto cx = static_cast<long long>(c[u][1]);
    const auto cy = static_cast<long long>(c[u][2]);
    const std::string fx = real("%.12lf", f[u][1], 0);
    const std::string fy = real("%.12lf", f[u][2], 0);
    if (run)
      text += format(" %4d %8lld %8lld %s %s \n", j - ed.G, cx, cy, fx.c_str(), fy.c_str());
    else
      text += format(" %4d  %8lld %8lld %s %s \n", j - ed.G, cx, cy, fx.c_str(), fy.c_str());
  }
  text += "Various statistics on the whole empirical distribution\n";
  text += stat_line("mean = ", ed.mean_dispx, ed.mean_dispy) + "\n";
  text += stat_line(sigma_label, ed.sig_dispx, ed.sig_dispy) + "\n";
  text += stat_line("kurtosis= ", ed.kurtosis_dispx, ed.kurtosis_dispy) + "\n";
  text += stat_line("skewness= ", ed.skew_dispx, ed.skew_dispy) + "\n";
  text += "Various statistics on the semi empirical distribution (one side)\n";
  text += stat_line("mean = ", ed.mean_abs_dispx, ed.mean_abs_dispy) + "\n";
  text += stat_line(sigma_label, ed.sig_abs_dispx, ed.sig_abs_dispy) + "\n";
  text += stat_line("kurtosis= ", ed.kurtosis_abs_dispx, ed.kurtosis_abs_dispy) + "\n";
  // The last line has no line end: its format ends after the y value.
  const std::string last = stat_line("skewness= ", ed.skew_abs_dispx, ed.skew_abs_dispy);
  text += last.substr(0, last.size() - 1);
  out << text;
}

}  // namespace gridelle
