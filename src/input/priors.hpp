#pragma once
// A priors file: settings whose value every data set draws afresh, for
// simulations that feed approximate Bayesian computation.
//
//   [PARAMETERS]
//   isInt name distribution min max output|hide
//   [COMPLEX PARAMETERS]
//   isInt name = expression output|hide
//
// `name` is a settings keyword that may vary from one data set to the next
// (varying_keywords); an expression combines numbers and the names above it
// with + - * / and parentheses. The file is read and checked once at start;
// each data set then draws its values (draw_priors) from a generator of its
// own, and they replace the settings file's values of those keywords.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/console.hpp"
#include "input/settings_reader.hpp"
#include "settings/table_parameters.hpp"

namespace gridelle {

enum class PriorDistribution { Uniform, LogUniform };

// One step of an expression in postfix order.
struct ExpressionStep {
  enum Kind { Number, Name, Add, Subtract, Multiply, Divide, Negate } kind = Number;
  double number = 0;  // Number
  int index = 0;      // Name: the parameter it reads (an earlier one)
};

struct PriorParameter {
  int line = 0;           // in the priors file
  bool integer = false;   // isInt = 1: the value is a whole number
  std::string keyword;    // as the settings keyword table spells it
  bool complex = false;   // [COMPLEX PARAMETERS]
  PriorDistribution distribution = PriorDistribution::Uniform;
  double min = 0;
  double max = 0;
  std::string expression_text;         // complex: as written
  std::vector<ExpressionStep> program;  // complex: postfix
  bool output = true;                  // a column of the reference table
};

struct Priors {
  std::string filename;
  std::vector<PriorParameter> parameters;  // file order: [PARAMETERS] first
};

// A settings keyword a priors file may draw, with the values it accepts
// whatever the other settings (the checks of the settings file still apply
// to every draw).
struct VaryingKeyword {
  std::string name;
  bool integer = false;
  double low = 0;     // accepted: low <= v (low < v when low_open) ...
  double high = 0;    // ... v <= high
  bool low_open = false;
  const char* accepted = "";  // in words, for the messages
};
std::vector<VaryingKeyword> varying_keywords();

// The most a priors file may hold: a real one holds a few hundred bytes.
inline constexpr std::size_t kPriorsFileMaxBytes = std::size_t{16} << 20;

// Reads and checks the priors file `filename`. A file that cannot be read,
// one that is not a regular file (a pipe, a device, a directory), one of
// more than max_bytes, or a line that can never give settings that pass,
// prints its lines and raises FatalError(-1).
Priors read_priors_file(Console& con, const std::string& filename,
                        std::size_t max_bytes = kPriorsFileMaxBytes);
// The same on the text of a file (named `filename` in the messages).
Priors parse_priors(Console& con, const std::string& filename, const std::string& text);

// The values of data set k, one per parameter in file order, drawn from the
// generator seeded with the three words (seed, k, 1): one uniform per
// [PARAMETERS] line in file order, then the expressions. A complex value
// that is not a finite number (a division by zero) is left as it is, for
// the caller to refuse.
std::vector<double> draw_priors(const Priors& p, std::uint32_t seed, int k);

// A value as the settings line holds it: whole numbers as integers, reals
// exactly (%.17g).
std::string setting_value_text(const PriorParameter& p, double v);
// "Mutation_Rate=0.00123, Ind_Per_Pop0=12": every value, as the table
// writes them.
std::string drawn_values_text(const Priors& p, const std::vector<double>& values);

// The settings lines with the drawn values after them, each numbered by its
// line in the priors file: a later line of a keyword replaces an earlier one.
RawSettings with_drawn_values(const RawSettings& raw, const Priors& p, const std::vector<double>& values);

// The refusal of the checks of a data set's settings with the lines of the
// drawn settings named as lines of the priors file: "Gn2=845 (line 6)"
// becomes "Gn2=845 (line 6 of priors.txt)", "Gn2 is on line 6" "Gn2 is on
// line 6 of priors.txt".
std::string with_priors_lines_named(const std::string& refusal, const Priors& p);

// The parameter columns of the reference table: the `output` parameters in
// file order, whole numbers as integers and reals with %.10g.
TableParameters table_parameters(const Priors& p, const std::vector<double>& values);

}  // namespace gridelle
