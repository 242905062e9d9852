#include "genealogy/termination.hpp"

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "dispersal/cumulative.hpp"
#include "dispersal/kernels.hpp"
#include "genealogy/phases.hpp"
#include "lattice/lattice.hpp"

namespace gridelle {

namespace {

// Connected components and two-colouring of an undirected move graph.
struct Graph {
  std::vector<int> comp;   // component of each state, -1 when not a state
  std::vector<int> side;   // 0/1 colour in a BFS of the component
  std::vector<bool> bipartite;  // per component
  int components = 0;
};

// States 0..n-1 where `is_state`; `neighbours(u, visit)` calls visit(v) for
// every move u -> v (v a state or not). The graph is symmetric on states.
Graph explore(int n, const std::function<bool(int)>& is_state,
              const std::function<void(int, const std::function<void(int)>&)>& neighbours) {
  Graph g;
  g.comp.assign(static_cast<std::size_t>(n), -1);
  g.side.assign(static_cast<std::size_t>(n), 0);
  std::vector<int> queue;
  for (int start = 0; start < n; ++start) {
    if (!is_state(start) || g.comp[static_cast<std::size_t>(start)] >= 0) continue;
    const int c = g.components++;
    bool bip = true;
    queue.assign(1, start);
    g.comp[static_cast<std::size_t>(start)] = c;
    for (std::size_t q = 0; q < queue.size(); ++q) {
      const int u = queue[q];
      neighbours(u, [&](int v) {
        if (!is_state(v)) return;
        if (g.comp[static_cast<std::size_t>(v)] < 0) {
          g.comp[static_cast<std::size_t>(v)] = c;
          g.side[static_cast<std::size_t>(v)] = 1 - g.side[static_cast<std::size_t>(u)];
          queue.push_back(v);
        } else if (g.side[static_cast<std::size_t>(v)] == g.side[static_cast<std::size_t>(u)]) {
          bip = false;  // an odd cycle or a move that stays
        }
      });
    }
    g.bipartite.push_back(bip);
  }
  return g;
}

PhaseValues values_of(const Settings& s, int p) {
  const PhaseSettings& ph = s.phase[static_cast<std::size_t>(p)];
  PhaseValues v;
  copy_phase_parameters(s, p, v);
  v.lattice_x = ph.phase_lattice_x;
  v.lattice_y = ph.phase_lattice_y;
  v.dispersal_kernel = ph.dispersal_kernel.value();  // phases without a kernel are answered before
  return v;
}

// Whether lineages on the given states can all meet: one component holds
// them (the whole graph when the lineages may come from an earlier phase and
// sit anywhere), and on a bipartite component, where every move changes the
// colour, they share a colour (two lineages of different colours are never
// in one deme at the same generation).
bool can_meet(const Graph& g, const std::vector<int>& sampled, bool anywhere) {
  if (anywhere) {
    if (g.components != 1) return false;
    return !g.bipartite[0];
  }
  int comp = -1, side = -1;
  for (int st : sampled) {
    const int c = g.comp[static_cast<std::size_t>(st)];
    if (c < 0) continue;  // not a deme: handled by the caller
    if (comp >= 0 && c != comp) return false;
    comp = c;
    if (g.bipartite[static_cast<std::size_t>(c)]) {
      const int sd = g.side[static_cast<std::size_t>(st)];
      if (side >= 0 && sd != side) return false;
      side = sd;
    }
  }
  return true;
}

const char* const kNeverMeet =
    "\nThe genealogy of these settings can never end: sampled lineages cannot all meet";

}  // namespace

std::vector<std::string> genealogy_never_ends(const Settings& s, const Matrix<int>* deme_sizes) {
  std::vector<std::string> msg;
  std::vector<int> reached = {0};
  for (int p = 1; p < 4; ++p)
    if (s.Gn(p) < kNeverGn && phase_of_generation(s, s.Gn(p)) == p) reached.push_back(p);
  for (int p : reached) {
    const PhaseSettings& ph = s.phase[static_cast<std::size_t>(p)];
    if (!dispersal_range(ph.dispersal_kernel, s.total_disp, ph.DX_max, ph.phase_lattice_x, ph.phase_lattice_y)
             .known) {
      msg.push_back("\nDispersal_Distribution" + std::to_string(p) + "=" + std::string(1, ph.kernel_char) +
                    " is not a known dispersal model");
      return msg;
    }
    if (ph.phase_lattice_x > s.max_lattice_x || ph.phase_lattice_y > s.max_lattice_y) {
      msg.push_back("\nLattice_SizeX" + std::to_string(p) + "/Lattice_SizeY" + std::to_string(p) +
                    " exceed Max_Lattice_SizeX/Max_Lattice_SizeY");
      return msg;
    }
    if (ph.dispersal_kernel == KernelCode::Builtin0 && !s.total_disp && ph.phase_lattice_x < 3) {
      msg.push_back("\nDispersal_Distribution" + std::to_string(p) +
                    "=0 with Total_Range_Dispersal=false needs a lattice at least 3 nodes wide in X");
      return msg;
    }
  }
  const int per_node = s.sampled_per_deme * s.ploidy;
  const int n_genes =
      s.specific_sample_design ? per_node * s.Spec_SampleSize : per_node * s.dim_sample1 * s.dim_sample2;
  if (n_genes <= 1) return msg;

  const int P = reached.back();
  const PhaseValues last = values_of(s, P);
  const int X = last.lattice_x, Y = last.lattice_y;
  if (X < 1 || Y < 1) return msg;
  const bool several_phases = reached.size() > 1;

  // Sampled nodes (meaningful for the last phase only when it is phase 0).
  std::vector<std::pair<int, int>> sample;
  if (s.specific_sample_design) {
    for (int i = 0; i < s.Spec_SampleSize; ++i)
      sample.emplace_back(s.Spec_Sample_Coord[1][static_cast<std::size_t>(i)],
                          s.Spec_Sample_Coord[2][static_cast<std::size_t>(i)]);
  } else {
    for (int c = 0; c < s.dim_sample1; ++c)
      for (int r = 0; r < s.dim_sample2; ++r)
        sample.emplace_back(s.xmin_sample + c * s.sample_spacing_x, s.ymin_sample + r * s.sample_spacing_y);
  }
  // Node sizes of the last phase.
  const bool density_file = s.specific_density_design && P == 0;
  if (density_file && deme_sizes == nullptr) return msg;
  auto size_at = [&](int x, int y) {
    if (last.homogeneous) return last.deme_size;
    if (density_file) return (*deme_sizes)[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)];
    return node_size_at(s, last, x, y);
  };
  const TwoDMode mode = s.twoD_disp;

  std::vector<int> kernels = {P};
  if (s.build_dispersal_once)
    for (int p : reached)
      if (p != P) kernels.push_back(p);

  for (int q : kernels) {
    PhaseValues kq = values_of(s, q);
    DispersalState d;
    if (kq.dispersal_kernel == KernelCode::Sichel) {
      // The mixture moves everywhere, unless its scale is 0: it then never
      // moves a lineage (its table holds only rounding noise off 0).
      if (kq.Sichel_Xi != 0) continue;
      d.dx_max = d.dy_max = 0;
      d.axial_kernel.assign(1, 1.0L);
    } else {
      build_axial_kernel(s, kq, d);
    }
    std::vector<int> Sx, Sy;
    for (int k = -d.dx_max; k <= d.dx_max; ++k)
      if (d.axial_kernel[static_cast<std::size_t>(std::abs(k))] > 0) Sx.push_back(k);
    for (int k = -d.dy_max; k <= d.dy_max; ++k)
      if (d.axial_kernel[static_cast<std::size_t>(std::abs(k))] > 0) Sy.push_back(k);
    const bool stays_without_m0 =
        mode == TwoDMode::ProductWithoutM0 && last.homogeneous && d.no_move_probability > 0;

    // Destination of a coordinate move along one axis, or -1 when the move
    // cannot happen (absorbed).
    auto dest = [&](int x, int dx, int n) { return table_destination(s.EdgeEffect, x, dx, n); };

    const bool product = (last.homogeneous && mode == TwoDMode::Simple1DProduct) ||
                         (!last.homogeneous && !density_file && !last.zone && last.void_period >= 1);
    std::vector<Graph> axes;
    bool refused = false;
    if (product) {
      // Independent axes: the moves and the node sizes are products of one
      // factor per axis.
      for (int axis = 0; axis < 2 && !refused; ++axis) {
        const int n = axis == 0 ? X : Y;
        const std::vector<int>& S = axis == 0 ? Sx : Sy;
        const int v = last.homogeneous ? 1 : last.void_period;
        auto occ = [&](int c) { return v != 0 && c % v == 0; };
        auto is_state = [&](int i) { return occ(i + 1); };
        Graph g = explore(n, is_state, [&](int i, const std::function<void(int)>& visit) {
          for (int k : S) {
            if (n == 1 && axis == 1 && k != 0 && !last.homogeneous) continue;
            const int t = n == 1 ? 1 : dest(i + 1, k, n);
            if (t >= 1) visit(t - 1);
          }
        });
        std::vector<int> coords;
        for (const auto& nd : sample) {
          const int c = (axis == 0 ? nd.first : nd.second) - 1;
          if (c >= 0 && c < n && std::find(coords.begin(), coords.end(), c) == coords.end())
            coords.push_back(c);
        }
        // A coordinate a lineage can sit on but never leave for a deme.
        std::vector<int> stuck;
        for (int i = 0; i < n && !last.homogeneous; ++i) {
          if (occ(i + 1)) continue;
          bool leaves = false;
          for (int k : S) {
            const int t = n == 1 ? 1 : dest(i + 1, k, n);
            if (t >= 1 && occ(t)) leaves = true;
          }
          if (!leaves) stuck.push_back(i);
        }
        if (several_phases ? !stuck.empty()
                           : coords.size() > 1 && std::any_of(coords.begin(), coords.end(), [&](int c) {
                               return std::find(stuck.begin(), stuck.end(), c) != stuck.end();
                             }))
          refused = true;
        // Lineages on empty coordinates move to demes: the demes they can
        // reach count as where they are.
        std::vector<int> states;
        for (int c : coords) {
          if (occ(c + 1)) {
            states.push_back(c);
            continue;
          }
          for (int k : S) {
            const int t = n == 1 ? 1 : dest(c + 1, k, n);
            if (t >= 1 && occ(t)) states.push_back(t - 1);
          }
        }
        if (!(coords.size() <= 1 && !several_phases) && !can_meet(g, states, several_phases))
          refused = true;
        axes.push_back(std::move(g));
      }
    } else {
      // The whole lattice, within a budget of moves.
      std::vector<std::pair<int, int>> moves;
      if (mode == TwoDMode::XPlusY && last.homogeneous) {
        for (int k : Sx) {
          if (k < 0) continue;
          if (Y == 1 || k == 0) {
            moves.emplace_back(k, 0);
            if (k) moves.emplace_back(-k, 0);
          } else {
            for (int a = -k; a <= k; ++a) {
              const int b = k - std::abs(a);
              moves.emplace_back(a, b);
              if (b) moves.emplace_back(a, -b);
            }
          }
        }
      } else {
        for (int a : Sx)
          for (int b : (Y == 1 && last.homogeneous ? std::vector<int>{0} : Sy)) {
            if (mode == TwoDMode::ProductWithoutM0 && last.homogeneous && a == 0 && b == 0 &&
                !stays_without_m0)
              continue;
            moves.emplace_back(a, b);
          }
        if (stays_without_m0) moves.emplace_back(0, 0);
      }
      const double budget = static_cast<double>(X) * Y * static_cast<double>(moves.size());
      if (budget > 4e7) continue;
      auto occ = [&](int i) { return size_at(i % X + 1, i / X + 1) > 0 || last.homogeneous; };
      Graph g = explore(X * Y, occ, [&](int i, const std::function<void(int)>& visit) {
        const int x = i % X + 1, y = i / X + 1;
        for (const auto& [a, b] : moves) {
          const int tx = dest(x, a, X), ty = Y == 1 ? 1 : dest(y, b, Y);
          if (tx >= 1 && ty >= 1) visit((ty - 1) * X + (tx - 1));
        }
      });
      std::vector<int> states;
      for (const auto& nd : sample)
        if (nd.first >= 1 && nd.first <= X && nd.second >= 1 && nd.second <= Y) {
          const int st = (nd.second - 1) * X + (nd.first - 1);
          if (std::find(states.begin(), states.end(), st) == states.end()) states.push_back(st);
        }
      if (!(states.size() <= 1 && !several_phases) && !can_meet(g, states, several_phases)) refused = true;
    }
    if (refused) {
      msg.push_back(kNeverMeet);
      msg.push_back("in the last demographic phase the run reaches (phase " + std::to_string(P) +
                    ", dispersal model " + std::string(1, code_char(kq.dispersal_kernel)) + "):");
      msg.push_back("its demes fall into groups that no dispersal move connects, or the moves");
      msg.push_back("(emigration rate, disp_max, void nodes, boundaries) never bring two lineages");
      msg.push_back("into one deme at the same generation. Check input file : " + s.SettingsFilename);
      return msg;
    }
  }
  return msg;
}

}  // namespace gridelle
