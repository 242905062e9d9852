/*
 * Fills the one-sided table of axial dispersal probabilities for the current phase, where entry k
 * is the chance of a step of k in one direction. build_phase_kernel drives the work:
 * build_axial_kernel fixes the range, sizes the tables and fills them for the selected code, the
 * Sichel code gets its entries from a separate transform, and the moments are taken last. The
 * steps share DispersalState, whose kernel_built flag keeps a finished distribution from being
 * built again. The report functions read that state afterwards.
 */
#include "dispersal/kernels.hpp"

#include <algorithm>

#include <cmath>
#include <span>

#include "common/fatal.hpp"
#include "common/text.hpp"
#include "dispersal/sichel.hpp"

namespace gridelle {

DispersalRange dispersal_range(std::optional<KernelCode> code, bool total_disp, int DX_max, int lattice_x,
                               int lattice_y) {
  // The run's size checks refuse every range that does not fit an int.
  const WideDispersalRange w = wide_dispersal_range(code, total_disp, DX_max, lattice_x, lattice_y);
  DispersalRange r;
  r.known = w.known;
  r.dx_max = static_cast<int>(w.dx_max);
  r.dy_max = static_cast<int>(w.dy_max);
  r.axial_kernel_size = static_cast<std::size_t>(w.axial_kernel_size);
  return r;
}

// The division by 2Z makes both sides together carry M. With M = 0.5, n = 2, d = 2 and stride 1,
// the weights are 1 and 0.25, Z is 1.25, and the entries are 0.2 and 0.05, which doubled sum to
// 0.5. The table must already hold stride * d + stride entries, since nothing is resized here.
long double fill_pareto(std::vector<long double>& axial_kernel, double M, double n, int d, int stride) {
  long double Z = 0;
  for (int i = 1; i <= d; ++i) Z += std::pow(1.0 / i, n);
  for (int k = 1; k <= d; ++k) {
    const double w = std::pow(1.0 / k, n);
    const double p = static_cast<double>(static_cast<long double>(M) * w / (2.0L * Z));
    // Each class k covers stride neighbouring distances with the same value: stride 2 puts class 1
    // at entries 2 and 3.
    for (int j = 0; j < stride; ++j) axial_kernel[static_cast<std::size_t>(stride * k + j)] = p;
  }
  return Z;
}

namespace {

// Edge correction of the geometric kernel in "1DProductWithoutm0": the
// uncorrected immigration rates of the demes of the current lattice (kept
// for the report), their maximum r_max, and the factor F applied to axial_kernel.
void correct_geometric_edges(const PhaseValues& cur, DispersalState& d, double M, double g) {
  const bool two_d = !lattice_is_one_dimensional(cur.lattice_y, cur.void_period);
  d.g_D = two_d ? 2 : 1;
  d.g_h = geometric_edge_h(d.no_move_probability, g, two_d);
  // The span looks into axial_kernel itself, so the rates have to be computed before the loop at
  // the end rescales the table.
  const std::span<const long double> shape(d.axial_kernel.data(), static_cast<std::size_t>(d.dx_max) + 1);
  d.g_rmax = geometric_uncorrected_rates(shape, d.dx_max, cur.lattice_x, cur.lattice_y, cur.void_period,
                                         d.no_move_probability, g, d.g_uncorrected_rates);
  // For M and g_rmax below 1 both brackets are negative and F is positive: with g_h = 1, g_rmax =
  // 0.25 and M = 0.5 it is (1 - 4) / (1 - 2) = 3.
  double F = d.g_h * (1 - 1 / d.g_rmax) / (1 - 1 / M);
  // In two dimensions the factor enters once per axis, so the root makes the product of two axial
  // probabilities scale by the full F.
  if (two_d) F = std::sqrt(F);
  d.g_F = F;
  // Entry 0 is scaled too, so the two-sided sum becomes F where it was 1 before.
  for (int k = 0; k <= d.dx_max; ++k) d.axial_kernel[static_cast<std::size_t>(k)] *= F;
}

}  // namespace

// The tables are sized and zeroed before anything is filled, so an entry that no branch below
// writes stays 0. kernel_built is neither read nor set here.
void build_axial_kernel(const Settings& s, const PhaseValues& cur, DispersalState& d) {
  const KernelCode code = cur.dispersal_kernel;
  const DispersalRange r = dispersal_range(code, s.total_disp, cur.DX_max, cur.lattice_x, cur.lattice_y);
  d.dx_max = r.dx_max;
  d.dy_max = r.dy_max;
  d.dx_min = -d.dx_max;
  d.dy_min = -d.dy_max;
  // Code '0' sets its first three entries whatever the range.
  d.axial_kernel.assign(code == KernelCode::Builtin0 && r.axial_kernel_size < 3 ? 3 : r.axial_kernel_size,
                        0.0L);
  // The per-origin tables belong to the previous distribution, so they are marked as not filled.
  d.origin_tables.filled = false;
  // One entry more than there are displacements: dx_max = 3 gives 8 entries for the seven values
  // -3..3.
  d.axial_cumulative_x.assign(static_cast<std::size_t>(2 * d.dx_max + 2), 0.0L);
  d.axial_cumulative_y.assign(static_cast<std::size_t>(2 * d.dy_max + 2), 0.0L);
  auto& m = d.axial_kernel;

  const BuiltinPareto& b = kernel_traits(code).builtin;
  // Kernels with a built-in row are finished here and ignore the phase's emigration rate and
  // shape. dx_max / step is the number of classes: dx_max = 30 with step 15 gives two, at entries
  // 15..29 and 30..44, so the table must reach past dx_max.
  if (b.step > 0) {
    for (int j = 0; j < b.step; ++j) m[static_cast<std::size_t>(j)] = b.no_move;
    d.norm = fill_pareto(m, b.M, b.n, d.dx_max / b.step, b.step);
    return;
  }
  const double M = static_cast<double>(cur.emigration_rate);
  const double g = static_cast<double>(cur.GeoG);
  switch (code) {
    case KernelCode::Builtin0: {
      const double n = kCode0Shape;
      m[0] = 0.7;
      m[1] = 0.06;
      m[2] = 0.03;
      // What remains of kCode0M for distances of 3 and more, once both sides of distances 1 and 2
      // have taken 0.18.
      const long double c = static_cast<long double>(kCode0M) - 2 * static_cast<long double>(0.06) -
                            2 * static_cast<long double>(0.03);
      long double Z3 = 0;
      // With dx_max below 3 neither loop runs, so Z3 stays 0 and is not divided by.
      for (int i = 3; i <= d.dx_max; ++i) Z3 += std::pow(1.0 / i, n);
      for (int k = 3; k <= d.dx_max; ++k) m[static_cast<std::size_t>(k)] = c * std::pow(1.0 / k, n) / (2 * Z3);
      d.norm = Z3;
      break;
    }
    case KernelCode::Nearest1:
      m[0] = 1.0 / 3.0;
      m[1] = 1.0 / 3.0;
      break;
    case KernelCode::NearestA:
      m[0] = 2.0 / 3.0;
      m[1] = 1.0 / 6.0;
      break;
    case KernelCode::NearestB:
      m[0] = 1.0L - M;
      m[1] = static_cast<long double>(M) / 2;
      break;
    case KernelCode::Pareto:
      m[0] = 1.0L - M;
      d.norm = fill_pareto(m, M, cur.Pareto_Shape, d.dx_max, 1);
      break;
    case KernelCode::Geometric:
      // Both geometric forms start from powers of g, but the first fixes m[0] at 1 - M and shares
      // M among the moves, while the other normalises distance 0 along with the rest.
      if (s.twoD_disp != TwoDMode::ProductWithoutM0) {
        m[0] = 1.0L - M;
        if (g != 1) {
          long double Z = 0;
          // The exponent starts at 0, so distance 1 has weight 1. With g = 0.5, dx_max = 2 and M =
          // 0.3, Z is 1.5 and the entries are 0.1 and 0.05.
          for (int i = 1; i <= d.dx_max; ++i) Z += std::pow(g, i - 1);
          for (int k = 1; k <= d.dx_max; ++k)
            m[static_cast<std::size_t>(k)] = (1 - m[0]) * std::pow(g, k - 1) / (2 * Z);
          d.norm = Z;
        } else {
          for (int k = 1; k <= d.dx_max; ++k)
            m[static_cast<std::size_t>(k)] = static_cast<long double>(M) / (2 * d.dx_max);
        }
      } else {
        // Set before correct_geometric_edges, which reads it.
        d.no_move_probability = 1 - M;
        long double Z = 0;
        // Z counts distance 0 once, and 2Z - 1 is the two-sided sum: g = 0.5 with dx_max = 1 gives
        // Z = 1.5 and entries 0.5 and 0.25.
        for (int i = 0; i <= d.dx_max; ++i) Z += std::pow(g, i);
        for (int j = 0; j <= d.dx_max; ++j) m[static_cast<std::size_t>(j)] = std::pow(g, j) / (2 * Z - 1);
        d.norm = Z;
        correct_geometric_edges(cur, d, M, g);
      }
      break;
    case KernelCode::GeometricWide: {
      const int Lmax = (cur.lattice_x > cur.lattice_y ? cur.lattice_x : cur.lattice_y) - 1;
      m[0] = 1.0L - M;
      long double Z = 0;
      for (int j = 1; j <= Lmax; ++j) Z += std::pow(g, j);
      // The weights are normalised over the whole lattice side but stored only up to dx_max. A
      // shorter range therefore carries less than M in total, while the bound keeps the writes
      // inside the range.
      const int kmax = Lmax < d.dx_max ? Lmax : d.dx_max;
      for (int k = 1; k <= kmax; ++k) m[static_cast<std::size_t>(k)] = (M / 2) * std::pow(g, k) / Z;
      d.norm = Z;
      break;
    }
    case KernelCode::Sichel:
      // Filled by the Sichel mixture (inverse transform of its
      // characteristic function), called from build_phase_kernel.
      break;
    case KernelCode::Pareto2: case KernelCode::Pareto3: case KernelCode::Pareto4:
    case KernelCode::Pareto5: case KernelCode::Pareto6: case KernelCode::Pareto7:
    case KernelCode::Pareto8: case KernelCode::Pareto9:
      break;  // filled from the kernel's row above
  }
}

void compute_moments(KernelCode code, DispersalState& d) {
  // Seeded with the present values, so a moment the call leaves alone survives the copy back.
  DispersalMoments m{d.checksum, d.sig, d.kurt};
  compute_dispersal_moments(code, std::span<const long double>(d.axial_kernel), d.dx_max, m);
  d.checksum = m.checksum;
  d.sig = m.sig;
  d.kurt = m.kurt;
}

DispersalReportInput dispersal_report_input(const Settings& s, const PhaseValues& cur,
                                            const DispersalState& d) {
  DispersalReportInput in;
  in.dispersal_kernel = cur.dispersal_kernel;
  in.moments = DispersalMoments{d.checksum, d.sig, d.kurt};
  static_cast<KernelParameters&>(in) = cur;
  in.lattice_x = cur.lattice_x;
  in.lattice_y = cur.lattice_y;
  in.void_period = cur.void_period;
  in.dx_max = d.dx_max;
  // Genes per deme at sampling time.
  in.D = s.phase[0].deme_size * s.ploidy;
  in.without_m0 = cur.dispersal_kernel == KernelCode::Geometric && s.twoD_disp == TwoDMode::ProductWithoutM0;
  in.no_move_probability = d.no_move_probability;
  // This is a view of the state's table, so the report must be written before axial_kernel is
  // rebuilt or released.
  in.axial_kernel =
      std::span<const long double>(d.axial_kernel.data(), static_cast<std::size_t>(d.dx_max) + 1);
  if (in.without_m0) {
    in.uncorrected_rates = d.g_uncorrected_rates;
    in.r_max = d.g_rmax;
  }
  return in;
}

DispersalBuild build_phase_kernel(const Settings& s, const LatticeState& lat, DispersalState& d,
                                  Console& con) {
  DispersalBuild b;
  if (d.kernel_built != 0) return b;
  b.built = true;
  b.code = lat.cur.dispersal_kernel;
  // Range, then axial_kernel, the per-origin rows, axial_cumulative_x and axial_cumulative_y.
  build_axial_kernel(s, lat.cur, d);
  if (b.code == KernelCode::Sichel) {
    // The inverse transform of the mixture's characteristic function; its
    // range line opens the run-summary block.
    SichelBuildInput in;
    in.Sichel_Gamma = lat.cur.Sichel_Gamma;
    in.Sichel_Xi = lat.cur.Sichel_Xi;
    in.Sichel_Omega = lat.cur.Sichel_Omega;
    in.dx_max = d.dx_max;
    in.dy_max = d.dy_max;
    in.EdgeEffect = s.EdgeEffect;
    in.max_lattice_x = s.max_lattice_x;
    const SichelBuildResult built = build_sichel_axial_kernel(con, in, d.axial_kernel);
    d.norm = built.norm;
    b.sichel_range = built.range;
  }
  // The flag is set once the table is complete; the moments need every entry, so they come after
  // the Sichel fill.
  d.kernel_built = 1;
  compute_moments(b.code, d);
  b.moments = DispersalMoments{d.checksum, d.sig, d.kurt};
  return b;
}

BuiltDistribution built_distribution(const LatticeState& lat, const DispersalState& d) {
  BuiltDistribution b;
  b.phase = lat.cur.phase;
  b.code = lat.cur.dispersal_kernel;
  // The second bound matters after release_distributions, which empties the table but leaves
  // dx_max standing: the record then has no entries.
  for (int k = 0; k <= d.dx_max && k < static_cast<int>(d.axial_kernel.size()); ++k)
    b.axial_kernel.push_back(static_cast<double>(d.axial_kernel[static_cast<std::size_t>(k)]));
  b.sig = static_cast<double>(d.sig);
  b.kurt = static_cast<double>(d.kurt);
  return b;
}

// kernel_built is left as it is, so build_phase_kernel rebuilds only after a caller has put it
// back to 0.
void release_distributions(DispersalState& d) {
  d.axial_kernel.clear();
  d.axial_cumulative_x.clear();
  d.axial_cumulative_y.clear();
  d.origin_tables.filled = false;
  d.origin_tables.cells.clear();
  d.origin_tables.axis_x.clear();
  d.origin_tables.axis_y.clear();
}

}  // namespace gridelle
