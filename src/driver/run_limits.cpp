/*
 * Lists the working tables a run needs, with their sizes in bytes, and ends the run with an error
 * when one of them, or all together, cannot be held. run_table_sizes works out each extent from
 * the settings and hands it to a Sizer, which multiplies, adds to the running total and appends to
 * the list. check_run_limits then walks that list against the 64-bit, 32-bit and memory limits,
 * the last taken from machine_memory_bytes. The products saturate at kSizeOverflow instead of
 * wrapping, so a huge request cannot pass as a small one. No table is allocated here, so a new
 * working table has to be added to the list by hand to be counted.
 */
#include "driver/run_limits.hpp"

#include "dispersal/kernels.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <string>

#include "common/fatal.hpp"
#include "common/storage.hpp"
#include "genealogy/lineages.hpp"
#include "genealogy/node_table.hpp"
#include "lattice/coord.hpp"

namespace gridelle {

namespace {

using u64 = std::uint64_t;
using i64 = std::int64_t;

// INT_MAX is widened once here, so the extents are compared unsigned with unsigned.
constexpr u64 kIntMax = static_cast<u64>(INT_MAX);

// Saturating arithmetic: a result beyond 64 bits stays at kSizeOverflow.
u64 mul(u64 a, u64 b) {
  // kSizeOverflow is the largest 64-bit value, so a saturated operand stays saturated when
  // multiplied by 1 or more. A factor of 0 still gives 0.
  u64 r = 0;
  if (__builtin_mul_overflow(a, b, &r)) return kSizeOverflow;
  return r;
}
// A saturated operand stays saturated: adding 0 leaves it as it is, and adding anything more
// overflows again.
u64 add(u64 a, u64 b) {
  u64 r = 0;
  if (__builtin_add_overflow(a, b, &r)) return kSizeOverflow;
  return r;
}
// Multiplies from left to right starting at 1. A zero factor anywhere makes the product 0, even
// after an earlier step has saturated.
u64 mul(std::initializer_list<u64> f) {
  u64 r = 1;
  for (u64 v : f) r = mul(r, v);
  return r;
}
// A count from the settings; a negative one holds nothing.
u64 count(i64 v) { return v > 0 ? static_cast<u64>(v) : 0; }

std::string num(u64 v) { return std::to_string(v); }

// The range of a move for a dispersal code on a lattice, as the kernels set
// it (final dx_max, dy_max and the number of entries of axial_kernel), in 64 bits.
struct Range {
  // Stays false for a phase that is not reached, so the later loop over the phases can skip it.
  bool known = false;
  i64 dx = 0, dy = 0, axial_kernel = 0;
};

Range move_range(std::optional<KernelCode> code, bool total_disp, i64 DX_max, i64 X, i64 Y) {
  const WideDispersalRange w = wide_dispersal_range(code, total_disp, DX_max, X, Y);
  return Range{w.known, w.dx_max, w.dy_max, w.axial_kernel_size};
}

// Phase 0 always counts. A later phase counts if its Gn is below kNeverGn, so a phase the run does
// not enter does not enlarge the tables.
bool reached(const Settings& s, int p) { return p == 0 || s.Gn(p) < kNeverGn; }

// Appends tables to a RunSizes it holds by reference, keeping total_bytes in step with the list.
// The RunSizes has to outlive it.
class Sizer {
 public:
  explicit Sizer(RunSizes& out) : out_(out) {}

  // A table of `entries` entries of `entry_bytes` bytes; `int_extent`, when
  // not 0, is an extent that the code building or reading the table counts
  // with 32-bit integers.
  void table(std::string name, const char* message, u64 entries, u64 entry_bytes,
             u64 int_extent = 0) {
    TableSize t;
    t.name = std::move(name);
    t.message = message;
    t.entries = entries;
    t.entry_bytes = entry_bytes;
    t.bytes = mul(entries, entry_bytes);
    // Without an extent, int_limit stays 0, and check_run_limits then skips the 32-bit comparison
    // for this table.
    if (int_extent != 0) {
      t.int_limit = kIntMax;
      t.extent = int_extent;
    }
    out_.total_bytes = add(out_.total_bytes, t.bytes);
    out_.tables.push_back(std::move(t));
  }

 private:
  RunSizes& out_;
};

// The storage-failure messages of the two tabdis tables. TableSize keeps the bare pointer, which
// is fine for string literals as they last for the whole program.
const char* const kDispersalTable2 = "allocation failure 2 in structure disdis()";
const char* const kDispersalTable4 = "allocation failure 4 in structure disdis()";

}  // namespace

// The exact count comes first, then a rounded figure in steps of 1000, not 1024: 1500000 is
// divided twice and gives "1500000 bytes (1.5 MB)". A count equal to kSizeOverflow is taken as a
// saturated one and has no exact figure.
std::string size_text(std::uint64_t bytes) {
  if (bytes == kSizeOverflow) return "more than " + num(kSizeOverflow) + " bytes";
  std::string t = num(bytes) + " bytes";
  if (bytes < 1000) return t;
  static constexpr std::array<const char*, 6> units = {"kB", "MB", "GB", "TB", "PB", "EB"};
  double v = static_cast<double>(bytes) / 1000.0;
  std::size_t u = 0;
  // The test on u keeps the index inside the array. The largest 64-bit count is about 18.4 EB, so
  // the last unit is enough.
  while (v >= 1000.0 && u + 1 < units.size()) {
    v /= 1000.0;
    ++u;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, " (%.1f %s)", v, units[u]);
  return t + buf;
}

// Goes through the tables by lifetime: the run, one data set, one locus attempt. All three groups
// go into one total because they exist at the same time. The name of each table carries its
// computed dimensions, since check_run_limits prints it as the explanation.
RunSizes run_table_sizes(const Settings& s) {
  RunSizes out;
  Sizer z(out);
  const PhaseSettings& p0 = s.phase[0];
  const bool regular = !s.specific_sample_design;
  const u64 L = count(s.n_locus);
  const u64 d1 = count(s.dim_sample1);
  const u64 d2 = count(s.dim_sample2);
  // The number of sampled demes. The cast comes before the multiplication so that the product is
  // formed in 64 bits; the same holds for n_genes below. With 30 individuals per deme, ploidy 2
  // and a 5 x 5 sample, n_genes is 30 * 2 * 25 = 1500.
  const i64 nodes = regular ? static_cast<i64>(s.dim_sample1) * s.dim_sample2 : s.Spec_SampleSize;
  out.n_genes = static_cast<i64>(s.sampled_per_deme) * s.ploidy * nodes;
  const u64 n = count(out.n_genes);
  const u64 R1 = count(s.max_lattice_x);
  const u64 R2 = count(s.max_lattice_y);
  const u64 G = std::max(R1, R2);

  // Distance classes of the identity tables.
  const i64 D = std::max<i64>({s.dim_sample1, s.dim_sample2, p0.phase_lattice_x});
  // A spacing of 0 or less is taken as 1, which avoids a division by zero.
  const i64 row_wrap = p0.phase_lattice_x / std::max(1, s.sample_spacing_x);
  const i64 col_wrap = p0.phase_lattice_y / std::max(1, s.sample_spacing_y);
  // The largest of the candidate class counts, and at least 1. For a 5 x 5 sample with spacing 3
  // on a 20 x 20 lattice, D is 20, so D + 2 = 22 wins over 20 / 3 + 1 = 7.
  const u64 classes = count(std::max<i64>({D + 2, row_wrap + 1, col_wrap + 1, 1}));
  // Ordered pairs of sampled demes, so this grows with the fourth power of the sample side: 5 x 5
  // gives 625 and 10 x 10 gives 10000.
  const u64 pairs = mul({d1, d2, d1, d2});

  // --- Run lifetime. ---
  if (regular)
    z.table("Q1_moy_glob (" + num(classes) + " distance classes)", alloc_msg::dvector, classes,
            sizeof(double));
  z.table("densite ((Max_Lattice_SizeX+2) x (Max_Lattice_SizeY+2) = " + num(R1 + 2) + " x " +
              num(R2 + 2) + " node sizes)",
          alloc_msg::imatrix2, mul(R1 + 2, R2 + 2), sizeof(int), G + 2);
  if (s.effective_dispersal) {
    // Two rows per unit of the longer lattice side plus 2: a side of 100 gives 202 rows. The entry
    // size of 32 bytes below is a whole row, four values of 8 bytes.
    const u64 rows = add(mul(2, G), 2);
    const u64 cells = mul(R1 + 1, R2 + 1);
    z.table("effective_moy (" + num(rows) + " displacements x 4)", alloc_msg::imatrix2, rows, 32);
    z.table("deffective (" + num(rows) + " displacements x 4)", alloc_msg::dmatrix2, rows, 32);
    z.table("effectiveImmigration_moy (" + num(R1 + 1) + " x " + num(R2 + 1) + ")",
            alloc_msg::imatrix2, cells, 8);
    z.table("cumulEffectiveImmigration_moy (" + num(R1 + 1) + " x " + num(R2 + 1) + ")",
            alloc_msg::imatrix2, cells, 8);
  }
  if (s.Prob_Id_Matrix && regular)
    z.table("QMatrix_Moy_Glob (Sample_SizeX x Sample_SizeY x Sample_SizeX x Sample_SizeY = " +
                num(pairs) + " deme pairs)",
            alloc_msg::dvector, pairs, sizeof(double));
  const u64 node_count = add(mul(2, n), 2);
  // The records of the locus being simulated, reused by every locus.
  z.table("noeud (node table: 2*n_genes+2 = " + num(node_count) + " nodes of the locus being simulated)",
          alloc_msg::node2, node_count, sizeof(NodeRecord), mul(2, n));

  // Dispersal tables of the genealogy, sized for the largest phase.
  i64 axial_kernel = 3, cx = 2, cy = 2, dx_all = 0, dy_all = 0;
  // These three start at 0 and keep the largest value over the phases. If no phase has a known
  // range, the extents stay 0 and Sizer::table sets no 32-bit limit.
  u64 rates = 0, rate_extent = 0, move_extent = 0;
  std::array<Range, 4> ranges{};
  for (int p = 0; p < 4; ++p) {
    if (!reached(s, p)) continue;
    const PhaseSettings& ph = s.phase[static_cast<std::size_t>(p)];
    const Range r =
        move_range(ph.dispersal_kernel, s.total_disp, ph.DX_max, ph.phase_lattice_x, ph.phase_lattice_y);
    // Stored before the test on `known`, so the loop over the per-origin tables finds the same
    // answer for this phase.
    ranges[static_cast<std::size_t>(p)] = r;
    if (!r.known) continue;
    axial_kernel = std::max(axial_kernel, r.axial_kernel);
    // A range dx covers 2 * dx + 1 signed moves, and the table has one entry more: dx = 10 gives
    // 22.
    cx = std::max(cx, 2 * r.dx + 2);
    cy = std::max(cy, 2 * r.dy + 2);
    dx_all = std::max(dx_all, r.dx);
    dy_all = std::max(dy_all, r.dy);
    const u64 X = count(ph.phase_lattice_x);
    // A height below 1 counts as one row, so a one-dimensional lattice still gets X rates instead
    // of none.
    const u64 Y = count(std::max(ph.phase_lattice_y, 1));
    rates = std::max(rates, mul(X, Y));
    rate_extent = std::max(rate_extent, mul(X, Y));
    // A move adds up to 2*range+2 to a coordinate of the lattice.
    move_extent = std::max({move_extent, add(count(2 * r.dx + 2), std::max(X, Y)),
                            add(count(2 * r.dy + 2), std::max(X, Y)), count(r.axial_kernel)});
    // count() turns a negative range into 0, which would pass the checks. Forcing the extent to
    // kSizeOverflow makes check_run_limits refuse the run on the migra table.
    if (r.dx < 0 || r.dy < 0) move_extent = kSizeOverflow;
  }
  // move_extent covers the ranges of both axes, so cum_fixex and cum_fixey below are listed
  // without an extent of their own.
  z.table("migra (" + num(count(axial_kernel)) + " distances)", alloc_msg::dvector, count(axial_kernel),
          sizeof(long double), move_extent);
  z.table("cum_fixex (" + num(count(cx)) + " moves)", alloc_msg::dvector, count(cx),
          sizeof(long double));
  z.table("cum_fixey (" + num(count(cy)) + " moves)", alloc_msg::dvector, count(cy),
          sizeof(long double));
  z.table("immigration rates (" + num(rates) + " lattice nodes)", alloc_msg::dvector, rates,
          sizeof(double), rate_extent);
  if (!s.all_phases_homogeneous) {
    u64 cells = 0, slots = 0, slot_extent = 0;
    for (int p = 0; p < 4; ++p) {
      const PhaseSettings& ph = s.phase[static_cast<std::size_t>(p)];
      const Range& r = ranges[static_cast<std::size_t>(p)];
      if (!reached(s, p) || ph.homogeneous || !r.known) continue;
      // With build_dispersal_once, the widest range over the reached phases sizes the table, even
      // for a phase whose own range is shorter.
      const i64 dx = s.build_dispersal_once ? dx_all : r.dx;
      const i64 dy = s.build_dispersal_once ? dy_all : r.dy;
      const u64 nx = count(2 * dx + 1);
      const u64 ny = count(2 * dy + 1);
      const i64 big = std::max(ph.phase_lattice_x, ph.phase_lattice_y);
      const u64 X = count(ph.phase_lattice_x);
      const u64 Y = count(ph.phase_lattice_y);
      // Two layouts with very different costs. On a 100 x 100 lattice with dx = dy = 10, one
      // factor per axis takes 100 * 21 + 100 * 21 = 4200 cells, while a full table for each origin
      // takes 100 * 100 * 21 * 21 = 4410000.
      if (!edge_traits(s.EdgeEffect).periodic && s.origin_slot_period < big) {
        // One cumulative factor per coordinate and axis.
        cells = std::max(cells, add(mul(X, nx), mul(Y, ny)));
      } else {
        // A period shorter than the longer lattice side replaces both lattice sides as the number
        // of slots: a period of 10 gives 100 slots, and with 21 x 21 moves 44100 cells.
        const u64 K = s.origin_slot_period < big ? count(s.origin_slot_period) : X;
        const u64 Lk = s.origin_slot_period < big ? count(s.origin_slot_period) : Y;
        const u64 kl = mul(K, Lk);
        cells = std::max(cells, mul({kl, nx, ny}));
        slot_extent = std::max(slot_extent, kl);
        // The weight sum of each slot, and the slot of each coordinate along
        // x and y (two int tables of the largest lattice size + 2).
        slots = std::max(slots, add(kl, std::max<u64>({R1, R2, X, Y}) + 2));
      }
    }
    z.table("tabdis (per-origin dispersal tables, " + num(cells) + " cells)", kDispersalTable4, cells,
            sizeof(double), slot_extent);
    z.table("tabdis slots (" + num(slots) + " entries)", kDispersalTable2, slots, sizeof(double));
  }

  // --- One data set. ---
  if (s.effective_dispersal) {
    // The same extents as the run-lifetime tables above. Both groups are counted since the run's
    // sums and the data set's counts are held together.
    const u64 rows = add(mul(2, G), 2);
    const u64 cells = mul(R1 + 1, R2 + 1);
    z.table("effective (" + num(rows) + " displacements x 4)", alloc_msg::imatrix2, rows, 32);
    z.table("effectiveImmigration (" + num(R1 + 1) + " x " + num(R2 + 1) + ")",
            alloc_msg::imatrix2, cells, 8);
    z.table("cumulEffectiveImmigration (" + num(R1 + 1) + " x " + num(R2 + 1) + ")",
            alloc_msg::imatrix2, cells, 8);
  }
  // The sampled states of every locus, one byte each at least (two or four
  // when the data set's states need them).
  z.table("genotype matrix (n_genes x Locus_Number = " + num(n) + " x " + num(L) + " states)",
          alloc_msg::ivector, mul(n, L), 1);
  z.table("nbre_allele, allele_max, allele_min, mrca (4 x Locus_Number+2 = " + num(L + 2) + ")",
          alloc_msg::ivector, mul(4, L + 2), sizeof(int));
  z.table("coord_individus (2*n_genes+2 = " + num(add(mul(2, n), 2)) + " genes)",
          alloc_msg::istructure, add(mul(2, n), 2), sizeof(Coord));
  z.table("per-locus statistics (7 x Locus_Number+2 = " + num(L + 2) + ")", alloc_msg::dvector,
          mul(7, L + 2), sizeof(double));
  // Distance classes exist for a regular sample grid, so a specific sample design adds none of
  // these tables.
  if (regular) {
    z.table("Q1 (Locus_Number+2 = " + num(L + 2) + " x " + num(classes) + " distance classes)",
            alloc_msg::dmatrix2, mul(L + 2, classes), sizeof(double));
    z.table("Q1_moy (" + num(classes) + " distance classes)", alloc_msg::dvector, classes,
            sizeof(double));
  }
  if (s.generic_computations && regular) {
    // Pair and identity counts of the identity probabilities, and the
    // lineage marks of the within-individual coalescence times.
    z.table("identity counts (2 x (Locus_Number+1) x " + num(classes) + " distance classes)",
            alloc_msg::dvector, mul({2, L + 1, classes}), sizeof(std::int64_t));
    z.table("lineage marks (2*n_genes+2)", alloc_msg::ivector, add(mul(2, n), 2),
            sizeof(std::uint32_t));
  }
  // The width is cast to 64 bits before the subtraction, and a Kmax below Kmin gives 0 states.
  // Kmin = 1 and Kmax = 10 give 10 states for each of L + 1 rows.
  if (s.generic_computations && s.iterative_statistics && s.want_HexpNei && regular &&
      traits_of(s.model_mut).states == StateRange::upper) {
    // KAM draws any state of Kmin..Kmax, so the frequency table soon spans
    // them all.
    const u64 K = count(static_cast<i64>(s.Kmax) - s.Kmin + 1);
    z.table("freq (Locus_Number+1 = " + num(L + 1) + " x " + num(K) + " allelic states)",
            alloc_msg::dmatrix2, mul(L + 1, K), sizeof(double));
  }
  if (s.Prob_Id_Matrix && regular) {
    z.table("QMatrix_Moy (" + num(pairs) + " deme pairs)", alloc_msg::dvector, pairs,
            sizeof(double));
    // Often the largest table of a wide sample: 20 loci and 10 x 10 demes need 20 * 10000 doubles,
    // or 1.6 MB.
    z.table("QMatrix (Locus_Number = " + num(L) + " x " + num(pairs) + " deme pairs)",
            alloc_msg::dvector, mul(L, pairs), sizeof(double));
    // Pair and identity counts of one locus at a time.
    z.table("deme pair counts (" + num(pairs) + " deme pairs)", alloc_msg::dvector, pairs,
            sizeof(std::int64_t));
    z.table("deme pair identity counts (" + num(pairs) + " deme pairs)", alloc_msg::dvector,
            pairs, sizeof(std::int64_t));
  }
  if (s.dg2002_output && traits_of(s.model_mut).states != StateRange::labels) {
    // States Kmin..Kmax x loci x sampled demes; IAM sizes it from the states seen.
    const i64 K = static_cast<i64>(s.Kmax) - s.Kmin + 1;
    const u64 P = count(nodes);
    // One state more than Kmin..Kmax holds: Kmin = 1 and Kmax = 10 give 11. A reversed range
    // counts as 0 states and leaves 1.
    const u64 k1 = count(std::max<i64>(K, 0) + 1);
    z.table("DG2002 state counts ((Kmax-Kmin+2) = " + num(k1) + " x " + num(L + 1) +
                " loci x " + num(P + 1) + " samples)",
            alloc_msg::tab3_1, mul({k1, L + 1, P + 1}), sizeof(std::int32_t), std::max(k1, P + 1));
  }

  // --- One locus attempt. ---
  z.table("coord_noeud, coord_ori (2 x 2*n_genes+2 = " + num(add(mul(2, n), 2)) + ")",
          alloc_msg::istructure, mul(2, add(mul(2, n), 2)), sizeof(Position));
  z.table("aleat_noeud, no_noeud_restant (" + num(add(mul(3, n), 4)) + ")", alloc_msg::ivector,
          add(mul(3, n), 4), sizeof(int));
  return out;
}

std::uint64_t machine_memory_bytes() {
  // 0 means not known yet. The sources below can set it or lower it, but not raise it.
  u64 mem = 0;
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page = sysconf(_SC_PAGE_SIZE);
  // sysconf returns -1 when it cannot tell, and a cast of that would look like an enormous memory.
  if (pages > 0 && page > 0) mem = mul(static_cast<u64>(pages), static_cast<u64>(page));
  // A limit of 0 is ignored. When the physical memory is unknown, the first limit found becomes
  // the answer.
  const auto lower = [&](u64 limit) {
    if (limit > 0 && (mem == 0 || limit < mem)) mem = limit;
  };
  // Control-group limit (version 2, then version 1): "max" or a byte count.
  for (const char* path :
       {"/sys/fs/cgroup/memory.max", "/sys/fs/cgroup/memory/memory.limit_in_bytes"}) {
    // A missing file and the word "max" both fail the extraction, so neither changes the result.
    std::ifstream f(path);
    unsigned long long v = 0;
    if (f >> v) lower(static_cast<u64>(v));
  }
  rlimit rl{};
  if (getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY)
    lower(static_cast<u64>(rl.rlim_cur));
  return mem;
}

// Tests each table in list order for its size in 64 bits, then its 32-bit extent, then the memory;
// the first failure ends the run. The total is compared once every table has passed alone.
void check_run_limits(Console& con, const Settings& s, std::uint64_t memory_bytes) {
  const RunSizes sizes = run_table_sizes(s);
  // The largest byte count whose pointer differences can still be represented, which also bounds
  // what a vector can hold.
  const u64 vector_limit = static_cast<u64>(PTRDIFF_MAX);
  for (const TableSize& t : sizes.tables) {
    if (t.bytes == kSizeOverflow || t.bytes > vector_limit) {
      con.error("\nThe table " + t.name + " would need " + size_text(t.bytes) +
                ", more than a table can hold;\n");
      nrerror(con, t.message);
    }
    // This can fail while the memory is ample: a 50000 x 50000 lattice has 2500000000 nodes, above
    // 2147483647, though its immigration rates take just 20 GB.
    if (t.int_limit != 0 && t.extent > t.int_limit) {
      con.error("\nThe table " + t.name + " would count " +
                (t.extent == kSizeOverflow ? std::string("more than 2^64") : num(t.extent)) +
                " entries along one index, more than the " + num(t.int_limit) +
                " the program can count;\n");
      nrerror(con, t.message);
    }
    if (memory_bytes != 0 && t.bytes > memory_bytes) {
      con.error("\nThe table " + t.name + " would need " + size_text(t.bytes) +
                ", more memory than this machine has (" + size_text(memory_bytes) + ");\n");
      nrerror(con, t.message);
    }
  }
  if (memory_bytes == 0 || sizes.total_bytes <= memory_bytes) return;

  // Points into sizes.tables, which must not change while these pointers are in use. The stable
  // sort keeps tables of equal size in their listed order.
  std::vector<const TableSize*> largest;
  for (const TableSize& t : sizes.tables) largest.push_back(&t);
  std::stable_sort(largest.begin(), largest.end(),
                   [](const TableSize* a, const TableSize* b) { return a->bytes > b->bytes; });
  con.error("\nThe working tables of this run would need " + size_text(sizes.total_bytes) +
            " together, more memory than this machine has (" + size_text(memory_bytes) + ").\n");
  con.error("The largest tables:\n");
  // Names at most four tables and stops at the first empty one, which the descending order makes
  // sufficient.
  for (std::size_t k = 0; k < largest.size() && k < 4 && largest[k]->bytes > 0; ++k)
    con.error("  " + largest[k]->name + ": " + size_text(largest[k]->bytes) + "\n");
  con.error("Reduce the lattice, the sample, the number of loci or the statistics asked for.\n");
  con.error("...the program must terminate...\n");
  fatal(-1, "run tables larger than the memory");
}

void check_run_limits(Console& con, const Settings& s) {
  check_run_limits(con, s, machine_memory_bytes());
}

}  // namespace gridelle
