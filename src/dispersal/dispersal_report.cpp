/*
 * Writes the text summary of a dispersal kernel: its probabilities, moments, per-deme immigration
 * rates and the regression slopes expected from D sigma2. The kernel's traits pick one block, or
 * the lattice geometric block followed by the common one. The common block prints moments held in
 * the input, so compute_dispersal_moments has to run before it, whereas the Sichel block derives
 * its variance from its own parameters. The geometric blocks sum the axial table over the lattice
 * through deme_immigration_sums, which geometric_uncorrected_rates also uses to prepare rates
 * before a correction. Narrowing to float or double at intermediate steps affects the printed
 * digits.
 */
#include "dispersal/dispersal_report.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <ostream>
#include <stdexcept>
#include <string>

#include "dispersal/sichel.hpp"

namespace gridelle {
namespace {

using LD = long double;

constexpr double kTwoPi = 6.283185307179586;

// Puts a stream in its default number formatting for the lines written
// through it and restores its previous state afterwards.
class DefaultFormat {
 public:
  // The initializers read the stream's state before the body overwrites it. Assigning the whole
  // flag set, rather than adding to it, also clears any fixed or scientific mode left by the
  // caller.
  explicit DefaultFormat(std::ostream& os)
      : os_(os), flags_(os.flags()), precision_(os.precision()), fill_(os.fill()) {
    os_.flags(std::ios_base::skipws | std::ios_base::dec);
    os_.precision(6);
    os_.fill(' ');
  }
  // Runs on every way out of the scope, including the early returns of write_dispersal_summary and
  // an exception unwinding through it.
  ~DefaultFormat() {
    os_.flags(flags_);
    os_.precision(precision_);
    os_.fill(fill_);
  }
  DefaultFormat(const DefaultFormat&) = delete;
  DefaultFormat& operator=(const DefaultFormat&) = delete;

 private:
  std::ostream& os_;
  std::ios_base::fmtflags flags_;
  std::streamsize precision_;
  char fill_;
};

// Entries 0..dx_max must exist, so dx_max = 20 needs 21 values. The sign test has to come first:
// -1 cast to size_t and incremented wraps to 0, which a table of any length would satisfy.
void require(std::span<const long double> table, int dx_max, const char* what) {
  if (dx_max < 0 || table.size() < static_cast<std::size_t>(dx_max) + 1) {
    throw std::invalid_argument(std::string("dispersal report: table too short: ") + what);
  }
}

// M and n of the common block, by model code.
struct KernelParams {
  LD M = 0;
  LD n = 0;
  bool n_na = false;  // code '1' has no shape: written as NA
};

// Resolves one M or n entry of the kernel traits: a fixed constant, or a parameter looked up in
// the input. The 0 for NotAvailable is only a filler; for n, the n_na flag makes the writer print
// NA in its place.
LD report_number(const ReportNumber& r, const DispersalReportInput& in) {
  switch (r.kind) {
    case ReportNumber::Constant: return r.constant;
    case ReportNumber::Parameter: return parameter_value(in, r.parameter);
    case ReportNumber::NotAvailable: return 0;
  }
  return 0;
}

// The missing shape is recognised from the kind of the traits entry, not from its value, so a real
// n of 0 is still printed as a number.
KernelParams kernel_params(const DispersalReportInput& in) {
  const KernelTraits& k = kernel_traits(in.dispersal_kernel);
  return {report_number(k.summary_M, in), report_number(k.summary_n, in),
          k.summary_n.kind == ReportNumber::NotAvailable};
}

// Rates laid out as the lattice: one line of all values in one dimension
// (no line end), one line per x in two.
void write_rate_rows(std::ostream& os, std::span<const double> rate, int lattice_x, int lattice_y,
                     bool two_d) {
  // A caller that wants the one-dimensional line closed must write the line end itself.
  if (!two_d) {
    for (double r : rate) os << r << " ";
    return;
  }
  for (int x = 0; x < lattice_x; ++x) {
    // Row-major layout with y running fastest: for lattice_y = 3, deme (2, 1) is element 7. The
    // cast comes first so that the product is formed in size_t.
    for (int y = 0; y < lattice_y; ++y) os << rate[static_cast<std::size_t>(x) * lattice_y + y] << " ";
    os << "\n";
  }
}

// Needs in.moments already filled. A StayRate kernel gets a single probability line, as it has no
// shape to report.
void write_common_block(std::ostream& os, const DispersalReportInput& in) {
  const KernelParams kp = kernel_params(in);
  if (kernel_traits(in.dispersal_kernel).summary == SummaryBlock::StayRate) {
    os << "axial Dispersal proba : " << kp.M << "\n";
  } else {
    os << "axial Dispersal proba (Pareto param M): " << kp.M << "\n";
    os << "Pareto param n: ";
    if (kp.n_na) {
      os << "NA";
    } else {
      os << kp.n;
    }
    os << "\n";
  }
  os << "axial sigma2 (no edges): " << in.moments.sig << "\n";
  os << "axial kurtosis (no edges): " << in.moments.kurt << "\n";
  // The product is narrowed to float first and the slopes are then computed in double from the
  // narrowed value. With sig = 4 and D = 10, Ds is 40 and the slopes are 0.0125 in one dimension
  // and about 0.00398 in two.
  const float Ds = static_cast<float>(in.moments.sig * in.D);
  os << "D sigma2 (no edges): " << Ds << "\n";
  os << "expected slope : " << 1.0 / (2.0 * Ds) << "(1D) or " << 1.0 / (kTwoPi * Ds) << " (2D)."
     << "\n";
  os << "\nIf kurtosis appears wrong there may be many reasons\n"
     << "It may be because the dispersal distribution is not\n"
     << "computed with enough precision."
     << "\n";
}

// The sign of omega selects the description: a negative omega stands for the inverse gamma limit,
// in which the xi slot carries kappa instead of xi.
void write_sichel_block(Console& con, std::ostream& os, const DispersalReportInput& in) {
  SichelParams pars{};
  pars[kSichelGamma] = in.Sichel_Gamma;
  pars[kSichelXi] = in.Sichel_Xi;
  pars[kSichelOmega] = in.Sichel_Omega;
  pars[kSichelFraction] = 0;
  os << "non charfunc fraction: " << pars[kSichelFraction] << "\n";
  if (pars[kSichelOmega] < 0) {
    os << "Inverse Gamma mixture: " << "\n";
    os << "gamma=" << pars[kSichelGamma] << "\n";
    os << "kappa (i.e. lim (omega xi))= " << pars[kSichelXi] << "\n";
  } else {
    os << "Sichel mixture:" << "\n";
    os << "gamma=" << pars[kSichelGamma] << "\n";
    os << "xi=" << pars[kSichelXi] << "\n";
    os << "omega=" << pars[kSichelOmega] << "\n";
  }
  // The variance comes from the mixture parameters, not from in.moments or the axial table, and
  // stays in double where the common block narrows to float.
  const double s2 = static_cast<double>(sichel_axial_sigma2(con, pars));
  const double s2D = s2 * in.D;
  os << "axial sigma2 (no edges): " << s2 << "\n";
  os << "D sigma2 (no edges): " << s2D << "\n";
  os << "expected slope: " << 1.0 / (2.0 * s2D) << "(1D) or " << 1.0 / (kTwoPi * s2D) << " (2D)."
     << "\n";
}

void write_geometric_block(std::ostream& os, const DispersalReportInput& in) {
  const std::span<const long double> axial_kernel = in.axial_kernel;
  const double M = static_cast<double>(in.emigration_rate);
  const double g = static_cast<double>(in.GeoG);
  const bool two_d = !lattice_is_one_dimensional(in.lattice_y, in.void_period);
  // One dimension: the demes of the x axis only.
  const int ny = two_d ? in.lattice_y : 1;

  os << "UNCORRECTED immigration rates in the different demes:" << "\n";
  if (in.without_m0) {
    // Negative sizes are clamped to 0 before the conversion, which would otherwise turn them into
    // huge counts. The match matters because write_rate_rows indexes by the lattice sizes in two
    // dimensions and would read past a shorter vector.
    const std::size_t demes =
        static_cast<std::size_t>(std::max(in.lattice_x, 0)) * static_cast<std::size_t>(std::max(ny, 0));
    if (in.uncorrected_rates.size() != demes) {
      throw std::invalid_argument("dispersal report: one uncorrected rate per deme expected");
    }
    write_rate_rows(os, in.uncorrected_rates, in.lattice_x, ny, two_d);
    os << "\n";
    os << "maximal immigration rate before correction: " << in.r_max << "\n";
    os << "immigration rates in the different demes:" << "\n";
    const std::vector<double> S = deme_immigration_sums(axial_kernel, in.dx_max, in.lattice_x, ny, two_d);
    std::vector<double> after(S.size());
    // Share of the incoming weight against the fixed no-move probability: S = 0.3 with a no-move
    // probability of 0.7 gives 0.3.
    for (std::size_t i = 0; i < S.size(); ++i) after[i] = S[i] / (S[i] + in.no_move_probability);
    if (two_d) {
      write_rate_rows(os, after, in.lattice_x, ny, true);
    } else {
      // One value per line here, unlike the single line write_rate_rows produces for one
      // dimension.
      for (double r : after) os << r << " " << "\n";
    }
  } else {
    const std::vector<double> S = deme_immigration_sums(axial_kernel, in.dx_max, in.lattice_x, ny, two_d);
    std::vector<double> rate(S.size());
    const LD m0sq = axial_kernel[0] * axial_kernel[0];
    for (std::size_t i = 0; i < S.size(); ++i) rate[i] = static_cast<double>(S[i] / (m0sq + S[i]));
    write_rate_rows(os, rate, in.lattice_x, ny, two_d);
  }

  os << "\n";
  os << "Dispersal proba (if 2D: NOT axial !): " << M << "\n";
  os << "Geometric param: " << g << "\n";

  float Nh = 0;
  if (!in.without_m0) {
    // Needs g below 1, since (1 - g) squared is the divisor. M = 0.5 and g = 0.5 give 0.5 * 1.5 /
    // 0.25 = 3.
    const float sigma_g = static_cast<float>(M * (1 + g) / ((1 - g) * (1 - g)));
    Nh = static_cast<float>(static_cast<double>(sigma_g) * in.D);
    os << "axial sigma2 (no edges): " << sigma_g << "\n";
  } else {
    // Two dimensions add the divisor 2 - g: for g = 0.5 the factor is 6 in one dimension and 6 /
    // 1.5 = 4 in two.
    const float O = two_d ? static_cast<float>((1 + g) / ((1 - g) * (1 - g) * (2 - g)))
                          : static_cast<float>((1 + g) / ((1 - g) * (1 - g)));
    const float P = static_cast<float>(M * in.D);
    Nh = static_cast<float>(O * P);
    os << "effective (2D) 2N_h m parameter accounting for edge effects: " << static_cast<float>(2 * P)
       << "\n";
  }
  os << "D_h sigma2 : " << Nh << "\n";
  os << "Neighborhood : " << static_cast<float>(2 * Nh) << "(1D) or " << kTwoPi * Nh << " (2D)."
     << "\n\n";

  // Largest distance between two demes along the longer side, capped so that the loops below stay
  // within the entries already checked. A 10 by 4 lattice with dx_max = 20 gives 9.
  int L = std::max(in.lattice_x, in.lattice_y) - 1;
  if (L > in.dx_max) L = in.dx_max;
  if (!in.without_m0) {
    os << "1D dispersal distribution and checksum:" << "\n";
    // The loop adds every entry twice, once per direction, but distance 0 has only one, so its
    // extra copy is taken off in advance. Entries 0.5 and 0.25 take W from -0.5 to 0.5 and then to
    // 1.
    double W = static_cast<double>(-axial_kernel[0]);
    for (int i = 0; i <= L; ++i) {
      W = static_cast<double>(W + 2 * axial_kernel[i]);
      os << i << " " << axial_kernel[i] << " " << W << "\n";
    }
  } else {
    os << "marginal terms and checksum " << "\n";
    double W = in.no_move_probability;
    os << "x=y=0:  " << W << " " << W << "\n";
    double E = 1;
    if (two_d) {
      // E is the positive root of E * E + 2 * a * E = 1 - p, where a is axial_kernel[0] and p the
      // no-move probability. It rescales the axial entries once staying put has its own
      // probability: a = 0.6 and p = 0.36 give sqrt(1) - 0.6 = 0.4.
      E = static_cast<double>(std::sqrt(1 - in.no_move_probability + axial_kernel[0] * axial_kernel[0]) -
                              axial_kernel[0]);
      const LD a = axial_kernel[0] * E;
      W = static_cast<double>(W + a);
      os << " x=0,y<>0 :" << a << " " << W << "\n";
    }
    for (int i = 1; i <= L; ++i) {
      // The checksum counts both signs of x, while the term printed beside it is for one sign
      // only.
      W = static_cast<double>(W + E * 2 * axial_kernel[i]);
      os << "x=" << i << ": " << E * axial_kernel[i] << " " << W << "\n";
    }
  }
}

// Treats the lattice as two-dimensional whatever lattice_y is, by passing true to
// deme_immigration_sums.
void write_lattice_geometric_block(std::ostream& os, const DispersalReportInput& in) {
  const std::span<const long double> axial_kernel = in.axial_kernel;
  const double M = static_cast<double>(in.emigration_rate);
  const double g = static_cast<double>(in.GeoG);

  os << "immigration rates in the different demes:" << "\n";
  const std::vector<double> S =
      deme_immigration_sums(axial_kernel, in.dx_max, in.lattice_x, in.lattice_y, true);
  // Staying put takes a zero step on both axes, hence the square. An entry of 0.5 gives 0.25, and
  // a deme with s = 0.75 then has rate 0.75.
  const LD m0sq = axial_kernel[0] * axial_kernel[0];
  double r_max = 0;
  for (int x = 0; x < in.lattice_x; ++x) {
    for (int y = 0; y < in.lattice_y; ++y) {
      const double s = S[static_cast<std::size_t>(x) * in.lattice_y + y];
      const double rate = static_cast<double>(s / (s + m0sq));
      if (rate > r_max) r_max = rate;
      os << rate << " ";
    }
    os << "\n";
  }
  os << "\n";
  os << "Dispersal proba: " << M << "\n";
  os << "half axial Dispersal distribution: " << "\n";
  int L = std::max(in.lattice_x, in.lattice_y) - 1;
  if (L > in.dx_max) L = in.dx_max;
  double T = 0;
  for (int m = 0; m <= L; ++m) {
    os << m << " " << axial_kernel[m] << "\n";
    T = static_cast<double>(T + axial_kernel[m]);
  }
  // T holds each distance once, so doubling it counts distance 0 twice and one copy is removed:
  // entries 0.5 and 0.25 give 1.5 - 0.5 = 1.
  os << "checksum of axial distribution: " << static_cast<double>(2 * T - axial_kernel[0]) << "\n";
  os << "effective (2D) 2N_h m parameter accounting for absorbing boundaries as in Brevane: "
     << r_max * 2 * in.D << "\n";
  os << "Geometric param: " << g << "\n";
  os << "axial sigma2 (no edges): " << (g + 1) * M / ((1 - g) * (1 - g)) << "\n";
  // Built on r_max, the highest rate among the demes, whereas the axial sigma2 line above uses M.
  // Each factor is narrowed to float before multiplying, so regrouping the expression can change
  // the last digits.
  const float Df = static_cast<float>(static_cast<float>(r_max) * static_cast<float>(in.D) *
                                      static_cast<float>(g + 1) /
                                      static_cast<float>((1 - g) * (1 - g)));
  os << "D sigma2 (no edges): " << Df << "\n";
  os << "expected slope: " << 1.0 / (2.0 * Df) << "(1D) or " << 1.0 / (kTwoPi * Df) << " (2D)."
     << "\n";
}

}  // namespace

// Checks the table length before handing over to the kernel's own moment function, which leaves
// its results in m.
void compute_dispersal_moments(KernelCode dispersal_kernel, std::span<const long double> axial_kernel,
                               int dx_max, DispersalMoments& m) {
  require(axial_kernel, dx_max, "migra");
  kernel_traits(dispersal_kernel).moments(axial_kernel, dx_max, m);
}

void write_dispersal_console_line(Console& con, KernelCode dispersal_kernel, const DispersalMoments& m) {
  con.gotoxy(0, 10);
  {
    // The inner scope ends before the flush, so the console stream has its earlier formatting back
    // by then.
    std::ostream& os = con.out();
    DefaultFormat fmt(os);
    os << "\n"
       << "model_mig: " << code_char(dispersal_kernel) << "; checksum: " << m.checksum
       << "; sigma2: " << m.sig << "; kurtosis: " << m.kurt;
  }
  con.flush();
}

void write_sichel_range_line(std::ostream& os, int dx_max, int dy_max) {
  DefaultFormat fmt(os);
  os << "(dx_max,dy_max)=(" << dx_max << "," << dy_max << ")" << "\n";
}

// Only the two geometric blocks read the axial table here, so only they check its length; the
// other kernels can be reported without one.
void write_dispersal_summary(Console& con, std::ostream& run_summary, const DispersalReportInput& in) {
  DefaultFormat fmt(run_summary);
  switch (kernel_traits(in.dispersal_kernel).summary) {
    case SummaryBlock::Sichel: write_sichel_block(con, run_summary, in); return;
    case SummaryBlock::Geometric:
      require(in.axial_kernel, in.dx_max, "migra");
      write_geometric_block(run_summary, in);
      return;
    case SummaryBlock::LatticeGeometric:
      require(in.axial_kernel, in.dx_max, "migra");
      write_lattice_geometric_block(run_summary, in);
      write_common_block(run_summary, in);
      return;
    case SummaryBlock::Pareto:
    case SummaryBlock::StayRate: write_common_block(run_summary, in); return;
  }
}

// The integer division drops a partial period: with void_period = 2, lattice_y = 3 gives 1 and
// counts as one-dimensional, while 4 gives 2 and does not. A void_period of 0 or less is taken as
// 1.
bool lattice_is_one_dimensional(int lattice_y, int void_period) {
  return lattice_y / (void_period > 0 ? void_period : 1) < 2;
}

// Sums, for each deme, the kernel weight of arriving from every other deme on the lattice; nothing
// wraps or reflects, so edge demes get less. Three demes in a line with entries 0.5 and 0.25 and
// dx_max = 1 give 0.25, 0.5, 0.25. Any previous content of sums is replaced.
void deme_immigration_sums(std::span<const long double> axial_kernel, int dx_max, int lattice_x,
                           int lattice_y, bool two_dimensional, std::vector<double>& sums) {
  require(axial_kernel, dx_max, "migra");
  // A term at a distance beyond dx_max is 0 and leaves the double sum as it
  // is, so only the demes within range are visited (in the order x' then y').
  if (!two_dimensional) {
    sums.assign(static_cast<std::size_t>(std::max(lattice_x, 0)), 0.0);
    for (int i = 0; i < lattice_x; ++i) {
      const int lo = std::max(i - dx_max, 0);
      const int hi = std::min(i + dx_max, lattice_x - 1);
      double S = 0;
      for (int j = lo; j <= hi; ++j) {
        if (j == i) continue;
        // Each addition is done in long double and rounded back to double, so the visiting order
        // is part of the result.
        S = static_cast<double>(S + axial_kernel[std::abs(i - j)]);
      }
      sums[static_cast<std::size_t>(i)] = S;
    }
    return;
  }
  sums.assign(
      static_cast<std::size_t>(std::max(lattice_x, 0)) * static_cast<std::size_t>(std::max(lattice_y, 0)),
      0.0);
  for (int x = 0; x < lattice_x; ++x) {
    // dx_max bounds both axes, and the clamped window keeps every distance within the checked
    // table.
    const int x_lo = std::max(x - dx_max, 0);
    const int x_hi = std::min(x + dx_max, lattice_x - 1);
    for (int y = 0; y < lattice_y; ++y) {
      const int y_lo = std::max(y - dx_max, 0);
      const int y_hi = std::min(y + dx_max, lattice_y - 1);
      double S = 0;
      for (int xp = x_lo; xp <= x_hi; ++xp) {
        const LD mx = axial_kernel[std::abs(x - xp)];
        for (int yp = y_lo; yp <= y_hi; ++yp) {
          if (xp == x && yp == y) continue;
          // The weight of a source deme is the product of its two axial entries. On a 2 by 2
          // lattice with entries 0.5 and 0.25, each deme gets 0.125 + 0.125 + 0.0625 = 0.3125.
          S = static_cast<double>(S + mx * axial_kernel[std::abs(y - yp)]);
        }
      }
      sums[static_cast<std::size_t>(x) * static_cast<std::size_t>(lattice_y) + static_cast<std::size_t>(y)] =
          S;
    }
  }
}

std::vector<double> deme_immigration_sums(std::span<const long double> axial_kernel, int dx_max,
                                          int lattice_x, int lattice_y, bool two_dimensional) {
  std::vector<double> sums;
  deme_immigration_sums(axial_kernel, dx_max, lattice_x, lattice_y, two_dimensional, sums);
  return sums;
}

// Scale that geometric_uncorrected_rates applies to the sums; g is a divisor and must not be 0. A
// no-move probability of 0.2 and g = 0.5 give 1.2 in one dimension and 0.9 in two.
double geometric_edge_h(double no_move_probability, double g, bool two_dimensional) {
  if (two_dimensional) return (1 - no_move_probability) * (1 + g) * (1 + g) / (4 * g);
  return (1 - no_move_probability) * (1 + g) / (2 * g);
}

// Uses rate first for the raw sums and then overwrites each with its rate, so no second vector is
// needed. Returns the largest rate, or 0 for a lattice without demes.
double geometric_uncorrected_rates(std::span<const long double> uncorrected_axial_kernel, int dx_max,
                                   int lattice_x, int lattice_y, int void_period, double no_move_probability,
                                   double g, std::vector<double>& rate) {
  const bool two_d = !lattice_is_one_dimensional(lattice_y, void_period);
  const double h = geometric_edge_h(no_move_probability, g, two_d);
  deme_immigration_sums(uncorrected_axial_kernel, dx_max, lattice_x, two_d ? lattice_y : 1, two_d, rate);
  double r_max = 0;
  for (double& r : rate) {
    const double S = r;
    // S must be copied out beforehand because r is overwritten here. S = 0.5, h = 1.2 and a
    // no-move probability of 0.2 give 0.6 / 0.8 = 0.75.
    r = S * h / (h * S + no_move_probability);
    if (r > r_max) r_max = r;
  }
  return r_max;
}

ImmigrationRates geometric_uncorrected_rates(std::span<const long double> uncorrected_axial_kernel,
                                             int dx_max, int lattice_x, int lattice_y, int void_period,
                                             double no_move_probability, double g) {
  ImmigrationRates out;
  out.r_max = geometric_uncorrected_rates(uncorrected_axial_kernel, dx_max, lattice_x, lattice_y, void_period,
                                          no_move_probability, g, out.rate);
  return out;
}

}  // namespace gridelle
