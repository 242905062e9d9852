// The priors file reader on arbitrary text, then the draws of the priors it
// accepts. A refusal (FatalError) is an expected outcome, but its message
// must name the file, reach both streams and stay short, with no control
// byte of the input in it. An accepted file must hold checked bounds and
// expressions that only read the lines above them and leave one value.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "common/console.hpp"
#include "common/fatal.hpp"
#include "input/priors.hpp"

namespace {

void check_refusal(const std::string& out, const std::string& err) {
  if (out.empty() || out != err || out.find("priors.txt") == std::string::npos) std::abort();
  if (out.size() > 2000) std::abort();
  for (const char c : out)
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F) std::abort();
}

// Replays the postfix program: every step has its operands, and one value is
// left.
void check_program(const std::vector<gridelle::ExpressionStep>& program, std::size_t own_index) {
  std::size_t depth = 0;
  for (const gridelle::ExpressionStep& st : program) {
    switch (st.kind) {
      case gridelle::ExpressionStep::Number:
        if (!std::isfinite(st.number)) std::abort();
        ++depth;
        break;
      case gridelle::ExpressionStep::Name:
        if (st.index < 0 || static_cast<std::size_t>(st.index) >= own_index) std::abort();
        ++depth;
        break;
      case gridelle::ExpressionStep::Negate:
        if (depth < 1) std::abort();
        break;
      default:
        if (depth < 2) std::abort();
        --depth;
    }
  }
  if (depth != 1) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::ostringstream out, err;
  std::istringstream in;
  gridelle::Console con(out, err, in, false);
  gridelle::Priors p;
  try {
    p = gridelle::parse_priors(con, "priors.txt", text);
  } catch (const gridelle::FatalError&) {
    check_refusal(out.str(), err.str());
    return 0;
  }
  if (p.parameters.empty()) std::abort();
  for (std::size_t i = 0; i < p.parameters.size(); ++i) {
    const gridelle::PriorParameter& q = p.parameters[i];
    if (q.complex) {
      check_program(q.program, i);
    } else if (!(q.min <= q.max) || !std::isfinite(q.min) || !std::isfinite(q.max) ||
               (q.distribution == gridelle::PriorDistribution::LogUniform && !(q.min > 0))) {
      std::abort();
    }
  }
  for (int k = 1; k <= 2; ++k) {
    const std::vector<double> v = gridelle::draw_priors(p, 12345u, k);
    if (v.size() != p.parameters.size()) std::abort();
    for (std::size_t i = 0; i < v.size(); ++i)
      if (!p.parameters[i].complex && !(v[i] >= p.parameters[i].min && v[i] <= p.parameters[i].max))
        std::abort();
    const gridelle::RawSettings raw = gridelle::with_drawn_values(gridelle::RawSettings{}, p, v);
    if (raw.lines.size() != p.parameters.size()) std::abort();
    (void)gridelle::table_parameters(p, v);
  }
  return 0;
}
