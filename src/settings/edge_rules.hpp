#pragma once
// The edge rules of the lattice (Lattice_Boundaries), as one table: the
// rule, its words in a settings file, what becomes of a move that would
// leave the lattice, whether the lattice is its own period, how the
// statistics measure the distance between two samples, and the texts of the
// console summary, simul_pars.txt, the Genepop title and the report page.
// The reader, the checks, the writers, the dispersal tables and the
// statistics ask this table; the behaviour of each rule on the lattice (its
// maps and its moves in the genealogy) is its policy class in
// lattice/boundary.hpp, which with_edge_policy hands out.
//
// A new edge rule is one enumerator and one row here, and one policy class
// and its case of with_edge_policy in lattice/boundary.hpp; a
// genealogy/fast_loops_<rule>.cpp gives it the fast loops.
#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace gridelle {

// Lattice_Boundaries. The underlying value is the number the run summary
// and the dispersal tables have always used for the rule.
enum class EdgeRule : int {
  Circular = 0,         // "Circular": a ring or a torus
  AbsorbingRedraw = 1,  // "Absorbing", "Absorbing1": a move off the lattice is drawn again
  Reflecting = 2,       // "Reflecting": a move off the lattice is folded back
  AbsorbingStay = 3,    // "Absorbing2": an axis whose move would leave the lattice stays
};
constexpr int edge_number(EdgeRule e) { return static_cast<int>(e); }

// What becomes of a move that would leave the lattice.
enum class OffLatticeMove {
  MappedBack,  // it happens, and the rule's maps bring its destination back onto the lattice
  DrawnAgain,  // it is drawn again until one stays (the distribution is truncated to the lattice)
  Stays,       // the coordinate (or, for a pair, the lineage) that would leave stays where it is
};

// How the report's picture of the lattice draws its edges.
enum class EdgeDrawing {
  DashedBlue,  // a dashed blue frame: each edge meets the opposite one
  Double,      // a double frame
  Thick,       // a thick frame
};

// How the statistics measure the distance between two sampled demes.
enum class PairDistance {
  ShortWayRound,  // along a row or column both ways round the lattice (a ring or a torus)
  Straight,       // the difference of the coordinates
};

struct EdgeRuleTraits {
  EdgeRule rule;
  std::string_view word;        // its Lattice_Boundaries word, as the messages list it
  std::string_view other_word;  // a second word read as the same rule, "" for none
  // Its family in the messages that name the families ("Circular,
  // Absorbing or Reflecting"), and its entry in the reader's list of options
  // ("" when a row before it names it already).
  std::string_view family;
  std::string_view option;
  OffLatticeMove off_lattice;
  // The lattice is its own period: the moves from every origin are the
  // same, so the dispersal tables need no per-origin factors and the Sichel
  // transform is taken on the lattice's period.
  bool periodic;
  PairDistance distance;
  const char* summary;      // console summary: "evolving at G=0 on a X x Y <summary>"
  const char* pars_line;    // simul_pars.txt: the line naming the lattice's edges
  const char* genepop;      // Genepop title: " evolving at G=0 on a X x Y <genepop>", "" for none
  std::string_view report;  // the report page's word for the edges
  EdgeDrawing drawing;      // and its picture of them,
  const char* caption;      // with the sentence of the picture's caption
};

inline constexpr const char* kAbsorbingCaption =
    "Thick edges: absorbing, a move off the lattice is not made (see the model summary).";

// The rows, in the order the messages list them.
inline constexpr std::array<EdgeRuleTraits, 4> kEdgeRules{{
    {EdgeRule::Circular, "Circular", "", "Circular", "Circular", OffLatticeMove::MappedBack, true,
     PairDistance::ShortWayRound, "torus", "Closed (circular or toroidal) lattice", "torus", "circular",
     EdgeDrawing::DashedBlue, "Dashed blue edges: circular, each edge meets the opposite one (a torus, or a ring)."},
    {EdgeRule::AbsorbingRedraw, "Absorbing", "Absorbing1", "Absorbing", "Absorbing (1 or 2)",
     OffLatticeMove::DrawnAgain, false, PairDistance::Straight,
     "lattice with absorbing boundaries (truncated dispersal distribution, probability mass reported on the "
     "whole distribution including or not P(dx=0)=(1-mig))",
     "Lattice with absorbing boundaries (unreachable dispersal probability mass reported on the whole "
     "dispersal distribution including P(dx=0)=(1-mig))",
     "lattice with absorbing boundaries", "absorbing", EdgeDrawing::Thick, kAbsorbingCaption},
    {EdgeRule::AbsorbingStay, "Absorbing2", "", "Absorbing", "", OffLatticeMove::Stays, false,
     PairDistance::Straight,
     "lattice with absorbing boundaries (truncated dispersal distribution, probability mass reported on "
     "P(dx=0)=(1-mig))",
     "Lattice with absorbing boundaries (unreachable dispersal probability mass reported on the "
     "non-immigration term P(dx=0)=(1-mig))",
     "", "absorbing", EdgeDrawing::Thick, kAbsorbingCaption},
    {EdgeRule::Reflecting, "Reflecting", "", "Reflecting", "Reflecting", OffLatticeMove::MappedBack, false,
     PairDistance::Straight, "lattice with reflecting boundaries", "Lattice with reflecting boundaries",
     "lattice with reflecting boundaries", "reflecting", EdgeDrawing::Double,
     "Double edges: reflecting, a move off the lattice is folded back."},
}};

// The row of each rule number: the rules are numbered 0 .. size - 1, each
// with one row (checked at compile time).
constexpr std::array<std::size_t, kEdgeRules.size()> edge_rows_by_number() {
  std::array<std::size_t, kEdgeRules.size()> row{};
  std::array<bool, kEdgeRules.size()> seen{};
  for (std::size_t i = 0; i < kEdgeRules.size(); ++i) {
    const auto n = static_cast<std::size_t>(edge_number(kEdgeRules[i].rule));
    if (n >= kEdgeRules.size() || seen[n]) throw std::logic_error("kEdgeRules: one row per rule number");
    seen[n] = true;
    row[n] = i;
  }
  return row;
}
inline constexpr std::array<std::size_t, kEdgeRules.size()> kEdgeRowOfNumber = edge_rows_by_number();

// The row of rule r (a lookup: the statistics ask it per pair of genes).
constexpr const EdgeRuleTraits& edge_traits(EdgeRule r) {
  return kEdgeRules[kEdgeRowOfNumber[static_cast<std::size_t>(edge_number(r))]];
}

// The distinct non-empty values of one text column (a pointer to a member),
// in the table's order, as a list "a, b or c".
inline std::string edge_rule_list(std::string_view EdgeRuleTraits::*field) {
  std::vector<std::string_view> items;
  for (const EdgeRuleTraits& t : kEdgeRules) {
    const std::string_view v = t.*field;
    if (!v.empty() && (items.empty() || items.back() != v)) items.push_back(v);
  }
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += i + 1 == items.size() ? " or " : ", ";
    out += items[i];
  }
  return out;
}

}  // namespace gridelle
