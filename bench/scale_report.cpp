#include "scale_report.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>

namespace gridelle::bench {

namespace {

double lg_of(const Figures& f) { return static_cast<double>(f.lineage_generations); }
double ns_per_lg(const Figures& f) { return 1e9 * f.sim_seconds / lg_of(f); }
// The time of a lineage-generation in uniforms of the scenario's own tight
// loops, each timed right after its chunk on the same CPU: the host's speed
// taken out.
double uniforms_per_lg(const Figures& f) { return ns_per_lg(f) / f.tight_ns_per_draw(); }
double peak_mb(const Figures& f) { return static_cast<double>(f.peak_rss_kb) / 1024.0; }
double ms_per_locus(const Figures& f) { return 1e3 * f.sim_seconds / f.loci; }
double one_locus_mb(const ScalePoint& p) { return static_cast<double>(p.one_locus_peak_kb) / 1024.0; }

// The power of ten nearest the number of demes (316 x 316 counts as 10^5).
int decade(int demes) { return static_cast<int>(std::lround(std::log10(static_cast<double>(demes)))); }

const ScalePoint* find(const std::vector<ScalePoint>& points, int demes_decade, int genes, bool absorbing) {
  for (const ScalePoint& p : points)
    if (decade(p.scenario->demes) == demes_decade && p.scenario->genes == genes &&
        p.scenario->absorbing == absorbing && p.figures->ok)
      return &p;
  return nullptr;
}

constexpr int kSamples[] = {100, 1000, 10000};

}  // namespace

int print_scale_summary(const std::vector<ScalePoint>& points) {
  std::printf("\nScale series\n%-24s %8s %6s %5s %10s %10s %10s %8s %8s %8s %7s %7s\n", "scenario", "demes", "genes",
              "loci", "ms/locus", "LG/locus", "LG/s", "ns/LG", "ns/draw", "unif/LG", "peak MB", "1 locus");
  for (const ScalePoint& p : points) {
    const Figures& f = *p.figures;
    if (!f.ok) {
      std::printf("%-24s  failed: %s\n", p.scenario->name.c_str(), f.error);
      continue;
    }
    std::printf("%-24s %8d %6d %5d %10.2f %10.4g %10.4g %8.2f %8.3f %8.2f %7.1f %7.1f\n", p.scenario->name.c_str(),
                p.scenario->demes, f.n_genes, f.loci, ms_per_locus(f), lg_of(f) / f.loci, lg_of(f) / f.sim_seconds,
                ns_per_lg(f), f.tight_ns_per_draw(), uniforms_per_lg(f), peak_mb(f), one_locus_mb(p));
  }
  for (const ScalePoint& p : points) std::printf("  %-24s %s\n", p.scenario->name.c_str(), p.scenario->description.c_str());
  std::printf(
      "  unif/LG = ns/LG over ns/draw: the time of a lineage-generation in uniforms of the scenario's own\n"
      "  tight loops, each run right after its chunk on the same CPU (the host's speed taken out); the\n"
      "  targets judge it, the ns/LG ratio is shown beside. Peak MB: ru_maxrss of the scenario's own child\n"
      "  process at the end of its first round; 1 locus: the same in a run of one locus (the node table\n"
      "  grows with loci times genes), which the memory growth target compares.\n");

  int missed = 0;
  auto verdict = [&missed](bool pass) {
    missed += !pass;
    return pass ? "PASS" : "FAIL";
  };
  std::printf("\nScale targets\n");
  for (const ScalePoint& p : points)
    if (!p.figures->ok) std::printf("  %s  %s gave no figures\n", verdict(false), p.scenario->name.c_str());
  // Time per lineage-generation: 10^6 demes against 10^4.
  for (int genes : kSamples) {
    const ScalePoint* a = find(points, 4, genes, false);
    const ScalePoint* b = find(points, 6, genes, false);
    if (!a || !b) continue;
    const double r = uniforms_per_lg(*b->figures) / uniforms_per_lg(*a->figures);
    std::printf("  %s  time per LG, %5d genes: 10^6 demes %.2f uniforms, 10^4 demes %.2f: ratio %.3f (target <= 1.5;"
                " in ns %.2f / %.2f = %.3f)\n",
                verdict(r <= 1.5), genes, uniforms_per_lg(*b->figures), uniforms_per_lg(*a->figures), r,
                ns_per_lg(*b->figures), ns_per_lg(*a->figures), ns_per_lg(*b->figures) / ns_per_lg(*a->figures));
  }
  // Memory: under 200 MB at 10^6 demes, and growing no faster than the
  // lattice from 10^4 demes to 10^6.
  for (const ScalePoint& p : points) {
    if (decade(p.scenario->demes) != 6 || !p.figures->ok) continue;
    std::printf("  %s  peak memory %-24s %.1f MB (target < 200 MB)\n", verdict(peak_mb(*p.figures) < 200),
                p.scenario->name.c_str(), peak_mb(*p.figures));
  }
  for (int genes : kSamples) {
    const ScalePoint* a = find(points, 4, genes, false);
    const ScalePoint* b = find(points, 6, genes, false);
    if (!a || !b) continue;
    const double r = one_locus_mb(*b) / one_locus_mb(*a);
    std::printf("  %s  memory growth, %5d genes, one locus: 10^4 -> 10^6 demes (x100): %.1f -> %.1f MB, x%.2f"
                " (exponent %.2f, target <= 1)\n",
                verdict(r <= 100), genes, one_locus_mb(*a), one_locus_mb(*b), r, std::log(r) / std::log(100.0));
  }
  // Sample size: 10 000 genes against 1 000 on each lattice holding both.
  for (int e : {4, 5, 6}) {
    const ScalePoint* a = find(points, e, 1000, false);
    const ScalePoint* b = find(points, e, 10000, false);
    if (!a || !b) continue;
    const double r = uniforms_per_lg(*b->figures) / uniforms_per_lg(*a->figures);
    std::printf("  %s  time per LG, 10^%d demes: 10000 genes %.2f uniforms, 1000 genes %.2f: ratio %.3f (target <= 1.2;"
                " in ns %.2f / %.2f = %.3f)\n",
                verdict(r <= 1.2), e, uniforms_per_lg(*b->figures),
                uniforms_per_lg(*a->figures), r, ns_per_lg(*b->figures), ns_per_lg(*a->figures),
                ns_per_lg(*b->figures) / ns_per_lg(*a->figures));
  }
  std::printf("  %d scale target(s) missed\n", missed);
  return missed;
}

std::string scale_svg(const std::vector<ScalePoint>& points) {
  constexpr double kPanelW = 300, kPanelH = 220, kLeft = 56, kTop = 40, kGap = 74;
  constexpr double kWidth = kLeft + 3 * kPanelW + 2 * kGap + 24, kHeight = kTop + kPanelH + 78;
  const char* colours[] = {"#1b6ca8", "#d1495b", "#2e8b57"};
  std::ostringstream os;
  os.setf(std::ios::fixed);
  os.precision(1);
  os << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth << "\" height=\"" << kHeight
     << "\" viewBox=\"0 0 " << kWidth << ' ' << kHeight << "\" font-family=\"sans-serif\" font-size=\"11\">\n"
     << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  struct Panel {
    const char* title;
    bool log_y;
    std::function<double(const ScalePoint&)> value;
  };
  const Panel panels[] = {{"time per lineage-generation (ns)", false,
                           [](const ScalePoint& p) { return ns_per_lg(*p.figures); }},
                          {"peak resident memory, one locus (MB)", true, one_locus_mb},
                          {"time per locus (ms)", true, [](const ScalePoint& p) { return ms_per_locus(*p.figures); }}};
  for (int pi = 0; pi < 3; ++pi) {
    const Panel& panel = panels[pi];
    const double x0 = kLeft + pi * (kPanelW + kGap), y0 = kTop;
    double lo = 1e300, hi = 0;
    for (const ScalePoint& p : points) {
      if (!p.figures->ok) continue;
      const double v = panel.value(p);
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    if (hi <= 0) continue;
    double ylo, yhi, step = 1;
    if (panel.log_y) {
      ylo = std::floor(std::log10(lo));
      yhi = std::ceil(std::log10(hi));
      if (panel.title[0] == 'p') yhi = std::max(yhi, 3.0);  // room for the 200 MB line
      if (yhi <= ylo) yhi = ylo + 1;
    } else {
      // About five steps of 1, 2 or 5 times a power of ten.
      ylo = 0;
      const double raw = hi * 1.1 / 5, mag = std::pow(10.0, std::floor(std::log10(raw)));
      step = raw <= mag ? mag : raw <= 2 * mag ? 2 * mag : raw <= 5 * mag ? 5 * mag : 10 * mag;
      yhi = std::ceil(hi * 1.1 / step) * step;
    }
    auto px = [&](double demes) { return x0 + (std::log10(demes) - 2) / 4 * kPanelW; };
    auto py = [&](double v) {
      const double t = panel.log_y ? (std::log10(v) - ylo) / (yhi - ylo) : (v - ylo) / (yhi - ylo);
      return y0 + kPanelH - t * kPanelH;
    };
    os << "<text x=\"" << x0 + kPanelW / 2 << "\" y=\"" << y0 - 14 << "\" text-anchor=\"middle\" font-size=\"13\">"
       << panel.title << "</text>\n";
    os << "<rect x=\"" << x0 << "\" y=\"" << y0 << "\" width=\"" << kPanelW << "\" height=\"" << kPanelH
       << "\" fill=\"none\" stroke=\"#444\"/>\n";
    // x axis: 10^2 .. 10^6 demes.
    for (int e = 2; e <= 6; ++e) {
      const double x = px(std::pow(10.0, e));
      os << "<line x1=\"" << x << "\" y1=\"" << y0 << "\" x2=\"" << x << "\" y2=\"" << y0 + kPanelH
         << "\" stroke=\"#ddd\"/>\n<text x=\"" << x << "\" y=\"" << y0 + kPanelH + 16
         << "\" text-anchor=\"middle\">10<tspan dy=\"-5\" font-size=\"8\">" << e << "</tspan></text>\n";
    }
    os << "<text x=\"" << x0 + kPanelW / 2 << "\" y=\"" << y0 + kPanelH + 34 << "\" text-anchor=\"middle\">demes</text>\n";
    // y axis.
    if (panel.log_y) {
      for (int e = static_cast<int>(ylo); e <= static_cast<int>(yhi); ++e) {
        const double y = py(std::pow(10.0, e));
        os << "<line x1=\"" << x0 << "\" y1=\"" << y << "\" x2=\"" << x0 + kPanelW << "\" y2=\"" << y
           << "\" stroke=\"#ddd\"/>\n<text x=\"" << x0 - 6 << "\" y=\"" << y + 4 << "\" text-anchor=\"end\">"
           << (e >= 0 ? std::to_string(static_cast<long long>(std::llround(std::pow(10.0, e))))
                      : std::to_string(std::pow(10.0, e)).substr(0, static_cast<std::size_t>(2 - e)))
           << "</text>\n";
      }
    } else {
      for (double v = 0; v <= yhi + 1e-9; v += step) {
        const double y = py(v);
        os << "<line x1=\"" << x0 << "\" y1=\"" << y << "\" x2=\"" << x0 + kPanelW << "\" y2=\"" << y
           << "\" stroke=\"#ddd\"/>\n<text x=\"" << x0 - 6 << "\" y=\"" << y + 4 << "\" text-anchor=\"end\">"
           << (step >= 1 ? std::to_string(std::llround(v)) : std::to_string(v).substr(0, 4)) << "</text>\n";
      }
    }
    if (panel.title[0] == 'p') {
      const double y = py(200);
      os << "<line x1=\"" << x0 << "\" y1=\"" << y << "\" x2=\"" << x0 + kPanelW << "\" y2=\"" << y
         << "\" stroke=\"#999\" stroke-dasharray=\"5,4\"/>\n<text x=\"" << x0 + 4 << "\" y=\"" << y - 4
         << "\" fill=\"#777\">target 200 MB</text>\n";
    }
    // One line per sample size on the tori; the absorbing lattice as squares.
    for (int si = 0; si < 3; ++si) {
      std::ostringstream line;
      line.setf(std::ios::fixed);
      line.precision(1);
      int n = 0;
      for (int e = 2; e <= 6; ++e) {
        const ScalePoint* p = find(points, e, kSamples[si], false);
        if (!p) continue;
        const double x = px(p->scenario->demes), y = py(panel.value(*p));
        line << (n++ ? " " : "") << x << ',' << y;
        os << "<circle cx=\"" << x << "\" cy=\"" << y << "\" r=\"3.5\" fill=\"" << colours[si] << "\"/>\n";
      }
      if (n > 1)
        os << "<polyline points=\"" << line.str() << "\" fill=\"none\" stroke=\"" << colours[si]
           << "\" stroke-width=\"1.6\"/>\n";
      for (int e = 2; e <= 6; ++e) {
        const ScalePoint* p = find(points, e, kSamples[si], true);
        if (!p) continue;
        const double x = px(p->scenario->demes), y = py(panel.value(*p));
        os << "<rect x=\"" << x - 4.5 << "\" y=\"" << y - 4.5 << "\" width=\"9\" height=\"9\" fill=\"none\" stroke=\""
           << colours[si] << "\" stroke-width=\"1.6\"/>\n";
      }
    }
  }
  // Legend.
  const double ly = kTop + kPanelH + 58;
  double lx = kLeft;
  for (int si = 0; si < 3; ++si) {
    os << "<circle cx=\"" << lx << "\" cy=\"" << ly - 4 << "\" r=\"3.5\" fill=\"" << colours[si] << "\"/>\n<text x=\""
       << lx + 8 << "\" y=\"" << ly << "\">torus, " << kSamples[si] << " genes</text>\n";
    lx += 150;
  }
  os << "<rect x=\"" << lx - 4.5 << "\" y=\"" << ly - 8.5 << "\" width=\"9\" height=\"9\" fill=\"none\" stroke=\""
     << colours[1] << "\" stroke-width=\"1.6\"/>\n<text x=\"" << lx + 8 << "\" y=\"" << ly
     << "\">absorbing lattice, 1000 genes</text>\n</svg>\n";
  return os.str();
}

}  // namespace gridelle::bench
