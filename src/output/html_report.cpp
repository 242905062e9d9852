/*
 * Builds a self-contained HTML page, with its charts as inline SVG, in one string.
 * render_html_report passes a single Page through the section functions in a fixed order; each
 * appends its markup, and a section without data appends nothing. A figure sets up a Frame, which
 * maps data values to drawing coordinates, and calls the shared axis, legend and text helpers
 * between figure_open and figure_close, which numbers it. Non-finite numbers stand for missing
 * data. A figure that has nothing to draw returns before figure_open, so no element stays open and
 * no number is spent.
 */
#include "output/html_report.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string_view>

namespace gridelle {

namespace {

// Stands for "no value". NaN differs even from itself, so a comparison with == cannot find it: ask
// finite().
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Colour-blind-safe palette (Okabe and Ito) and the grey of unvisited demes.
constexpr const char* kBlue = "#0072B2";
constexpr const char* kOrange = "#E69F00";
constexpr const char* kGreen = "#009E73";
constexpr const char* kVermillion = "#D55E00";
constexpr const char* kInk = "#1a1a1a";
constexpr const char* kUnvisited = "#c8c8c8";

// False for infinities as well as for NaN, so an infinite value is also treated as missing: it
// prints as "n/a" and stays out of ranges and sums.
bool finite(double v) { return std::isfinite(v); }

// ---------------------------------------------------------------- text

std::string esc(std::string_view s) {
  // Both kinds of quote are replaced too, so the result can stand in an attribute as well as in
  // text. Escape a string once only: a second pass would turn "&lt;" into "&amp;lt;" and show the
  // entity itself.
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// Numbers go through std::to_chars, which ignores the locale, so the page
// is the same whatever locale the process runs in.
std::string chars(double v, std::chars_format fmt, int precision) {
  // Fixed notation of a number just below 1e300 takes 300 digits before the point, which fits with
  // room for the decimals asked for here; fixed() sends larger values to scientific notation.
  // to_chars writes no terminating null, so the string is cut at r.ptr.
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, fmt, precision);
  return std::string(buf, r.ptr);
}

// Fixed-point with `decimals` digits; "-0" is written "0".
std::string fixed(double v, int decimals) {
  if (!finite(v)) return "n/a";
  // Keeps the digits of a huge value within the buffer of chars().
  if (std::fabs(v) >= 1e300) return chars(v, std::chars_format::scientific, 3);
  std::string s = chars(v, std::chars_format::fixed, decimals);
  // A small negative can round to zero and keep its sign: -0.001 with two decimals comes out as
  // "-0.00". When nothing but the sign, zeros and the point is found, the sign goes and "0.00" is
  // left.
  if (!s.empty() && s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

// An SVG coordinate.
std::string c2(double v) { return fixed(v, 2); }

// A value for a reader: `digits` significant digits, fixed notation for
// magnitudes from 1e-4 to 1e7, scientific beyond.
std::string sig(double v, int digits) {
  if (!finite(v)) return "n/a";
  // Zero has to leave before the logarithm, which would be minus infinity and has no valid
  // conversion to int.
  if (v == 0) return "0";
  const double a = std::fabs(v);
  const int e = static_cast<int>(std::floor(std::log10(a)));
  // e is the decimal exponent. With 4 digits, 0.01234 has e = -2 and gets 4 - 1 + 2 = 5 decimals,
  // and 123.456 has e = 2 and gets one, "123.5". The whole part is never shortened: 1234567 is
  // written in full even when 4 digits are asked for.
  if (e >= -4 && e < 7) return fixed(v, std::max(0, digits - 1 - e));
  return chars(v, std::chars_format::scientific, digits - 1);
}

std::string integer(double v) { return fixed(v, 0); }

// A distance: whole numbers without decimals.
std::string distance_text(double r) {
  // A whole number goes through fixed(), so 3 is "3" and not "3.000", which sig() would give. A
  // value that is not finite falls through to sig(), which writes "n/a".
  return finite(r) && r == std::round(r) && std::fabs(r) < 1e15 ? fixed(r, 0) : sig(r, 4);
}

// A value as the settings file would give it: the shortest text that reads
// back as the same double.
std::string exact(double v) {
  if (!finite(v)) return "n/a";
  // The shortest round-trip form of a double needs at most 24 characters, so this buffer cannot
  // run out.
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// ---------------------------------------------------------------- axes

struct Axis {
  // lo and hi bound the drawn range and must differ, since Frame divides by hi - lo. The ticks are
  // data values, not drawing coordinates, and decimals is the precision their labels are written
  // with.
  double lo = 0, hi = 1;
  std::vector<double> ticks;
  int decimals = 0;
};

// Rounds span / target up to 1, 2, 5 or 10 times a power of ten. For a span of 0.9 and a target of
// 5, raw is 0.18, mag 0.1 and f 1.8, which gives a step of 0.2. The span must be positive, or the
// logarithm has no usable value.
double nice_step(double span, int target) {
  const double raw = span / std::max(1, target);
  const double mag = std::pow(10.0, std::floor(std::log10(raw)));
  const double f = raw / mag;
  const double n = f <= 1.0 ? 1.0 : f <= 2.0 ? 2.0 : f <= 5.0 ? 5.0 : 10.0;
  return n * mag;
}

int step_decimals(double step) {
  // Decimals needed to write multiples of the step: 0.05 has -log10 = 1.3 and needs 2, while 20
  // gives a negative number and needs 0. The small subtraction stops a step such as 0.01 from
  // gaining a third decimal through rounding in the logarithm.
  return std::max(0, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
}

// A linear axis covering [lo, hi] with about `target` ticks at round values.
Axis linear_axis(double lo, double hi, int target, bool integer_steps = false) {
  // The difference is tested as well, because two huge finite bounds can lie further apart than a
  // double can hold. Any such range becomes 0 to 1.
  if (!finite(lo) || !finite(hi) || !finite(hi - lo)) lo = 0, hi = 1;
  // A flat range would give nice_step a span of zero. It is widened on both sides by a tenth of
  // its value, so 5 to 5 becomes 4.5 to 5.5, or by 0.5 around zero.
  if (hi - lo < 1e-12 * std::max(1.0, std::fabs(hi))) {
    const double pad = std::fabs(lo) > 0 ? std::fabs(lo) * 0.1 : 0.5;
    lo -= pad;
    hi += pad;
  }
  double step = nice_step(hi - lo, target);
  // Steps under 1 are raised to 1, so counts and generations never get fractional ticks.
  if (integer_steps) step = std::max(1.0, std::round(step));
  Axis a;
  // The bounds move outwards to whole steps. For 0.13 to 0.87 with target 5 the step is 0.2, first
  // is 0 and last is 5, so the axis runs from 0 to 1. The 1e-9 terms keep a bound that already
  // lies on a tick from being pushed out by one more step through rounding.
  const double first = std::floor(lo / step + 1e-9);
  const double last = std::ceil(hi / step - 1e-9);
  a.lo = first * step;
  a.hi = last * step;
  // Each tick is a multiple of the step, not a running sum, so rounding errors do not pile up
  // along the axis. The half in the limit makes sure the last tick is reached.
  for (double i = first; i <= last + 0.5; i += 1.0) {
    double t = i * step;
    if (std::fabs(t) < step * 1e-9) t = 0;
    a.ticks.push_back(t);
  }
  a.decimals = integer_steps ? 0 : step_decimals(step);
  return a;
}

// An axis over [lo - pad, hi + pad] exactly, with round ticks inside it.
Axis padded_axis(double lo, double hi, double pad, int target, bool integer_steps) {
  // linear_axis rounds its bounds outwards, so they are replaced here by the padded data range and
  // the ticks that now lie outside are dropped. When lo equals hi the pad alone gives the axis its
  // width, so callers pass a positive one.
  Axis a = linear_axis(lo, hi, target, integer_steps);
  a.lo = lo - pad;
  a.hi = hi + pad;
  a.ticks.erase(std::remove_if(a.ticks.begin(), a.ticks.end(),
                               [&](double t) { return t < a.lo - 1e-9 || t > a.hi + 1e-9; }),
                a.ticks.end());
  return a;
}

// Categories kmin .. kmax drawn as bars centred on integers.
Axis category_axis(int kmin, int kmax) {
  Axis a;
  // The widest bars reach 0.4 on either side of their integer, so 0.6 leaves a gap of 0.2 at both
  // ends. The two lattice maps take only the ticks from this axis and place them with their own
  // geometry.
  a.lo = kmin - 0.6;
  a.hi = kmax + 0.6;
  const double step = std::max(1.0, std::round(nice_step(std::max(1, kmax - kmin), 10)));
  const int s = static_cast<int>(step);
  // First multiple of s at or above kmin. The remainder of a negative number is negative in C++,
  // hence the second modulo: with kmin = -7 and s = 5 the inner value is 3 and first is -7 - 3 + 5
  // = -5, so zero still falls on a tick. s is at least 1, so the modulo is defined.
  int first = kmin % s == 0 ? kmin : kmin - ((kmin % s) + s) % s + s;
  for (int k = first; k <= kmax; k += s) a.ticks.push_back(k);
  a.decimals = 0;
  return a;
}

// Geometry of one chart in viewBox units: the outer size, the margins around the plot, and the
// axes. px and py turn data values into drawing coordinates, so both axes must be set before
// anything is placed. With the default sizes the plot is 640 - 74 - 18 = 548 units wide, and the
// middle of the x range lands at 74 + 274 = 348.
struct Frame {
  double W = 640, H = 380;     // viewBox
  double L = 74, R = 18, T = 40, B = 58;  // plot margins
  Axis x, y;
  double left() const { return L; }
  double right() const { return W - R; }
  double top() const { return T; }
  double bottom() const { return H - B; }
  double px(double v) const { return L + (v - x.lo) / (x.hi - x.lo) * (W - L - R); }
  // SVG y grows downwards, so the value is taken off the bottom edge: larger values get smaller
  // coordinates. Code that compares heights has to allow for this.
  double py(double v) const { return H - B - (v - y.lo) / (y.hi - y.lo) * (H - T - B); }
};

// `natural`: drawn at most at its own size in CSS pixels rather than the full
// width of its column, so that its text matches that of the other plots.
void svg_open(std::string& o, double W, double H, const std::string& label, bool natural = false) {
  // Only a viewBox is given, no size, so the style sheet scales the chart to its column. The label
  // is escaped below, so pass it as raw text, unlike the strings given to text() and draw_axes.
  o += "<svg class=\"chart\" viewBox=\"0 0 " + c2(W) + " " + c2(H) + "\"";
  if (natural) o += " style=\"max-width: " + c2(W * 0.92) + "px\"";
  o += " role=\"img\" aria-label=\"" + esc(label) + "\">\n";
}

void svg_close(std::string& o) { o += "</svg>\n"; }

// content and extra are inserted as they stand: content must already be escaped or be intended
// markup, and extra brings its own leading blank. An empty anchor leaves the SVG default, which
// starts the text at x. The class has to match a rule in kStyle to get its font size.
void text(std::string& o, double x, double y, const std::string& cls, const std::string& anchor,
          const std::string& content, const std::string& extra = "") {
  o += "<text class=\"" + cls + "\" x=\"" + c2(x) + "\" y=\"" + c2(y) + "\"";
  if (!anchor.empty()) o += " text-anchor=\"" + anchor + "\"";
  o += extra + ">" + content + "</text>\n";
}

// Grid lines, axis lines, ticks with their labels and the two axis titles.
// `xlabel` and `ylabel` are already escaped.
void draw_axes(std::string& o, const Frame& f, const std::string& xlabel, const std::string& ylabel) {
  o += "<g class=\"axes\">\n";
  // SVG paints in document order, so the grid is written first and the marks a figure adds after
  // draw_axes cover it. Ticks are taken as they are; a figure that labels its own axis clears the
  // tick list before the call.
  for (double t : f.y.ticks) {
    const double y = f.py(t);
    o += "<line class=\"grid\" x1=\"" + c2(f.left()) + "\" y1=\"" + c2(y) + "\" x2=\"" + c2(f.right()) +
         "\" y2=\"" + c2(y) + "\" stroke=\"#e3e3e3\"/>\n";
  }
  const std::string b = c2(f.bottom());
  // One path runs down the left edge and then along the bottom, which draws both axis lines in a
  // single stroke.
  o += "<path d=\"M" + c2(f.left()) + " " + c2(f.top()) + "V" + b + "H" + c2(f.right()) +
       "\" fill=\"none\" stroke=\"" + kInk + "\" stroke-width=\"1.2\"/>\n";
  for (double t : f.x.ticks) {
    const double x = f.px(t);
    o += "<line x1=\"" + c2(x) + "\" y1=\"" + b + "\" x2=\"" + c2(x) + "\" y2=\"" + c2(f.bottom() + 5) +
         "\" stroke=\"" + kInk + "\"/>\n";
    text(o, x, f.bottom() + 19, "tick", "middle", fixed(t, f.x.decimals));
  }
  for (double t : f.y.ticks) {
    const double y = f.py(t);
    o += "<line x1=\"" + c2(f.left() - 5) + "\" y1=\"" + c2(y) + "\" x2=\"" + c2(f.left()) + "\" y2=\"" +
         c2(y) + "\" stroke=\"" + kInk + "\"/>\n";
    text(o, f.left() - 8, y + 4, "tick", "end", fixed(t, f.y.decimals));
  }
  text(o, (f.left() + f.right()) / 2, f.H - 14, "atitle", "middle", xlabel);
  const double yc = (f.top() + f.bottom()) / 2;
  // The title is turned about its own anchor point, so the rotation changes its direction but not
  // its place.
  text(o, 18, yc, "atitle", "middle", ylabel, " transform=\"rotate(-90 18 " + c2(yc) + ")\"");
  o += "</g>\n";
}

// Legend entries drawn in a row in the top margin.
struct LegendItem {
  // The kind selects the swatch in draw_legend's switch. That switch has no default, so a new kind
  // shows its label without a mark until a case is added there.
  enum Kind { Box, Dot, OpenDot, Dashed, ErrorBar } kind;
  std::string colour;
  std::string label;  // escaped
};

// Characters of escaped text as drawn: an entity is one character, the text
// of a tag none.
std::size_t drawn_chars(const std::string& escaped) {
  // "Q<sub>r</sub>" counts as 2 and "&#177;1.96" as 5. Layout code depends on this count, as there
  // is no font to measure when the page is written.
  std::size_t n = 0;
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] == '<') {
      // Jumps to the end of the tag. With no closing bracket, find returns npos and the minimum
      // picks the last character, which ends the loop.
      i = std::min(escaped.find('>', i), escaped.size() - 1);
      continue;
    }
    if (escaped[i] == '&') {
      // Jumps to the semicolon, which is then counted below as the one character the entity stands
      // for. An ampersand with no semicolon after it counts as itself.
      const std::size_t end = escaped.find(';', i);
      if (end != std::string::npos) i = end;
    }
    if ((static_cast<unsigned char>(escaped[i]) & 0xC0) != 0x80) ++n;  // UTF-8 continuation bytes
  }
  return n;
}

// Width of a legend label in the legend font (12.5), estimated from its
// length so that the layout is deterministic.
double legend_text_width(const std::string& label) { return 0.6 * 12.5 * static_cast<double>(drawn_chars(label)); }

// The entries go in a row from the left of the plot; a row that would pass
// the right edge starts further left, and when that is not enough the
// entries wrap into rows stacked upwards in the top margin.
void draw_legend(std::string& o, const Frame& f, const std::vector<LegendItem>& items) {
  constexpr double kMark = 20, kGap = 14, kEdge = 6, kRow = 16;
  const double limit = f.W - kEdge;
  std::vector<std::vector<const LegendItem*>> rows(1);
  std::vector<double> widths(1, 0.0);
  for (const LegendItem& it : items) {
    const double w = kMark + legend_text_width(it.label);
    // An entry that does not fit opens a new row. The test for an empty row lets an entry wider
    // than the whole line stay where it is instead of leaving a blank row before it.
    if (!rows.back().empty() && widths.back() + kGap + w > limit - kEdge) {
      rows.emplace_back();
      widths.push_back(0);
    }
    widths.back() += (rows.back().empty() ? 0 : kGap) + w;
    rows.back().push_back(&it);
  }
  o += "<g class=\"legend\">\n";
  for (std::size_t row = 0; row < rows.size(); ++row) {
    // The last row keeps its place 20 units above the plot and earlier rows move up by 16 each:
    // with three rows the offsets are 52, 36 and 20. A legend of one row therefore sits where it
    // would without wrapping.
    const double y = f.top() - 20 - kRow * static_cast<double>(rows.size() - 1 - row);
    // Starts at the left edge of the plot, or further left by as much as the row needs to end
    // before the limit, but not closer than kEdge to the border of the figure.
    double x = std::max(kEdge, std::min(f.left(), limit - widths[row]));
    for (const LegendItem* item : rows[row]) {
      const LegendItem& it = *item;
      switch (it.kind) {
        case LegendItem::Box:
          o += "<rect x=\"" + c2(x) + "\" y=\"" + c2(y - 6) + "\" width=\"14\" height=\"12\" fill=\"" +
               it.colour + "\"/>\n";
          break;
        case LegendItem::Dot:
          o += "<circle cx=\"" + c2(x + 7) + "\" cy=\"" + c2(y) + "\" r=\"3.8\" fill=\"" + it.colour + "\"/>\n";
          break;
        case LegendItem::OpenDot:
          o += "<circle cx=\"" + c2(x + 7) + "\" cy=\"" + c2(y) + "\" r=\"3.8\" fill=\"#fff\" stroke=\"" +
               it.colour + "\" stroke-width=\"1.6\"/>\n";
          break;
        case LegendItem::Dashed:
          o += "<line x1=\"" + c2(x - 2) + "\" y1=\"" + c2(y) + "\" x2=\"" + c2(x + 16) + "\" y2=\"" + c2(y) +
               "\" stroke=\"" + it.colour + "\" stroke-width=\"2\" stroke-dasharray=\"6 3\"/>\n";
          break;
        case LegendItem::ErrorBar:
          o += "<path d=\"M" + c2(x + 7) + " " + c2(y - 7) + "V" + c2(y + 7) + "M" + c2(x + 3) + " " +
               c2(y - 7) + "H" + c2(x + 11) + "M" + c2(x + 3) + " " + c2(y + 7) + "H" + c2(x + 11) +
               "\" fill=\"none\" stroke=\"" + it.colour + "\" stroke-width=\"1.2\"/>\n";
          break;
      }
      text(o, x + kMark, y + 4, "legend", "", it.label);
      // Advances by the same estimate that the wrapping used. If one of the two changes, the other
      // must follow, or rows will overrun the width they were given.
      x += kMark + legend_text_width(it.label) + kGap;
    }
  }
  o += "</g>\n";
}

// Text placed at the right of the top margin (summary values of a plot).
void draw_note(std::string& o, const Frame& f, const std::string& content) {
  // Sits right-aligned in the same margin as the legend, and its content goes in as markup.
  text(o, f.right(), f.top() - 16, "note", "end", content);
}

// ---------------------------------------------------------------- page pieces

struct Page {
  // The page text so far, to which the section functions append, and the number of figures closed
  // so far. Captions are numbered from that count, so changing the order of the sections renumbers
  // the figures.
  std::string o;
  int figure = 0;
};

void figure_open(Page& p, const std::string& id, const std::string& cls = "fig") {
  // The id and class go in unescaped, so they must be plain names, and the id has to be unique on
  // the page. Each call needs a matching figure_close.
  p.o += "<figure class=\"" + cls + "\" id=\"" + id + "\">\n";
}

void figure_close(Page& p, const std::string& caption) {
  // Counted up before it is written, so the first figure is 1. The caption is inserted as markup:
  // callers escape any text that comes from the data.
  ++p.figure;
  p.o += "<figcaption><b>Figure " + std::to_string(p.figure) + ".</b> " + caption + "</figcaption>\n</figure>\n";
}

// Distances 0..K that carry 99.9% of the mass of a half distribution
// (weights 1 for k = 0, 2 for k > 0), at least `min_shown` and at most `max_shown`.
int shown_range(const std::vector<double>& half, int min_shown, int max_shown, double* rest) {
  const int n = static_cast<int>(half.size());
  // A missing entry counts as no mass, so it cannot spoil the sums.
  auto w = [&](int k) { return finite(half[static_cast<std::size_t>(k)]) ? half[static_cast<std::size_t>(k)] : 0.0; };
  double total = 0;
  for (int k = 0; k < n; ++k) total += (k == 0 ? 1 : 2) * w(k);
  double cum = n > 0 ? w(0) : 0;
  int K = 0;
  // Walks outwards from the centre until 99.9% of the total is covered. For the half distribution
  // 0.5, 0.2, 0.05 the total is 0.5 + 0.4 + 0.1 = 1; the sum is 0.9 at distance 1 and 1.0 at
  // distance 2, so K is 2.
  while (K < n - 1 && cum < 0.999 * total) {
    ++K;
    cum += 2 * w(K);
  }
  // Raises K to min_shown, then cuts it at max_shown, neither going past the last entry. An empty
  // vector gives K = -1, so a caller's loop from 0 to K does nothing.
  K = std::min(std::max(K, std::min(n - 1, min_shown)), std::min(n - 1, max_shown));
  // Summed again for the final K, because cum belongs to the value before the limits were applied.
  // The result handed back in rest is kept from falling below zero through rounding.
  double inside = n > 0 ? w(0) : 0;
  for (int k = 1; k <= K; ++k) inside += 2 * w(k);
  *rest = std::max(0.0, total - inside);
  return K;
}

// ---------------------------------------------------------------- run and settings

void run_section(Page& p, const HtmlReportData& d) {
  struct Card {
    std::string label, value, unit;
  };
  std::vector<Card> cards;
  // Counts are shown when above zero and times when finite, so a value that was not filled in
  // leaves no card.
  if (d.data_sets > 0) cards.push_back({"data sets", std::to_string(d.data_sets), ""});
  if (d.loci > 0) cards.push_back({"loci per data set", std::to_string(d.loci), ""});
  if (finite(d.elapsed_seconds)) cards.push_back({"elapsed time", fixed(d.elapsed_seconds, 2), "s"});
  if (finite(d.mrca_mean)) cards.push_back({"mean MRCA time", fixed(d.mrca_mean, 1), "generations"});
  if (finite(d.mrca_max)) cards.push_back({"largest MRCA time", integer(d.mrca_max), "generations"});
  // Checked before any tag is written, so a run without values leaves no empty section.
  if (cards.empty()) return;
  p.o += "<section id=\"run\">\n<h2>Run</h2>\n<div class=\"cards\">\n";
  for (const Card& c : cards) {
    p.o += "<div class=\"card\"><div class=\"clabel\">" + esc(c.label) + "</div><div class=\"cvalue\">" +
           esc(c.value);
    if (!c.unit.empty()) p.o += " <span class=\"unit\">" + esc(c.unit) + "</span>";
    p.o += "</div></div>\n";
  }
  p.o += "</div>\n</section>\n";
}

// The program, the seed and the phases reached: what repeats the run.
void record_section(Page& p, const HtmlReportData& d) {
  const HtmlReportRecord& r = d.record;
  // A phases_note alone does not open the section; it is printed only beside a version, a seed or
  // a phase table.
  if (r.version.empty() && !r.has_seed && r.phases.empty()) return;
  p.o += "<section id=\"record\">\n<h2>Run record</h2>\n";
  if (!r.version.empty() || r.has_seed) {
    p.o += "<table class=\"settings\">\n<tbody>\n";
    if (!r.version.empty()) p.o += "<tr><td>program</td><td>" + esc(r.version) + "</td></tr>\n";
    if (r.has_seed) {
      p.o += "<tr><td>seed of the generator</td><td><b class=\"seed\">" + std::to_string(r.seed) + "</b>";
      if (!r.seed_source.empty()) p.o += " (" + esc(r.seed_source) + ")";
      p.o += "</td></tr>\n";
    }
    p.o += "</tbody>\n</table>\n";
  }
  if (!r.phases.empty()) {
    p.o += "<h3>Phases reached</h3>\n<table class=\"values phases\">\n<thead><tr><th>phase</th><th>from "
           "generation</th><th>lattice</th><th>individuals per deme</th><th class=\"txt\">kernel</th><th "
           "class=\"txt\">parameters</th></tr></thead>\n<tbody>\n";
    for (const HtmlReportPhaseRecord& ph : r.phases) {
      // Parameter values are written with exact() and not sig(), so that the record gives back the
      // same doubles when its numbers are copied.
      std::string params;
      for (const auto& [key, value] : ph.parameters)
        params += (params.empty() ? "" : "; ") + esc(key) + " = " + exact(value);
      p.o += "<tr><td>" + std::to_string(ph.phase) + "</td><td>" + std::to_string(ph.start) + "</td><td>" +
             std::to_string(ph.lattice_x) + " &#215; " + std::to_string(ph.lattice_y) + "</td><td>" +
             std::to_string(ph.deme_size) + (ph.deme_note.empty() ? "" : " (" + esc(ph.deme_note) + ")") +
             "</td><td class=\"txt\">" + esc(ph.kernel) + "</td><td class=\"txt\">" +
             (params.empty() ? std::string("none") : params) + "</td></tr>\n";
    }
    p.o += "</tbody>\n</table>\n";
  }
  if (!r.phases_note.empty()) p.o += "<p class=\"lead\">" + esc(r.phases_note) + "</p>\n";
  p.o += "</section>\n";
}

void settings_section(Page& p, const HtmlReportData& d) {
  // Either part is enough to open the section. The model summary goes into a preformatted block,
  // which keeps its line breaks.
  if (d.settings.empty() && d.model_summary.empty()) return;
  p.o += "<section id=\"settings\">\n<h2>Settings</h2>\n";
  if (!d.settings.empty()) {
    p.o += "<table class=\"settings\">\n<thead><tr><th>setting</th><th>value</th></tr></thead>\n<tbody>\n";
    for (const auto& [key, value] : d.settings)
      p.o += "<tr><td>" + esc(key) + "</td><td>" + esc(value) + "</td></tr>\n";
    p.o += "</tbody>\n</table>\n";
  }
  if (!d.model_summary.empty()) {
    p.o += "<h3>Model summary</h3>\n<pre class=\"summary\">" + esc(d.model_summary) + "</pre>\n";
  }
  p.o += "</section>\n";
}

// ---------------------------------------------------------------- dispersal per phase

// Separator of the values of a note line (spaces would collapse).
constexpr const char* kSep = "&#8194;&#183;&#8194;";

// Joins with a separator that is itself markup, so the parts must be escaped already. Nothing is
// put before the first part.
std::string join_note(const std::vector<std::string>& parts) {
  std::string s;
  for (const std::string& part : parts) s += (s.empty() ? "" : kSep) + part;
  return s;
}

// "10" with the exponent raised.
std::string power_of_ten(int e) {
  // The upward shift of a tspan also applies to whatever follows it in the same text element, so
  // this must come last in a label. Callers use it as the whole label.
  return "10<tspan class=\"sup\" dy=\"-5\">" + std::string(e < 0 ? "&#8722;" : "") + std::to_string(std::abs(e)) +
         "</tspan>";
}

// The tail of a kernel, k = 1 .. dx_max on a logarithmic scale, drawn in the
// box (x0, y0)-(x1, y1) of the plot. Returns false when there is nothing to draw.
bool draw_tail_inset(std::string& o, const std::vector<double>& axial_kernel, double x0, double y0, double x1,
                     double y1) {
  // Zero and missing probabilities are left out, as they have no logarithm. The curve then joins
  // the points on either side of such a gap directly.
  std::vector<std::pair<int, double>> pts;
  for (std::size_t k = 1; k < axial_kernel.size(); ++k)
    if (finite(axial_kernel[k]) && axial_kernel[k] > 0) pts.push_back({static_cast<int>(k), axial_kernel[k]});
  if (pts.size() < 3) return false;
  double lmin = std::log10(pts[0].second), lmax = lmin;
  for (const auto& [k, v] : pts) {
    lmin = std::min(lmin, std::log10(v));
    lmax = std::max(lmax, std::log10(v));
  }
  // The scale covers whole powers of ten. Logarithms from -6.3 to -0.7 give emin = -7 and emax =
  // 0.
  int emin = static_cast<int>(std::floor(lmin)), emax = static_cast<int>(std::ceil(lmax));
  // When the values all equal one exact power of ten both ends coincide, and the frame would
  // divide by zero.
  if (emax == emin) ++emax;
  // Keeps the labels to a handful: for -7 to 0 the step is (7 + 3) / 4 = 2 in whole numbers.
  const int estep = std::max(1, (emax - emin + 3) / 4);
  Frame f;
  // The frame keeps the coordinates of the surrounding chart. Its width and height are set to the
  // far corner of the box, so that right() is 8 units inside x1 and bottom() 30 units above y1,
  // and the left and top margins are measured from the chart's origin.
  f.W = x1;
  f.H = y1;
  f.L = x0 + 46;
  f.R = 8;  // keeps the last point off the box
  f.T = y0 + 20;
  f.B = 30;
  f.x = linear_axis(1, pts.back().first, 4, true);
  // linear_axis rounds outwards, perhaps down to 0, which is not part of the tail. The range is
  // set back to 1 up to the last point, and a tick at 1 is added when the round ticks do not
  // include it.
  f.x.lo = 1;
  f.x.hi = pts.back().first;
  f.x.ticks.erase(std::remove_if(f.x.ticks.begin(), f.x.ticks.end(), [&](double t) { return t < 1 || t > f.x.hi; }),
                  f.x.ticks.end());
  if (f.x.ticks.empty() || f.x.ticks.front() != 1) f.x.ticks.insert(f.x.ticks.begin(), 1);
  f.y.lo = emin;
  f.y.hi = emax;
  o += "<g class=\"inset\">\n<rect x=\"" + c2(x0) + "\" y=\"" + c2(y0) + "\" width=\"" + c2(x1 - x0) + "\" height=\"" +
       c2(y1 - y0) + "\" fill=\"#fff\" stroke=\"#bbb\" stroke-width=\"0.8\"/>\n";
  text(o, (f.left() + f.right()) / 2, y0 + 14, "inset-title", "middle", "tail, logarithmic scale");
  // First multiple of estep inside the range: with emin = -7 and estep = 2 this is -6, so the
  // labels are -6, -4, -2 and 0.
  const int efirst = static_cast<int>(std::ceil(static_cast<double>(emin) / estep)) * estep;
  for (int e = efirst; e <= emax; e += estep) {
    const double y = f.py(e);
    o += "<line x1=\"" + c2(f.left()) + "\" y1=\"" + c2(y) + "\" x2=\"" + c2(f.right()) + "\" y2=\"" + c2(y) +
         "\" stroke=\"#ececec\"/>\n";
    text(o, f.left() - 5, y + 4, "itick", "end", power_of_ten(e));
  }
  o += "<path d=\"M" + c2(f.left()) + " " + c2(f.top()) + "V" + c2(f.bottom()) + "H" + c2(f.right()) +
       "\" fill=\"none\" stroke=\"" + kInk + "\"/>\n";
  for (double t : f.x.ticks) {
    const double x = f.px(t);
    o += "<line x1=\"" + c2(x) + "\" y1=\"" + c2(f.bottom()) + "\" x2=\"" + c2(x) + "\" y2=\"" + c2(f.bottom() + 3) +
         "\" stroke=\"" + kInk + "\"/>\n";
    text(o, x, f.bottom() + 14, "itick", "middle", fixed(t, 0));
  }
  std::string d;
  // The first point moves the pen and the later ones draw to it. The x scale is linear in k; only
  // the probability is put through the logarithm, as the y axis holds exponents.
  for (const auto& [k, v] : pts) d += (d.empty() ? "M" : "L") + c2(f.px(k)) + " " + c2(f.py(std::log10(v)));
  o += "<path class=\"tail\" d=\"" + d + "\" fill=\"none\" stroke=\"" + kBlue + "\" stroke-width=\"1.4\"/>\n";
  if (pts.size() <= 120)
    for (const auto& [k, v] : pts)
      o += "<circle class=\"tpt\" cx=\"" + c2(f.px(k)) + "\" cy=\"" + c2(f.py(std::log10(v))) + "\" r=\"1.7\" fill=\"" +
           kBlue + "\"/>\n";
  o += "</g>\n";
  return true;
}

void kernel_figure(Page& p, const HtmlReportPhase& ph) {
  double rest = 0;
  // Shows at least 10 and at most 120 distances where the kernel has that many. rest is the
  // probability outside, counted over both directions, and is quoted in the caption.
  const int K = shown_range(ph.axial_kernel, 10, 120, &rest);
  auto at = [&](int k) { return ph.axial_kernel[static_cast<std::size_t>(k)]; };
  double vmax = 0;
  for (int k = 0; k <= K; ++k)
    if (finite(at(k))) vmax = std::max(vmax, at(k));
  Frame f;
  f.x = category_axis(0, K);
  // The 8% above the tallest bar leaves room for its value. A kernel without a positive entry gets
  // an axis from 0 to 1.
  f.y = linear_axis(0, vmax > 0 ? vmax * 1.08 : 1, 5);
  const double half = 0.4;  // bar half-width, in distance units
  // Values are written above the bars that are wide and tall enough to carry them.
  const bool labels = K + 1 <= 16;
  // Used twice: to decide whether a bar gets its value written, and below to reserve the height of
  // that text when looking for room for the inset. Both must use the same rule, or the inset could
  // cover a value.
  auto labelled = [&](double v) { return labels && v >= 0.02 * vmax; };

  // The phase number makes the id unique when several phases have a kernel.
  figure_open(p, "fig-kernel-p" + std::to_string(ph.phase));
  svg_open(p.o, f.W, f.H, "axial dispersal distribution, phase " + std::to_string(ph.phase));
  draw_axes(p.o, f, "axial distance k (lattice steps)", "probability of a move of +k");
  std::vector<std::string> note;
  if (finite(ph.sigma2)) note.push_back("&#963;&#178; = " + sig(ph.sigma2, 4));
  if (finite(ph.kurtosis)) note.push_back("kurtosis = " + sig(ph.kurtosis, 4));
  if (finite(ph.neighbourhood)) note.push_back("neighbourhood = " + sig(ph.neighbourhood, 4));
  if (!note.empty()) draw_note(p.o, f, join_note(note));
  p.o += "<g class=\"marks\">\n";
  for (int k = 0; k <= K; ++k) {
    const double v = at(k);
    if (!finite(v)) continue;
    const double x0 = f.px(k - half), x1 = f.px(k + half);
    // A negative value is drawn as a bar of no height, as SVG does not allow a negative one.
    const double y0 = f.py(std::max(0.0, v));
    p.o += "<rect class=\"bar\" x=\"" + c2(x0) + "\" y=\"" + c2(y0) + "\" width=\"" + c2(x1 - x0) + "\" height=\"" +
           c2(f.bottom() - y0) + "\" fill=\"" + kBlue + "\"><title>k = " + std::to_string(k) + ": " + sig(v, 4) +
           "</title></rect>\n";
    if (labelled(v)) text(p.o, (x0 + x1) / 2, y0 - 4, "value", "middle", sig(v, 3));
  }
  p.o += "</g>\n";
  // The tail in the upper right, where the bars of a decreasing kernel leave
  // room; not drawn when a bar or its value would run into it.
  const double ix0 = f.left() + 0.46 * (f.right() - f.left()), ix1 = f.right() - 4;
  const double iy0 = f.top() + 4, iy1 = f.top() + 0.56 * (f.bottom() - f.top());
  bool room = true;
  for (int k = 0; k <= K && room; ++k) {
    const double v = at(k);
    if (!finite(v) || f.px(k + half) < ix0 - 6) continue;
    // Only bars that reach to within 6 units of the inset's left side matter here. Such a bar must
    // end below the inset, with 16 units to spare if its value is written above it and 4 if not.
    // Since y grows downwards, "below" is the larger coordinate.
    room = f.py(std::max(0.0, v)) - (labelled(v) ? 16 : 4) > iy1;
  }
  // The inset is attempted only when there is room, and it can still decline when fewer than three
  // points have a logarithm. Either way the flag is false and the caption leaves the inset out.
  const bool inset = room && draw_tail_inset(p.o, ph.axial_kernel, ix0, iy0, ix1, iy1);
  svg_close(p.o);

  std::string cap = "Axial dispersal distribution of phase " + std::to_string(ph.phase);
  if (!ph.label.empty()) cap += " (" + esc(ph.label) + ")";
  cap += ": probability that a lineage moves k steps in a given direction along one axis; "
         "a move of &#8722;k has the same probability, k = 0 is no move along the axis.";
  // The vector starts at distance 0, so its last index is the longest move the kernel allows.
  const int dx_max = static_cast<int>(ph.axial_kernel.size()) - 1;
  if (K < dx_max)
    cap += " Bars: distances 0&#8211;" + std::to_string(K) + " of 0&#8211;" + std::to_string(dx_max) +
           "; the rest carries a probability of " + sig(rest, 3) + ".";
  if (inset) cap += " Inset: k = 1&#8211;" + std::to_string(dx_max) + " on a logarithmic scale.";
  figure_close(p, cap);
}

void dispersal_section(Page& p, const HtmlReportData& d) {
  bool any = false;
  for (const HtmlReportPhase& ph : d.phases) any = any || !ph.axial_kernel.empty();
  if (!any) return;
  p.o += "<section id=\"dispersal\">\n<h2>Dispersal kernel of each phase</h2>\n";
  // The column for D and the paragraph that explains it appear when at least one phase with a
  // kernel has a deme size. The other phases then show "n/a" in that column.
  bool any_d = false;
  for (const HtmlReportPhase& ph : d.phases)
    any_d = any_d || (!ph.axial_kernel.empty() && finite(ph.genes_per_deme));
  p.o += "<table class=\"values dispersal\">\n<thead><tr><th>phase</th><th class=\"txt\">kernel</th><th>dx_max</th><th>axial "
         "&#963;&#178;</th><th>kurtosis</th>";
  if (any_d) p.o += "<th>D</th>";
  p.o += "<th>neighbourhood</th></tr></thead>\n<tbody>\n";
  std::vector<std::string> notes;
  for (const HtmlReportPhase& ph : d.phases) {
    if (ph.axial_kernel.empty()) continue;
    p.o += "<tr><td>" + std::to_string(ph.phase) + "</td><td class=\"txt\">" + esc(ph.label) + "</td><td>" +
           std::to_string(ph.axial_kernel.size() - 1) + "</td><td>" + sig(ph.sigma2, 5) + "</td><td>" +
           sig(ph.kurtosis, 5) + "</td>";
    if (any_d) p.o += "<td>" + sig(ph.genes_per_deme, 5) + "</td>";
    p.o += "<td>" + sig(ph.neighbourhood, 5) + "</td></tr>\n";
    // Collected while the rows are written and printed after the table, in the same order. They
    // belong to the paragraph about D, so without that paragraph they are not shown.
    if (!ph.genes_note.empty()) notes.push_back("Phase " + std::to_string(ph.phase) + ": " + esc(ph.genes_note));
  }
  p.o += "</tbody>\n</table>\n";
  if (any_d) {
    p.o += "<p class=\"lead\">Neighbourhood: 2&#960;D&#963;&#178; on a 2D lattice, 2D&#963;&#178; on a line, with D "
           "the genes per deme of that phase (individuals per deme &#215; ploidy).";
    for (const std::string& n : notes) p.o += " " + n;
    p.o += "</p>\n";
  }
  p.o += "<div class=\"grid\">\n";
  for (const HtmlReportPhase& ph : d.phases)
    if (!ph.axial_kernel.empty()) kernel_figure(p, ph);
  p.o += "</div>\n</section>\n";
}

// ---------------------------------------------------------------- identity by distance

struct IbdPoint {
  // Distance, mean identity and its standard error. se and ex may be NaN, which means that no
  // interval or no expected value is drawn for the point.
  double r, q, se;
  double ex = kNaN;  // the model's exact expectation
};

// Whether the fit of the slope uses a point at distance r >= 1.
bool fitted(const HtmlReportIbd& ibd, double r) {
  // Distance 0 is never part of the fit: it supplies Q0. Without a finite fit_max_distance there
  // is no upper limit.
  return r >= 1 && !(finite(ibd.fit_max_distance) && r > ibd.fit_max_distance);
}

// The line of the expected slope in the coordinates of Qr against x (x = r
// on a 1D lattice, ln r on a 2D one): Qr = q0 - (1 - q0)(c + b x).
struct ExpectedLine {
  // ok says that the expected line can be drawn. observed is independent of it and may hold a
  // slope while ok is false. xmin and xmax are in the units of x, so on a 2D lattice they are
  // logarithms of distances.
  bool ok = false;
  double q0 = kNaN, b = kNaN, c = kNaN;
  double observed = kNaN;  // least-squares slope of (Q0 - Qr)/(1 - Q0) on x, r >= 1
  double xmin = kNaN, xmax = kNaN;
  // With q0 = 0.6, b = 0.1 and c = 0.05, x = 1 gives 0.6 - 0.4 * 0.15 = 0.54.
  double at(double x) const { return q0 - (1 - q0) * (c + b * x); }
};

ExpectedLine expected_line(const std::vector<IbdPoint>& pts, const HtmlReportIbd& ibd, bool two_d) {
  ExpectedLine e;
  for (const IbdPoint& pt : pts)
    if (pt.r == 0) e.q0 = pt.q;
  // Without a point at distance 0, or with Q0 at 1, the transformed values would have no divisor.
  // The result then keeps its NaN fields and ok stays false.
  if (!finite(e.q0) || 1 - e.q0 <= 0) return e;
  // The transformation is the reverse of at(): with Q0 = 0.6, an identity of 0.54 becomes 0.06 /
  // 0.4 = 0.15. Points that pass fitted() have r >= 1, so the logarithm is never negative.
  std::vector<std::pair<double, double>> xa;  // x, (Q0 - Qr)/(1 - Q0)
  for (const IbdPoint& pt : pts)
    if (fitted(ibd, pt.r)) xa.push_back({two_d ? std::log(pt.r) : pt.r, (e.q0 - pt.q) / (1 - e.q0)});
  if (xa.empty()) return e;
  double sx = 0, sa = 0;
  e.xmin = e.xmax = xa[0].first;
  for (const auto& [x, a] : xa) {
    sx += x;
    sa += a;
    e.xmin = std::min(e.xmin, x);
    e.xmax = std::max(e.xmax, x);
  }
  const double n = static_cast<double>(xa.size());
  const double mx = sx / n, ma = sa / n;
  // Sums about the means: the slope is the co-variation of x and the transformed identity divided
  // by the variation of x.
  double sxx = 0, sxa = 0;
  for (const auto& [x, a] : xa) {
    sxx += (x - mx) * (x - mx);
    sxa += (x - mx) * (a - ma);
  }
  // A slope needs two points that differ in x. Otherwise observed stays NaN and the text of the
  // section says so or leaves it out.
  if (xa.size() >= 2 && sxx > 0) e.observed = sxa / sxx;
  if (!finite(ibd.expected_slope)) return e;
  e.b = ibd.expected_slope;
  // When only the slope is predicted, the line is put through the mean point of the data, which is
  // the least-squares choice of the constant for a fixed slope.
  e.c = finite(ibd.expected_intercept) ? ibd.expected_intercept : ma - e.b * mx;
  // With a single x and no given intercept there is nothing to draw a line across.
  e.ok = e.xmax > e.xmin || finite(ibd.expected_intercept);
  return e;
}

// One plot of Qr: against r (log_x false) or ln r (log_x true, r >= 1 only).
void ibd_figure(Page& p, const std::vector<IbdPoint>& all, const ExpectedLine& line, const HtmlReportIbd& ibd,
                bool two_d, bool log_x, int data_sets) {
  const double ibd_intercept = ibd.expected_intercept;
  // The logarithmic plot drops distance 0, whose logarithm is minus infinity.
  std::vector<IbdPoint> pts;
  for (const IbdPoint& pt : all)
    if (!log_x || pt.r >= 1) pts.push_back(pt);
  if (pts.empty()) return;
  auto X = [&](double r) { return log_x ? std::log(r) : r; };
  double xlo = X(pts[0].r), xhi = xlo, ylo = pts[0].q, yhi = ylo;
  bool any_se = false;
  for (const IbdPoint& pt : pts) {
    xlo = std::min(xlo, X(pt.r));
    xhi = std::max(xhi, X(pt.r));
    // Half-length of a 95% interval under a normal distribution. A missing or zero standard error
    // gives 0, so the point widens the range by itself alone.
    const double h = finite(pt.se) && pt.se > 0 ? 1.96 * pt.se : 0;
    any_se = any_se || h > 0;
    ylo = std::min(ylo, pt.q - h);
    yhi = std::max(yhi, pt.q + h);
    // The exact expectations count towards the y range, but the line of the expected slope does
    // not; it is clipped instead.
    if (finite(pt.ex)) {
      ylo = std::min(ylo, pt.ex);
      yhi = std::max(yhi, pt.ex);
    }
  }
  bool any_ex = false;
  for (const IbdPoint& pt : pts) any_ex = any_ex || finite(pt.ex);
  Frame f;
  // The lower limit on the padding gives the axis a width even when there is a single distance. It
  // is smaller on the logarithmic plot, where one unit is a factor of 2.7 in distance.
  const double xpad = std::max(0.05 * (xhi - xlo), log_x ? 0.05 : 0.3);
  // Whole-number ticks are asked for only when distances span at least 4 steps; over a shorter
  // span they would be too few.
  f.x = padded_axis(xlo, xhi, xpad, 8, !log_x && xhi - xlo >= 4);
  const double ypad = 0.06 * std::max(yhi - ylo, 1e-3);
  f.y = linear_axis(ylo - ypad, yhi + ypad, 6);

  const std::string id = log_x ? "fig-ibd-ln" : "fig-ibd";
  figure_open(p, id);
  svg_open(p.o, f.W, f.H, log_x ? "identity against ln distance" : "identity against distance");
  // The expected line was not counted in the axis range and may leave the plot, so its path refers
  // to this rectangle. The figure's id is part of the clip's name because both plots can be on one
  // page.
  p.o += "<defs><clipPath id=\"clip-" + id + "\"><rect x=\"" + c2(f.left()) + "\" y=\"" + c2(f.top()) +
         "\" width=\"" + c2(f.right() - f.left()) + "\" height=\"" + c2(f.bottom() - f.top()) +
         "\"/></clipPath></defs>\n";
  draw_axes(p.o, f, log_x ? "ln(distance)  (distance in lattice steps)" : "distance (lattice steps)",
            "identity probability Q<tspan class=\"sub\" dy=\"3\">r</tspan>");
  std::vector<LegendItem> legend = {
      {LegendItem::Dot, kInk,
       data_sets > 0 ? "mean Qr over " + std::to_string(data_sets) + " data sets" : std::string("mean Qr")}};
  bool any_out = false;
  for (const IbdPoint& pt : pts) any_out = any_out || (pt.r >= 1 && !fitted(ibd, pt.r));
  if (any_out) legend.push_back({LegendItem::OpenDot, kInk, "not fitted"});
  if (any_se) legend.push_back({LegendItem::ErrorBar, "#555", "95% interval (&#177;1.96 SE)"});
  // The relation is straight in r on a 1D lattice and in ln r on a 2D one, so it is a straight
  // line on the plot whose x matches the lattice.
  const bool draw_line = line.ok && (two_d == log_x);
  // The other case that occurs: a 2D lattice on the plain distance axis, where the same relation
  // bends.
  const bool draw_curve = line.ok && two_d && !log_x;
  if (draw_line || draw_curve) legend.push_back({LegendItem::Dashed, kVermillion, "expected slope"});
  if (any_ex) legend.push_back({LegendItem::Box, kGreen, "exact expectation"});
  draw_legend(p.o, f, legend);

  p.o += "<g class=\"marks\">\n";
  if (draw_line || draw_curve) {
    // Over the distances >= 1 of the points; on the linear plot of a 2D
    // lattice the relation in ln r is a curve, drawn as a polyline.
    std::string d;
    // The curve takes 64 pieces of equal length in r. x then holds a distance, so it goes back
    // through the logarithm before line.at(); for the straight line two ends are enough and x is
    // already in the line's units.
    const int steps = draw_curve ? 64 : 1;
    const double rmin = draw_curve ? std::exp(line.xmin) : 0, rmax = draw_curve ? std::exp(line.xmax) : 0;
    for (int i = 0; i <= steps; ++i) {
      const double t = static_cast<double>(i) / steps;
      const double x = draw_curve ? rmin + t * (rmax - rmin) : line.xmin + t * (line.xmax - line.xmin);
      const double q = line.at(draw_curve ? std::log(x) : x);
      d += (i == 0 ? "M" : "L") + c2(f.px(x)) + " " + c2(f.py(q));
    }
    p.o += "<path class=\"expected\" d=\"" + d + "\" fill=\"none\" stroke=\"" + kVermillion +
           "\" stroke-width=\"2\" stroke-dasharray=\"7 4\" clip-path=\"url(#clip-" + id + ")\"/>\n";
  }
  if (any_ex) {
    std::string d;
    // Points without an expected value are passed over, and the curve joins their neighbours.
    for (const IbdPoint& pt : pts)
      if (finite(pt.ex)) d += (d.empty() ? "M" : "L") + c2(f.px(X(pt.r))) + " " + c2(f.py(pt.ex));
    p.o += "<path class=\"theory\" d=\"" + d + "\" fill=\"none\" stroke=\"" + kGreen +
           "\" stroke-width=\"2\" stroke-linejoin=\"round\"/>\n";
    for (const IbdPoint& pt : pts)
      if (finite(pt.ex)) {
        const double x = f.px(X(pt.r)), y = f.py(pt.ex);
        p.o += "<rect class=\"theory-pt\" x=\"" + c2(x - 3) + "\" y=\"" + c2(y - 3) +
               "\" width=\"6\" height=\"6\" fill=\"" + kGreen + "\"><title>distance " + distance_text(pt.r) +
               ": expected Qr = " + fixed(pt.ex, 5) + "</title></rect>\n";
      }
  }
  for (const IbdPoint& pt : pts) {
    if (!(finite(pt.se) && pt.se > 0)) continue;
    // y0 is the lower end of the interval and y1 the upper. The path draws the stem and then a cap
    // of 4 units to either side at both ends.
    const double x = f.px(X(pt.r)), y0 = f.py(pt.q - 1.96 * pt.se), y1 = f.py(pt.q + 1.96 * pt.se);
    p.o += "<path class=\"err\" d=\"M" + c2(x) + " " + c2(y0) + "V" + c2(y1) + "M" + c2(x - 4) + " " + c2(y0) + "H" +
           c2(x + 4) + "M" + c2(x - 4) + " " + c2(y1) + "H" + c2(x + 4) +
           "\" fill=\"none\" stroke=\"#555\" stroke-width=\"1.2\"/>\n";
  }
  // Drawn last so that the points lie on top of the lines and the error bars.
  for (const IbdPoint& pt : pts) {
    // Hollow marks are for distances past the fitting limit. The point at distance 0 stays filled,
    // as it sets Q0 for the whole transformation.
    const bool out = pt.r >= 1 && !fitted(ibd, pt.r);
    p.o += std::string("<circle class=\"") + (out ? "pt-out" : "pt") + "\" cx=\"" + c2(f.px(X(pt.r))) + "\" cy=\"" +
           c2(f.py(pt.q)) + "\" r=\"4\" fill=\"" + (out ? "#fff" : kInk) + "\"" +
           (out ? std::string(" stroke=\"") + kInk + "\" stroke-width=\"1.6\"" : std::string()) + "><title>distance " +
           distance_text(pt.r) + ": Qr = " + fixed(pt.q, 5) +
           (finite(pt.se) ? " (SE " + fixed(pt.se, 5) + ")" : std::string()) + (out ? ", not fitted" : "") +
           "</title></circle>\n";
  }
  p.o += "</g>\n";
  svg_close(p.o);

  std::string cap = log_x ? "Identity by distance against the logarithm of distance (distances &#8805; 1)"
                          : "Identity by distance";
  cap += ": probability that two genes at the given distance carry the same allelic state, mean over data sets";
  if (any_se) cap += ", with 95% intervals from the spread among data sets";
  cap += ".";
  if (any_ex)
    cap += " Green: the model's exact identity at equilibrium, from the recursion of identity by descent on "
           "this circular lattice solved over its frequencies (infinite alleles, the kernel of phase 0).";
  if (any_out)
    cap += " Open circles: beyond half the torus (distance &gt; " + distance_text(ibd.fit_max_distance) +
           "), where a class counts the same pairs as a shorter one, the other way round; left out of the fit.";
  // The ending depends on where c came from: a given intercept closes the sentence, a fitted one
  // adds that only the slope is predicted, and "filled points" is said only when hollow ones are
  // on the plot.
  if (draw_line || draw_curve) {
    cap += std::string(" Dashed: Q<sub>r</sub> = Q<sub>0</sub> &#8722; (1 &#8722; Q<sub>0</sub>)(c + b&#183;") +
           (two_d ? "ln r" : "r") + ") with the expected slope b = " + sig(line.b, 4) + " and c = " + sig(line.c, 4) +
           (finite(ibd_intercept) ? "."
                                  : any_out ? ", fitted to the filled points at distance &#8805; 1 (only the slope is predicted)."
                                            : ", fitted to the points at distance &#8805; 1 (only the slope is predicted).");
  }
  figure_close(p, cap);
}

// The run means of the statistics file, under names that say what they
// measure.
void statistics_table(Page& p, const HtmlReportStatistics& st) {
  // fis_ratio by itself does not open the table. ibd_section repeats this test before writing its
  // heading, so the two conditions must stay in step.
  if (!finite(st.q0) && !finite(st.q1) && !finite(st.fis)) return;
  // Empty when q1_last is below 1. The texts below test the same condition and then explain a Q1
  // of 0 in place of quoting a range.
  const std::string span = st.q1_last >= 1 ? "r = 1&#8211;" + std::to_string(st.q1_last) : std::string();
  p.o += "<h3>Run means (Various_Statistics.txt)</h3>\n<table class=\"values stats\">\n<thead><tr><th "
         "class=\"txt\">statistic</th><th>value</th><th class=\"txt\">what it measures</th></tr></thead>\n<tbody>\n";
  // The three strings are inserted as markup, which is what lets the rows carry subscripts and
  // entities.
  auto row = [&](const std::string& name, const std::string& value, const std::string& meaning) {
    p.o += "<tr><td class=\"txt\">" + name + "</td><td>" + value + "</td><td class=\"txt\">" + meaning + "</td></tr>\n";
  };
  if (finite(st.q0))
    row("Q<sub>0</sub>", fixed(st.q0, 12),
        "identity of the two genes of an individual (the file's &#8220;within-individual identity&#8221;)");
  if (finite(st.q1))
    row("Q<sub>1</sub>", fixed(st.q1, 8),
        st.q1_last >= 1
            ? "identity of genes of different demes: the mean of Q<sub>r</sub> over " + span +
                  " sampling steps (the file calls it &#8220;within-population identity&#8221;)"
            : std::string("0: the sample has a single deme along its larger side, so no pair of genes of different "
                          "demes (the file calls it &#8220;within-population identity&#8221;)"));
  // This sentence ends the row of the mean Fis, where the name could be taken for the usual
  // coefficient.
  const std::string not_fis =
      st.q1_last >= 1
          ? " This is not an F<sub>IS</sub>: Q<sub>1</sub> is the identity of genes of other demes (" + span +
                " steps away), not of other individuals of the same deme, so the value compares the two genes of an "
                "individual with genes of other demes."
          : std::string(" This is not an F<sub>IS</sub>: Q<sub>1</sub> is 0 here, so the value is Q<sub>0</sub>.");
  if (finite(st.fis))
    row("Mean Fis", fixed(st.fis, 8),
        "(Q<sub>0</sub> &#8722; Q<sub>1</sub>)/(1 &#8722; Q<sub>1</sub>), the ratio of the sums over the loci of each "
        "data set, averaged over the data sets." + not_fis);
  if (finite(st.fis_ratio))
    row("Mean Fis as mean_num/mean_denom", fixed(st.fis_ratio, 8),
        "the same ratio of sums over all loci of all data sets; not an F<sub>IS</sub> either.");
  p.o += "</tbody>\n</table>\n";
}

void ibd_section(Page& p, const HtmlReportData& d) {
  const HtmlReportIbd& ibd = d.ibd;
  std::vector<IbdPoint> pts;
  // The vectors are matched by index and the shorter of distance and qr_mean sets the length.
  // Standard errors and expected values may be shorter or empty; what they lack becomes NaN.
  for (std::size_t i = 0; i < ibd.distance.size() && i < ibd.qr_mean.size(); ++i) {
    if (!finite(ibd.distance[i]) || !finite(ibd.qr_mean[i])) continue;
    pts.push_back({ibd.distance[i], ibd.qr_mean[i], i < ibd.qr_se.size() ? ibd.qr_se[i] : kNaN,
                   i < ibd.expected_qr.size() ? ibd.expected_qr[i] : kNaN});
  }
  const HtmlReportStatistics& st = d.statistics;
  if (pts.empty() && !finite(st.q0) && !finite(st.q1) && !finite(st.fis)) return;
  p.o += "<section id=\"ibd\">\n<h2>Identity by distance</h2>\n";
  // Without points there is nothing to plot, but the run means may still exist. The section then
  // holds the table alone and is closed here.
  if (pts.empty()) {
    statistics_table(p, st);
    p.o += "</section>\n";
    return;
  }
  const ExpectedLine line = expected_line(pts, ibd, d.lattice_2d);
  std::vector<double> left_out;
  for (const IbdPoint& pt : pts)
    if (pt.r >= 1 && !fitted(ibd, pt.r)) left_out.push_back(pt.r);
  auto shown = [&](double x) {
    // On a 2D lattice x is a logarithm, and exp(ln 3) need not come back as exactly 3. Rounding to
    // nine decimals restores the whole number, so that distance_text writes "3" and not "3.000".
    return distance_text(d.lattice_2d ? std::round(std::exp(x) * 1e9) / 1e9 : x);
  };
  if (line.ok || finite(line.observed) || !left_out.empty()) {
    const std::string x = d.lattice_2d ? "ln r" : "r";
    p.o += "<p class=\"lead\">Slope of (Q<sub>0</sub> &#8722; Q<sub>r</sub>)/(1 &#8722; Q<sub>0</sub>) against " + x +
           ": ";
    if (finite(line.observed))
      p.o += "observed <b>" + sig(line.observed, 4) + "</b> (least squares over distances " + shown(line.xmin) +
             "&#8211;" + shown(line.xmax) + ")";
    else if (!left_out.empty())
      p.o += "no fit (fewer than two distance classes between 1 and half the torus)";
    // The semicolon is written only when an observed slope or the "no fit" remark stands before
    // it.
    if ((finite(line.observed) || !left_out.empty()) && finite(ibd.expected_slope)) p.o += "; ";
    if (finite(ibd.expected_slope)) p.o += "expected <b>" + sig(ibd.expected_slope, 4) + "</b> (dispersal report)";
    p.o += ".";
    if (!left_out.empty()) {
      p.o += " On this torus";
      if (ibd.torus_size > 0) p.o += " of side " + std::to_string(ibd.torus_size);
      // The range is given by the first and last entries left out, which is right as long as the
      // distances arrive in rising order.
      p.o += " the fit uses the distances up to half the lattice, " + distance_text(ibd.fit_max_distance) +
             "; the distances " + distance_text(left_out.front()) +
             (left_out.size() > 1 ? "&#8211;" + distance_text(left_out.back()) : std::string()) +
             " count the same pairs as the shorter ones, the other way round, and are left out.";
    }
    p.o += "</p>\n";
  }
  if (!ibd.expected_note.empty()) p.o += "<p class=\"lead expected-note\">" + esc(ibd.expected_note) + "</p>\n";
  p.o += "<div class=\"grid\">\n";
  // The plot against plain distance is made for both kinds of lattice; the one against ln r only
  // in 2D, where the relation is straight on that scale.
  ibd_figure(p, pts, line, ibd, d.lattice_2d, false, d.data_sets);
  if (d.lattice_2d) ibd_figure(p, pts, line, ibd, true, true, d.data_sets);
  p.o += "</div>\n";
  // The values, as rows of a table cut into blocks of distances.
  const std::size_t per_block = 11;
  // Each block is a table of its own: 25 distances give blocks of 11, 11 and 3.
  for (std::size_t b = 0; b < pts.size(); b += per_block) {
    const std::size_t e = std::min(pts.size(), b + per_block);
    p.o += "<table class=\"values ibd\">\n<tbody>\n<tr><th>distance</th>";
    for (std::size_t i = b; i < e; ++i) p.o += "<th>" + distance_text(pts[i].r) + "</th>";
    if (d.lattice_2d) {
      p.o += "</tr>\n<tr><td>ln distance</td>";
      for (std::size_t i = b; i < e; ++i)
        p.o += "<td>" + (pts[i].r > 0 ? fixed(std::log(pts[i].r), 3) : std::string("&#8722;")) + "</td>";
    }
    p.o += "</tr>\n<tr><td>mean Q<sub>r</sub></td>";
    for (std::size_t i = b; i < e; ++i) p.o += "<td>" + fixed(pts[i].q, 4) + "</td>";
    p.o += "</tr>\n<tr><td>SE</td>";
    for (std::size_t i = b; i < e; ++i) p.o += "<td>" + fixed(pts[i].se, 4) + "</td>";
    p.o += "</tr>\n";
    // Looks at the points of all blocks, not just this one, so that every block has the same rows.
    // Distances without an expectation show "n/a".
    if (std::any_of(pts.begin(), pts.end(), [](const IbdPoint& pt) { return finite(pt.ex); })) {
      p.o += "<tr><td>expected Q<sub>r</sub></td>";
      for (std::size_t i = b; i < e; ++i) p.o += "<td>" + fixed(pts[i].ex, 4) + "</td>";
      p.o += "</tr>\n";
    }
    // Closes each table but the last, whose closing tags come after the loop. This relies on there
    // being at least one point, which was settled above.
    if (b + per_block < pts.size()) p.o += "</tbody>\n</table>\n";
  }
  p.o += "</tbody>\n</table>\n";
  statistics_table(p, st);
  p.o += "</section>\n";
}

// ---------------------------------------------------------------- regression

// The isolation-by-distance regression of one data set: the mean genetic
// distance of the pairs at each distance used, and the fitted line.
void regression_section(Page& p, const HtmlReportData& d) {
  const HtmlReportRegression& r = d.regression;
  // x and y hold one entry per pair of samples and are read by the same index, so vectors of
  // different lengths are not used.
  if (r.x.empty() || r.x.size() != r.y.size()) return;
  // Mean of the pairs at each value of the geographic variable.
  std::vector<std::pair<double, std::pair<double, int>>> at;  // x, (sum y, pairs)
  {
    // Sorts positions and not the values, so that each x keeps its own y.
    std::vector<std::size_t> order(r.x.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return r.x[a] < r.x[b]; });
    for (const std::size_t i : order) {
      if (!finite(r.x[i]) || !finite(r.y[i])) continue;
      // Pairs at the same distance can differ by rounding, for example after a logarithm, so
      // values within 1e-9 of the first in a group are taken together. The sort puts them side by
      // side.
      if (at.empty() || r.x[i] - at.back().first > 1e-9) at.push_back({r.x[i], {0.0, 0}});
      at.back().second.first += r.y[i];
      ++at.back().second.second;
    }
  }
  if (at.empty()) return;
  // The axes follow the points and the line alone.
  const double first_mean = at.front().second.first / at.front().second.second;
  // The groups are in rising order of x, so the first and last give the x range.
  double xlo = at.front().first, xhi = at.back().first, ylo = first_mean, yhi = ylo;
  for (auto& [x, sy] : at) {
    const double m = sy.first / sy.second;
    ylo = std::min(ylo, m);
    yhi = std::max(yhi, m);
  }
  const bool line = finite(r.slope) && finite(r.intercept);
  if (line) {
    // A straight line takes its extremes at the ends of the range, so two points are enough to
    // keep it inside the axis. That is why this figure needs no clip path.
    for (const double x : {xlo, xhi}) {
      ylo = std::min(ylo, r.intercept + r.slope * x);
      yhi = std::max(yhi, r.intercept + r.slope * x);
    }
  }
  Frame f;
  // The least padding gives a single distance an axis of some width.
  f.x = padded_axis(xlo, xhi, std::max(0.05 * (xhi - xlo), 0.05), 8, false);
  const double ypad = 0.08 * std::max(yhi - ylo, 1e-4);
  f.y = linear_axis(ylo - ypad, yhi + ypad, 6);

  p.o += "<section id=\"regression\">\n<h2>Isolation by distance: the regression of " + esc(r.statistic) + "</h2>\n";
  // In the grid, like the other figures, so that it is drawn at their size.
  p.o += "<div class=\"grid\">\n";
  figure_open(p, "fig-regression");
  svg_open(p.o, f.W, f.H, r.statistic + " against " + (r.two_d ? "ln distance" : "distance"));
  draw_axes(p.o, f, r.two_d ? "ln(distance)  (distance in lattice steps)" : "distance (lattice steps)", esc(r.symbol));
  std::vector<LegendItem> legend = {{LegendItem::Dot, kInk, "mean of the pairs at each distance"}};
  if (line) legend.push_back({LegendItem::Dashed, kVermillion, "fitted line"});
  draw_legend(p.o, f, legend);
  if (finite(r.dsigma2)) draw_note(p.o, f, "D&#963;&#178; = " + sig(r.dsigma2, 4));
  p.o += "<g class=\"marks\">\n";
  // Drawn through the regression of the pairs themselves, before the circles, which show group
  // means. Groups weigh by their number of pairs in that fit, so the line need not pass midway
  // between the circles.
  if (line)
    p.o += "<path class=\"fit\" d=\"M" + c2(f.px(xlo)) + " " + c2(f.py(r.intercept + r.slope * xlo)) + "L" +
           c2(f.px(xhi)) + " " + c2(f.py(r.intercept + r.slope * xhi)) + "\" fill=\"none\" stroke=\"" + kVermillion +
           "\" stroke-width=\"2\" stroke-dasharray=\"7 4\"/>\n";
  for (auto& [x, sy] : at) {
    const double m = sy.first / sy.second;
    // exp(ln d) comes back within rounding of d.
    const double dist = std::round((r.two_d ? std::exp(x) : x) * 1e6) / 1e6;
    p.o += "<circle class=\"pt\" cx=\"" + c2(f.px(x)) + "\" cy=\"" + c2(f.py(m)) + "\" r=\"4\" fill=\"" + kInk +
           "\"><title>distance " + distance_text(dist) + ": mean " + fixed(m, 5) + " over " + std::to_string(sy.second) +
           " pairs</title></circle>\n";
  }
  p.o += "</g>\n";
  svg_close(p.o);
  // The caption gives the number of pairs and not of circles; each tooltip has the count behind
  // its own mean.
  std::string cap = esc(r.statistic) + " of " + esc(r.scope) + " against " +
                    (r.two_d ? "the logarithm of distance" : "distance") + ": the mean of the " +
                    std::to_string(r.x.size()) + " pairs used at each distance (from " + distance_text(r.min_distance) +
                    " to " + distance_text(r.max_distance) + " lattice steps)";
  if (line)
    cap += ", and the least-squares line through the pairs, slope " + sig(r.slope, 4) + " and intercept " +
           sig(r.intercept, 4) + (finite(r.dsigma2) ? ", which gives D&#963;&#178; = " + sig(r.dsigma2, 4) : std::string());
  cap += ".";
  figure_close(p, cap);
  p.o += "</div>\n</section>\n";
}

// ---------------------------------------------------------------- realised dispersal

struct Moments {
  // NaN in all three means that there was no distribution to measure.
  double mean = kNaN, sigma2 = kNaN, kurtosis = kNaN;
};

// Moments of a distribution over d = -G..G, as the realised-dispersal files
// give them: the second moment is not centred, kurtosis = m4/m2^2 - 3.
Moments moments(const std::vector<double>& f, int G) {
  // Entry j stands for the displacement j - G, so the vector should have 2G + 1 entries. For 0.25,
  // 0.5, 0.25 with G = 1 the sums are s0 = 1, s1 = 0, s2 = 0.5 and s4 = 0.5, giving a variance of
  // 0.5 and a kurtosis of 0.5 / 0.25 - 3 = -1.
  Moments m;
  if (f.empty()) return m;
  double s0 = 0, s1 = 0, s2 = 0, s4 = 0;
  for (int j = 0; j < static_cast<int>(f.size()); ++j) {
    const double v = f[static_cast<std::size_t>(j)];
    if (!finite(v)) continue;
    const double dd = j - G;
    s0 += v;
    s1 += dd * v;
    s2 += dd * dd * v;
    s4 += dd * dd * dd * dd * v;
  }
  // The moments are divided by the total, so the frequencies need not add up to 1, but a total of
  // zero leaves nothing to divide by.
  if (s0 <= 0) return m;
  m.mean = std::fabs(s1 / s0) < 1e-12 ? 0.0 : s1 / s0;  // symmetric up to rounding
  m.sigma2 = s2 / s0;
  // Without any displacement the ratio would be zero over zero; the kurtosis is given as 0.
  m.kurtosis = s2 > 0 ? (s4 / s0) / (m.sigma2 * m.sigma2) - 3 : 0;
  return m;
}

std::vector<double> kernel_over(const HtmlReportData& d, int G) {
  // A kernel that comes with the realised data is used as it is, whatever its length. The caller
  // compares that length with the frequencies before drawing it.
  if (!d.realised.kernel.empty()) return d.realised.kernel;
  for (const HtmlReportPhase& ph : d.phases) {
    if (ph.phase != 0 || ph.axial_kernel.empty()) continue;
    // Otherwise the one-sided kernel of phase 0 is mirrored about the centre. With G = 2, the
    // values 0.6, 0.15, 0.05 become 0.05, 0.15, 0.6, 0.15, 0.05; distances past the end of the
    // kernel get 0.
    std::vector<double> k(static_cast<std::size_t>(2 * G + 1), 0.0);
    for (int j = 0; j <= 2 * G; ++j) {
      const std::size_t a = static_cast<std::size_t>(std::abs(j - G));
      k[static_cast<std::size_t>(j)] = a < ph.axial_kernel.size() ? ph.axial_kernel[a] : 0.0;
    }
    return k;
  }
  // With no kernel to compare, the sizes differ and the figure shows the realised bars alone.
  return {};
}

void displacement_figure(Page& p, const HtmlReportData& d) {
  const HtmlReportRealised& rd = d.realised;
  // realised_section has checked that the length is odd, so it is 2G + 1: 7 entries give G = 3,
  // with displacement 0 at index 3.
  const int G = static_cast<int>(rd.freq_x.size()) / 2;
  // The y frequencies are read with the x indices, so they are used only when both vectors have
  // the same length.
  const bool has_y = d.lattice_2d && rd.freq_y.size() == rd.freq_x.size();
  const std::vector<double> kernel = kernel_over(d, G);
  const bool has_k = kernel.size() == rd.freq_x.size();

  // The half distributions that set the range drawn.
  auto fold = [&](const std::vector<double>& f) {
    // Averages the two directions, since shown_range counts each distance above 0 twice.
    // Frequencies 0.1 at -1 and 0.3 at +1 fold to 0.2, which is doubled back to 0.4; the centre is
    // taken whole.
    std::vector<double> h(static_cast<std::size_t>(G + 1), 0.0);
    for (int j = 0; j <= 2 * G; ++j) {
      const double v = f[static_cast<std::size_t>(j)];
      if (finite(v)) h[static_cast<std::size_t>(std::abs(j - G))] += (j == G ? 1.0 : 0.5) * v;
    }
    return h;
  };
  double rest = 0, rest_y = 0, rest_k = 0;
  // D becomes the widest of the ranges that the drawn distributions need, and it cannot go past G,
  // where the vectors end.
  int D = shown_range(fold(rd.freq_x), 5, 60, &rest);
  if (has_y) D = std::max(D, shown_range(fold(rd.freq_y), 5, 60, &rest_y));
  if (has_k) D = std::max(D, shown_range(fold(kernel), 5, 60, &rest_k));
  D = std::min(D, G);

  double vmax = 0;
  for (int j = G - D; j <= G + D; ++j) {
    const std::size_t u = static_cast<std::size_t>(j);
    if (finite(rd.freq_x[u])) vmax = std::max(vmax, rd.freq_x[u]);
    if (has_y && finite(rd.freq_y[u])) vmax = std::max(vmax, rd.freq_y[u]);
    if (has_k && finite(kernel[u])) vmax = std::max(vmax, kernel[u]);
  }
  Frame f;
  f.x = category_axis(-D, D);
  f.y = linear_axis(0, vmax > 0 ? vmax * 1.08 : 1, 5);
  figure_open(p, "fig-realised");
  svg_open(p.o, f.W, f.H, "realised displacement distribution");
  draw_axes(p.o, f, "displacement d (lattice steps)", "relative frequency");
  std::vector<LegendItem> legend = {{LegendItem::Box, kBlue, has_y ? "realised, x" : "realised"}};
  if (has_y) legend.push_back({LegendItem::Box, kOrange, "realised, y"});
  if (has_k) legend.push_back({LegendItem::OpenDot, kInk, "kernel"});
  draw_legend(p.o, f, legend);
  p.o += "<g class=\"marks\">\n";
  // Drawing width of one lattice step. Bar widths are given in steps and turned into drawing units
  // with it.
  const double unit = f.px(1) - f.px(0);
  auto bar = [&](double centre, double width, double v, const char* cls, const char* colour, int dd) {
    if (!finite(v)) return;
    const double x0 = f.px(centre) - width * unit / 2, y0 = f.py(std::max(0.0, v));
    p.o += std::string("<rect class=\"bar ") + cls + "\" x=\"" + c2(x0) + "\" y=\"" + c2(y0) + "\" width=\"" +
           c2(width * unit) + "\" height=\"" + c2(f.bottom() - y0) + "\" fill=\"" + colour + "\"><title>d = " +
           std::to_string(dd) + ": " + sig(v, 4) + "</title></rect>\n";
  };
  for (int dd = -D; dd <= D; ++dd) {
    const std::size_t u = static_cast<std::size_t>(dd + G);
    if (has_y) {
      // The x and y bars stand side by side, each 0.4 wide and centred 0.2 from the integer, so
      // the pair fills the same 0.8 as a single bar.
      bar(dd - 0.2, 0.4, rd.freq_x[u], "sx", kBlue, dd);
      bar(dd + 0.2, 0.4, rd.freq_y[u], "sy", kOrange, dd);
    } else {
      bar(dd, 0.8, rd.freq_x[u], "sx", kBlue, dd);
    }
  }
  if (has_k) {
    // The radius follows the spacing of the bars within limits, so the dots neither vanish on a
    // wide range nor swell on a narrow one.
    const double r = std::clamp(unit * 0.22, 2.0, 4.5);
    for (int dd = -D; dd <= D; ++dd) {
      const double v = kernel[static_cast<std::size_t>(dd + G)];
      if (!finite(v)) continue;
      p.o += "<circle class=\"kpt\" cx=\"" + c2(f.px(dd)) + "\" cy=\"" + c2(f.py(v)) + "\" r=\"" + c2(r) +
             "\" fill=\"#fff\" stroke=\"" + kInk + "\" stroke-width=\"1.6\"><title>kernel, d = " +
             std::to_string(dd) + ": " + sig(v, 4) + "</title></circle>\n";
    }
  }
  p.o += "</g>\n";
  svg_close(p.o);
  std::string cap = "Realised displacements of the lineages in one generation, over the whole run";
  cap += has_k ? ", beside the probabilities of the kernel (phase 0). " : ". ";
  cap += "Displacements are the change of coordinate after the boundary rules.";
  // With L = 10 a step from deme 10 to deme 1 is recorded as -9, which adds 81 to the second
  // moment where the step itself would add 1. The caption says so to keep readers from taking the
  // realised variance for that of the kernel.
  if (d.design.lattice_x > 0 && d.design.edge == EdgeRule::Circular)
    cap += " On a circular lattice a move across the edge counts the long way round (a step of one onto the "
           "other side counts as &#177;(L &#8722; 1) on a lattice of L demes), so the realised &#963;&#178; "
           "exceeds the kernel's: read the kernel's " +
           std::string(has_k ? "in the row \"kernel\" of the table below and " : "") +
           "in the dispersal distribution of phase 0.";
  if (D < G) {
    cap += " Displacements &#8722;" + std::to_string(D) + " to " + std::to_string(D) + " of &#177;" +
           std::to_string(G) + " are drawn; the rest carries a realised frequency of " + sig(rest, 3) +
           (has_y ? " (x), " + sig(rest_y, 3) + " (y)" : std::string()) + ".";
  }
  figure_close(p, cap);

  // Moments beside the figure.
  p.o += "<table class=\"values\">\n<thead><tr><th></th><th>mean</th><th>&#963;&#178;</th><th>kurtosis</th></tr>"
         "</thead>\n<tbody>\n";
  // The same function measures the kernel and the realised frequencies, so the rows of the table
  // can be compared directly.
  auto row = [&](const std::string& name, const Moments& m) {
    p.o += "<tr><td>" + name + "</td><td>" + sig(m.mean, 4) + "</td><td>" + sig(m.sigma2, 5) + "</td><td>" +
           sig(m.kurtosis, 5) + "</td></tr>\n";
  };
  if (has_k) row("kernel", moments(kernel, G));
  row(has_y ? "realised, x" : "realised", moments(rd.freq_x, G));
  if (has_y) row("realised, y", moments(rd.freq_y, G));
  p.o += "</tbody>\n</table>\n";
}

// Viridis, sampled at eleven points and interpolated in RGB.
std::string viridis(double t) {
  static constexpr unsigned char stops[11][3] = {
      {0x44, 0x01, 0x54}, {0x48, 0x24, 0x75}, {0x41, 0x44, 0x87}, {0x35, 0x5f, 0x8d},
      {0x2a, 0x78, 0x8e}, {0x21, 0x91, 0x8c}, {0x22, 0xa8, 0x84}, {0x44, 0xbf, 0x70},
      {0x7a, 0xd1, 0x51}, {0xbd, 0xdf, 0x26}, {0xfd, 0xe7, 0x25}};
  // Maps t to a position from 0 to 10 along the stops. A value that is not finite is drawn as 0.
  t = std::clamp(finite(t) ? t : 0.0, 0.0, 1.0) * 10.0;
  // Capped at 9 so that stop i + 1 exists. At t = 1 this gives u = 1, which is exactly the last
  // stop; t = 0.25 lies halfway between the third and fourth.
  const int i = std::min(9, static_cast<int>(std::floor(t)));
  const double u = t - i;
  int rgb[3];
  for (int c = 0; c < 3; ++c)
    rgb[c] = static_cast<int>(std::lround(stops[i][c] + u * (stops[i + 1][c] - stops[i][c])));
  static constexpr char hex[] = "0123456789abcdef";
  std::string colour = "#";
  for (int c : rgb) {
    colour += hex[(c >> 4) & 15];
    colour += hex[c & 15];
  }
  return colour;
}

void immigration_figure(Page& p, const HtmlReportRealised& rd) {
  // The outer index is x and the inner one y. Columns may differ in length: the longest sets the
  // height of the map, and at() returns NaN for the cells a shorter one lacks.
  const int dim1 = static_cast<int>(rd.immigration.size());
  int dim2 = 0;
  for (const auto& col : rd.immigration) dim2 = std::max(dim2, static_cast<int>(col.size()));
  if (dim1 == 0 || dim2 == 0) return;
  auto at = [&](int x, int y) {  // 1-based
    const auto& col = rd.immigration[static_cast<std::size_t>(x - 1)];
    return static_cast<std::size_t>(y - 1) < col.size() ? col[static_cast<std::size_t>(y - 1)] : kNaN;
  };
  // Both start as NaN, so the first visited deme sets them. They are still NaN afterwards when no
  // deme was visited.
  double lo = kNaN, hi = kNaN;
  int unvisited = 0;
  for (int x = 1; x <= dim1; ++x)
    for (int y = 1; y <= dim2; ++y) {
      const double v = at(x, y);
      if (!finite(v)) {
        ++unvisited;
        continue;
      }
      lo = finite(lo) ? std::min(lo, v) : v;
      hi = finite(hi) ? std::max(hi, v) : v;
    }
  // Falls back to 0 to 1 without data. linear_axis also widens a flat range, so tone() has no zero
  // divisor when all demes share one rate.
  const Axis scale = linear_axis(finite(lo) ? lo : 0, finite(hi) ? hi : 1, 5);

  // The largest square cell that fits 480 by 340 units, but no more than 44. A lattice of 20 by 10
  // gets min(24, 34, 44) = 24.
  const double cs = std::min({480.0 / dim1, 340.0 / dim2, 44.0});
  const double ch = dim2 == 1 ? std::max(cs, 28.0) : cs;  // a line of demes stays visible
  const double L = 60, T = 16, w = cs * dim1, h = ch * dim2;
  // The colour scale stands to the right of a lattice, under a line of demes.
  const bool line = dim2 == 1;
  const double barh = line ? 12 : std::max(h, 180.0);
  const double barw = line ? std::min(std::max(w, 240.0), 360.0) : 16;
  const double bx = line ? L : L + w + 28, by = line ? T + h + 56 : T;
  // The figure is as large as its parts: beside a lattice it adds the scale and its labels, and
  // under a line of demes it keeps 110 units next to the scale for the "not visited" key.
  const double W = line ? std::max(L + w, bx + barw + 110) + 16 : bx + 18 + 92;
  const double H = line ? by + barh + 30 : T + std::max(h, barh) + 58;
  auto cx = [&](double x) { return L + (x - 1) * cs; };      // left edge of column x
  // Row 1 is at the bottom, so y runs upwards as on a map while SVG coordinates run down.
  auto cy = [&](double y) { return T + (dim2 - y) * ch; };   // top edge of row y (y upward)
  // Position on the rounded axis and not between the smallest and largest rate, so that the cell
  // colours agree with the tick labels of the scale.
  auto tone = [&](double v) { return (v - scale.lo) / (scale.hi - scale.lo); };

  figure_open(p, "fig-immigration", "fig wide");
  svg_open(p.o, W, H, "realised immigration rate per deme", true);
  p.o += "<g class=\"marks\">\n";
  const bool labels = cs >= 30;
  for (int y = dim2; y >= 1; --y)
    for (int x = 1; x <= dim1; ++x) {
      const double v = at(x, y);
      const bool nan = !finite(v);
      p.o += std::string("<rect class=\"cell") + (nan ? " unvisited" : "") + "\" x=\"" + c2(cx(x)) + "\" y=\"" + c2(cy(y)) +
             "\" width=\"" + c2(cs) + "\" height=\"" + c2(ch) + "\" fill=\"" + (nan ? kUnvisited : viridis(tone(v))) +
             "\" stroke=\"#fff\" stroke-width=\"" + (cs >= 6 ? "0.6" : "0") + "\"><title>deme (" + std::to_string(x) +
             ", " + std::to_string(y) + "): " + (nan ? std::string("not visited") : fixed(v, 4)) + "</title></rect>\n";
      // The low end of the colour range is dark, so cells below 0.6 get light text. Rates are
      // written only in cells at least 30 units wide.
      if (labels && !nan)
        text(p.o, cx(x) + cs / 2, cy(y) + ch / 2 + 3.5, tone(v) < 0.6 ? "cellv light" : "cellv", "middle",
             fixed(v, 2));
    }
  p.o += "</g>\n<g class=\"axes\">\n";
  // Deme numbers on both axes.
  const Axis xa = category_axis(1, dim1), ya = category_axis(1, dim2);
  for (double t : xa.ticks) {
    const double x = cx(t) + cs / 2;
    p.o += "<line x1=\"" + c2(x) + "\" y1=\"" + c2(T + h) + "\" x2=\"" + c2(x) + "\" y2=\"" + c2(T + h + 5) +
           "\" stroke=\"" + kInk + "\"/>\n";
    text(p.o, x, T + h + 18, "tick", "middle", fixed(t, 0));
  }
  // A single row of demes has no use for y numbers, so the loop is given an empty list.
  for (double t : line ? std::vector<double>{} : ya.ticks) {
    const double y = cy(t) + ch / 2;
    p.o += "<line x1=\"" + c2(L - 5) + "\" y1=\"" + c2(y) + "\" x2=\"" + c2(L) + "\" y2=\"" + c2(y) +
           "\" stroke=\"" + kInk + "\"/>\n";
    text(p.o, L - 8, y + 4, "tick", "end", fixed(t, 0));
  }
  p.o += "<rect x=\"" + c2(L) + "\" y=\"" + c2(T) + "\" width=\"" + c2(w) + "\" height=\"" + c2(h) +
         "\" fill=\"none\" stroke=\"" + kInk + "\" stroke-width=\"1\"/>\n";
  text(p.o, L + w / 2, T + h + 40, "atitle", "middle", "deme x");
  if (!line) {
    const double yc = T + h / 2;
    text(p.o, 18, yc, "atitle", "middle", "deme y", " transform=\"rotate(-90 18 " + c2(yc) + ")\"");
  }
  // Colour scale, drawn as slices so that it prints like the cells.
  const int slices = 48;
  // Each slice is 0.3 units larger than its share, so that neighbours overlap and no seam shows
  // between them. On the upright scale slice 0 is at the bottom, in line with the ticks.
  for (int i = 0; i < slices; ++i) {
    const double t = (i + 0.5) / slices;
    if (line)
      p.o += "<rect class=\"scale\" x=\"" + c2(bx + i * barw / slices) + "\" y=\"" + c2(by) + "\" width=\"" +
             c2(barw / slices + 0.3) + "\" height=\"" + c2(barh) + "\" fill=\"" + viridis(t) + "\"/>\n";
    else
      p.o += "<rect class=\"scale\" x=\"" + c2(bx) + "\" y=\"" + c2(by + barh - (i + 1) * barh / slices) +
             "\" width=\"" + c2(barw) + "\" height=\"" + c2(barh / slices + 0.3) + "\" fill=\"" + viridis(t) + "\"/>\n";
  }
  p.o += "<rect x=\"" + c2(bx) + "\" y=\"" + c2(by) + "\" width=\"" + c2(barw) + "\" height=\"" + c2(barh) +
         "\" fill=\"none\" stroke=\"" + kInk + "\" stroke-width=\"0.8\"/>\n";
  for (double t : scale.ticks) {
    if (line) {
      const double x = bx + tone(t) * barw;
      p.o += "<line x1=\"" + c2(x) + "\" y1=\"" + c2(by + barh) + "\" x2=\"" + c2(x) + "\" y2=\"" + c2(by + barh + 5) +
             "\" stroke=\"" + kInk + "\"/>\n";
      text(p.o, x, by + barh + 18, "tick", "middle", fixed(t, scale.decimals));
    } else {
      const double y = by + barh - tone(t) * barh;
      p.o += "<line x1=\"" + c2(bx + barw) + "\" y1=\"" + c2(y) + "\" x2=\"" + c2(bx + barw + 5) + "\" y2=\"" +
             c2(y) + "\" stroke=\"" + kInk + "\"/>\n";
      text(p.o, bx + barw + 8, y + 4, "tick", "", fixed(t, scale.decimals));
    }
  }
  if (unvisited > 0) {
    // The key for unvisited demes goes under the upright scale, or to the right of the flat one,
    // in the space set aside when the size was worked out.
    const double kx = line ? bx + barw + 24 : bx, ky = line ? by - 1 : by + barh + 14;
    p.o += "<rect class=\"unvisited-key\" x=\"" + c2(kx) + "\" y=\"" + c2(ky) + "\" width=\"16\" height=\"14\" fill=\"" +
           kUnvisited + "\" stroke=\"" + kInk + "\" stroke-width=\"0.8\"/>\n";
    text(p.o, kx + 22, ky + 11, "legend", "", "not visited");
  }
  p.o += "</g>\n";
  svg_close(p.o);
  std::string cap =
      "Realised immigration rate of each deme over the whole run: the fraction of the lineages found in a deme "
      "whose parent lived in another deme.";
  if (unvisited > 0)
    cap += " Grey: " + std::to_string(unvisited) + (unvisited == 1 ? " deme" : " demes") +
           " that no lineage visited.";
  if (finite(lo)) cap += " Range " + fixed(lo, 4) + "&#8211;" + fixed(hi, 4) + ".";
  figure_close(p, cap);
}

void realised_section(Page& p, const HtmlReportData& d) {
  const HtmlReportRealised& rd = d.realised;
  // A distribution over -G to G has an odd number of entries with 0 in the middle. One with an
  // even number has no centre and is not drawn.
  const bool disp = rd.freq_x.size() >= 1 && rd.freq_x.size() % 2 == 1;
  const bool immig = !rd.immigration.empty();
  if (!disp && !immig) return;
  p.o += "<section id=\"realised\">\n<h2>Realised dispersal</h2>\n<div class=\"grid\">\n";
  if (disp) {
    p.o += "<div class=\"cell-block\">\n";
    displacement_figure(p, d);
    p.o += "</div>\n";
  }
  if (immig) immigration_figure(p, rd);
  p.o += "</div>\n</section>\n";
}

// ---------------------------------------------------------------- per locus

void histogram_figure(Page& p, const std::string& id, const std::vector<double>& values, double lo, double width,
                      int bins, const std::string& xlabel, const char* colour, const std::string& caption) {
  std::vector<int> count(static_cast<std::size_t>(bins), 0);
  double sum = 0;
  int n = 0;
  for (double v : values) {
    if (!finite(v)) continue;
    // Floating-point division can fall just short of a bin edge: 0.15 / 0.05 gives slightly under
    // 3, and the added 1e-9 puts it in bin 3 where it belongs. The clamp places a value on the top
    // edge, such as 1.0 with 20 bins of 0.05, in the last bin.
    const int b = std::clamp(static_cast<int>(std::floor((v - lo) / width + 1e-9)), 0, bins - 1);
    ++count[static_cast<std::size_t>(b)];
    sum += v;
    ++n;
  }
  // Leaves before the figure is opened, and keeps the mean below from dividing by zero.
  if (n == 0) return;
  const int cmax = *std::max_element(count.begin(), count.end());
  Frame f;
  f.W = 640;
  f.H = 340;
  f.x = linear_axis(lo, lo + width * bins, 6);
  // The axis covers exactly the bins, not the rounded range, so the first bar starts at the left
  // edge.
  f.x.lo = lo;
  f.x.hi = lo + width * bins;
  f.x.ticks.erase(std::remove_if(f.x.ticks.begin(), f.x.ticks.end(),
                                 [&](double t) { return t < f.x.lo - 1e-9 || t > f.x.hi + 1e-9; }),
                  f.x.ticks.end());
  f.y = linear_axis(0, cmax, 4, true);
  figure_open(p, id);
  svg_open(p.o, f.W, f.H, xlabel + " histogram");
  draw_axes(p.o, f, esc(xlabel), "loci");
  // Taken from the values themselves, so the width of the bins does not affect it.
  const double mean = sum / n;
  draw_note(p.o, f, join_note({"mean = " + sig(mean, 4), std::to_string(n) + " loci"}));
  p.o += "<g class=\"marks\">\n";
  for (int b = 0; b < bins; ++b) {
    const int c = count[static_cast<std::size_t>(b)];
    if (c == 0) continue;
    // Half a unit is taken off each side, which leaves a gap of one unit between neighbouring
    // bars.
    const double x0 = f.px(lo + b * width) + 0.5, x1 = f.px(lo + (b + 1) * width) - 0.5, y0 = f.py(c);
    p.o += "<rect class=\"bar\" x=\"" + c2(x0) + "\" y=\"" + c2(y0) + "\" width=\"" + c2(x1 - x0) + "\" height=\"" +
           c2(f.bottom() - y0) + "\" fill=\"" + colour + "\"><title>" + std::to_string(c) + " loci</title></rect>\n";
  }
  const double xm = f.px(mean);
  p.o += "<line class=\"mean\" x1=\"" + c2(xm) + "\" y1=\"" + c2(f.top()) + "\" x2=\"" + c2(xm) + "\" y2=\"" +
         c2(f.bottom()) + "\" stroke=\"" + kVermillion + "\" stroke-width=\"1.6\" stroke-dasharray=\"5 3\"/>\n";
  p.o += "</g>\n";
  svg_close(p.o);
  figure_close(p, caption);
}

void loci_section(Page& p, const HtmlReportData& d) {
  const HtmlReportLoci& ls = d.loci_stats;
  // A list that holds nothing but missing values counts as absent, so its histogram is left out;
  // when this is true of all three, so is the section.
  auto present = [](const std::vector<double>& v) {
    return std::any_of(v.begin(), v.end(), [](double x) { return finite(x); });
  };
  const bool alleles = present(ls.allele_counts), het = present(ls.heterozygosity),
             var = present(ls.size_variance);
  if (!alleles && !het && !var) return;
  const std::string scope = ls.scope.empty() ? "" : " (" + esc(ls.scope) + ")";
  p.o += "<section id=\"loci\">\n<h2>Per-locus diversity" + scope + "</h2>\n<div class=\"grid\">\n";
  if (alleles) {
    double amin = 0, amax = 0;
    bool first = true;
    for (double v : ls.allele_counts)
      if (finite(v)) {
        amin = first ? v : std::min(amin, v);
        amax = first ? v : std::max(amax, v);
        first = false;
      }
    // Bins are whole numbers wide and about 24 at most. Counts from 2 to 60 give ceil(59 / 24) = 3
    // as the width and 58 / 3 + 1 = 20 bins, which cover 2 to 61.
    const double lo0 = std::floor(amin), hi0 = std::floor(amax);
    const double width = std::max(1.0, std::ceil((hi0 - lo0 + 1) / 24));
    const int bins = static_cast<int>((hi0 - lo0) / width) + 1;
    // With a width of 1 the bins are moved by half, so that the bar for 3 alleles runs from 2.5 to
    // 3.5 and is centred on its number. Wider bins start on a whole number.
    histogram_figure(p, "fig-alleles", ls.allele_counts, lo0 - 0.5 * (width == 1 ? 1 : 0), width, bins,
                     "number of alleles", kBlue,
                     "Number of alleles per locus; dashed: mean over loci" + scope + ".");
  }
  if (het)
    histogram_figure(p, "fig-het", ls.heterozygosity, 0, 0.05, 20, ls.heterozygosity_label, kGreen,
                     "Per-locus " + esc(ls.heterozygosity_label) + ", bins of 0.05; dashed: mean over loci" + scope +
                         ".");
  if (var) {
    double vmax = 0;
    for (double v : ls.size_variance)
      if (finite(v)) vmax = std::max(vmax, v);
    const double width = vmax > 0 ? nice_step(vmax, 20) : 1;
    // The extra bin takes a largest value that lies on a bin edge: a maximum of 40 has a width of
    // 2 and needs bin 20, the 21st. When all variances are zero there is one bin of width 1.
    const int bins = std::max(1, static_cast<int>(std::floor(vmax / width + 1e-9)) + 1);
    histogram_figure(p, "fig-variance", ls.size_variance, 0, width, bins, "allele-size variance", kOrange,
                     "Per-locus variance of allele size, bins of " + sig(width, 3) + "; dashed: mean over loci" + scope +
                         ".");
  }
  p.o += "</div>\n</section>\n";
}

// ---------------------------------------------------------------- sampling design

// A light-to-dark blue for deme sizes, t in [0, 1].
std::string size_tone(double t) {
  // Keeps each channel between its two end colours and so within two hexadecimal digits, which the
  // buffer of 8 needs: the sign, six digits and the terminating null.
  t = std::clamp(t, 0.0, 1.0);
  const double a[3] = {222, 235, 247}, b[3] = {33, 102, 172};
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", static_cast<int>(std::lround(a[0] + t * (b[0] - a[0]))),
                static_cast<int>(std::lround(a[1] + t * (b[1] - a[1]))),
                static_cast<int>(std::lround(a[2] + t * (b[2] - a[2]))));
  return buf;
}

void design_section(Page& p, const HtmlReportData& d) {
  const HtmlReportDesign& g = d.design;
  const int X = g.lattice_x, Y = g.lattice_y;
  if (X < 1 || Y < 1) return;
  // Sizes are used only when there is one column for each lattice x. Otherwise the lattice is
  // drawn below as a single plain rectangle.
  const bool sizes = static_cast<int>(g.deme_size.size()) == X;
  // Gives -1 for a node whose size is not known, which is different from 0, a node without a deme.
  auto size_at = [&](int x, int y) {  // 1-based
    return sizes && static_cast<std::size_t>(y - 1) < g.deme_size[static_cast<std::size_t>(x - 1)].size()
               ? g.deme_size[static_cast<std::size_t>(x - 1)][static_cast<std::size_t>(y - 1)]
               : -1;
  };
  // Nodes outside the table count as not in the zone, so an empty table means no zone.
  auto zone_at = [&](int x, int y) {
    return static_cast<std::size_t>(x - 1) < g.in_zone.size() &&
           static_cast<std::size_t>(y - 1) < g.in_zone[static_cast<std::size_t>(x - 1)].size() &&
           g.in_zone[static_cast<std::size_t>(x - 1)][static_cast<std::size_t>(y - 1)];
  };
  int smin = 0, smax = 0, voids = 0;
  bool first = true;
  for (int x = 1; x <= X && sizes; ++x)
    for (int y = 1; y <= Y; ++y) {
      const int v = size_at(x, y);
      // Smallest and largest are taken over real demes only. Void nodes are counted for the key
      // and the caption, and unknown ones are passed over.
      if (v <= 0) {
        voids += v == 0;
        continue;
      }
      smin = first ? v : std::min(smin, v);
      smax = first ? v : std::max(smax, v);
      first = false;
    }
  // The smallest deme still gets a tint of 0.15, so it is not mistaken for an empty area: with
  // sizes from 10 to 50, a deme of 30 gets 0.15 + 0.85 * 0.5 = 0.575. Equal sizes all take 0.45,
  // the shade that is also used when no sizes are given.
  auto tone = [&](int v) { return smax > smin ? 0.15 + 0.85 * (v - smin) / static_cast<double>(smax - smin) : 0.45; };

  const double cs = std::min({560.0 / X, 420.0 / Y, 36.0});
  const double ch = Y == 1 ? std::max(cs, 28.0) : cs;
  const double L = 60, T = 14, w = cs * X, h = ch * Y;
  const double kx = L + w + 30;  // the key, at the right
  // The width leaves 236 units for the key, and the height has a lower limit so that the key fits
  // beside a lattice of few rows.
  const double W = kx + 236, H = std::max(T + h + 58, T + 230);
  auto cx = [&](double x) { return L + (x - 1) * cs; };
  auto cy = [&](double y) { return T + (Y - y) * ch; };  // y upward, as the immigration map

  p.o += "<section id=\"design\">\n<h2>Sampling design</h2>\n";
  figure_open(p, "fig-design", "fig wide");
  svg_open(p.o, W, H, "sampling design on the lattice of phase 0", true);
  p.o += "<defs><pattern id=\"hatch-void\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\" "
         "patternTransform=\"rotate(45)\"><rect width=\"6\" height=\"6\" fill=\"#f4f4f2\"/><line x1=\"0\" y1=\"0\" "
         "x2=\"0\" y2=\"6\" stroke=\"#b0b0b0\" stroke-width=\"1.5\"/></pattern></defs>\n";
  p.o += "<g class=\"marks\">\n";
  // Runs of equal nodes along each row make one rectangle, so that a large
  // homogeneous lattice stays a few marks.
  std::size_t runs = 0;
  for (int y = Y; y >= 1 && sizes; --y) {
    int x = 1;
    while (x <= X) {
      // Looks ahead along the row while size and zone membership stay the same. Sizes 20, 20, 20,
      // 0, 20 outside a zone become three rectangles, for x = 1 to 3, 4 and 5; the next run starts
      // at e + 1.
      const int v = size_at(x, y);
      const bool z = zone_at(x, y);
      int e = x;
      while (e + 1 <= X && size_at(e + 1, y) == v && zone_at(e + 1, y) == z) ++e;
      const bool is_void = v == 0;
      const std::string where = e > x ? "x " + std::to_string(x) + "&#8211;" + std::to_string(e)
                                      : "x " + std::to_string(x);
      p.o += std::string("<rect class=\"deme") + (is_void ? " void" : "") + "\" x=\"" + c2(cx(x)) + "\" y=\"" +
             c2(cy(y)) + "\" width=\"" + c2(cs * (e - x + 1)) + "\" height=\"" + c2(ch) + "\" fill=\"" +
             (is_void ? std::string("url(#hatch-void)") : size_tone(tone(v))) + "\"><title>" + where + ", y " +
             std::to_string(y) + ": " + (is_void ? std::string("no deme") : std::to_string(v) + " individuals") +
             (z ? " (zone)" : "") + "</title></rect>\n";
      ++runs;
      x = e + 1;
    }
  }
  if (!sizes)
    p.o += "<rect class=\"deme\" x=\"" + c2(L) + "\" y=\"" + c2(T) + "\" width=\"" + c2(w) + "\" height=\"" + c2(h) +
           "\" fill=\"" + size_tone(0.45) + "\"/>\n";
  // Grid lines between nodes, when they are wide enough to show.
  if (cs >= 6) {
    std::string grid;
    // Lines are drawn between nodes only, not on the outside, which the edge frame covers. There
    // are X - 1 of them across and Y - 1 up.
    for (int x = 1; x < X; ++x) grid += "M" + c2(cx(x + 1)) + " " + c2(T) + "V" + c2(T + h);
    for (int y = 1; y < Y; ++y) grid += "M" + c2(L) + " " + c2(cy(y)) + "H" + c2(L + w);
    if (!grid.empty()) p.o += "<path d=\"" + grid + "\" stroke=\"#fff\" stroke-width=\"0.6\" fill=\"none\"/>\n";
  }
  // The zone's outline.
  bool zone = false;
  // The bounds start inside out, so the first zone node sets all four. The outline is the
  // rectangle around the zone's nodes, whatever their shape; since y runs upwards its top comes
  // from the largest y.
  int zx0 = X + 1, zx1 = 0, zy0 = Y + 1, zy1 = 0;
  for (int x = 1; x <= X; ++x)
    for (int y = 1; y <= Y; ++y)
      if (zone_at(x, y)) {
        zone = true;
        zx0 = std::min(zx0, x), zx1 = std::max(zx1, x), zy0 = std::min(zy0, y), zy1 = std::max(zy1, y);
      }
  if (zone)
    p.o += "<rect class=\"zone\" x=\"" + c2(cx(zx0)) + "\" y=\"" + c2(cy(zy1)) + "\" width=\"" +
           c2(cs * (zx1 - zx0 + 1)) + "\" height=\"" + c2(ch * (zy1 - zy0 + 1)) + "\" fill=\"none\" stroke=\"" +
           kOrange + "\" stroke-width=\"2.4\" stroke-dasharray=\"6 3\"/>\n";
  // The sampled demes, numbered as the populations of the Genepop files
  // when there is room.
  const double r = std::clamp(cs * 0.4, 1.6, 10.0);
  // Numbers need cells of at least 15 units and no more than 400 samples. The caption uses the
  // same flag to say whether to look at the circles or the tooltips.
  const bool numbers = cs >= 15 && g.sampled.size() <= 400;
  for (const HtmlReportDesign::Node& n : g.sampled) {
    // A sampled node that lies off this lattice has no place on the map.
    if (n.x < 1 || n.x > X || n.y < 1 || n.y > Y) continue;
    const double x = cx(n.x) + cs / 2, y = cy(n.y) + ch / 2;
    p.o += "<circle class=\"sampled\" cx=\"" + c2(x) + "\" cy=\"" + c2(y) + "\" r=\"" + c2(r) + "\" fill=\"#fff\" stroke=\"" +
           kInk + "\" stroke-width=\"" + (r >= 4 ? "1.2" : "0.8") + "\"><title>deme (" + std::to_string(n.x) + ", " +
           std::to_string(n.y) + "): Genepop population " + std::to_string(n.pop) + "</title></circle>\n";
    if (numbers) text(p.o, x, y + 3.4, "popno", "middle", std::to_string(n.pop));
  }
  p.o += "</g>\n<g class=\"axes\">\n";
  // The edges, drawn by their rule.
  const std::string box = "x=\"" + c2(L) + "\" y=\"" + c2(T) + "\" width=\"" + c2(w) + "\" height=\"" + c2(h) + "\"";
  const EdgeRuleTraits& edges = edge_traits(g.edge);
  const std::string edge_class = "<rect class=\"edge " + std::string(edges.report) + "\" ";
  switch (edges.drawing) {
    case EdgeDrawing::DashedBlue:
      p.o += edge_class + box + " fill=\"none\" stroke=\"" + kBlue + "\" stroke-width=\"2\" stroke-dasharray=\"8 4\"/>\n";
      break;
    // The second frame lies 4 units outside the first. The axis ticks start 4 units away from the
    // lattice for the same reason.
    case EdgeDrawing::Double:
      p.o += edge_class + box + " fill=\"none\" stroke=\"" + kInk + "\" stroke-width=\"1.2\"/>\n" + edge_class +
             "x=\"" + c2(L - 4) + "\" y=\"" + c2(T - 4) + "\" width=\"" + c2(w + 8) + "\" height=\"" + c2(h + 8) +
             "\" fill=\"none\" stroke=\"" + kInk + "\" stroke-width=\"1.2\"/>\n";
      break;
    case EdgeDrawing::Thick:
      p.o += edge_class + box + " fill=\"none\" stroke=\"" + kInk + "\" stroke-width=\"4\"/>\n";
      break;
  }
  const Axis xa = category_axis(1, X), ya = category_axis(1, Y);
  for (double t : xa.ticks) {
    const double x = cx(t) + cs / 2;
    p.o += "<line x1=\"" + c2(x) + "\" y1=\"" + c2(T + h + 4) + "\" x2=\"" + c2(x) + "\" y2=\"" + c2(T + h + 9) +
           "\" stroke=\"" + kInk + "\"/>\n";
    text(p.o, x, T + h + 22, "tick", "middle", fixed(t, 0));
  }
  if (Y > 1)
    for (double t : ya.ticks) {
      const double y = cy(t) + ch / 2;
      p.o += "<line x1=\"" + c2(L - 9) + "\" y1=\"" + c2(y) + "\" x2=\"" + c2(L - 4) + "\" y2=\"" + c2(y) +
             "\" stroke=\"" + kInk + "\"/>\n";
      text(p.o, L - 12, y + 4, "tick", "end", fixed(t, 0));
    }
  text(p.o, L + w / 2, T + h + 44, "atitle", "middle", "node x");
  if (Y > 1) {
    const double yc = T + h / 2;
    text(p.o, 16, yc, "atitle", "middle", "node y", " transform=\"rotate(-90 16 " + c2(yc) + ")\"");
  }
  // The key.
  double ky = T + 6;
  // Writes one line of the key and moves ky down by 24 for the next.
  auto key = [&](const std::string& swatch, const std::string& label) {
    p.o += swatch;
    text(p.o, kx + 26, ky + 11, "legend", "", label);
    ky += 24;
  };
  // Reads ky when it is called. The swatch is built as an argument of key(), before key() moves ky
  // on, so swatch and label share a line; a swatch built earlier and kept would land on the wrong
  // one.
  auto square = [&](const std::string& fill, const std::string& extra = "") {
    return "<rect x=\"" + c2(kx) + "\" y=\"" + c2(ky) + "\" width=\"18\" height=\"14\" fill=\"" + fill + "\"" + extra +
           "/>\n";
  };
  // first is still true when no node had a positive size, and smallest and largest then mean
  // nothing.
  if (sizes && !first) {
    key(square(size_tone(tone(smin))), std::to_string(smin) + " individuals per deme" + (smax > smin ? "" : ""));
    if (smax > smin) key(square(size_tone(tone(smax))), std::to_string(smax) + " individuals per deme");
  }
  if (voids > 0) key(square("url(#hatch-void)", " stroke=\"#999\" stroke-width=\"0.6\""), "void node (no deme)");
  if (zone) key(square("none", std::string(" stroke=\"") + kOrange + "\" stroke-width=\"2.4\" stroke-dasharray=\"6 3\""),
                "zone");
  if (!g.sampled.empty())
    key("<circle cx=\"" + c2(kx + 9) + "\" cy=\"" + c2(ky + 7) + "\" r=\"6\" fill=\"#fff\" stroke=\"" + kInk +
            "\" stroke-width=\"1.2\"/>\n",
        "sampled deme (Genepop pop)");
  // Repeats the three styles of the frame at the size of a key entry. A new drawing style needs a
  // case in both switches.
  std::string edge_swatch;
  switch (edges.drawing) {
    case EdgeDrawing::DashedBlue:
      edge_swatch = square("none", std::string(" stroke=\"") + kBlue + "\" stroke-width=\"2\" stroke-dasharray=\"5 3\"");
      break;
    case EdgeDrawing::Double:
      edge_swatch = square("none", std::string(" stroke=\"") + kInk + "\" stroke-width=\"1.2\"") + "<rect x=\"" +
                    c2(kx - 3) + "\" y=\"" + c2(ky - 3) + "\" width=\"24\" height=\"20\" fill=\"none\" stroke=\"" +
                    kInk + "\" stroke-width=\"1.2\"/>\n";
      break;
    case EdgeDrawing::Thick:
      edge_swatch = square("none", std::string(" stroke=\"") + kInk + "\" stroke-width=\"3.5\"");
      break;
  }
  key(edge_swatch, std::string(edges.report) + " edges");
  p.o += "</g>\n";
  svg_close(p.o);
  std::string cap = "Sampling design on the lattice of phase 0 (" + std::to_string(X) + " &#215; " + std::to_string(Y) +
                    " nodes): the shade gives the individuals of each deme";
  if (!g.size_source.empty()) cap += " (" + esc(g.size_source) + ")";
  cap += "; ";
  if (voids > 0) cap += "hatched: the " + std::to_string(voids) + " void nodes, with no deme; ";
  if (zone) cap += "dashed orange: the zone; ";
  cap += "circles: the " + std::to_string(g.sampled.size()) + " sampled demes" +
         (numbers ? ", numbered as the populations of the Genepop files" : " (their Genepop numbers in the tooltips)") + ". ";
  cap += edges.caption;
  figure_close(p, cap);
  p.o += "</section>\n";
}

// ---------------------------------------------------------------- demographic history

std::string generation_label(double g) {
  if (g < 1e4) return fixed(g, 0);
  // Powers of ten are written as such, so 100000 becomes 10 with a raised 5. Other values from
  // 10000 up go through sig(): 250000 has a rounded exponent of 5, is not equal to 100000, and
  // prints in full.
  const int e = static_cast<int>(std::lround(std::log10(g)));
  if (std::fabs(g - std::pow(10.0, e)) < 1e-6 * g) return power_of_ten(e);
  return sig(g, 3);
}

void history_section(Page& p, const HtmlReportData& d) {
  const std::vector<HtmlReportEpoch>& hs = d.history;
  if (hs.empty()) return;
  // gmax starts at 1 so that the time axis has a width even when no epoch reaches past generation
  // 0.
  double gmax = 1, smax = 0, first_start = kNaN;
  for (const HtmlReportEpoch& e : hs) {
    if (e.start > 0 && !finite(first_start)) first_start = e.start;
    for (const auto& [g, s] : e.size) {
      gmax = std::max(gmax, g);
      smax = std::max(smax, s);
    }
  }
  // The largest common ancestor may lie beyond the last size given, and its marker must still fit
  // on the axis.
  if (finite(d.mrca_max)) gmax = std::max(gmax, d.mrca_max);
  // A logarithmic scale, log(1 + g), when the phases span orders of magnitude.
  const bool log_scale = gmax >= 1000 && (!finite(first_start) || gmax / first_start >= 30 || first_start < 0.02 * gmax);
  // Adding 1 puts generation 0 at the origin in place of minus infinity: 9 maps to 1 and 999 to 3.
  // All horizontal positions in this figure have to go through U, as the axis holds transformed
  // values.
  auto U = [&](double g) { return log_scale ? std::log10(1 + std::max(0.0, g)) : g; };

  Frame f;
  f.W = 980;
  f.H = 360;
  f.T = 70;
  f.B = 58;
  f.x.lo = 0;
  f.x.hi = U(gmax);
  // Left empty so that draw_axes draws no x ticks. It would label the transformed values; the
  // ticks are drawn below with the generations themselves.
  f.x.ticks.clear();
  f.y = linear_axis(0, smax > 0 ? smax * 1.1 : 1, 5);
  p.o += "<section id=\"history\">\n<h2>Demographic history</h2>\n";
  figure_open(p, "fig-history", "fig wide");
  svg_open(p.o, f.W, f.H, "demographic history, back in time from the sample");
  draw_axes(p.o, f, log_scale ? "generations before the sample (logarithmic scale)" : "generations before the sample",
            "individuals per deme");
  // Ticks of the generations.
  std::vector<double> ticks;
  if (log_scale) {
    ticks.push_back(0);
    // The small allowance keeps the last power of ten when gmax equals it.
    for (double g = 10; g <= gmax * 1.0001; g *= 10) ticks.push_back(g);
  } else {
    const Axis a = linear_axis(0, gmax, 8, true);
    for (double t : a.ticks)
      if (t <= gmax * 1.0001) ticks.push_back(t);
  }
  for (double t : ticks) {
    const double x = f.px(U(t));
    p.o += "<line x1=\"" + c2(x) + "\" y1=\"" + c2(f.bottom()) + "\" x2=\"" + c2(x) + "\" y2=\"" + c2(f.bottom() + 5) +
           "\" stroke=\"" + kInk + "\"/>\n";
    text(p.o, x, f.bottom() + 19, "tick", "middle", generation_label(t));
  }
  static constexpr const char* kBands[] = {"#e8f1fa", "#fdf1dc", "#e3f4ee", "#fbe6dc"};
  p.o += "<g class=\"marks\">\n";
  for (std::size_t i = 0; i < hs.size(); ++i) {
    const HtmlReportEpoch& e = hs[i];
    // An epoch without a finite end is the last one and is shaded up to the end of the axis.
    const double end = finite(e.end) ? e.end : gmax;
    const double x0 = f.px(U(e.start)), x1 = f.px(U(std::min(end, gmax)));
    // At least one unit wide, so that a very short phase still shows. The band begins 44 units
    // above the plot, which gives its label a place clear of the size curve. The four colours are
    // reused from the fifth phase on.
    p.o += "<rect class=\"phase\" x=\"" + c2(x0) + "\" y=\"" + c2(f.top() - 44) + "\" width=\"" + c2(std::max(1.0, x1 - x0)) +
           "\" height=\"" + c2(f.bottom() - f.top() + 44) + "\" fill=\"" + kBands[e.phase % 4] + "\"><title>phase " +
           std::to_string(e.phase) + ": generations " + fixed(e.start, 0) + "&#8211;" +
           (finite(e.end) ? fixed(e.end, 0) : std::string("")) + "</title></rect>\n";
    std::string label = "phase " + std::to_string(e.phase);
    // The label shrinks with its band: above 150 units it gives the lattice, the first letter of
    // the kernel and the variance, above 40 only the phase, and below that nothing but the tooltip
    // is left.
    if (x1 - x0 > 150)
      label += ": " + std::to_string(e.lattice_x) + "&#215;" + std::to_string(e.lattice_y) + ", " +
               esc(e.kernel.substr(0, 1)) + (finite(e.sigma2) ? ", &#963;&#178; = " + sig(e.sigma2, 3) : std::string());
    if (x1 - x0 > 40) text(p.o, x0 + 5, f.top() - 28, "legend", "", label);
    if (i > 0)
      p.o += "<line class=\"boundary\" x1=\"" + c2(x0) + "\" y1=\"" + c2(f.top() - 44) + "\" x2=\"" + c2(x0) + "\" y2=\"" +
             c2(f.bottom()) + "\" stroke=\"#777\" stroke-width=\"1\" stroke-dasharray=\"2 3\"/>\n";
  }
  for (const HtmlReportEpoch& e : hs) {
    std::string path;
    // The sizes are joined by straight pieces on the transformed scale, so a continuous change
    // looks smooth only if it comes with enough points.
    for (const auto& [g, s] : e.size)
      if (g <= gmax) {
        path += path.empty() ? 'M' : 'L';
        path += c2(f.px(U(g)));
        path += ' ';
        path += c2(f.py(s));
      }
    if (!path.empty())
      p.o += "<path class=\"size\" d=\"" + path + "\" fill=\"none\" stroke=\"" + kBlue + "\" stroke-width=\"2.2\"/>\n";
  }
  // Where the common ancestors are.
  auto marker_x = [&](double g) { return finite(g) ? f.px(U(std::min(g, gmax))) : kNaN; };
  const double x_mean = marker_x(d.mrca_mean), x_max = marker_x(d.mrca_max);
  // Each label goes beside its line, on the left if it fits inside the
  // figure without crossing the other line, else on the right, else left
  // of both lines (widths estimated from the length, note font 12.5).
  auto marker = [&](double x, double other, const char* cls, const char* colour, const std::string& label, double dy) {
    if (!finite(x)) return;
    p.o += std::string("<line class=\"") + cls + "\" x1=\"" + c2(x) + "\" y1=\"" + c2(f.top() - 14) + "\" x2=\"" + c2(x) +
           "\" y2=\"" + c2(f.bottom()) + "\" stroke=\"" + colour + "\" stroke-width=\"1.8\" stroke-dasharray=\"6 3\"/>\n";
    const double w = 0.6 * 12.5 * static_cast<double>(drawn_chars(label)), edge = 6;
    // True when the stretch from a to b lies inside the figure and the other marker's line does
    // not pass through it.
    auto clear = [&](double a, double b) { return a >= edge && b <= f.W - edge && !(finite(other) && other >= a && other <= b); };
    const double y = f.top() - 14 + dy;
    if (clear(x - 4 - w, x - 4))
      text(p.o, x - 4, y, "note", "end", label);
    else if (clear(x + 4, x + 4 + w))
      text(p.o, x + 4, y, "note", "", label);
    else
      text(p.o, std::max(edge + w, (finite(other) ? std::min(x, other) : x) - 4), y, "note", "end", label);
  };
  // The two labels have different heights, 14 and 28 units down, so they do not overprint each
  // other even when both times are nearly the same.
  marker(x_mean, x_max, "mrca-mean", kGreen, "mean MRCA " + fixed(d.mrca_mean, 0), 14);
  marker(x_max, x_mean, "mrca-max", kVermillion, "largest MRCA " + fixed(d.mrca_max, 0), 28);
  p.o += "</g>\n";
  svg_close(p.o);
  figure_close(p, std::string("Demographic history, back in time from the sample (generation 0): the phases the "
                              "genealogies reach, each shaded, with the individuals per deme drawn as a line (a curve "
                              "along a continuous change of size)") +
                      (log_scale ? ", on a logarithmic scale of 1 + generations since the phases span orders of magnitude"
                                 : "") +
                      "; dashed: the mean and the largest generation of the most recent common ancestor over every "
                      "locus.");
  p.o += "<table class=\"values history\">\n<thead><tr><th>phase</th><th>generations</th><th>lattice</th><th>individuals "
         "per deme</th><th class=\"txt\">kernel</th><th>axial &#963;&#178;</th></tr></thead>\n<tbody>\n";
  for (const HtmlReportEpoch& e : hs) {
    // The first and last sizes of the epoch; the table shows an arrow between them when they
    // differ.
    const double s0 = e.size.empty() ? kNaN : e.size.front().second, s1 = e.size.empty() ? kNaN : e.size.back().second;
    p.o += "<tr><td>" + std::to_string(e.phase) + "</td><td>" + fixed(e.start, 0) + "&#8211;" +
           (finite(e.end) ? fixed(e.end, 0) : std::string()) + "</td><td>" + std::to_string(e.lattice_x) + " &#215; " +
           std::to_string(e.lattice_y) + "</td><td>" + fixed(s0, 0) + (s1 != s0 ? " &#8594; " + fixed(s1, 0) : "") +
           "</td><td class=\"txt\">" + esc(e.kernel) + "</td><td>" + sig(e.sigma2, 4) + "</td></tr>\n";
  }
  p.o += "</tbody>\n</table>\n</section>\n";
}

// ---------------------------------------------------------------- every data set

// Data sets drawn one by one as points up to this count; beyond it the box
// gives their spread and only the values beyond its whiskers are drawn.
constexpr std::size_t kPointsPerBox = 200;
// Below this count quartiles and whiskers would be drawn through the points
// themselves and suggest a spread the data sets cannot show: the points alone.
constexpr std::size_t kFewestForBox = 5;

double quantile(const std::vector<double>& sorted, double q) {
  // Interpolates between the two nearest order statistics. For 1, 2, 4, 8 the quartile q = 0.25
  // falls at position 0.75 and gives 1.75, and the median at 1.5 gives 3. The vector must be
  // sorted and not empty, as the size less one would wrap round.
  const double at = q * static_cast<double>(sorted.size() - 1);
  const auto i = static_cast<std::size_t>(std::floor(at));
  const double f = at - static_cast<double>(i);
  return i + 1 < sorted.size() ? sorted[i] + f * (sorted[i + 1] - sorted[i]) : sorted[i];
}

void spread_figure(Page& p, const HtmlReportSpread& sp) {
  // The number is taken from the position in the input before missing values are dropped, so a
  // tooltip names the right data set even when earlier ones have no value.
  std::vector<std::pair<double, int>> v;  // value, data set
  for (std::size_t i = 0; i < sp.values.size(); ++i)
    if (finite(sp.values[i])) v.push_back({sp.values[i], static_cast<int>(i) + 1});
  if (v.empty()) return;
  std::vector<double> sorted;
  for (const auto& [x, k] : v) sorted.push_back(x);
  std::sort(sorted.begin(), sorted.end());
  const double q1 = quantile(sorted, 0.25), med = quantile(sorted, 0.5), q3 = quantile(sorted, 0.75);
  // Whiskers stop at the last values inside the fences. For 1, 2, 3, 4, 20 the quartiles are 2 and
  // 4, the fences -1 and 7, the whiskers end at 1 and 4, and 20 is drawn as lying outside.
  const double iqr = q3 - q1, lo_fence = q1 - 1.5 * iqr, hi_fence = q3 + 1.5 * iqr;
  double wlo = med, whi = med, mean = 0;
  for (const double x : sorted) {
    if (x >= lo_fence) wlo = std::min(wlo, x);
    if (x <= hi_fence) whi = std::max(whi, x);
    mean += x;
  }
  mean /= static_cast<double>(sorted.size());
  Frame f;
  f.W = 300;
  f.H = 340;
  f.L = 70;
  f.R = 14;
  f.x.lo = 0;
  f.x.hi = 1;
  f.x.ticks.clear();
  // Equal values would leave no height for the axis, so the padding has a lower limit that follows
  // the size of the median.
  const double pad = 0.06 * std::max(sorted.back() - sorted.front(), 1e-6 * std::max(1.0, std::fabs(med)));
  f.y = linear_axis(sorted.front() - pad, sorted.back() + pad, 5);
  figure_open(p, "fig-spread-" + sp.id, "fig box");
  svg_open(p.o, f.W, f.H, "distribution across data sets", true);
  draw_axes(p.o, f, "", sp.label);
  draw_note(p.o, f, std::to_string(v.size()) + " data sets");
  const double xc = f.px(0.5), bw = 46;
  const bool boxed = v.size() >= kFewestForBox;
  if (!boxed) wlo = sorted.front(), whi = sorted.back();  // no point lies beyond whiskers not drawn
  p.o += "<g class=\"marks\">\n";
  if (boxed) {
    p.o += "<path class=\"whisker\" d=\"M" + c2(xc) + " " + c2(f.py(whi)) + "V" + c2(f.py(q3)) + "M" + c2(xc) + " " +
           c2(f.py(q1)) + "V" + c2(f.py(wlo)) + "M" + c2(xc - 12) + " " + c2(f.py(whi)) + "H" + c2(xc + 12) + "M" +
           c2(xc - 12) + " " + c2(f.py(wlo)) + "H" + c2(xc + 12) + "\" stroke=\"" + kInk + "\" stroke-width=\"1.2\" fill=\"none\"/>\n";
    // The height has a floor so that a box whose quartiles coincide still shows as a thin line.
    p.o += "<rect class=\"box\" x=\"" + c2(xc - bw / 2) + "\" y=\"" + c2(f.py(q3)) + "\" width=\"" + c2(bw) + "\" height=\"" +
           c2(std::max(0.5, f.py(q1) - f.py(q3))) + "\" fill=\"#dbe9f6\" stroke=\"" + kInk + "\" stroke-width=\"1.2\"><title>"
           "quartiles " + sig(q1, 4) + ", " + sig(med, 4) + ", " + sig(q3, 4) + "</title></rect>\n";
    p.o += "<line class=\"median\" x1=\"" + c2(xc - bw / 2) + "\" y1=\"" + c2(f.py(med)) + "\" x2=\"" + c2(xc + bw / 2) +
           "\" y2=\"" + c2(f.py(med)) + "\" stroke=\"" + kInk + "\" stroke-width=\"2.2\"/>\n";
  }
  const bool all = v.size() <= kPointsPerBox;
  std::size_t drawn = 0;
  for (const auto& [x, k] : v) {
    const bool outside = x < wlo || x > whi;
    // In a large run only the values beyond the whiskers get a point, and no more than
    // kPointsPerBox of them, which limits the size of the page.
    if (!all && (!outside || drawn >= kPointsPerBox)) continue;
    // A fixed scatter across the box (golden-ratio steps), the same for
    // the same data sets.
    const double jitter = std::fmod(static_cast<double>(k) * 0.6180339887498949, 1.0) - 0.5;
    // Beside a box the points are spread over 36 units to its right; without one they take the
    // middle of the figure.
    const double px = (boxed ? xc + bw / 2 + 28 : xc) + jitter * 36;
    p.o += std::string("<circle class=\"") + (outside ? "ds out" : "ds") + "\" cx=\"" + c2(px) + "\" cy=\"" +
           c2(f.py(x)) + "\" r=\"" + (outside ? "3.6" : "2.6") + "\" fill=\"" + (outside ? kVermillion : kBlue) +
           "\" fill-opacity=\"0.75\"><title>data set " + std::to_string(k) + ": " + sig(x, 5) + "</title></circle>\n";
    ++drawn;
  }
  p.o += "</g>\n";
  svg_close(p.o);
  // sp.label goes into the caption and the axis title without escaping, so it has to arrive as
  // markup.
  std::string cap = sp.label + " across the data sets: median " + sig(med, 4) + ", mean " + sig(mean, 4);
  if (!boxed) {
    figure_close(p, cap + "; points: every data set (too few for quartiles, so no box is drawn).");
    return;
  }
  cap += "; box: quartiles, whiskers: the furthest values within 1.5 times the interquartile range";
  cap += all ? "; points: every data set (red beyond the whiskers)."
             : "; points: only the data sets beyond the whiskers (more than " + std::to_string(kPointsPerBox) +
                   " data sets).";
  figure_close(p, cap);
}

void spread_section(Page& p, const HtmlReportData& d) {
  bool any = false;
  // One finite value in any of the statistics opens the section. spread_figure makes the same test
  // for itself, so a statistic without values is passed over.
  for (const HtmlReportSpread& sp : d.spreads)
    any = any || std::any_of(sp.values.begin(), sp.values.end(), [](double v) { return finite(v); });
  if (!any) return;
  p.o += "<section id=\"data-sets\">\n<h2>Every data set</h2>\n<p class=\"lead\">Each statistic of the run, data set by "
         "data set, so that a data set out of line shows (its number in the tooltip).";
  if (!d.data_set_note.empty()) p.o += " " + esc(d.data_set_note);
  p.o += "</p>\n<div class=\"boxes\">\n";
  for (const HtmlReportSpread& sp : d.spreads) spread_figure(p, sp);
  p.o += "</div>\n</section>\n";
}

// ---------------------------------------------------------------- style

constexpr const char* kStyle = R"(
:root { color-scheme: light; }
* { box-sizing: border-box; }
body { margin: 0; background: #f4f4f2; color: #1a1a1a;
  font-family: "Helvetica Neue", Helvetica, Arial, "Liberation Sans", "DejaVu Sans", sans-serif;
  font-size: 15px; line-height: 1.45; }
header { background: #1f2a36; color: #fff; padding: 22px 32px 18px; }
header h1 { margin: 0; font-size: 26px; font-weight: 600; letter-spacing: 0.01em; }
header p { margin: 4px 0 0; color: #c9d3dd; font-size: 15px; }
main { max-width: 1240px; margin: 0 auto; padding: 8px 28px 40px; }
section { background: #fff; border: 1px solid #dcdcd8; border-radius: 6px; margin: 18px 0; padding: 14px 22px 18px; }
h2 { font-size: 19px; margin: 2px 0 10px; font-weight: 600; border-bottom: 2px solid #1f2a36; padding-bottom: 4px; }
h3 { font-size: 15px; margin: 14px 0 6px; }
p.lead { margin: 4px 0 10px; }
.cards { display: flex; flex-wrap: wrap; gap: 12px; }
.card { border: 1px solid #dcdcd8; border-radius: 5px; padding: 8px 16px; min-width: 150px; background: #fafaf8; }
.clabel { font-size: 12.5px; color: #555; text-transform: uppercase; letter-spacing: 0.04em; }
.cvalue { font-size: 24px; font-weight: 600; font-variant-numeric: tabular-nums; }
.unit { font-size: 13px; font-weight: 400; color: #555; }
.grid { display: grid; grid-template-columns: repeat(auto-fill, minmax(520px, 1fr)); gap: 10px 26px; align-items: start; }
figure { margin: 6px 0; }
figcaption { font-size: 13px; color: #333; margin-top: 2px; }
svg.chart { display: block; width: 100%; height: auto; font-family: inherit; }
svg.chart text { fill: #1a1a1a; }
svg.chart .tick { font-size: 12.5px; fill: #333; font-variant-numeric: tabular-nums; }
svg.chart .atitle { font-size: 14px; }
svg.chart .sub { font-size: 10px; }
svg.chart .legend { font-size: 12.5px; }
svg.chart .note { font-size: 12.5px; fill: #333; }
svg.chart .value { font-size: 10.5px; fill: #333; }
svg.chart .inset-title { font-size: 11px; fill: #555; }
svg.chart .itick { font-size: 10.5px; fill: #333; }
svg.chart .sup { font-size: 8px; }
svg.chart .cellv { font-size: 10px; fill: #1a1a1a; }
svg.chart .cellv.light { fill: #fff; }
svg.chart .popno { font-size: 9.5px; fill: #1a1a1a; }
.boxes { display: grid; grid-template-columns: repeat(auto-fill, minmax(260px, 1fr)); gap: 10px 26px; align-items: start; }
table { border-collapse: collapse; font-size: 13.5px; font-variant-numeric: tabular-nums; }
th, td { padding: 3px 12px 3px 0; text-align: left; border-bottom: 1px solid #e6e6e2; vertical-align: top; }
th { font-weight: 600; border-bottom: 1.5px solid #999; }
table.values { margin: 4px 0 10px; }
table.values td:not(:first-child), table.values th:not(:first-child) { text-align: right; padding-left: 14px; }
table.values td.txt, table.values th.txt { text-align: left; }
table.ibd td:first-child, table.ibd th:first-child { white-space: nowrap; }
table.settings { min-width: 60%; }
table.settings td:first-child { color: #444; white-space: nowrap; }
table.settings td:last-child { word-break: break-word; }
pre.summary { background: #fafaf8; border: 1px solid #e2e2de; padding: 10px 12px; font-size: 12.5px;
  overflow-x: auto; white-space: pre-wrap; }
footer { color: #666; font-size: 12px; text-align: center; padding: 0 0 24px; }
@media print {
  @page { size: A4; margin: 14mm 12mm; }
  * { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
  body { background: #fff; font-size: 10pt; }
  header { background: #fff; color: #000; padding: 0 0 6pt; border-bottom: 1.5pt solid #000; }
  header p { color: #333; }
  main { max-width: none; padding: 0; }
  section { border: none; border-radius: 0; padding: 0; margin: 10pt 0 0; }
  h2 { font-size: 13pt; break-after: avoid; }
  .grid { display: block; }
  figure { break-inside: avoid; margin: 6pt auto 10pt; max-width: 165mm; }
  table, tr, pre { break-inside: avoid; }
  table { font-size: 8.5pt; }
  th, td { padding: 2pt 6pt 2pt 0; }
  .card { padding: 4pt 8pt; min-width: 0; }
  .cvalue { font-size: 15pt; }
  footer { display: none; }
}
)";

}  // namespace

std::string render_html_report(const HtmlReportData& data) {
  Page p;
  // Reserves 64 KiB at the start, which saves repeated growth as the sections append.
  p.o.reserve(1 << 16);
  p.o += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>Gridelle report";
  if (!data.title.empty()) p.o += " &#8212; " + esc(data.title);
  p.o += "</title>\n<style>" + std::string(kStyle) + "</style>\n</head>\n<body>\n<header>\n<h1>Gridelle simulation report</h1>\n";
  if (!data.title.empty()) p.o += "<p>" + esc(data.title) + "</p>\n";
  p.o += "</header>\n<main>\n";
  // The order of these calls is the order of the page and of the figure numbers. Each section
  // closes the elements it opens, so one can be moved or left out without touching the others.
  run_section(p, data);
  record_section(p, data);
  design_section(p, data);
  history_section(p, data);
  dispersal_section(p, data);
  ibd_section(p, data);
  regression_section(p, data);
  realised_section(p, data);
  spread_section(p, data);
  loci_section(p, data);
  settings_section(p, data);
  p.o += "</main>\n<footer>Written by Gridelle. Self-contained page: no script, no external resource.</footer>\n"
         "</body>\n</html>\n";
  // p.o is a member of a local object and not a local itself, so without the move the whole page
  // would be copied on return.
  return std::move(p.o);
}

void render_html_report(std::ostream& out, const HtmlReportData& data) {
  // The page is complete in memory before the stream receives any of it.
  out << render_html_report(data);
}

}  // namespace gridelle
