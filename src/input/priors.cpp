/*
 * Reads a priors file, draws one value per parameter for a data set, and writes the values out as
 * settings lines, message text or table cells. read_priors_file loads the text within a size limit
 * and passes it to parse_priors, where a PriorsParser checks each line and compiles each
 * expression into steps for a small stack machine. The resulting Priors serves all the later
 * functions, and throughout, values[i] belongs to parameters[i], in the order of the file's lines.
 * An expression can name only parameters above it, which lets draw_priors compute the complex ones
 * in one pass after the simple ones. Faults in the file print their lines and end in a fatal
 * error.
 */
#include "input/priors.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string_view>

#include "common/fatal.hpp"
#include "common/text.hpp"
#include "input/refusal.hpp"
#include "random/mtrand.hpp"

namespace gridelle {

namespace {

constexpr double kIntMax = 2147483647.0;
constexpr double kInf = HUGE_VAL;

// The same six characters that is_blank tests. Keep the two alike: lines are split with this set,
// and expressions are skipped over with is_blank.
constexpr std::string_view kBlanks = " \t\r\n\f\v";
std::vector<std::string> split_words_blank(std::string_view v) { return split_words(v, kBlanks); }
std::string_view trim_ends_blank(std::string_view v) { return trim_ends(v, kBlanks); }

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// A word of the file as a message shows it: cut and with its non-printing
// bytes escaped (text.hpp), so that a long word or binary bytes leave a
// message readable on any terminal.
std::string shown(std::string_view v, std::size_t most = 40) { return echo_text(v, most); }

// A whole word read as a decimal number (strtod reads all of it). As in the
// settings file, a number too small for a double reads as the nearest one
// (a subnormal number, or 0), and one too large is refused.
enum class NumberWord { Number, NotANumber, TooLarge, NotFinite };
// errno is cleared first because strtod sets it only on an error. ERANGE comes for numbers too
// small as well, hence the test for infinity: "1e-400" is a Number that reads as 0, "1e400" is
// TooLarge. The words "inf" and "nan" are read whole without an error and end as NotFinite.
NumberWord read_number(const std::string& word, double& v) {
  if (word.empty()) return NumberWord::NotANumber;
  errno = 0;
  char* end = nullptr;
  v = std::strtod(word.c_str(), &end);
  if (end != word.c_str() + word.size()) return NumberWord::NotANumber;
  if (errno == ERANGE && std::isinf(v)) return NumberWord::TooLarge;
  return std::isfinite(v) ? NumberWord::Number : NumberWord::NotFinite;
}

// How deep an expression may nest parentheses and signs: far more than an
// expression of a priors file needs, little enough for the parser's stack.
constexpr int kMaxNesting = 100;

std::string number_text(double v) { return format("%.10g", v); }

// Reads one text; line_ counts on and is never reset. refuse and refuse_file do not return, so the
// code after a check may rely on what it tested. The file name is held by reference and must
// outlive the parser.
class PriorsParser {
 public:
  PriorsParser(Console& con, const std::string& filename) : con_(con), filename_(filename) {}

  Priors parse(const std::string& text) {
    Priors priors;
    priors.filename = filename_;
    // A byte order mark before the first line, as some editors write it.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    // The mark has to go, or a first line [PARAMETERS] would not start with its bracket.
    std::istringstream in(text.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0
                              ? text.substr(kByteOrderMark.size())
                              : text);
    std::string raw_line;
    enum class Section { None, Simple, Complex } section = Section::None;
    bool saw_simple = false;
    while (std::getline(in, raw_line)) {
      // Counts skipped lines too, so that messages give the line an editor shows.
      ++line_;
      const std::string_view line = trim_ends_blank(raw_line);
      if (line.empty() || line.front() == '%' || line.front() == '#' || line.front() == '/') continue;
      if (line.front() == '[') {
        const std::string head = upper_words(line);
        if (head == "[PARAMETERS]") {
          if (section != Section::None)
            refuse("[PARAMETERS] comes again, or after [COMPLEX PARAMETERS]",
                   "give one [PARAMETERS] section, then at most one [COMPLEX PARAMETERS] section");
          section = Section::Simple;
          saw_simple = true;
        } else if (head == "[COMPLEX PARAMETERS]") {
          if (section == Section::Complex) refuse("[COMPLEX PARAMETERS] comes twice", "give it once");
          section = Section::Complex;
        } else {
          refuse("unknown section " + shown(line),
                 "the sections are [PARAMETERS] and [COMPLEX PARAMETERS]");
        }
        continue;
      }
      if (section == Section::None)
        refuse("a parameter line before any section",
               "begin the file with a [PARAMETERS] line (blank lines and lines starting with %, # or / "
               "may come before it)");
      // complex() gets the list as it stands before this line is added, which is what keeps an
      // expression from naming itself or a later parameter. The comparison below can be exact,
      // since p.keyword has the spelling of the table whatever the file wrote.
      PriorParameter p = section == Section::Simple ? simple(line) : complex(line, priors);
      for (const PriorParameter& q : priors.parameters)
        if (q.keyword == p.keyword)
          refuse(p.keyword + " is drawn twice (also on line " + std::to_string(q.line) + ")",
                 "give each setting one line");
      priors.parameters.push_back(std::move(p));
    }
    // A file with [COMPLEX PARAMETERS] alone passes if it holds a parameter, as an expression may
    // be made of numbers only.
    if (!saw_simple && priors.parameters.empty())
      refuse_file("holds no [PARAMETERS] section", "give at least one line under [PARAMETERS]");
    if (priors.parameters.empty())
      refuse_file("holds no parameter", "give at least one line under [PARAMETERS]");
    return priors;
  }

 private:
  Console& con_;
  const std::string& filename_;
  int line_ = 0;

  [[noreturn]] void refuse(const std::string& what, const std::string& fix) {
    refusal_print(con_, "\n(!) Priors file " + filename_ + ", line " + std::to_string(line_) + ": " + what +
                            "\n");
    refusal_print(con_, "Line " + std::to_string(line_) + " of " + filename_ + ": " + fix + "\n");
    fatal(-1, "priors file: " + what);
  }
  [[noreturn]] void refuse_file(const std::string& what, const std::string& fix) {
    refusal_print(con_, "\n(!) Priors file " + filename_ + " " + what + "\n");
    refusal_print(con_, "In " + filename_ + ": " + fix + "\n");
    fatal(-1, "priors file: " + what);
  }

  // Brings a section line to one form: "[ complex   parameters ]" becomes "[COMPLEX PARAMETERS]",
  // with one blank between words and none inside the brackets. The cast is needed because toupper
  // is undefined for negative char values.
  static std::string upper_words(std::string_view v) {
    std::string out;
    for (const std::string& w : split_words_blank(v)) {
      if (!out.empty() && out.back() != '[' && w != "]") out += ' ';
      for (const char c : w) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
  }

  bool read_is_int(const std::string& w) {
    if (w == "0") return false;
    if (w == "1") return true;
    refuse("the first word, isInt, is " + shown(w), "write 1 for a whole-number value, 0 for a real one");
  }

  bool read_output(const std::string& w) {
    if (cmp_nocase(w, "output") == 0) return true;
    if (cmp_nocase(w, "hide") == 0) return false;
    refuse("the last word is " + shown(w) + ", neither output nor hide",
           "end the line with output (a column of the reference table) or hide");
  }

  // The settings keyword `name` names, as its table spells it; refused when
  // it is none, or one that cannot vary.
  const VaryingKeyword& keyword(const std::string& name) {
    // Built at the first call and never changed afterwards, so the references returned into it
    // stay valid. The second loop, over all settings keywords, serves only to give a more exact
    // refusal for a setting that exists but cannot be drawn.
    static const std::vector<VaryingKeyword> table = varying_keywords();
    for (const VaryingKeyword& k : table)
      if (cmp_nocase(k.name, name) == 0) return k;
    for (const std::string& k : settings_keyword_names())
      if (cmp_nocase(k, name) == 0)
        refuse(k + " cannot vary between data sets",
               "the settings a priors file may draw are the README's list (rates, shapes, deme sizes, later "
               "lattices, dispersal ranges and phase starts); give " + k + " in the settings file");
    refuse(shown(name) + " is not a settings keyword",
           "name a settings keyword, with its phase digit where it has one (Ind_Per_Pop0, Gn1)");
  }

  // Works one way only: a setting that takes real numbers may be drawn with isInt 1, but a
  // whole-number setting may not be drawn with isInt 0.
  void check_kind(const VaryingKeyword& k, bool integer) {
    if (k.integer && !integer)
      refuse(k.name + " takes whole numbers, but isInt is 0", "write 1 as the first word");
  }

  void check_bound(const VaryingKeyword& k, const char* which, double v, bool integer) {
    if (integer && v != std::floor(v))
      refuse(std::string("the ") + which + " " + number_text(v) + " is not a whole number, with isInt 1",
             "give whole-number bounds, or isInt 0");
    // low_open leaves out the low limit itself: Geometric_Variance_In_TPM refuses 0 but accepts
    // its high limit 1e6. The comparisons are written negated so that a NaN would count as
    // outside.
    const bool below = k.low_open ? !(v > k.low) : !(v >= k.low);
    if (below || !(v <= k.high))
      refuse(std::string("the ") + which + " " + number_text(v) + " lies outside what " + k.name +
                 " accepts (" + k.accepted + ")",
             "give bounds within " + std::string(k.accepted));
  }

  // The min or max word of a [PARAMETERS] line.
  double bound(const std::string& word, const char* which) {
    double v = 0;
    // Every case but Number ends in a refusal, so the caller gets a finite value.
    switch (read_number(word, v)) {
      case NumberWord::Number: return v;
      case NumberWord::NotANumber:
        refuse(std::string("the ") + which + " " + shown(word) + " is not a number",
               "give a number, for example 0.5 or 5e-4");
      case NumberWord::TooLarge:
        refuse(std::string("the ") + which + " " + shown(word) +
                   " is too large a number (beyond about 1.8e308)",
               "give a number within the bounds the keyword accepts");
      case NumberWord::NotFinite:
        refuse(std::string("the ") + which + " " + shown(word) + " is not a finite number",
               "give a number, for example 0.5 or 5e-4");
    }
    return v;
  }

  PriorParameter simple(std::string_view line) {
    const std::vector<std::string> w = split_words_blank(line);
    if (w.size() != 6)
      refuse("a [PARAMETERS] line holds " + std::to_string(w.size()) + " words",
             "write isInt name distribution min max output|hide, for example 0 Mutation_Rate logunif "
             "1e-4 1e-2 output");
    PriorParameter p;
    p.line = line_;
    p.integer = read_is_int(w[0]);
    const VaryingKeyword& k = keyword(w[1]);
    p.keyword = k.name;
    check_kind(k, p.integer);
    if (cmp_nocase(w[2], "unif") == 0)
      p.distribution = PriorDistribution::Uniform;
    else if (cmp_nocase(w[2], "logunif") == 0)
      p.distribution = PriorDistribution::LogUniform;
    else
      refuse("unknown distribution " + shown(w[2]), "the distributions are unif and logunif");
    p.min = bound(w[3], "min");
    p.max = bound(w[4], "max");
    // Equal bounds are accepted and give a fixed value.
    if (p.min > p.max)
      refuse("the min " + shown(w[3]) + " is above the max " + shown(w[4]), "give min <= max");
    // draw_priors takes the logarithm of both bounds. A min above 0 is enough for that, as max is
    // not below it.
    if (p.distribution == PriorDistribution::LogUniform && p.min <= 0) {
      // "1e-400" reads as 0.
      const bool underflow = p.min == 0 && w[3].find_first_of("123456789") != std::string::npos;
      refuse("logunif with a min of " + shown(w[3]) +
                 (underflow ? ", which is too small for a number and reads as 0" : ""),
             "logunif needs a min above 0 (and at least about 4.9e-324, the smallest number)");
    }
    check_bound(k, "min", p.min, p.integer);
    check_bound(k, "max", p.max, p.integer);
    p.output = read_output(w[5]);
    return p;
  }

  PriorParameter complex(std::string_view line, const Priors& before) {
    const std::size_t eq = line.find('=');
    // Without an equals sign head and tail are both left empty, and the check that follows refuses
    // the line before eq is used again. The tail needs two words at least: some expression and the
    // output word.
    const std::vector<std::string> head = split_words_blank(line.substr(0, eq == std::string_view::npos ? 0 : eq));
    const std::vector<std::string> tail =
        split_words_blank(eq == std::string_view::npos ? std::string_view() : line.substr(eq + 1));
    if (eq == std::string_view::npos || head.size() != 2 || tail.size() < 2)
      refuse("a [COMPLEX PARAMETERS] line is not isInt name = expression output|hide",
             "write it so, for example 0 Ind_Per_Pop1 = Ind_Per_Pop0 / 10 hide");
    PriorParameter p;
    p.line = line_;
    p.complex = true;
    p.integer = read_is_int(head[0]);
    const VaryingKeyword& k = keyword(head[1]);
    p.keyword = k.name;
    check_kind(k, p.integer);
    p.output = read_output(tail.back());
    const std::string_view rest = line.substr(eq + 1);
    // The line is already trimmed, so the last match of its last word is that word itself. Cutting
    // there keeps the expression as it was written: "Ind_Per_Pop0 / 10 hide" leaves "Ind_Per_Pop0
    // / 10".
    const std::size_t last = rest.rfind(tail.back());
    p.expression_text = std::string(trim_ends_blank(rest.substr(0, last)));
    p.program = compile(p.expression_text, before);
    return p;
  }

  // Expression: term (+|- term)*; term: factor (*|/ factor)*; factor: a
  // number, an earlier name, a sign before a factor, or (expression).
  struct Compiler {
    PriorsParser& parser;
    const std::string& text;
    const Priors& before;
    std::size_t at = 0;
    // The steps in postfix order, each operator after its operands, as evaluate() needs them.
    std::vector<ExpressionStep> out;
    int depth = 0;  // the parentheses and signs around the factor being read

    void skip() {
      while (at < text.size() && is_blank(text[at])) ++at;
    }
    [[noreturn]] void fail(const std::string& what) {
      parser.refuse("the expression " + shown(text, 60) + " " + what,
                    "write it with numbers, the names above this line, + - * / and parentheses");
    }
    // Each operator is written out as soon as its right-hand term is read, which makes equal
    // operators group from the left: "10 - 3 - 2" becomes 10 3 - 2 - and gives 5, not 9.
    void expression() {
      term();
      for (;;) {
        skip();
        if (at >= text.size() || (text[at] != '+' && text[at] != '-')) return;
        const char op = text[at++];
        term();
        out.push_back({op == '+' ? ExpressionStep::Add : ExpressionStep::Subtract});
      }
    }
    // Being called from expression(), it binds tighter than + and -: "1 + 2 * 3" becomes 1 2 3 * +
    // and gives 7.
    void term() {
      factor();
      for (;;) {
        skip();
        if (at >= text.size() || (text[at] != '*' && text[at] != '/')) return;
        const char op = text[at++];
        factor();
        out.push_back({op == '*' ? ExpressionStep::Multiply : ExpressionStep::Divide});
      }
    }
    static bool name_char(char c) {
      return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '.';
    }
    // Consumes one operand and writes its steps, or refuses; it never returns without having added
    // a value to the program. The tests go by the first character, with digits before names, so a
    // name cannot start with a digit or a point.
    void factor() {
      skip();
      if (at >= text.size()) fail("ends where a number or a name is expected");
      const char c = text[at];
      if (c == '+' || c == '-' || c == '(') {
        // Each level is a call of the parser: the depth is bounded so that
        // no file can exhaust its stack.
        if (++depth > kMaxNesting)
          parser.refuse("the expression " + shown(text, 60) + " nests parentheses and signs more than " +
                            std::to_string(kMaxNesting) + " deep",
                        "write it with at most " + std::to_string(kMaxNesting) +
                            " parentheses and signs one inside the other");
        ++at;
        if (c == '(') {
          expression();
          skip();
          if (at >= text.size() || text[at] != ')') fail("lacks a closing parenthesis");
          ++at;
        } else {
          // A sign applies to the next factor alone: "-2 * 3" becomes 2 Negate 3 *. A plus sign
          // adds no step.
          factor();
          if (c == '-') out.push_back({ExpressionStep::Negate});
        }
        // Lowered again on the way out, so that only nested levels count; any number of
        // parentheses may stand side by side.
        --depth;
        return;
      }
      if (std::isdigit(static_cast<unsigned char>(c)) != 0 || c == '.') {
        // strtod finds for itself where the number ends: in "2*3" it stops at the star, and at
        // moves there. A lone point is no number and leaves end at start.
        const char* start = text.c_str() + at;
        char* end = nullptr;
        errno = 0;
        const double v = std::strtod(start, &end);
        // As in the [PARAMETERS] lines, a number too small for a double
        // reads as the nearest one; one too large is refused.
        if (end == start) fail("holds a number that cannot be read");
        if (errno == ERANGE && std::isinf(v))
          fail("holds the number " + shown(text.substr(at, static_cast<std::size_t>(end - start))) +
               ", too large a number (beyond about 1.8e308)");
        if (!std::isfinite(v)) fail("holds a number that cannot be read");
        at += static_cast<std::size_t>(end - start);
        out.push_back({ExpressionStep::Number, v});
        return;
      }
      if (name_char(c)) {
        const std::size_t from = at;
        while (at < text.size() && name_char(text[at])) ++at;
        const std::string name = text.substr(from, at - from);
        // The step stores the position in the list, not the name. That position is also the index
        // into the drawn values, so the order of the parameters must not change after parsing.
        for (std::size_t i = 0; i < before.parameters.size(); ++i)
          if (cmp_nocase(before.parameters[i].keyword, name) == 0) {
            out.push_back({ExpressionStep::Name, 0, static_cast<int>(i)});
            return;
          }
        fail("reads " + shown(name) +
             ", which no line above defines (an expression may use only the parameters above it, so "
             "that no value depends on itself)");
      }
      fail("holds the character " + shown(std::string_view(&text[at], 1)) +
           " where a number or a name is expected");
    }
  };

  // expression() returns at the first character it cannot use, so whatever is left is a fault: in
  // "2 3" the 3 remains. An unmatched closing parenthesis is caught here too.
  std::vector<ExpressionStep> compile(const std::string& text, const Priors& before) {
    Compiler c{*this, text, before, 0, {}};
    c.expression();
    c.skip();
    if (c.at < text.size()) c.fail("holds " + shown(std::string_view(text).substr(c.at)) + " after its end");
    return c.out;
  }
};

// Runs a program from compile(), which guarantees that each operator finds its operands and that
// one value is left at the end. values must already hold every parameter the program names.
double evaluate(const std::vector<ExpressionStep>& program, const std::vector<double>& values) {
  std::vector<double> stack;
  stack.reserve(program.size());
  for (const ExpressionStep& st : program) {
    switch (st.kind) {
      case ExpressionStep::Number: stack.push_back(st.number); break;
      case ExpressionStep::Name: stack.push_back(values[static_cast<std::size_t>(st.index)]); break;
      case ExpressionStep::Negate: stack.back() = -stack.back(); break;
      case ExpressionStep::Add:
      case ExpressionStep::Subtract:
      case ExpressionStep::Multiply:
      case ExpressionStep::Divide: {
        // The right operand was pushed last and comes off first; the result replaces the left one.
        // With Ind_Per_Pop0 = 50, "Ind_Per_Pop0 / 10" pushes 50 and 10 and leaves 5. Swapping the
        // two would change - and /.
        const double b = stack.back();
        stack.pop_back();
        double& a = stack.back();
        if (st.kind == ExpressionStep::Add) a = a + b;
        if (st.kind == ExpressionStep::Subtract) a = a - b;
        if (st.kind == ExpressionStep::Multiply) a = a * b;
        if (st.kind == ExpressionStep::Divide) a = a / b;
        break;
      }
    }
  }
  return stack.empty() ? 0.0 : stack.back();
}

}  // namespace

// Each entry gives a name, whether it takes whole numbers, its limits, whether the low limit is
// left out, and the range in words. The checks use the numbers and the messages print the words,
// so change both together.
std::vector<VaryingKeyword> varying_keywords() {
  std::vector<VaryingKeyword> k;
  const auto add = [&](std::string name, bool integer, double low, double high, bool low_open,
                       const char* accepted) { k.push_back({std::move(name), integer, low, high, low_open, accepted}); };
  add("Mutation_Rate", false, 0, 1, false, "0 to 1");
  add("SMM_Probability_In_TPM", false, 0, 1, false, "0 to 1");
  add("Geometric_Variance_In_TPM", false, 0, 1e6, true, "above 0, at most 1e6");
  add("Geometric_Variance_In_GSM", false, 0, 1e6, true, "above 0, at most 1e6");
  for (const char* gn : {"Gn1", "Gn2", "Gn3"}) add(gn, true, 1, kIntMax, false, "1 to 2147483647");
  for (int p = 0; p <= 3; ++p) {
    const std::string d = std::to_string(p);
    add("Ind_Per_Pop" + d, true, 0, kIntMax, false, "0 to 2147483647");
    add("Ind_Per_Pop_Zone" + d, true, 0, kIntMax, false, "0 to 2147483647");
    // The entries for dispersal come from the shared kKernelParameters table, limited to those
    // marked as drawn. A non-null whole marks a whole-number setting.
    for (const KernelParameterTraits& t : kKernelParameters)
      if (t.drawn)
        add(t.keyword + d, t.whole != nullptr, t.prior_low, t.prior_high, t.prior_low_open, t.prior_text);
    // Only phases 0 to 2 have this entry. The infinite limits let every finite number through
    // check_bound.
    if (p <= 2) add("LogisticGrowthRate" + d, false, -kInf, kInf, false, "any number");
    // The lattices of the later phases (the checks hold them within
    // Max_Lattice_Size); phase 0's places the sample and sizes its tables.
    if (p >= 1) {
      add("Lattice_SizeX" + d, true, 1, kIntMax, false, "1 to 2147483647");
      add("Lattice_SizeY" + d, true, 1, kIntMax, false, "1 to 2147483647");
    }
  }
  return k;
}

Priors parse_priors(Console& con, const std::string& filename, const std::string& text) {
  PriorsParser parser(con, filename);
  return parser.parse(text);
}

namespace {

// The kind of a file that is not a regular one, for the messages.
const char* file_kind(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a named pipe (FIFO)";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

[[noreturn]] void refuse_unopened(Console& con, const std::string& filename) {
  refusal_print(con, "\n(!) Unable to open the priors file " + shown(filename, 200) + " (Priors_File)\n");
  refusal_print(con, "The priors file is read from the working directory: check its name and place\n");
  fatal(-1, "priors file: cannot open " + filename);
}

[[noreturn]] void refuse_not_regular(Console& con, const std::string& filename, mode_t mode) {
  refusal_print(con, "\n(!) The priors file " + shown(filename, 200) + " (Priors_File) is " +
                         file_kind(mode) + ", not a regular file\n");
  refusal_print(con, "In the settings file: let Priors_File name a priors file (a text file), not a pipe, a "
                     "device or a directory\n");
  fatal(-1, "priors file: not a regular file " + filename);
}

[[noreturn]] void refuse_too_large(Console& con, const std::string& filename, std::size_t max_bytes) {
  refusal_print(con, "\n(!) The priors file " + shown(filename, 200) + " (Priors_File) holds more than " +
                         std::to_string(max_bytes) + " bytes, the most a priors file may hold\n");
  refusal_print(con, "In " + shown(filename, 200) +
                         ": a priors file holds a line per drawn setting; check that Priors_File names it\n");
  fatal(-1, "priors file: larger than " + std::to_string(max_bytes) + " bytes");
}

// Closes the file on every way out.
struct FileDescriptor {
  // A value of -1 means no open file, and the destructor then does nothing. Do not copy the
  // struct: each copy would close the same descriptor.
  int fd = -1;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

Priors read_priors_file(Console& con, const std::string& filename, std::size_t max_bytes) {
  // Only a regular file is read: opening a named pipe would wait for a
  // writer, and a device such as /dev/zero never ends. The kind is looked at
  // before the file is opened, and again on the descriptor opened (without
  // waiting, should a pipe have taken the file's place in between).
  struct stat st {};
  // stat follows symbolic links, so a link to a regular file is accepted.
  if (::stat(filename.c_str(), &st) != 0) refuse_unopened(con, filename);
  if (!S_ISREG(st.st_mode)) refuse_not_regular(con, filename, st.st_mode);
  if (static_cast<std::uintmax_t>(st.st_size) > max_bytes) refuse_too_large(con, filename, max_bytes);
  FileDescriptor f;
  f.fd = ::open(filename.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (f.fd < 0) refuse_unopened(con, filename);
  if (::fstat(f.fd, &st) != 0) refuse_unopened(con, filename);
  if (!S_ISREG(st.st_mode)) refuse_not_regular(con, filename, st.st_mode);
  // Read with a bound whatever the size said: a file may grow meanwhile,
  // and some (under /proc) give more than their size.
  std::string text;
  std::array<char, 65536> buffer{};
  for (;;) {
    const ssize_t n = ::read(f.fd, buffer.data(), buffer.size());
    // A read interrupted by a signal has not failed and is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) refuse_unopened(con, filename);
    if (n == 0) break;
    // text never exceeds max_bytes, so the subtraction cannot wrap around. With a limit of 100 and
    // 90 bytes held, 10 more are accepted and 11 are refused.
    if (static_cast<std::size_t>(n) > max_bytes - text.size()) refuse_too_large(con, filename, max_bytes);
    text.append(buffer.data(), static_cast<std::size_t>(n));
  }
  return parse_priors(con, filename, text);
}

// The generator is seeded from seed and k with a fixed third word, so one data set can be drawn
// again without drawing those before it. Changing that word changes the draws.
std::vector<double> draw_priors(const Priors& p, std::uint32_t seed, int k) {
  const std::array<std::uint32_t, 3> key = {seed, static_cast<std::uint32_t>(k), 1u};
  MTRand g(0u);
  g.seed_key(key);
  std::vector<double> v(p.parameters.size(), 0.0);
  for (std::size_t i = 0; i < p.parameters.size(); ++i) {
    const PriorParameter& q = p.parameters[i];
    if (q.complex) continue;
    // One number is taken per simple parameter, whatever its distribution, in file order. Adding
    // or moving a simple line therefore changes the draws of others, while a complex line takes
    // none.
    const double u = g.rand_double();
    double x = 0;
    if (q.distribution == PriorDistribution::Uniform) {
      // With min 1 and max 3, u = 0.5 gives 1 + floor(1.5) = 2, while u = 1 gives 4, which is cut
      // to 3.
      if (q.integer) {
        // Every whole number from min to max with the same probability
        // (U = 1, which the closed interval allows, gives max).
        x = std::min(q.max, q.min + std::floor(u * (q.max - q.min + 1)));
      } else {
        // Within [min, max] even where max - min rounds up or overflows (a
        // range wider than the largest double).
        const double width = q.max - q.min;
        // The second form never computes max - min: from -1e308 to 1e308, where the width
        // overflows, u = 0.5 gives 0.
        x = std::isfinite(width) ? q.min + u * width : q.min * (1 - u) + q.max * u;
        x = std::min(q.max, std::max(q.min, x));
      }
    } else {
      // Uniform in the logarithm, so each power of ten gets the same share: from 1e-4 to 1e-2, u =
      // 0.5 gives about 1e-3. The next line takes back what rounding in exp and log may add beyond
      // a bound.
      x = std::exp(std::log(q.min) + u * (std::log(q.max) - std::log(q.min)));
      x = std::min(q.max, std::max(q.min, x));
      // check_bound has made sure that the bounds are whole when isInt is 1, so rounding cannot
      // leave the range.
      if (q.integer) x = std::round(x);
    }
    v[i] = x;
  }
  // All simple values are in v by now, and file order puts each complex value in place before a
  // later expression reads it.
  for (std::size_t i = 0; i < p.parameters.size(); ++i) {
    const PriorParameter& q = p.parameters[i];
    if (!q.complex) continue;
    double x = evaluate(q.program, v);
    // Halves round away from 0: 25 / 10 gives 2.5, stored as 3 with isInt 1. An infinity or NaN
    // stays as it is, and the result is not held to the keyword's limits here.
    if (q.integer && std::isfinite(x)) x = std::round(x);
    v[i] = x;
  }
  return v;
}

// Seventeen significant digits are enough to read back the same double, so the settings get
// exactly the value drawn. Whole numbers are written without point or exponent.
std::string setting_value_text(const PriorParameter& p, double v) {
  if (p.integer && std::isfinite(v) && std::fabs(v) < 1e18) return format("%.0f", v);
  return format("%.17g", v);
}

namespace {
// Like setting_value_text but with ten digits, for reading: 0.1 shows as 0.1 here and as
// 0.10000000000000001 there.
std::string cell_text(const PriorParameter& p, double v) {
  if (p.integer && std::isfinite(v) && std::fabs(v) < 1e18) return format("%.0f", v);
  return format("%.10g", v);
}
}  // namespace

// Lists hidden parameters as well, in the form "Mutation_Rate=0.001, Gn1=5".
std::string drawn_values_text(const Priors& p, const std::vector<double>& values) {
  std::string t;
  for (std::size_t i = 0; i < p.parameters.size(); ++i)
    t += (i == 0 ? "" : ", ") + p.parameters[i].keyword + "=" + cell_text(p.parameters[i], values[i]);
  return t;
}

// Works on a copy and adds the drawn settings after the lines already there. Their number is the
// line in the priors file, which is why messages about them need with_priors_lines_named.
// separator is the place of the equals sign: 13 for Mutation_Rate.
RawSettings with_drawn_values(const RawSettings& raw, const Priors& p, const std::vector<double>& values) {
  RawSettings r = raw;
  for (std::size_t i = 0; i < p.parameters.size(); ++i) {
    SettingsLine l;
    l.number = p.parameters[i].line;
    l.text = p.parameters[i].keyword + "=" + setting_value_text(p.parameters[i], values[i]);
    l.separator = p.parameters[i].keyword.size();
    r.lines.push_back(std::move(l));
  }
  return r;
}

std::string with_priors_lines_named(const std::string& refusal, const Priors& p) {
  std::string out = refusal;
  const auto name_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; };
  const std::string of = " of " + p.filename;
  for (const PriorParameter& q : p.parameters) {
    const std::string& k = q.keyword;
    const std::string line = std::to_string(q.line);
    // "K=value (line L)" and "K is on line L", K a whole word.
    for (std::size_t at = out.find(k); at != std::string::npos; at = out.find(k, at + 1)) {
      // Skips a match that is the end of a longer word. The other side needs no such test, since
      // "=" or " is on line" must follow directly.
      if (at > 0 && name_char(out[at - 1])) continue;
      const std::size_t end = at + k.size();
      std::string_view after(out);
      after.remove_prefix(end);
      std::size_t insert = std::string::npos;
      if (after.starts_with("=")) {
        const std::size_t value_end = out.find_first_of(" \n", end);
        const std::string tail = " (line " + line + ")";
        if (value_end != std::string::npos && out.compare(value_end, tail.size(), tail) == 0)
          insert = value_end + tail.size() - 1;
      } else if (const std::string tail = " is on line " + line; after.starts_with(tail)) {
        const std::size_t tail_end = end + tail.size();
        if (tail_end == out.size() || !name_char(out[tail_end])) insert = tail_end;
      }
      if (insert == std::string::npos) continue;
      out.insert(insert, of);
      // Goes on after the inserted text, so that a keyword within the file name is not matched in
      // this pass.
      at = insert + of.size() - 1;
    }
  }
  return out;
}

// names and cells stay parallel, as hidden parameters are left out of both. The names depend on p
// alone, so every data set drawn from it gives the same columns.
TableParameters table_parameters(const Priors& p, const std::vector<double>& values) {
  TableParameters t;
  for (std::size_t i = 0; i < p.parameters.size(); ++i) {
    if (!p.parameters[i].output) continue;
    t.names.push_back(p.parameters[i].keyword);
    t.cells.push_back(cell_text(p.parameters[i], values[i]));
  }
  return t;
}

}  // namespace gridelle
