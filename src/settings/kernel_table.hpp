#pragma once
// The dispersal kernels of Dispersal_Distribution<p>, one row each: the
// code, what the kernel is in words, the phase keywords it reads, how far
// it moves on a lattice, how its moments are taken and what the run summary
// says of it. The settings reader, the checks, the priors, the study
// warnings, the run summary and the report page all read these rows; the
// build of each kernel's distribution (build_axial_kernel) is the one switch over
// the codes, as that is where the kernels differ.
//
// A new kernel: an enumerator, its row in kKernels (and a row in
// kKernelParameters with a field of KernelParameters for each parameter of
// its own), and its case in build_axial_kernel.
#include <array>
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <optional>
#include <span>
#include <string>

namespace gridelle {

// Dispersal_Distribution<p>: the kernel. The underlying value is the
// settings file's code.
enum class KernelCode : char {
  Builtin0 = '0',  // built-in truncated Pareto, sigma^2 4
  Nearest1 = '1',  // nearest neighbours, 1/3 stay
  Pareto2 = '2',   // built-in Pareto kernels '2' .. '9'
  Pareto3 = '3',
  Pareto4 = '4',
  Pareto5 = '5',
  Pareto6 = '6',
  Pareto7 = '7',
  Pareto8 = '8',
  Pareto9 = '9',
  NearestA = 'a',       // nearest neighbours, 2/3 stay
  NearestB = 'b',       // nearest neighbours with rate emigration_rate
  Pareto = 'P',         // Pareto with emigration_rate and Pareto_Shape
  Geometric = 'g',      // geometric with emigration_rate and Geometric_Shape
  GeometricWide = 'f',  // geometric normalised over the lattice
  Sichel = 'S',         // Sichel mixture
};

constexpr char code_char(KernelCode k) { return static_cast<char>(k); }

// The settings of a phase that the kernels read (keywords with the phase
// digit). The phase settings, the values of the current phase and the run
// summary's input each hold one set.
struct KernelParameters {
  double emigration_rate = 0;  // Total_Emigration_Rate<p>
  int DX_max = 0;           // disp_max<p>
  double Pareto_Shape = 0;  // Pareto_Shape<p>
  double GeoG = 0;          // Geometric_Shape<p>
  double Sichel_Gamma = 0;  // Sichel_Gamma<p>
  double Sichel_Xi = 0;     // Sichel_Xi<p>
  double Sichel_Omega = 0;  // Sichel_Omega<p>
};

// The parameters, in the order of kKernelParameters.
enum class KernelParameter {
  EmigrationRate,
  Range,  // read only with Total_Range_Dispersal=true
  ParetoShape,
  GeometricShape,
  SichelGamma,
  SichelXi,
  SichelOmega,
};

inline constexpr double kUnbounded = std::numeric_limits<double>::infinity();

struct KernelParameterTraits {
  KernelParameter parameter = KernelParameter::EmigrationRate;
  const char* keyword = "";  // the phase digit follows
  // The value: a real, or a whole number.
  double KernelParameters::*real = nullptr;
  int KernelParameters::*whole = nullptr;
  // The settings checks refuse a value outside [low, high], with the text
  // that follows "Keyword<p>=v with Dispersal_Distribution<p>=c"; nothing is
  // checked when `checked` is false. A kernel that reads the parameter with
  // `open` refuses the two ends as well, with open_refusal.
  bool checked = false;
  double low = -kUnbounded;
  double high = kUnbounded;
  const char* refusal = "";
  const char* open_refusal = "";
  // Whether a priors file may draw it, and the values it may draw
  // (prior_low < v when prior_low_open, else prior_low <= v; v <= prior_high),
  // in words for the messages.
  bool drawn = false;
  double prior_low = -kUnbounded;
  double prior_high = kUnbounded;
  bool prior_low_open = false;
  const char* prior_text = "";
};

// In the order of the settings reader's keyword table.
inline constexpr KernelParameterTraits kKernelParameters[] = {
    {.parameter = KernelParameter::EmigrationRate,
     .keyword = "Total_Emigration_Rate",
     .real = &KernelParameters::emigration_rate,
     .checked = true,
     .low = 0,
     .high = 1,
     .refusal = " is not a probability (between 0 and 1);",
     .drawn = true,
     .prior_low = 0,
     .prior_high = 1,
     .prior_text = "0 to 1"},
    {.parameter = KernelParameter::Range,
     .keyword = "disp_max",
     .whole = &KernelParameters::DX_max,
     .checked = true,
     .low = 0,
     .high = std::numeric_limits<int>::max(),
     .refusal = " is negative; it is a distance in nodes;",
     .drawn = true,
     .prior_low = 0,
     .prior_high = std::numeric_limits<int>::max(),
     .prior_text = "0 to 2147483647"},
    {.parameter = KernelParameter::ParetoShape,
     .keyword = "Pareto_Shape",
     .real = &KernelParameters::Pareto_Shape,
     .drawn = true,
     .prior_text = "any number"},
    {.parameter = KernelParameter::GeometricShape,
     .keyword = "Geometric_Shape",
     .real = &KernelParameters::GeoG,
     .checked = true,
     .low = 0,
     .high = 1,
     .refusal = " is not between 0 and 1;",
     .open_refusal = ": this kernel needs a shape strictly between 0 and 1;",
     .drawn = true,
     .prior_low = 0,
     .prior_high = 1,
     .prior_text = "0 to 1"},
    {.parameter = KernelParameter::SichelGamma,
     .keyword = "Sichel_Gamma",
     .real = &KernelParameters::Sichel_Gamma,
     .drawn = true,
     .prior_high = 0,
     .prior_text = "0 or less"},
    {.parameter = KernelParameter::SichelXi,
     .keyword = "Sichel_Xi",
     .real = &KernelParameters::Sichel_Xi,
     .drawn = true,
     .prior_text = "any number"},
    {.parameter = KernelParameter::SichelOmega,
     .keyword = "Sichel_Omega",
     .real = &KernelParameters::Sichel_Omega,
     .drawn = true,
     .prior_text = "any number"},
};

constexpr const KernelParameterTraits& parameter_traits(KernelParameter p) {
  return kKernelParameters[static_cast<std::size_t>(p)];
}

// The value of parameter p in `k` (a whole number as a real).
constexpr double parameter_value(const KernelParameters& k, KernelParameter p) {
  const KernelParameterTraits& t = parameter_traits(p);
  return t.whole != nullptr ? static_cast<double>(k.*t.whole) : k.*t.real;
}

// A parameter a kernel reads; `open`: the ends of its checked range are
// refused too.
struct KernelRead {
  KernelParameter parameter = KernelParameter::EmigrationRate;
  bool open = false;
};

// The parameters of a kernel, in the order the report page and the
// messages list them.
class KernelReads {
 public:
  constexpr KernelReads() = default;
  constexpr KernelReads(std::initializer_list<KernelRead> reads) {
    for (const KernelRead& r : reads) items_[count_++] = r;
  }
  constexpr const KernelRead* begin() const { return items_.data(); }
  constexpr const KernelRead* end() const { return items_.data() + count_; }
  constexpr bool contains(KernelParameter p) const {
    for (const KernelRead& r : *this)
      if (r.parameter == p) return true;
    return false;
  }

 private:
  std::array<KernelRead, 4> items_{};
  std::size_t count_ = 0;
};

// Range of a kernel on a lattice, as its build sets it: the final dx_max,
// dy_max and the number of axial_kernel entries, in 64 bits (the run's size checks
// compute every table from it before the run). A phase without a kernel (a
// code the program has none for) has no range.
struct WideDispersalRange {
  bool known = false;
  long long dx_max = 0;
  long long dy_max = 0;
  long long axial_kernel_size = 0;
};

// The range rules, on a lattice of X by Y nodes; DX_max is disp_max<p>.
using RangeRule = WideDispersalRange (*)(bool total_disp, long long DX_max, long long X, long long Y);

// `fixed` with Total_Range_Dispersal, otherwise what the lattice allows.
template <long long fixed>
constexpr WideDispersalRange fixed_or_lattice(bool total_disp, long long, long long X, long long Y) {
  WideDispersalRange r;
  if (total_disp) {
    r.dx_max = r.dy_max = fixed;
  } else {
    r.dx_max = X - 1;
    r.dy_max = X - 1 < Y - 1 ? X - 1 : Y - 1;
  }
  r.axial_kernel_size = r.dx_max + 1;
  return r;
}

// disp_max with Total_Range_Dispersal, otherwise what the lattice allows.
constexpr WideDispersalRange disp_max_or_lattice(bool total_disp, long long DX_max, long long X,
                                                 long long Y) {
  WideDispersalRange r;
  if (total_disp) {
    r.dx_max = r.dy_max = DX_max;
  } else {
    r.dx_max = X - 1;
    r.dy_max = X - 1 < Y - 1 ? X - 1 : Y - 1;
  }
  r.axial_kernel_size = r.dx_max + 1;
  return r;
}

// The nearest neighbours only.
constexpr WideDispersalRange one_node(bool, long long, long long, long long) {
  WideDispersalRange r;
  r.dx_max = r.dy_max = 1;
  r.axial_kernel_size = 2;
  return r;
}

// A Pareto form on every `step`-th node: `steps` steps with the total
// range, otherwise as many as the lattice allows; the entries come in runs
// of `step`.
template <long long step, long long steps>
constexpr WideDispersalRange stepped(bool total_disp, long long, long long X, long long Y) {
  WideDispersalRange r;
  long long dd;
  if (total_disp) {
    dd = steps;
    r.dy_max = 48;
  } else {
    dd = X - 1;
    r.dy_max = step * dd < Y - 1 ? step * dd : Y - 1;
  }
  r.dx_max = step * dd;
  r.axial_kernel_size = step * dd + step;
  return r;
}

// The Sichel mixture's range: nothing is subtracted from the lattice size.
constexpr WideDispersalRange disp_max_or_whole_lattice(bool total_disp, long long DX_max, long long X,
                                                       long long Y) {
  WideDispersalRange r;
  if (total_disp) {
    r.dx_max = r.dy_max = DX_max;
  } else {
    r.dx_max = X;
    r.dy_max = X < Y ? X : Y;
  }
  r.axial_kernel_size = r.dx_max + 1;
  return r;
}

// Moments of the axial dispersal distribution.
struct DispersalMoments {
  long double checksum = 0;  // axial_kernel[0] + 2 sum axial_kernel[k]
  long double sig = 0;       // axial variance, sum 2 k^2 axial_kernel[k]
  long double kurt = 0;      // K4 / sig^2 - 3, K4 = sum 2 k^4 axial_kernel[k]
};

// The moment rules, on axial_kernel[0 .. dx_max].
using MomentsRule = void (*)(std::span<const long double> axial_kernel, int dx_max, DispersalMoments& m);
// Every distance; recomputes all three.
void moments_of_every_distance(std::span<const long double> axial_kernel, int dx_max, DispersalMoments& m);
// The multiples of 3 only, and the checksum left as it was (the caller's
// value from the previous build).
void moments_of_every_third_distance(std::span<const long double> axial_kernel, int dx_max,
                                     DispersalMoments& m);

// The block of the run summary (simul_pars.txt) that describes the kernel.
enum class SummaryBlock {
  Pareto,            // M and the shape n, then the moments
  StayRate,          // the emigration rate alone, then the moments
  Geometric,         // the immigration rates, the shape and the distribution
  LatticeGeometric,  // the same normalised over the lattice, then the Pareto block
  Sichel,            // the mixture's parameters and its closed-form variance
};

// A number of the run summary: a constant, a parameter's value, or NA.
struct ReportNumber {
  enum Kind { Constant, Parameter, NotAvailable } kind = Constant;
  double constant = 0;
  KernelParameter parameter = KernelParameter::EmigrationRate;
};
constexpr ReportNumber fixed_number(double v) { return {ReportNumber::Constant, v}; }
constexpr ReportNumber number_of(KernelParameter p) { return {ReportNumber::Parameter, 0, p}; }
constexpr ReportNumber no_number() { return {ReportNumber::NotAvailable}; }

// The built-in truncated Pareto kernels: `no_move` is axial_kernel[0] (repeated
// over the first `step` entries), M the emigration rate of the Pareto part,
// n its shape; step 0 for every other kernel.
struct BuiltinPareto {
  double no_move = 0;
  double M = 0;
  double n = 0;
  int step = 0;
};

// Code '0': 0.7, 0.06, 0.03, then a Pareto tail of shape kCode0Shape; its
// emigration rate is kCode0M.
inline constexpr double kCode0M = 0.3;
inline constexpr double kCode0Shape = 2.51829;

struct KernelTraits {
  KernelCode code = KernelCode::Builtin0;
  const char* description = "";  // the report page's label
  KernelReads reads{};           // the parameters it reads
  RangeRule range = nullptr;
  MomentsRule moments = moments_of_every_distance;
  SummaryBlock summary = SummaryBlock::Pareto;
  ReportNumber summary_M{};  // "axial Dispersal proba"
  ReportNumber summary_n{};  // "Pareto param n"
  BuiltinPareto builtin{};
};

// A built-in Pareto kernel: its build and its run summary read the same
// constants.
constexpr KernelTraits builtin_kernel(KernelCode code, const char* description, RangeRule range,
                                      BuiltinPareto b, MomentsRule moments = moments_of_every_distance) {
  return {.code = code,
          .description = description,
          .range = range,
          .moments = moments,
          .summary_M = fixed_number(b.M),
          .summary_n = fixed_number(b.n),
          .builtin = b};
}

// In the order the messages list the codes.
inline constexpr KernelTraits kKernels[] = {
    {.code = KernelCode::Builtin0,
     .description = "built-in Pareto kernel",
     .range = fixed_or_lattice<15>,
     .summary_M = fixed_number(kCode0M),
     .summary_n = fixed_number(kCode0Shape)},
    {.code = KernelCode::Nearest1,
     .description = "stepping stone, 1/3 each way",
     .range = one_node,
     .summary_M = fixed_number(2.0 / 3.0),
     .summary_n = no_number()},
    builtin_kernel(KernelCode::Pareto2, "built-in Pareto kernel", fixed_or_lattice<49>,
                   {0.400015, 0.599985, 3.79809435, 1}),
    builtin_kernel(KernelCode::Pareto3, "built-in Pareto kernel", fixed_or_lattice<48>,
                   {0.4, 0.6, 1.246085, 1}),
    builtin_kernel(KernelCode::Pareto4, "built-in Pareto kernel on void nodes", stepped<2, 24>,
                   {0.824095, 1.0 - 0.824095, 4.1078739681, 2}),
    builtin_kernel(KernelCode::Pareto5, "built-in Pareto kernel on void nodes", stepped<3, 16>,
                   {0.913378, 1.0 - 0.913378, 4.43153111547, 3}, moments_of_every_third_distance),
    builtin_kernel(KernelCode::Pareto6, "built-in Pareto kernel", fixed_or_lattice<48>,
                   {0.280674, 0.719326, 2.0334337244, 1}),
    builtin_kernel(KernelCode::Pareto7, "built-in Pareto kernel", fixed_or_lattice<49>,
                   {0.297496, 0.702504, 2.313010658, 1}),
    builtin_kernel(KernelCode::Pareto8, "built-in Pareto kernel on void nodes", stepped<3, 16>,
                   {0.678842, 1.0 - 0.678842, 4.1598694692, 3}, moments_of_every_third_distance),
    builtin_kernel(KernelCode::Pareto9, "built-in Pareto kernel", fixed_or_lattice<48>,
                   {0.299987, 0.700013, 2.74376568, 1}),
    {.code = KernelCode::NearestA,
     .description = "stepping stone, 1/6 each way",
     .range = one_node,
     .summary = SummaryBlock::StayRate,
     .summary_M = fixed_number(0),
     .summary_n = fixed_number(0)},
    {.code = KernelCode::NearestB,
     .description = "stepping stone",
     .reads = {{KernelParameter::EmigrationRate}},
     .range = one_node,
     .summary = SummaryBlock::StayRate,
     .summary_M = number_of(KernelParameter::EmigrationRate),
     .summary_n = fixed_number(0)},
    {.code = KernelCode::Geometric,
     .description = "geometric kernel",
     .reads = {{KernelParameter::EmigrationRate},
               {KernelParameter::GeometricShape},
               {KernelParameter::Range}},
     .range = disp_max_or_lattice,
     .summary = SummaryBlock::Geometric},
    {.code = KernelCode::GeometricWide,
     .description = "geometric kernel, lattice-wide",
     .reads = {{KernelParameter::EmigrationRate},
               {KernelParameter::GeometricShape, true},
               {KernelParameter::Range}},
     .range = disp_max_or_lattice,
     .summary = SummaryBlock::LatticeGeometric,
     .summary_M = number_of(KernelParameter::EmigrationRate),
     .summary_n = number_of(KernelParameter::GeometricShape)},
    {.code = KernelCode::Pareto,
     .description = "Pareto kernel",
     .reads = {{KernelParameter::EmigrationRate},
               {KernelParameter::ParetoShape},
               {KernelParameter::Range}},
     .range = disp_max_or_lattice,
     .summary_M = number_of(KernelParameter::EmigrationRate),
     .summary_n = number_of(KernelParameter::ParetoShape)},
    {.code = KernelCode::Sichel,
     .description = "Sichel mixture",
     .reads = {{KernelParameter::SichelGamma},
               {KernelParameter::SichelXi},
               {KernelParameter::SichelOmega},
               {KernelParameter::Range}},
     .range = disp_max_or_whole_lattice,
     .summary = SummaryBlock::Sichel},
};

// The row of the code of a settings file, none for a code the program has
// no kernel for.
constexpr const KernelTraits* find_kernel(char c) {
  for (const KernelTraits& k : kKernels)
    if (code_char(k.code) == c) return &k;
  return nullptr;
}

// Every enumerator has its row: the code of each row is its own, and each
// enumerator is found (checked below for every code in the table; a new
// enumerator without a row is caught by the switch of build_axial_kernel).
constexpr bool kernel_rows_are_distinct() {
  for (const KernelTraits& k : kKernels)
    if (find_kernel(code_char(k.code)) != &k) return false;
  for (std::size_t i = 0; i < std::size(kKernelParameters); ++i)
    if (static_cast<std::size_t>(kKernelParameters[i].parameter) != i) return false;
  return true;
}
static_assert(kernel_rows_are_distinct(), "one row per kernel code, parameters in their enum's order");

constexpr const KernelTraits& kernel_traits(KernelCode code) { return *find_kernel(code_char(code)); }

constexpr std::optional<KernelCode> kernel_code_of(char c) {
  const KernelTraits* k = find_kernel(c);
  if (k == nullptr) return std::nullopt;
  return k->code;
}

// What the kernel is, in words (the run report's phase labels).
constexpr const char* kernel_description(KernelCode code) { return kernel_traits(code).description; }

// Kernels whose emigration rate is Total_Emigration_Rate<p>.
constexpr bool reads_emigration_rate(KernelCode k) {
  return kernel_traits(k).reads.contains(KernelParameter::EmigrationRate);
}

// Kernels whose range is disp_max<p> when Total_Range_Dispersal is true.
constexpr bool reads_disp_max(KernelCode k) { return kernel_traits(k).reads.contains(KernelParameter::Range); }

// The range of `code` on an X by Y lattice; not known without a code.
WideDispersalRange wide_dispersal_range(std::optional<KernelCode> code, bool total_disp, long long DX_max,
                                        long long X, long long Y);

// The codes in words, for the message that refuses another:
// "0 to 9, a, b, g, f, P or S".
std::string kernel_codes_text();

}  // namespace gridelle
