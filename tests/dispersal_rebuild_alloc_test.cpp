// A rebuild of the distributions (a phase start in a later locus when the
// dispersal is not constant) allocates nothing: the tables and the
// immigration rates of the edge correction keep their capacity. This
// program counts every allocation made through operator new during build_phase_kernel.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <sstream>

#include "dispersal/kernels.hpp"
#include "genealogy/genealogy.hpp"
#include "genealogy_fixture.hpp"
#include "support/config_codes.hpp"

namespace {
std::atomic<long> g_allocations{0};
std::atomic<bool> g_counting{false};
}  // namespace

// GCC sees the replaced operator delete call free() on memory from a
// replaced operator new and, not knowing that new calls malloc, warns.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t n) {
  if (g_counting.load()) ++g_allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace gridelle {
namespace {

TEST(DispersalRebuild, RebuildsOfLaterLociAllocateNothing) {
  struct Case {
    char code;
    const char* twoD;
    int X, Y;
  };
  const Case cases[] = {{'g', "1DProductWithoutm0", 9, 1}, {'g', "1DProductWithoutm0", 7, 6},
                        {'g', "Simple1DProduct", 7, 6},    {'f', "Simple1DProduct", 7, 6},
                        {'P', "Simple1DProduct", 7, 6},    {'5', "Simple1DProduct", 7, 6}};
  for (const Case& c : cases) {
    Settings s = testing::one_phase(c.X, c.Y, 5, c.code);
    s.twoD_disp = two_d_of_name(c.twoD);
    LatticeState lat;
    lat.cur.dispersal_kernel = kernel_of_code(c.code);
    lat.cur.lattice_x = c.X;
    lat.cur.lattice_y = c.Y;
    lat.cur.void_period = 1;
    lat.cur.emigration_rate = 0.4;
    lat.cur.GeoG = 0.5;
    lat.cur.DX_max = 4;
    lat.cur.Pareto_Shape = 2;
    DispersalState d;
    RunCounters counters;
    counters.rep = 1;
    counters.locus = 1;
    std::ostringstream out, err, run_summary;
    std::istringstream in;
    Console con(out, err, in, false);
    build_and_report_dispersal(s, counters, lat, d, con, run_summary);  // first build, with its report
    ASSERT_FALSE(run_summary.str().empty());
    counters.locus = 2;
    const auto axial_kernel = d.axial_kernel;
    for (int rebuild = 0; rebuild < 2; ++rebuild) {
      release_distributions(d);
      d.kernel_built = 0;
      g_allocations = 0;
      g_counting = true;
      build_and_report_dispersal(s, counters, lat, d, con, run_summary);
      g_counting = false;
      EXPECT_EQ(g_allocations.load(), 0) << c.code << " " << c.twoD << " " << c.Y;
      EXPECT_EQ(d.axial_kernel, axial_kernel) << c.code;
    }
  }
}

}  // namespace
}  // namespace gridelle
