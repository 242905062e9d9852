#pragma once
// The laws of the continuous change of the deme size over a phase
// (ContinuousDemeSizeVariation<p>), one row of kGrowthLaws each: the word of
// the settings, the label of the run's page, whether the change needs the
// next phase to begin, how the checks derive its parameters, and the size it
// gives t generations into the phase. The genealogy and the run's page both
// take the size from size_at, so that the page draws what the simulation did.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

namespace gridelle {

enum class GrowthLaw : std::uint8_t { None, Linear, Exponential, Logistic };

// The continuous change of the node size over a phase p <= 2, from its own
// size at its start Gn(p) towards the size of phase p + 1 at Gn(p + 1);
// derived by the checks (only for a phase that lasts: Gn(p + 1) > Gn(p)).
struct SizeChange {
  GrowthLaw mode = GrowthLaw::None;  // ContinuousDemeSizeVariation<p>
  int growthStart = 0;      // Gn(p)
  int startingSize = 0;     // linear, exponential: Ind_Per_Pop<p>
  double growthRate = 0;    // linear: nodes per generation; exponential: per generation
  double KLogistic = 0;     // logistic: Ind_Per_Pop<p+1>
  double P0Logistic = 0;    // logistic: Ind_Per_Pop<p>
  double LogisticGrowthRate = 0;
  // Linear with Linear_Size_Change_Rate=Exact: the size is exact_linear_size
  // (growthRate is then the real-valued rate, for the messages).
  bool exactRate = false;
  int targetSize = 0;  // Ind_Per_Pop<p+1>
  int span = 0;        // Gn(p + 1) - Gn(p), at least 1
  // The largest size a deme may hold with the run's ploidy: a size beyond it
  // (or below 0) is held at the bound.
  int largest_size = std::numeric_limits<int>::max();
};

// The node size t generations after the start of a linear change with
// Linear_Size_Change_Rate=Exact: D + (Dn - D) t / L (D = startingSize,
// Dn = targetSize, L = span) rounded to the nearest whole number, a half
// rounded up, and never below 1. Computed in whole numbers (|Dn - D| t <
// 2^62), so that every generation's size is exact.
inline int exact_linear_size(const SizeChange& c, long long t) {
  const long long span = c.span;
  const long long change = (static_cast<long long>(c.targetSize) - c.startingSize) * t;
  long long q = change / span;  // rounded towards 0 ...
  long long r = change % span;
  if (r < 0) {  // ... then down
    --q;
    r += span;
  }
  if (2 * r >= span) ++q;
  const long long size = c.startingSize + q;
  return size < 1 ? 1 : static_cast<int>(size);
}

// What the checks derive a change from: its phase, the generations where it
// starts and ends (Gn(p), Gn(p + 1)), the sizes at both ends (Ind_Per_Pop<p>,
// Ind_Per_Pop<p+1>) and the settings of the laws.
struct GrowthPhase {
  int phase = 0;
  int start = 0;
  int end = 0;
  int size = 0;
  int target_size = 0;
  bool exact_linear = false;    // Linear_Size_Change_Rate=Exact
  double logistic_rate = 0;     // LogisticGrowthRate<p>
};

struct GrowthLawTraits {
  GrowthLaw law;
  std::string_view word;   // ContinuousDemeSizeVariation<p>=<word> (any case)
  std::string_view label;  // the run's page: "<label> change towards Ind_Per_Pop<p+1> = ..."
  // The change runs from the phase's size to the next phase's and so needs
  // Gn(p + 1) to be given (a logistic change tends to its size for ever).
  bool needs_end;
  // Sets the law's parameters of c (growthStart and mode are set already).
  void (*derive)(SizeChange& c, const GrowthPhase& p);
  // The size t generations after the start of the change, rounded down.
  double (*size)(const SizeChange& c, double t);
};

namespace growth_detail {

inline void derive_none(SizeChange&, const GrowthPhase&) {}
inline double size_none(const SizeChange& c, double) { return c.startingSize; }

inline void derive_linear(SizeChange& c, const GrowthPhase& p) {
  c.growthRate = static_cast<double>((p.target_size - p.size) / (p.end - p.start));
  c.startingSize = p.size;
  if (p.exact_linear) {
    c.exactRate = true;
    c.targetSize = p.target_size;
    c.span = p.end - p.start;
    c.growthRate = (static_cast<double>(p.target_size) - p.size) / c.span;
  }
}
inline double size_linear(const SizeChange& c, double t) {
  if (c.exactRate) return exact_linear_size(c, static_cast<long long>(std::floor(t)));
  return std::floor(c.startingSize + c.growthRate * t);
}

inline void derive_exponential(SizeChange& c, const GrowthPhase& p) {
  if (p.phase == 0) {
    // The rate of phase 0 is taken from a single-precision ratio, over the
    // generations from 0.
    const float ratio = static_cast<float>(static_cast<double>(p.target_size) / p.size);
    c.growthRate = static_cast<double>(std::log(ratio)) / p.end;
  } else {
    c.growthRate = std::log(static_cast<double>(p.target_size) / p.size) / (p.end - p.start);
  }
  c.startingSize = p.size;
}
inline double size_exponential(const SizeChange& c, double t) {
  return std::floor(c.startingSize * std::exp(c.growthRate * t));
}

inline void derive_logistic(SizeChange& c, const GrowthPhase& p) {
  c.KLogistic = p.target_size;
  c.P0Logistic = p.size;
  c.LogisticGrowthRate = p.logistic_rate;
}
inline double size_logistic(const SizeChange& c, double t) {
  return std::floor(c.KLogistic /
                    (((c.KLogistic - c.P0Logistic) / c.P0Logistic) * std::exp(-c.LogisticGrowthRate * t) + 1));
}

}  // namespace growth_detail

// In the order of GrowthLaw.
inline constexpr auto kGrowthLaws = std::to_array<GrowthLawTraits>({
    {GrowthLaw::None, "False", "", false, growth_detail::derive_none, growth_detail::size_none},
    {GrowthLaw::Linear, "Linear", "linear", true, growth_detail::derive_linear, growth_detail::size_linear},
    {GrowthLaw::Exponential, "Exponential", "exponential", true, growth_detail::derive_exponential,
     growth_detail::size_exponential},
    {GrowthLaw::Logistic, "Logistic", "logistic", false, growth_detail::derive_logistic,
     growth_detail::size_logistic},
});

constexpr bool growth_laws_in_order() {
  for (std::size_t i = 0; i < kGrowthLaws.size(); ++i)
    if (static_cast<std::size_t>(kGrowthLaws[i].law) != i) return false;
  return true;
}
static_assert(growth_laws_in_order(), "kGrowthLaws follows the order of GrowthLaw");

constexpr const GrowthLawTraits& growth_law(GrowthLaw law) { return kGrowthLaws[static_cast<std::size_t>(law)]; }

// The size the change c gives t generations after its start, rounded down.
inline double size_at(const SizeChange& c, double t) { return growth_law(c.mode).size(c, t); }

// size_at as a number of individuals: a size below 0 is 0 and one beyond
// c.largest_size is c.largest_size (a logistic change with a negative rate
// towards a smaller size passes through infinity, then below 0).
inline int deme_size_at(const SizeChange& c, double t) {
  const double size = size_at(c, t);
  if (!(size > 0)) return 0;  // NaN too
  if (size >= c.largest_size) return c.largest_size;
  return static_cast<int>(size);
}

}  // namespace gridelle
