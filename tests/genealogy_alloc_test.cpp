// A generation allocates no memory: this program counts every allocation
// made through operator new while generations run.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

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

using testing::World;

// Simulates `loci` loci and returns the allocations made inside generations.
long allocations_in_generations(World& w, int loci) {
  // The dispersal report of the first build is once-per-run output, not
  // generation work: the console and run-summary streams take no text here,
  // so that filling their string buffers is not counted.
  w.out.setstate(std::ios_base::badbit);
  w.run_summary.setstate(std::ios_base::badbit);
  long total = 0;
  for (int locus = 1; locus <= loci; ++locus) {
    w.new_locus(locus);
    start_locus(w.ctx());
    while (w.lin.lineage_count > 1) {
      g_allocations = 0;
      g_counting = true;
      run_generation(w.ctx());
      g_counting = false;
      total += g_allocations;
    }
  }
  return total;
}

Settings with_sample(Settings s) {
  s.dim_sample1 = 3;
  s.dim_sample2 = 3;
  s.sample_spacing = 2;
  s.xmin_sample = 2;
  s.ymin_sample = 2;
  s.sampled_per_deme = 2;
  return s;
}

TEST(GenealogyAllocation, GenerationsAllocateNothing) {
  {
    // Homogeneous torus, long-range kernel.
    World w(with_sample(testing::one_phase(12, 12, 3, '2', 0)));
    EXPECT_EQ(allocations_in_generations(w, 3), 0);
  }
  {
    // Void nodes: per-origin tables; phase change to a larger homogeneous
    // lattice rebuilt in every locus (build_dispersal_once false).
    Settings s = with_sample(testing::one_phase(12, 12, 3, 'P', 0));
    s.phase[0].void_period = 2;
    s.phase[1].phase_lattice_x = 20;
    s.phase[1].phase_lattice_y = 20;
    set_kernel(s.phase[1], '2');
    s.max_lattice_x = s.max_lattice_y = 20;
    s.Gn1 = 30;
    s.build_dispersal_once = false;
    World w(s);
    EXPECT_EQ(allocations_in_generations(w, 3), 0);
  }
  {
    // Absorbing void lattice (tables per coordinate), X+Y and reflecting
    // homogeneous phases after it.
    Settings s = with_sample(testing::one_phase(12, 12, 3, 'P', 1));
    s.phase[0].void_period = 2;
    set_kernel(s.phase[1], 'g');
    s.Gn1 = 20;
    s.twoD_disp = two_d_of_name("X+YDistProb");
    s.build_dispersal_once = false;
    World w(s);
    EXPECT_EQ(allocations_in_generations(w, 3), 0);
  }
}

}  // namespace
}  // namespace gridelle
