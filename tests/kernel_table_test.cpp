// The rows of the kernel table against the parts of the program that read
// them: every parameter is a keyword of the settings reader and of the
// priors, every kernel is refused outside the ranges its row gives, and
// every kernel of the table builds a distribution that moves lineages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "dispersal/kernels.hpp"
#include "genealogy_fixture.hpp"
#include "settings/kernel_table.hpp"
#include "input/priors.hpp"
#include "input/settings_reader.hpp"
#include "settings_support.hpp"

namespace gridelle {
namespace {

TEST(KernelTable, EveryParameterIsAKeywordOfTheReaderAndOfThePriors) {
  const std::vector<std::string> names = settings_keyword_names();
  const std::vector<VaryingKeyword> varying = varying_keywords();
  for (const KernelParameterTraits& t : kKernelParameters)
    for (int p = 0; p <= 3; ++p) {
      const std::string keyword = t.keyword + std::to_string(p);
      EXPECT_NE(std::find(names.begin(), names.end(), keyword), names.end()) << keyword;
      const auto v = std::find_if(varying.begin(), varying.end(),
                                  [&](const VaryingKeyword& k) { return k.name == keyword; });
      ASSERT_EQ(v != varying.end(), t.drawn) << keyword;
      if (v == varying.end()) continue;
      EXPECT_EQ(v->integer, t.whole != nullptr) << keyword;
      EXPECT_EQ(v->low, t.prior_low) << keyword;
      EXPECT_EQ(v->high, t.prior_high) << keyword;
      EXPECT_STREQ(v->accepted, t.prior_text) << keyword;
    }
}

// Every kernel parameter at a value its kernel accepts: 0.5 unless named
// here (the range 4, the Pareto shape 2, an inverse-gamma mixture).
void set_every_parameter(KernelParameters& k) {
  for (const KernelParameterTraits& t : kKernelParameters)
    if (t.real != nullptr) k.*t.real = 0.5;
  k.DX_max = 4;
  k.Pareto_Shape = 2;
  k.Sichel_Gamma = -2;
  k.Sichel_Xi = 1.5;
  k.Sichel_Omega = -1;
}

// The same as settings lines, with the total range.
std::string every_parameter_lines() {
  KernelParameters k;
  set_every_parameter(k);
  std::ostringstream lines;
  lines << "Total_Range_Dispersal=true\n";
  for (const KernelParameterTraits& t : kKernelParameters)
    lines << t.keyword << "0=" << parameter_value(k, t.parameter) << "\n";
  return lines.str();
}

TEST(KernelTable, EveryKernelIsRefusedOutsideTheRangesOfItsRow) {
  int refusals = 0;
  for (const KernelTraits& k : kKernels) {
    const std::string code(1, code_char(k.code));
    const std::string kernel = "Dispersal_Distribution0=" + code;
    const std::string base = std::string(testing::kBaseSettings) + every_parameter_lines() + kernel + "\n";
    EXPECT_EQ(testing::read_settings_text("kernel_ok", base).status, 0) << code;
    for (const KernelRead& read : k.reads) {
      const KernelParameterTraits& t = parameter_traits(read.parameter);
      if (!t.checked) continue;
      const std::string keyword = t.keyword + std::string("0");
      // Beyond the range, and at its ends where the kernel refuses them.
      std::vector<std::pair<std::string, const char*>> cases;
      cases.push_back(t.whole != nullptr ? std::pair{std::string("-1"), t.refusal}
                                         : std::pair{std::string("1.5"), t.refusal});
      if (read.open) cases.push_back({"0", t.open_refusal});
      for (const auto& [value, refusal] : cases) {
        SCOPED_TRACE(kernel + " " + keyword + "=" + value);
        const testing::ReadOutcome r =
            testing::read_settings_text("kernel_refused", base + keyword + "=" + value + "\n");
        EXPECT_EQ(r.status, -1);
        EXPECT_NE(r.out.find("\n" + keyword + " is misspecified:\n" + keyword + "=" + value + " with " +
                             kernel + refusal + "\n"),
                  std::string::npos)
            << r.out;
        ++refusals;
      }
    }
  }
  // At least the kernels of today: the rate of b, P, g and f, the range of
  // P, g, f and S, the shape of g, and of f beyond and at the ends of its
  // range.
  EXPECT_GE(refusals, 11);
}

TEST(KernelTable, EveryKernelBuildsADistributionThatMoves) {
  for (const KernelTraits& k : kKernels) {
    const char code = code_char(k.code);
    SCOPED_TRACE(std::string("kernel ") + code);
    Settings s = testing::one_phase(10, 10, 5, code);
    s.total_disp = true;
    LatticeState lat;
    lat.cur.dispersal_kernel = k.code;
    lat.cur.lattice_x = 10;
    lat.cur.lattice_y = 10;
    lat.cur.void_period = 1;
    set_every_parameter(lat.cur);
    DispersalState d;
    std::ostringstream out, err;
    std::istringstream in;
    Console con(out, err, in, false);
    const DispersalBuild build = build_phase_kernel(s, lat, d, con);
    const WideDispersalRange r = k.range(true, 4, 10, 10);
    EXPECT_EQ(d.dx_max, r.dx_max);
    EXPECT_EQ(d.dy_max, r.dy_max);
    EXPECT_TRUE(std::isfinite(static_cast<double>(d.sig)) && d.sig > 0) << static_cast<double>(d.sig);
    EXPECT_TRUE(std::isfinite(static_cast<double>(d.kurt)));
    EXPECT_TRUE(build.built);
  }
}

}  // namespace
}  // namespace gridelle
