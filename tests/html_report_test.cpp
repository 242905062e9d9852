// The report page: its sections follow the data present, every plot draws
// one mark per value, nothing reaches outside the page, user text is escaped
// and the same data give the same bytes.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "browser/sample_report_data.hpp"
#include "common/fatal.hpp"
#include "output/html_report.hpp"
#include "support/test_paths.hpp"

namespace gridelle {
namespace {

using testing::read_file;
using testing::sample_report_data;
using testing::scratch_dir;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// The text of the figure with that id, from its opening tag to </figure>.
std::string figure(const std::string& page, const std::string& id) {
  const std::size_t start = page.find("<figure class=\"fig");
  for (std::size_t at = start; at != std::string::npos; at = page.find("<figure class=\"fig", at + 1)) {
    const std::size_t tag_end = page.find('>', at);
    if (page.substr(at, tag_end - at).find("id=\"" + id + "\"") == std::string::npos) continue;
    return page.substr(at, page.find("</figure>", at) - at);
  }
  return {};
}

const std::vector<std::string> kSections = {"run",      "record",    "design", "history", "dispersal",
                                            "ibd",      "realised",  "data-sets", "loci", "settings"};

std::vector<std::string> sections_of(const std::string& page) {
  std::vector<std::string> found;
  for (const std::string& s : kSections)
    if (has(page, "<section id=\"" + s + "\"")) found.push_back(s);
  return found;
}

TEST(HtmlReport, EachSectionAppearsExactlyWhenItsDataArePresent) {
  struct Case {
    const char* name;
    void (*fill)(HtmlReportData&);
    std::vector<std::string> sections;
  };
  const std::vector<Case> cases = {
      {"nothing", [](HtmlReportData&) {}, {}},
      {"run figures", [](HtmlReportData& d) { d.loci = 10; }, {"run"}},
      {"elapsed time only", [](HtmlReportData& d) { d.elapsed_seconds = 1.5; }, {"run"}},
      {"settings lines", [](HtmlReportData& d) { d.settings = {{"Seeds", "1"}}; }, {"settings"}},
      {"program version", [](HtmlReportData& d) { d.record.version = "Gridelle 1.2"; }, {"record"}},
      {"seed", [](HtmlReportData& d) { d.record.has_seed = true; }, {"record"}},
      {"run means only", [](HtmlReportData& d) { d.statistics.q0 = 0.3; }, {"ibd"}},
      {"model summary", [](HtmlReportData& d) { d.model_summary = "SMM"; }, {"settings"}},
      {"a phase", [](HtmlReportData& d) { d.phases = {{0, "b", {0.7, 0.15}}}; }, {"dispersal"}},
      {"a phase without migra", [](HtmlReportData& d) { d.phases = {{0, "b", {}}}; }, {}},
      {"identity", [](HtmlReportData& d) { d.ibd.distance = {0, 1}, d.ibd.qr_mean = {0.5, 0.4}; }, {"ibd"}},
      {"identity all NaN", [](HtmlReportData& d) { d.ibd.distance = {0}, d.ibd.qr_mean = {kNaN}; }, {}},
      {"displacements", [](HtmlReportData& d) { d.realised.freq_x = {0.2, 0.6, 0.2}; }, {"realised"}},
      {"immigration", [](HtmlReportData& d) { d.realised.immigration = {{0.5}}; }, {"realised"}},
      {"allele counts", [](HtmlReportData& d) { d.loci_stats.allele_counts = {3, 4}; }, {"loci"}},
      {"heterozygosity", [](HtmlReportData& d) { d.loci_stats.heterozygosity = {0.5}; }, {"loci"}},
      {"per-locus all NaN", [](HtmlReportData& d) { d.loci_stats.heterozygosity = {kNaN}; }, {}},
      {"allele-size variance", [](HtmlReportData& d) { d.loci_stats.size_variance = {2.5}; }, {"loci"}},
      {"lattice", [](HtmlReportData& d) { d.design.lattice_x = d.design.lattice_y = 3; }, {"design"}},
      {"a phase on the timeline", [](HtmlReportData& d) { d.history = {{}}; }, {"history"}},
      {"data-set values", [](HtmlReportData& d) { d.spreads = {{"fis", "Fis", {0.1, kNaN}}}; }, {"data-sets"}},
      {"data-set values all NaN", [](HtmlReportData& d) { d.spreads = {{"fis", "Fis", {kNaN}}}; }, {}},
  };
  for (const Case& c : cases) {
    HtmlReportData d;
    c.fill(d);
    const std::string page = render_html_report(d);
    EXPECT_EQ(sections_of(page), c.sections) << c.name;
    EXPECT_TRUE(has(page, "<!DOCTYPE html>") && has(page, "</html>")) << c.name;
  }
  const std::string full = render_html_report(sample_report_data());
  EXPECT_EQ(sections_of(full), kSections);
  for (const char* id : {"fig-kernel-p0", "fig-kernel-p1", "fig-ibd", "fig-ibd-ln", "fig-realised", "fig-immigration",
                         "fig-alleles", "fig-het", "fig-variance", "fig-design", "fig-history", "fig-spread-q0",
                         "fig-spread-fis"})
    EXPECT_FALSE(figure(full, id).empty()) << id;
}

TEST(HtmlReport, PageIsSelfContainedPrintableAndDeterministic) {
  const HtmlReportData d = sample_report_data();
  const std::string page = render_html_report(d);
  for (const char* outside : {"http", "<script", "src=", "href=", "@import", "@font-face", "<link", "<img", "<iframe"})
    EXPECT_FALSE(has(page, outside)) << outside;
  // The only references are the plots' own clip paths and hatching.
  EXPECT_EQ(count(page, "url("), count(page, "url(#clip-") + count(page, "url(#hatch-void)"));
  EXPECT_TRUE(has(page, "@media print"));
  EXPECT_TRUE(has(page, "<meta charset=\"utf-8\">"));
  EXPECT_EQ(render_html_report(d), page);
  // Numbers do not follow the process locale.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
    const std::string other = render_html_report(d);
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(other, page);
  }
  // Every plot has labelled axes.
  for (const char* title : {"axial distance k (lattice steps)", "distance (lattice steps)", "ln(distance)",
                            "displacement d (lattice steps)", "relative frequency", "deme x", "number of alleles"})
    EXPECT_TRUE(has(page, title)) << title;
}

TEST(HtmlReport, UserTextIsEscapedEverywhere) {
  HtmlReportData d;
  d.title = "run <&> \"1\"";
  d.settings = {{"Setting<&>", "value <b>&amp; 'x'"}};
  d.model_summary = "a < b && c > d";
  d.phases = {{0, "kernel <&>", {0.5, 0.25}}};
  d.loci_stats.scope = "set <&>";
  d.loci_stats.heterozygosity = {0.5};
  d.loci_stats.heterozygosity_label = "H <&>";
  const std::string page = render_html_report(d);
  EXPECT_FALSE(has(page, "<&>"));
  EXPECT_FALSE(has(page, "<b>&amp;"));
  EXPECT_FALSE(has(page, "&&"));
  EXPECT_TRUE(has(page, "run &lt;&amp;&gt; &quot;1&quot;"));
  EXPECT_TRUE(has(page, "<td>Setting&lt;&amp;&gt;</td><td>value &lt;b&gt;&amp;amp; &#39;x&#39;</td>"));
  EXPECT_TRUE(has(page, "a &lt; b &amp;&amp; c &gt; d"));
  EXPECT_TRUE(has(page, "kernel &lt;&amp;&gt;"));
  EXPECT_TRUE(has(page, "H &lt;&amp;&gt;"));
}

TEST(HtmlReport, KernelPlotDrawsOneBarPerDistanceAndCutsOnlyANegligibleTail) {
  HtmlReportData d;
  d.phases = {{0, "short", {0.4, 0.2, 0.1, 0.0, kNaN, 0.0}, 1.6, 2.0, 20.1},
              {2, "long", {}, kNaN, kNaN, kNaN}};
  // A geometric tail over 0..300, mass 0.5 * 0.7^K beyond K: the bars stop
  // where 99.9% of the mass is reached, at K = 18.
  std::vector<double>& tail = d.phases[1].axial_kernel;
  tail.push_back(0.5);
  for (int k = 1; k <= 300; ++k) tail.push_back(0.25 * 0.3 / 0.7 * std::pow(0.7, k));
  const std::string page = render_html_report(d);

  const std::string p0 = figure(page, "fig-kernel-p0");
  EXPECT_EQ(count(p0, "class=\"bar\""), 5u);  // the NaN entry draws nothing
  EXPECT_TRUE(has(p0, "kurtosis = 2.000"));
  EXPECT_TRUE(has(p0, "neighbourhood = 20.10"));
  EXPECT_FALSE(has(p0, "the rest carries"));
  EXPECT_FALSE(has(p0, "class=\"tail\""));  // two positive distances make no tail
  const std::string p2 = figure(page, "fig-kernel-p2");
  EXPECT_EQ(count(p2, "class=\"bar\""), 19u);
  EXPECT_TRUE(has(p2, "Bars: distances 0&#8211;18 of 0&#8211;300; the rest carries a probability of 0.000814."));
  // The whole tail in the inset: one line, too many distances for a dot each.
  EXPECT_EQ(count(p2, "class=\"tail\""), 1u);
  EXPECT_EQ(count(p2, "class=\"tpt\""), 0u);
  EXPECT_TRUE(has(p2, "Inset: k = 1&#8211;300 on a logarithmic scale."));

  // A short tail gets a dot per distance; bars as tall as the first leave no room for it.
  d.phases = {{0, "", {0.5, 0.2, 0.04, 0.01}}, {1, "", {0.1, 0.15, 0.15, 0.15, 0.15, 0.15, 0.0}}};
  const std::string short_tail = render_html_report(d);
  EXPECT_EQ(count(figure(short_tail, "fig-kernel-p0"), "class=\"tpt\""), 3u);
  EXPECT_FALSE(has(figure(short_tail, "fig-kernel-p1"), "class=\"tail\""));
  EXPECT_TRUE(has(page, "<td>2</td><td class=\"txt\">long</td><td>300</td>"));
}

HtmlReportData ibd_data(bool two_d, double slope) {
  HtmlReportData d;
  d.data_sets = 5;
  d.lattice_2d = two_d;
  // (Q0 - Qr)/(1 - Q0) = 0.2 + 0.1 x exactly, x = ln r (2D) or r (1D).
  const double q0 = 0.5;
  for (int r = 0; r <= 6; ++r) {
    const double x = two_d ? std::log(std::max(r, 1)) : r;
    d.ibd.distance.push_back(r);
    d.ibd.qr_mean.push_back(r == 0 ? q0 : q0 - (1 - q0) * (0.2 + 0.1 * x));
    d.ibd.qr_se.push_back(r == 3 ? kNaN : 0.01);
  }
  d.ibd.expected_slope = slope;
  return d;
}

TEST(HtmlReport, IdentityPlotsDrawEveryPointWithItsIntervalAndTheExpectedLine) {
  {
    const std::string page = render_html_report(ibd_data(true, 0.1));
    const std::string lin = figure(page, "fig-ibd"), ln = figure(page, "fig-ibd-ln");
    EXPECT_EQ(count(lin, "class=\"pt\""), 7u);
    EXPECT_EQ(count(lin, "class=\"err\""), 6u);  // no interval where the SE is NaN
    EXPECT_EQ(count(ln, "class=\"pt\""), 6u);    // distance 0 has no logarithm
    EXPECT_EQ(count(ln, "class=\"err\""), 5u);
    EXPECT_EQ(count(lin, "class=\"expected\""), 1u);
    EXPECT_EQ(count(ln, "class=\"expected\""), 1u);
    EXPECT_TRUE(has(page, "observed <b>0.1000</b>"));
    EXPECT_TRUE(has(page, "expected <b>0.1000</b>"));
    EXPECT_TRUE(has(ln, "c = 0.2000"));  // fitted through the points
    EXPECT_TRUE(has(lin, "mean Qr over 5 data sets"));
  }
  {
    const std::string page = render_html_report(ibd_data(false, kNaN));
    EXPECT_TRUE(figure(page, "fig-ibd-ln").empty());
    const std::string lin = figure(page, "fig-ibd");
    EXPECT_EQ(count(lin, "class=\"pt\""), 7u);
    EXPECT_EQ(count(lin, "class=\"expected\""), 0u);
    EXPECT_FALSE(has(lin, "expected slope"));
    EXPECT_TRUE(has(page, "observed <b>0.1000</b>"));
    EXPECT_FALSE(has(page, "expected <b>"));
  }
  {
    HtmlReportData d = ibd_data(false, 0.1);
    d.ibd.expected_intercept = 0.25;
    d.ibd.qr_se.clear();
    const std::string lin = figure(render_html_report(d), "fig-ibd");
    EXPECT_EQ(count(lin, "class=\"err\""), 0u);
    EXPECT_FALSE(has(lin, "95% interval"));
    EXPECT_TRUE(has(lin, "c = 0.2500."));
  }
}

TEST(HtmlReport, RealisedDisplacementsBesideTheKernelOfPhaseZero) {
  HtmlReportData d;
  d.lattice_2d = true;
  d.phases = {{0, "b", {0.6, 0.2}}};
  d.realised.freq_x = {0.0, 0.1, 0.2, 0.4, 0.2, 0.1, 0.0};  // G = 3
  d.realised.freq_y = {0.0, 0.0, 0.25, 0.5, 0.25, 0.0, 0.0};
  std::string fig = figure(render_html_report(d), "fig-realised");
  EXPECT_EQ(count(fig, "class=\"bar sx\""), 7u);
  EXPECT_EQ(count(fig, "class=\"bar sy\""), 7u);
  EXPECT_EQ(count(fig, "class=\"kpt\""), 7u);
  EXPECT_TRUE(has(fig, "kernel, d = -1: 0.2000"));
  EXPECT_TRUE(has(fig, "kernel, d = -3: 0<"));  // beyond dx_max
  // Moments as the realised-dispersal files give them.
  const std::string page = render_html_report(d);
  EXPECT_TRUE(has(page, "<tr><td>realised, y</td><td>0</td><td>0.50000</td><td>-1.0000</td></tr>"));
  EXPECT_TRUE(has(page, "<tr><td>kernel</td><td>0</td><td>0.40000</td><td>-0.50000</td></tr>"));

  // On a line there is no y axis to show; an explicit kernel replaces phase 0's.
  d.lattice_2d = false;
  d.realised.kernel = {0, 0, 0, 1, 0, 0, 0};
  fig = figure(render_html_report(d), "fig-realised");
  EXPECT_EQ(count(fig, "class=\"bar sx\""), 7u);
  EXPECT_EQ(count(fig, "class=\"bar sy\""), 0u);
  EXPECT_TRUE(has(fig, "kernel, d = 0: 1.000<"));

  // Only a circular lattice counts moves across the edge the long way round,
  // and the caption says why its realised sigma2 exceeds the kernel's.
  d.design.lattice_x = d.design.lattice_y = 10;
  for (const EdgeRule edge : {EdgeRule::Circular, EdgeRule::AbsorbingRedraw, EdgeRule::Reflecting}) {
    d.design.edge = edge;
    fig = figure(render_html_report(d), "fig-realised");
    EXPECT_EQ(has(fig, "across the edge counts the long way round"), edge == EdgeRule::Circular) << int(edge);
    EXPECT_EQ(has(fig, "read the kernel's in the row \"kernel\""), edge == EdgeRule::Circular) << int(edge);
  }
}

// The fill of the heat-map cell whose tooltip starts with `deme`.
std::string cell_fill(const std::string& fig, const std::string& deme) {
  const std::size_t title = fig.find("<title>" + deme);
  if (title == std::string::npos) return {};
  const std::size_t rect = fig.rfind("<rect", title);
  const std::size_t fill = fig.find("fill=\"", rect) + 6;
  return fill < title ? fig.substr(fill, fig.find('"', fill) - fill) : std::string();
}

TEST(HtmlReport, ImmigrationHeatMapDrawsUnvisitedDemesGreyWithALegend) {
  HtmlReportData d;
  d.realised.immigration = {{0.2, kNaN}, {0.4, 0.6}, {0.5, 0.3}};  // [x - 1][y - 1], 3 x 2
  std::string fig = figure(render_html_report(d), "fig-immigration");
  EXPECT_EQ(count(fig, "class=\"cell\""), 5u);
  EXPECT_EQ(count(fig, "class=\"cell unvisited\""), 1u);
  EXPECT_EQ(count(fig, "fill=\"#c8c8c8\""), 2u);  // the cell and its legend key
  EXPECT_TRUE(has(fig, "not visited"));
  EXPECT_TRUE(has(fig, "deme (1, 2): not visited"));
  EXPECT_TRUE(has(fig, "1 deme that no lineage visited"));
  // The top row is y = 2, as in the immigration files: its cells come first.
  EXPECT_LT(fig.find("deme (1, 2)"), fig.find("deme (1, 1)"));
  // Values are printed in cells large enough to hold them.
  EXPECT_TRUE(has(fig, ">0.60</text>"));
  // Extremes of the colour scale: viridis ends at the nice bounds 0.2 and 0.6.
  EXPECT_EQ(cell_fill(fig, "deme (1, 1)"), "#440154");
  EXPECT_EQ(cell_fill(fig, "deme (2, 2)"), "#fde725");
  EXPECT_EQ(cell_fill(fig, "deme (1, 2)"), "#c8c8c8");

  EXPECT_TRUE(has(fig, "deme y"));

  d.realised.immigration[0][1] = 0.25;
  fig = figure(render_html_report(d), "fig-immigration");
  EXPECT_EQ(count(fig, "class=\"cell unvisited\""), 0u);
  EXPECT_FALSE(has(fig, "not visited"));

  // A line of demes: one row, no y axis.
  d.realised.immigration = {{0.2}, {0.4}, {0.6}, {0.3}};
  fig = figure(render_html_report(d), "fig-immigration");
  EXPECT_EQ(count(fig, "class=\"cell\""), 4u);
  EXPECT_FALSE(has(fig, "deme y"));
  EXPECT_EQ(count(fig, "class=\"scale\""), 48u);
}

// A run of 1000 data sets of 100 loci on a 1000 x 1000 lattice: the page
// draws summaries (bins, boxes, the data sets out of line, runs of equal
// nodes), not one mark per value, and stays small.
TEST(HtmlReport, LargeRunGivesASmallPageOfSummaries) {
  testing::SampleNoise noise;
  HtmlReportData d;
  d.data_sets = 1000;
  d.loci = 100;
  HtmlReportSpread he{"he", "mean expected heterozygosity", {}};
  for (int k = 1; k <= 1000; ++k) {
    he.values.push_back(0.6 + 0.05 * noise.next() + (k == 500 ? 0.3 : 0));
    for (int l = 0; l < 100; ++l) {
      d.loci_stats.allele_counts.push_back(std::round(9 + 4 * noise.next()));
      d.loci_stats.heterozygosity.push_back(0.6 + 0.3 * noise.next());
      d.loci_stats.size_variance.push_back(8 + 7 * noise.next());
    }
  }
  d.spreads = {he};
  d.design.lattice_x = d.design.lattice_y = 1000;
  d.design.edge = EdgeRule::Circular;
  d.design.deme_size.assign(1000, std::vector<int>(1000, 10));
  for (int c = 0; c < 10; ++c) d.design.sampled.push_back({100 * c + 1, 500, c + 1});
  const std::string page = render_html_report(d);
  EXPECT_LT(page.size(), 500000u);
  const std::string box = figure(page, "fig-spread-he");
  EXPECT_LT(count(box, "class=\"ds"), 201u);
  EXPECT_NE(box.find("<title>data set 500: "), std::string::npos);  // the data set out of line
  EXPECT_EQ(count(figure(page, "fig-design"), "class=\"deme\""), 1000u);  // one run per row
  EXPECT_EQ(count(figure(page, "fig-design"), "class=\"sampled\""), 10u);
  EXPECT_NE(figure(page, "fig-alleles").find("100000 loci"), std::string::npos);
}

// Quartiles of two data sets would be drawn through the points themselves:
// with fewer than five the points stand alone.
TEST(HtmlReport, DataSetSpreadDrawsABoxOnlyFromFiveDataSets) {
  struct Case {
    std::vector<double> values;
    bool boxed;
  };
  for (const Case& c : std::vector<Case>{{{0.21, 0.25}, false},
                                         {{0.2, 0.4, kNaN, 0.3, 0.5}, false},
                                         {{0.21, 0.25, 0.22, 0.3, 0.24, 0.27}, true}}) {
    HtmlReportData d;
    d.spreads = {{"fis", "Fis", c.values}};
    const std::string fig = figure(render_html_report(d), "fig-spread-fis");
    std::size_t finite_values = 0;
    for (const double v : c.values) finite_values += std::isfinite(v) ? 1 : 0;
    EXPECT_EQ(count(fig, "class=\"ds\""), finite_values);
    EXPECT_EQ(count(fig, "class=\"ds out\""), 0u);
    for (const char* mark : {"class=\"box\"", "class=\"whisker\"", "class=\"median\""})
      EXPECT_EQ(has(fig, mark), c.boxed) << finite_values << " data sets, " << mark;
    EXPECT_EQ(has(fig, "box: quartiles"), c.boxed) << finite_values << " data sets";
  }
}

// Drawn characters of an element's text: an entity is one, a tag none.
double drawn_length(const std::string& content) {
  double n = 0;
  for (std::size_t i = 0; i < content.size(); ++i) {
    if (content[i] == '<') i = content.find('>', i);
    else if (content[i] == '&') i = content.find(';', i), ++n;
    else n += (static_cast<unsigned char>(content[i]) & 0xC0) != 0x80 ? 1 : 0;
  }
  return n;
}

double attribute(const std::string& tag, const std::string& name) {
  const std::size_t at = tag.find(" " + name + "=\"");
  return at == std::string::npos ? kNaN : std::stod(tag.substr(at + name.size() + 3));
}

// Legend entries and the MRCA labels, at 12.5 px, estimated 0.6 em a
// character: each lies inside its SVG, and no MRCA line crosses an MRCA label.
TEST(HtmlReport, LegendsAndLabelsLieInsideTheirFigureAndApart) {
  std::vector<HtmlReportData> pages = {sample_report_data()};
  for (const double mean : {9000.0, 11600.0}) {  // labels that meet the other line on the left
    HtmlReportData d = sample_report_data();
    d.mrca_mean = mean;
    pages.push_back(d);
  }
  {
    // Every entry of the identity plot, with long labels.
    HtmlReportData d = sample_report_data();
    d.ibd.fit_max_distance = 6;
    pages.push_back(d);
  }
  std::size_t legends = 0, labels = 0;
  for (const HtmlReportData& d : pages) {
    const std::string page = render_html_report(d);
    for (std::size_t at = page.find("<svg class=\"chart\""); at != std::string::npos;
         at = page.find("<svg class=\"chart\"", at + 1)) {
      const std::string svg = page.substr(at, page.find("</svg>", at) - at);
      std::istringstream view(svg.substr(svg.find("viewBox=\"") + 9));
      double x0, y0, W;
      view >> x0 >> y0 >> W;
      std::vector<double> lines;
      for (const char* cls : {"<line class=\"mrca-mean\"", "<line class=\"mrca-max\""})
        if (svg.find(cls) != std::string::npos) lines.push_back(attribute(svg.substr(svg.find(cls), 200), "x1"));
      for (std::size_t t = svg.find("<text class=\""); t != std::string::npos; t = svg.find("<text class=\"", t + 1)) {
        const std::size_t open_end = svg.find('>', t);
        const std::string tag = svg.substr(t, open_end - t);
        const std::string content = svg.substr(open_end + 1, svg.find("</text>", t) - open_end - 1);
        const bool legend = tag.starts_with("<text class=\"legend\"") && !has(tag, "text-anchor");
        const bool mrca = tag.starts_with("<text class=\"note\"") && has(content, "MRCA");
        if (!legend && !mrca) continue;
        const double w = drawn_length(content) * 12.5 * 0.6, x = attribute(tag, "x");
        const bool end = has(tag, "text-anchor=\"end\"");
        const double left = end ? x - w : x, right = end ? x : x + w;
        EXPECT_GE(left, 0) << content;
        EXPECT_LE(right, W) << content;
        if (mrca)
          for (const double line : lines)
            if (std::fabs(line - (end ? x + 4 : x - 4)) > 1e-6)  // not its own line
              EXPECT_FALSE(line >= left && line <= right) << content << " crossed at " << line;
        ++(legend ? legends : labels);
      }
    }
  }
  EXPECT_GT(legends, 10u);
  EXPECT_EQ(labels, 8u);
}

TEST(HtmlReport, PerLocusHistogramsCountLociPerBin) {
  HtmlReportData d;
  d.loci_stats.allele_counts = {3, 3, 5, 7, kNaN};
  d.loci_stats.heterozygosity = {0.1, 0.12, 1.0, 0.0};
  const std::string page = render_html_report(d);
  const std::string a = figure(page, "fig-alleles"), h = figure(page, "fig-het");
  EXPECT_EQ(count(a, "class=\"bar\""), 3u);  // bins 3, 5 and 7
  EXPECT_TRUE(has(a, "<title>2 loci</title>"));
  EXPECT_TRUE(has(a, "mean = 4.500&#8194;&#183;&#8194;4 loci"));
  EXPECT_EQ(count(h, "class=\"bar\""), 3u);  // [0, 0.05), [0.10, 0.15), [0.95, 1]
  EXPECT_EQ(count(a, "class=\"mean\""), 1u);
}

// Every number inside a tag (coordinates, sizes, colours) is a finite number.
bool tags_hold_only_numbers(const std::string& page, std::string* bad) {
  for (std::size_t at = page.find('<'); at != std::string::npos; at = page.find('<', at + 1)) {
    const std::string tag = page.substr(at, page.find('>', at) - at);
    for (const char* word : {"n/a", "nan", "inf", "NaN"})
      if (tag.find(word) != std::string::npos) {
        *bad = tag;
        return false;
      }
  }
  return true;
}

TEST(HtmlReport, DegenerateValuesStillGiveAWellFormedPage) {
  static constexpr double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    void (*fill)(HtmlReportData&);
  };
  const std::vector<Case> cases = {
      {"dx_max 0", [](HtmlReportData& d) { d.phases = {{0, "", {1.0}}}; }},
      {"all-zero kernel", [](HtmlReportData& d) { d.phases = {{0, "", {0, 0, 0}}}; }},
      {"kernel with infinities", [](HtmlReportData& d) { d.phases = {{0, "", {inf, 0.2, -inf, 0.1, 0.05}}}; }},
      {"one distance", [](HtmlReportData& d) { d.lattice_2d = true, d.ibd.distance = {0}, d.ibd.qr_mean = {1}; }},
      {"Q0 = 1 with a slope",
       [](HtmlReportData& d) {
         d.ibd.distance = {0, 1, 2}, d.ibd.qr_mean = {1, 1, 1}, d.ibd.qr_se = {0, inf, 0};
         d.ibd.expected_slope = 0.1;
       }},
      {"huge slope",
       [](HtmlReportData& d) {
         d.lattice_2d = true, d.ibd.distance = {0, 1, 2, 4}, d.ibd.qr_mean = {0.5, 0.3, 0.2, 0.1};
         d.ibd.expected_slope = 1e200;
       }},
      {"empty displacements", [](HtmlReportData& d) { d.realised.freq_x = {0}; }},
      {"negative frequencies", [](HtmlReportData& d) { d.realised.freq_x = {-1, 0, -1}; }},
      {"unvisited lattice", [](HtmlReportData& d) { d.realised.immigration = {{kNaN, kNaN}, {kNaN}}; }},
      {"long line of demes", [](HtmlReportData& d) { d.realised.immigration.assign(1000, {0.25}); }},
      {"equal allele counts", [](HtmlReportData& d) { d.loci_stats.allele_counts = {5, 5, 5}; }},
      {"wide allele counts", [](HtmlReportData& d) { d.loci_stats.allele_counts = {1, 1e6, inf}; }},
      {"heterozygosity out of range", [](HtmlReportData& d) { d.loci_stats.heterozygosity = {-0.5, 2}; }},
  };
  for (const Case& c : cases) {
    HtmlReportData d;
    c.fill(d);
    const std::string page = render_html_report(d);
    std::string bad;
    EXPECT_TRUE(tags_hold_only_numbers(page, &bad)) << c.name << ": " << bad;
    EXPECT_EQ(sections_of(page).size(), 1u) << c.name;
  }
  std::string bad;
  EXPECT_TRUE(tags_hold_only_numbers(render_html_report(sample_report_data()), &bad)) << bad;
}

TEST(HtmlReport, RunRecordGivesTheSeedVersionAndEachPhaseWithItsParameters) {
  HtmlReportData d;
  d.record.version = "Gridelle version 1.2 (Release build)";
  d.record.has_seed = true;
  d.record.seed = 4294967295u;
  d.record.seed_source = "from Random_Seeds <last>";
  d.record.phases = {{0, 0, 30, 1, 12, "a deme every 2 nodes", "g, geometric kernel",
                      {{"Total_Emigration_Rate0", 0.1}, {"Geometric_Shape0", 1e-5}, {"disp_max0", 7}}},
                     {1, 500, 60, 1, 40, "", "1, stepping stone", {}}};
  d.record.phases_note = "Not reached: phase 2.";
  const std::string page = render_html_report(d);
  EXPECT_TRUE(has(page, "<b class=\"seed\">4294967295</b> (from Random_Seeds &lt;last&gt;)"));
  EXPECT_TRUE(has(page, "<td>Gridelle version 1.2 (Release build)</td>"));
  // Parameters as the settings file would give them, to the last digit.
  EXPECT_TRUE(has(page, "<tr><td>0</td><td>0</td><td>30 &#215; 1</td><td>12 (a deme every 2 nodes)</td><td "
                        "class=\"txt\">g, geometric kernel</td><td class=\"txt\">Total_Emigration_Rate0 = 0.1; "
                        "Geometric_Shape0 = 1e-05; disp_max0 = 7</td></tr>"));
  EXPECT_TRUE(has(page, "<tr><td>1</td><td>500</td><td>60 &#215; 1</td><td>40</td><td class=\"txt\">1, stepping "
                        "stone</td><td class=\"txt\">none</td></tr>"));
  EXPECT_TRUE(has(page, "Not reached: phase 2."));
}

TEST(HtmlReport, DispersalTableGivesEachPhaseItsOwnGenesPerDeme) {
  HtmlReportData d;
  d.phases = {{0, "g", {0.6, 0.2}, 0.4, 1.5, 2 * 3.141592653589793 * 10 * 0.4, 10, "D = 10 from the matrix."},
              {1, "b", {0.8, 0.1}, 0.2, 2.0, 2 * 3.141592653589793 * 40 * 0.2, 40}};
  const std::string page = render_html_report(d);
  EXPECT_TRUE(has(page, "<td>0.40000</td><td>1.5000</td><td>10.000</td><td>25.133</td></tr>"));
  EXPECT_TRUE(has(page, "<td>0.20000</td><td>2.0000</td><td>40.000</td><td>50.265</td></tr>"));
  EXPECT_TRUE(has(page, "with D the genes per deme of that phase"));
  EXPECT_TRUE(has(page, "Phase 0: D = 10 from the matrix."));
  // Without D the column is not drawn.
  d.phases[0].genes_per_deme = d.phases[1].genes_per_deme = kNaN;
  EXPECT_FALSE(has(render_html_report(d), "<th>D</th>"));
}

TEST(HtmlReport, TorusFitUsesTheClassesUpToHalfTheLatticeAndNamesThem) {
  // A line of 8 demes closed into a ring: Qr follows (Q0 - Qr)/(1 - Q0) =
  // 0.2 + 0.1 r up to r = 4, and beyond it repeats the classes 8 - r (the
  // same pairs counted the other way round).
  HtmlReportData d = ibd_data(false, 0.1);
  const double q0 = 0.5;
  for (int r = 5; r <= 6; ++r) d.ibd.qr_mean[static_cast<std::size_t>(r)] = q0 - (1 - q0) * (0.2 + 0.1 * (8 - r));
  const std::string all = render_html_report(d);
  EXPECT_FALSE(has(all, "observed <b>0.1000</b>"));  // the mirrored classes bend the fit
  d.ibd.fit_max_distance = 4;
  d.ibd.torus_size = 8;
  const std::string page = render_html_report(d);
  EXPECT_TRUE(has(page, "observed <b>0.1000</b> (least squares over distances 1&#8211;4)"));
  EXPECT_TRUE(has(page, "On this torus of side 8 the fit uses the distances up to half the lattice, 4; the "
                        "distances 5&#8211;6 count the same pairs"));
  const std::string lin = figure(page, "fig-ibd");
  EXPECT_EQ(count(lin, "class=\"pt\""), 5u);
  EXPECT_EQ(count(lin, "class=\"pt-out\""), 2u);
  EXPECT_TRUE(has(lin, "distance 6: Qr = 0.30000 (SE 0.01000), not fitted"));
  EXPECT_TRUE(has(lin, "c = 0.2000, fitted to the filled points"));
  // No class between 1 and half the torus: no fit, and the page says why.
  d.ibd.fit_max_distance = 0;
  EXPECT_TRUE(has(render_html_report(d), "no fit (fewer than two distance classes between 1 and half the torus)"));
}

TEST(HtmlReport, RunMeansNameQ1AsIdentityOfDifferentDemesAndFisAsNotAnFis) {
  HtmlReportData d;
  d.statistics.q0 = 0.20104;
  d.statistics.q1 = 0.197559;
  d.statistics.q1_last = 4;
  d.statistics.fis = 0.00444417;
  d.statistics.fis_ratio = 0.00433801;
  std::string page = render_html_report(d);
  EXPECT_TRUE(has(page, "<td>0.201040000000</td>"));
  EXPECT_TRUE(has(page, "<td>0.19755900</td><td class=\"txt\">identity of genes of different demes: the mean of "
                        "Q<sub>r</sub> over r = 1&#8211;4 sampling steps"));
  EXPECT_TRUE(has(page, "<td>0.00444417</td>"));
  EXPECT_TRUE(has(page, "This is not an F<sub>IS</sub>: Q<sub>1</sub> is the identity of genes of other demes"));
  EXPECT_TRUE(has(page, "<td>0.00433801</td>"));
  // One sampled deme along the larger side: Q1 is 0 and "Fis" is Q0.
  d.statistics.q1 = 0;
  d.statistics.q1_last = 0;
  page = render_html_report(d);
  EXPECT_TRUE(has(page, "0: the sample has a single deme along its larger side"));
  EXPECT_TRUE(has(page, "Q<sub>1</sub> is 0 here, so the value is Q<sub>0</sub>."));
  // Haploid runs: no Q0 and no Fis rows.
  d.statistics.q0 = d.statistics.fis = d.statistics.fis_ratio = kNaN;
  page = render_html_report(d);
  EXPECT_FALSE(has(page, "Mean Fis"));
  EXPECT_TRUE(has(page, "Q<sub>1</sub></td>"));
}

TEST(HtmlReport, WritesTheFileAndReportsOneThatCannotBeOpened) {
  const std::filesystem::path dir = scratch_dir("html_report");
  const HtmlReportData d = sample_report_data();
  std::ostringstream out, err;
  std::istringstream in;
  Console con(out, err, in, false);
  write_html_report(con, dir / kHtmlReportFileName, d);
  EXPECT_EQ(read_file(dir / "Gridelle_Report.html"), render_html_report(d));
  std::ostringstream page;
  render_html_report(page, d);
  EXPECT_EQ(page.str(), render_html_report(d));

  const std::filesystem::path bad = dir / "missing" / kHtmlReportFileName;
  try {
    write_html_report(con, bad, d);
    FAIL() << "no fatal error";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.status(), 1);
  }
  EXPECT_EQ(out.str(), "ecriture fichiers cannot open file: " + bad.string() + "\n");
}

}  // namespace
}  // namespace gridelle
