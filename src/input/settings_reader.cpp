/*
 * Turns the text of a settings file into a checked Settings. The work has two stages:
 * read_raw_settings cuts the text into numbered lines and stops at EndOfSettings, then
 * derive_settings looks up the keyword of a line in a table and runs the function stored there.
 * Those functions write through a LineReader, which holds the draft being filled and the line
 * being read, so that a refusal can cite both. Lines take effect in file order: a repeated keyword
 * overwrites its earlier value, and the coordinate lists depend on settings given above them. When
 * the last line has been applied the draft goes to check_settings, and values that cannot be used
 * end the load through fatal.
 */
#include "input/settings_reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/fatal.hpp"
#include "common/text.hpp"
#include "input/refusal.hpp"
#include "input/settings_checks.hpp"
#include "settings/statistic_groups.hpp"

namespace gridelle {
namespace {

// The longest Data_File_Name word: the base names add at most three
// characters ("_dg") and must stay within 63 characters with the data-set
// number appended.
constexpr std::size_t kMaxDataFileName = 60;
// The longest Genepop_Extension after its point.
constexpr std::size_t kMaxExtension = 8;

// String objects with static lifetime, not literals, because canonical_name returns references to
// them.
const std::string kTwoDDispersal = "2D_Dispersal";
const std::string kMigrateLetter = "Migrate_Letter";
// The second line of a refused flag. Which of the two phrases is printed is chosen keyword by
// keyword where the table is built.
const char* const kYetImplemented = "Only true or false are yet implemented";
const char* const kPossibleOptions = "Only true or false are possible options";

// The cast matters for bytes above 127, such as accented letters in UTF-8: where char is signed
// they are negative, and isspace is undefined for them. Carriage returns and form feeds count as
// blanks here too.
bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The result is a view into the caller's text, not a copy, so it is valid only as long as that
// text is.
std::string_view trim_right(std::string_view v) {
  while (!v.empty() && is_blank(v.back())) v.remove_suffix(1);
  return v;
}

// Returns v.size() when nothing but blanks remains, so callers must test the index before reading
// a character at it.
std::size_t skip_blanks(std::string_view v, std::size_t i) {
  while (i < v.size() && is_blank(v[i])) ++i;
  return i;
}

// The first word of a value: leading white space skipped, then everything
// up to the next white-space character or the end of the line.
std::string first_word(std::string_view v) {
  // For an empty or blank value i and j both end at v.size(), and the result is an empty string.
  // Callers meet that case as a word that matches no choice.
  std::size_t i = skip_blanks(v, 0);
  std::size_t j = i;
  while (j < v.size() && !is_blank(v[j])) ++j;
  return std::string(v.substr(i, j - i));
}

// Reads the value text of one settings line according to the kind of its
// keyword, and reports values that cannot be used.
class LineReader {
 public:
  // Binds references and copies nothing: the draft, the console and the file name must outlive the
  // reader, and what the keyword functions store lands directly in the caller's draft.
  LineReader(SettingsDraft& into, Console& console, const std::string& file)
      : draft(into), s(into.s), con(console), filename(file) {}

  SettingsDraft& draft;
  // The same object as draft.s, under a shorter name for the keyword functions. The rest of the
  // draft is reached through `draft`.
  Settings& s;
  Console& con;
  const std::string& filename;
  // The line being read: its number in the file, its keyword as the table
  // writes it, and its value text.
  int line_number = 0;
  // The spelling of the matched table row, which for an alternative spelling is that spelling and
  // not the canonical one. The suggested correction therefore shows the keyword the user chose.
  std::string keyword_name;
  // Kept so that bad_argument can echo the value in full, since its callers hand over names and
  // wording but not the value.
  std::string value_text;

  void say(const std::string& text) { refusal_print(con, text); }

  // The last line of every refusal of a value: where it stands and what to
  // write instead.
  std::string line_fix(const std::string& fix) const {
    // Adds the final newline itself, so `fix` is passed without one.
    return "Line " + std::to_string(line_number) + " of " + filename + ": " + fix + "\n";
  }

  // A value the reader refuses: `what` says what is wrong with it, echoing
  // (part of) the value once, through echo_text.
  [[noreturn]] void refuse_value(std::string_view keyword, const std::string& what, const std::string& fix) {
    // Three lines in a fixed order: the keyword and file, what is wrong, then where the line
    // stands and what to write. They must be printed before fatal, which does not return.
    say("\n(!) Bad value for " + std::string(keyword) + " in file " + filename + " :\n");
    say(what + "\n");
    say(line_fix(fix));
    fatal(-1, "settings: bad value for " + std::string(keyword));
  }

  [[noreturn]] void bad_value(std::string_view keyword, std::string_view value, const std::string& why,
                              const std::string& fix) {
    // Builds the middle line from keyword, value and reason, so that "Locus_Number=abc" gives
    // "Locus_Number=abc is not a number". `why` therefore has to read as the end of a sentence
    // whose subject is the setting.
    refuse_value(keyword, std::string(keyword) + "=" + echo_text(trim_right(value)) + " " + why, fix);
  }

  // A flag or a choice outside its set: the two lines of the bad-argument
  // table, then the line and the words accepted.
  [[noreturn]] void bad_argument(const std::string& name, const std::string& second,
                                 const std::string& accepted = "") {
    // `name` is the label of the message and can differ from the keyword: Brevane_AllStates is
    // reported as Brevane. The last line uses keyword_name, so the line to correct is still named
    // exactly. The file name comes from the settings here, which is why derive_settings stores it
    // before any line is applied.
    say("\nBad Argument for " + name + " in " + s.SettingsFilename + " :\n");
    say(second + "\n");
    const std::string written = keyword_name + "=" + echo_text(trim_right(value_text));
    say(line_fix(written + (accepted.empty() ? " is not one of the words above (letter case does not matter)"
                                             : "; write " + accepted)));
    fatal(-1, "settings: bad argument for " + name);
  }

  std::string flag_words() const { return keyword_name + "=true or " + keyword_name + "=false"; }

  // What follows the number read from a value, from position i: a decimal
  // comma ("0,0005" would be read as 0), and in a whole number a decimal
  // part ("12.7" as 12) or an exponent ("1e3" as 1). Anything else is the
  // rest of the line and is ignored ("5 % five loci").
  void refuse_misread_number(std::string_view keyword, std::string_view value, std::size_t i,
                             const std::string& read, bool whole) {
    // The bounds test is part of the lookup, so looking one or two characters past the end of the
    // value simply answers false.
    const auto digit_at = [&](std::size_t k) { return k < value.size() && is_digit(value[k]); };
    if (i >= value.size()) return;
    const char c = value[i];
    // A comma counts only when a digit follows directly: "5,3" is refused while "5, five loci"
    // still reads as 5.
    const bool comma = c == ',' && digit_at(i + 1);
    const bool point = whole && c == '.' && digit_at(i + 1);
    // Accepts a digit right after the letter or after one sign, so "1e3" and "1e-3" are caught but
    // "5e" is not. A real setting skips this test, because its exponent has already been read as
    // part of the number.
    const bool exponent =
        whole && (c == 'e' || c == 'E') &&
        (digit_at(i + 1) ||
         (i + 1 < value.size() && (value[i + 1] == '+' || value[i + 1] == '-') && digit_at(i + 2)));
    if (!comma && !point && !exponent) return;
    const std::string k(keyword);
    const std::string written = k + "=" + echo_text(trim_right(value));
    std::string what;
    std::string fix;
    // The branch for reals, where a comma is the one thing that can be wrong. With the value "
    // 0,0005 % rate", i is 2 and one leading blank is dropped, so position 1 of the copy becomes a
    // point and its first word, "0.0005", is what the message proposes.
    if (comma && !whole) {
      // The same number with a decimal point.
      std::string with_point(trim_right(value).substr(skip_blanks(value, 0)));
      // i counts from the start of the value, whereas with_point begins after the leading blanks;
      // the subtraction brings the index back in step.
      with_point[i - skip_blanks(value, 0)] = '.';
      what = "has a decimal comma";
      fix = "the decimal separator is a point: write " + k + "=" + echo_text(first_word(with_point));
    } else {
      what = comma ? "has a comma" : point ? "has a decimal part" : "has an exponent";
      fix = k + " takes a whole number, written with digits only (no point, comma or exponent)";
      if (exponent) {
        // Works out what an exponent stood for, to offer it in digits: "1e3" gives 1000 and the
        // message adds "write ...=1000". "1e-3" gives 0.001, which is not whole, so no number is
        // proposed. The INT_MAX limit keeps the conversion to long long within range and avoids
        // proposing a number that integer() would refuse.
        const double meant = std::strtod(std::string(value.substr(skip_blanks(value, 0))).c_str(), nullptr);
        if (meant == std::floor(meant) && std::fabs(meant) <= INT_MAX)
          fix += ": write " + k + "=" + std::to_string(static_cast<long long>(meant));
      }
    }
    say("\n(!) Bad value for " + k + " in file " + filename + " :\n");
    say(written + " " + what + " and would be read as " + read + ";\n");
    say(line_fix(fix));
    fatal(-1, "settings: misread number for " + k);
  }

  // Decimal integer: leading blanks, an optional sign, digits; the rest of
  // the text is ignored ("5 % comment" gives 5), unless it would make the
  // number read another than the one written ("12.7", "1e3", "1,5").
  int integer(std::string_view keyword, std::string_view value) {
    // Scans by hand instead of calling a library conversion, so that i ends on the first character
    // after the digits. That position is what refuse_misread_number needs to judge the rest of the
    // text.
    std::size_t i = skip_blanks(value, 0);
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) {
      negative = value[i] == '-';
      ++i;
    }
    const std::size_t first = i;
    long long magnitude = 0;
    bool too_large = false;
    for (; i < value.size() && is_digit(value[i]); ++i) {
      // Stops accumulating once the limit is passed, while the loop goes on over the remaining
      // digits. The largest value reached is 2147483648 * 10 + 9, far inside long long, so a value
      // of any length cannot overflow. The limit is one above INT_MAX because -2147483648 is a
      // valid int.
      if (magnitude <= 2147483648LL) magnitude = magnitude * 10 + (value[i] - '0');
      if (magnitude > 2147483648LL) too_large = true;
    }
    const std::string whole_fix =
        "give a whole number (digits, with an optional sign), for example " + std::string(keyword) + "=10";
    // No digit was consumed. This covers an empty value, plain text, a sign on its own and a sign
    // separated from its digits, as in "- 5".
    if (i == first) bad_value(keyword, value, "is not a number", whole_fix);
    const long long v = negative ? -magnitude : magnitude;
    // too_large catches magnitudes beyond 2147483648 of either sign; the comparison with INT_MAX
    // catches 2147483648 itself when it has no minus sign.
    if (too_large || v > INT_MAX || v < INT_MIN)
      bad_value(keyword, value, "is outside the range of whole numbers (-2147483648 to 2147483647)",
                "give a whole number from -2147483648 to 2147483647");
    // Comes after the range test so that the number quoted as "would be read as" is one the
    // setting could really have held.
    refuse_misread_number(keyword, value, i, std::to_string(v), true);
    return static_cast<int>(v);
  }

  // Decimal real: leading blanks, an optional sign, digits with an optional
  // decimal point, an optional exponent; the rest of the text is ignored,
  // unless it starts with a decimal comma ("0,0005").
  double real(std::string_view keyword, std::string_view value) {
    // The number is delimited by hand before strtod sees it. strtod alone would also accept words
    // such as "inf" and "nan"; here they contain no leading digit and are refused as not a number.
    std::size_t i = skip_blanks(value, 0);
    const std::size_t start = i;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) ++i;
    // Counts digits on both sides of the point, so ".5" and "5." are accepted and a lone "." is
    // not.
    std::size_t digits = 0;
    for (; i < value.size() && is_digit(value[i]); ++i) ++digits;
    if (i < value.size() && value[i] == '.') {
      ++i;
      for (; i < value.size() && is_digit(value[i]); ++i) ++digits;
    }
    const std::string real_fix =
        "give a number with a decimal point, for example " + std::string(keyword) + "=0.5 or 5e-4";
    if (digits == 0) bad_value(keyword, value, "is not a number", real_fix);
    // The exponent is taken only if a digit follows the letter and its optional sign. Otherwise i
    // stays on the letter and the text from there on is ignored, so "5e" reads as 5.
    if (i < value.size() && (value[i] == 'e' || value[i] == 'E')) {
      std::size_t j = i + 1;
      if (j < value.size() && (value[j] == '+' || value[j] == '-')) ++j;
      if (j < value.size() && is_digit(value[j])) {
        while (j < value.size() && is_digit(value[j])) ++j;
        i = j;
      }
    }
    const std::string text(value.substr(start, i - start));
    // strtod sets errno on a range error but does not clear it on success, so a value left by an
    // earlier call would be mistaken for one of its own.
    errno = 0;
    const double v = std::strtod(text.c_str(), nullptr);
    // ERANGE is also reported for numbers too close to zero, such as 1e-400. Testing for infinity
    // as well refuses overflow alone and lets the tiny result through.
    if (errno == ERANGE && std::isinf(v)) bad_value(keyword, value, "is too large a number", real_fix);
    refuse_misread_number(keyword, value, i, format("%g", v), false);
    return v;
  }

  // Unsigned decimal integers separated by any run of characters that are
  // neither digits nor ".". A "." is refused: the lists hold whole numbers.
  // Integers too large for 63 bits are kept as LLONG_MAX.
  std::vector<long long> integer_list(std::string_view keyword, std::string_view value) {
    // Returns an empty list, not a refusal, when the value holds no digit. Callers decide what
    // that means: Random_Seeds refuses it, coordinates compares the count with the sample size.
    std::vector<long long> list;
    std::size_t i = 0;
    while (i < value.size()) {
      if (value[i] == '.')
        bad_value(keyword, value,
                  "holds a \".\": only whole numbers separated by commas, blanks or semicolons "
                  "are accepted",
                  "write whole numbers only, for example " + std::string(keyword) + "=3,6,9");
      if (!is_digit(value[i])) {
        ++i;
        continue;
      }
      long long v = 0;
      for (; i < value.size() && is_digit(value[i]); ++i) {
        const int d = value[i] - '0';
        // The limit is tested before multiplying, so the product cannot overflow. Once v is
        // LLONG_MAX it is above the limit for any further digit and stays there, which makes
        // LLONG_MAX a reliable mark of a number that was too large.
        v = v > (LLONG_MAX - d) / 10 ? LLONG_MAX : v * 10 + d;
      }
      list.push_back(v);
    }
    return list;
  }

  bool flag(std::string_view value, const std::string& name, const char* second) {
    // Just the first word is compared, so a note may follow after a blank: "true % keep". Other
    // spellings such as "1" or "yes" are refused, not taken as false.
    const std::string w = first_word(value);
    if (cmp_nocase(w, "true") == 0) return true;
    if (cmp_nocase(w, "false") == 0) return false;
    bad_argument(name, second, flag_words());
  }

  char code(std::string_view value) {
    // A single character is enough for a coded choice. A blank value gives the null character, and
    // no refusal is raised here.
    const std::size_t i = skip_blanks(value, 0);
    return i < value.size() ? value[i] : '\0';
  }

  // Sample_Coordinates_X (list 1) or Sample_Coordinates_Y (list 2).
  void coordinates(int list, std::string_view keyword, std::string_view value) {
    // The flag must already be true when this line is reached, so Specific_Sample_Design has to
    // stand above the lists. When it is false the value is not parsed at all, and a malformed list
    // goes unreported.
    if (!s.specific_sample_design) return;  // the line is skipped
    const char axis = list == 1 ? 'X' : 'Y';
    // Fewer than three entries means that no X line has been applied, because the X line is what
    // enlarges the vector. The Y list is therefore refused when it comes first.
    if (list == 2 && s.Spec_Sample_Coord.size() < 3) {
      say("\nY Sample Coordinates are misspecified:\n");
      say("The Sample_Coordinates_Y line comes before any Sample_Coordinates_X line read with "
          "Specific_Sample_Design=true;\n");
      say("Give Specific_Sample_Design, SpecificSampleDesign_SampleSize, "
          "Sample_Coordinates_X and then Sample_Coordinates_Y\n");
      say("Check input file : " + filename + " and start the program again....\n");
      say(line_fix("move this line after the Sample_Coordinates_X line"));
      fatal(-1, "settings: Sample_Coordinates_Y before Sample_Coordinates_X");
    }
    // The lists are stored at their own numbers, X at index 1 and Y at index 2, hence three
    // entries. Index 0 is not filled here.
    if (s.Spec_Sample_Coord.size() < 3) s.Spec_Sample_Coord.resize(3);
    std::vector<int>& entries = s.Spec_Sample_Coord[static_cast<std::size_t>(list)];
    // A negative size would become a huge count once cast to size_t, so it is treated as zero for
    // the allocation. The comparison of counts below uses the setting as given, and a negative
    // size is refused there.
    const int size = s.Spec_SampleSize > 0 ? s.Spec_SampleSize : 0;
    // assign discards the values of an earlier line for the same axis, so a repeated list replaces
    // the first one and does not mix with it.
    entries.assign(static_cast<std::size_t>(size), 0);
    const std::vector<long long> values = integer_list(keyword, value);
    // Copies no more than the entries hold, and narrows numbers beyond int to INT_MAX so that the
    // cast stays defined. A surplus of numbers is not lost silently, since the count test that
    // follows refuses it.
    for (std::size_t k = 0; k < values.size() && k < entries.size(); ++k)
      entries[k] = values[k] > INT_MAX ? INT_MAX : static_cast<int>(values[k]);
    // The list must hold exactly one number per sampled node: with
    // SpecificSampleDesign_SampleSize=4, "3,6,9" gives 3 values and is refused. The size has to be
    // read before the lists, or the comparison is made with whatever value it had until then.
    if (static_cast<long long>(values.size()) != static_cast<long long>(s.Spec_SampleSize)) {
      say(std::string("\n") + axis + " Sample Coordinates are misspecified:\n");
      say(std::string("The number of ") + axis + " coordinates does not correspond to Spec_SampleSize\n");
      say("Check input file : " + filename + " and start the program again....\n");
      say(line_fix(
          std::string(keyword) + " holds " + std::to_string(values.size()) + " numbers, but " +
          setting_at(draft.lines, "SpecificSampleDesign_SampleSize", std::to_string(s.Spec_SampleSize)) +
          " asks for " + std::to_string(size) + ": give one " + axis +
          " coordinate per sampled node, and give SpecificSampleDesign_SampleSize before the lists"));
      fatal(-1, std::string("settings: count of ") + axis + " coordinates");
    }
    // The first coordinate listed also becomes xmin_sample or ymin_sample. Since lines apply in
    // file order, a Min_Sample_CoordinateX or Min_Sample_CoordinateY line further down replaces
    // it.
    if (!entries.empty()) (list == 1 ? s.xmin_sample : s.ymin_sample) = entries[0];
  }
};

using Apply = std::function<void(LineReader&, std::string_view keyword, std::string_view value)>;

// One row of the keyword table: the spelling to match, letter case ignored, and the function that
// converts the value and stores it.
struct Keyword {
  std::string name;
  Apply apply;
};

// Stores an integer, real or flag setting through a member pointer.
Apply integer_into(int Settings::*field) {
  // The member pointer is captured by value and applied to the reader's settings when the line is
  // met, so one table row does not depend on any particular Settings object. Only the range of int
  // is enforced at this point: Locus_Number=-3 is stored as it stands.
  return [field](LineReader& r, std::string_view k, std::string_view v) { r.s.*field = r.integer(k, v); };
}
Apply real_into(double Settings::*field) {
  return [field](LineReader& r, std::string_view k, std::string_view v) { r.s.*field = r.real(k, v); };
}
Apply flag_into(bool Settings::*field, std::string name, const char* second) {
  // `name` is copied into the closure, but `second` is kept as a bare pointer and must refer to
  // text that outlives the table, as kYetImplemented and kPossibleOptions do.
  return [field, name, second](LineReader& r, std::string_view, std::string_view v) {
    r.s.*field = r.flag(v, name, second);
  };
}
Apply phase_integer(int p, int PhaseSettings::*field) {
  // p is captured by value because the row outlives the loop that builds it. It indexes the phase
  // array without a test, so it must be a valid phase, 0 to 3.
  return [p, field](LineReader& r, std::string_view k, std::string_view v) {
    r.s.phase[static_cast<std::size_t>(p)].*field = r.integer(k, v);
  };
}
Apply phase_real(int p, double PhaseSettings::*field) {
  return [p, field](LineReader& r, std::string_view k, std::string_view v) {
    r.s.phase[static_cast<std::size_t>(p)].*field = r.real(k, v);
  };
}

// Adds the keywords that do not carry a phase number. The order of the rows does not affect which
// line matches, as names are compared whole, but it settles ties in nearest_keyword and is the
// order settings_keyword_names returns.
void add_general_keywords(std::vector<Keyword>& t) {
  t.push_back({"Data_File_Name", [](LineReader& r, std::string_view, std::string_view v) {
                 const std::string w = first_word(v);
                 if (w.size() > kMaxDataFileName) {
                   r.say("\n(!) Data_File_Name is too long in file " + r.filename + " :\n");
                   r.say("Data_File_Name=" + echo_text(w) + " has " + std::to_string(w.size()) +
                         " characters; at most " + std::to_string(kMaxDataFileName) + " are accepted\n");
                   r.say(r.line_fix("give a shorter name"));
                   fatal(-1, "settings: Data_File_Name too long");
                 }
                 // One name gives the three base names: "demo" becomes "demo_", "demo_m" and
                 // "demo_dg". A longer suffix added here would need kMaxDataFileName lowered to
                 // keep the total within its limit.
                 r.s.genepop_base_name = w + "_";
                 r.s.migrate_base_name = w + "_m";
                 r.s.dg2002_base_name = w + "_dg";
               }});
  t.push_back({".txt_extension", flag_into(&Settings::txt_extension, ".txt_extension", kYetImplemented)});
  t.push_back({"Genepop_Extension", [](LineReader& r, std::string_view k, std::string_view v) {
                 // A point and a few letters or digits, nothing that could make
                 // the name a path; "none" for no extension.
                 const std::string w = first_word(v);
                 // Tested first, because "none" has no leading point and would be refused by the
                 // rule below.
                 if (cmp_nocase(w, "none") == 0) {
                   r.s.genepop_extension = std::string();
                   return;
                 }
                 // The lengths include the point, hence 2 to 9 characters. The lower bound is
                 // evaluated first and keeps w.begin() + 1 valid when the word is empty. A second
                 // point is not a letter or digit, so ".tar.gz" is refused.
                 const bool letters = w.size() >= 2 && w.size() <= 1 + kMaxExtension &&
                                      std::all_of(w.begin() + 1, w.end(), [](char c) {
                                        return std::isalnum(static_cast<unsigned char>(c)) != 0;
                                      });
                 if (w.empty() || w.front() != '.' || !letters)
                   r.bad_value(k, v,
                               "is not an extension: a point then 1 to " + std::to_string(kMaxExtension) +
                                   " letters or digits",
                               "write Genepop_Extension=.gen, Genepop_Extension=.txt or Genepop_Extension=none");
                 r.s.genepop_extension = w;
               }});
  t.push_back({"Genepop_Names", [](LineReader& r, std::string_view, std::string_view v) {
                 const std::string w = first_word(v);
                 if (cmp_nocase(w, "unique") == 0)
                   r.s.genepop_unique_names = true;
                 else if (cmp_nocase(w, "deme") == 0)
                   r.s.genepop_unique_names = false;
                 else
                   r.bad_argument("Genepop_Names", "Only unique or deme are possible options",
                                  "Genepop_Names=unique or Genepop_Names=deme");
               }});
  t.push_back({"Run_Number", integer_into(&Settings::data_set_count)});
  t.push_back({"Random_Seeds", [](LineReader& r, std::string_view k, std::string_view v) {
                 // Read as a list and not through integer(), since a seed may exceed the range of
                 // int. The last number of the line is the one kept: "12 34" gives 34.
                 const std::vector<long long> list = r.integer_list(k, v);
                 const std::string fix = "give a whole number, for example Random_Seeds=12345";
                 if (list.empty()) r.bad_value(k, v, "is not a number", fix);
                 // LLONG_MAX is what integer_list stores for a number that does not fit, so it
                 // cannot be told from a real seed of that value and both are refused.
                 if (list.back() == LLONG_MAX) r.bad_value(k, v, "is too large a seed", fix);
                 r.s.Seeds = list.back();
               }});
  t.push_back({"Locus_Number", integer_into(&Settings::n_locus)});
  t.push_back({"Independent_Data_Sets",
               flag_into(&Settings::independent_data_sets, "Independent_Data_Sets", kPossibleOptions)});
  t.push_back({"Parallel_Threads", integer_into(&Settings::parallel_threads)});
  t.push_back({"Priors_File", [](LineReader& r, std::string_view, std::string_view v) {
                 // One word, so the path ends at the first blank. A blank value stores an empty
                 // string.
                 r.s.priors_file = first_word(v);
               }});
  t.push_back({"Min_Allele_Number", integer_into(&Settings::min_allele)});
  t.push_back({"Max_Allele_Number", integer_into(&Settings::max_allele)});
  t.push_back({"Mutation_Rate", real_into(&Settings::mutation_rate)});
  t.push_back({"Variable_Mutation_Rate",
               flag_into(&Settings::variable_mutation_rate, "Variable_Mutation_Rate", kYetImplemented)});
  t.push_back({"Mutation_Model", [](LineReader& r, std::string_view, std::string_view v) {
                 // The choice goes to the draft and not to the settings, so that check_settings
                 // can tell a file without this line from one that names a model. Names are
                 // compared with, and listed from, the same table, so a model added there is
                 // accepted and shown in the refusal together.
                 const std::string w = first_word(v);
                 for (const MutationModel m : kMutationModels)
                   if (cmp_nocase(w, model_name(m)) == 0) {
                     r.draft.model_mut = m;
                     return;
                   }
                 r.bad_argument("Mutation_Model", "Only " + model_names(",") + " are yet implemented",
                                "Mutation_Model=" + model_names(", "));
               }});
  t.push_back({"Allelic_Lower_Bound", integer_into(&Settings::Kmin)});
  t.push_back({"Allelic_Upper_Bound", integer_into(&Settings::Kmax)});
  t.push_back({"Allelic_State_MRCA", integer_into(&Settings::fixed_mrca_state)});
  t.push_back({"SMM_Probability_In_TPM", real_into(&Settings::pSMM)});
  t.push_back({"Geometric_Variance_In_TPM", real_into(&Settings::var_geom_TPM)});
  t.push_back({"Geometric_Variance_In_GSM", real_into(&Settings::var_geom_GSM)});
  t.push_back({"SNP_Min_Allele_Frequency", real_into(&Settings::snp_min_maf)});
  t.push_back({"Sequence_Length", integer_into(&Settings::seq_length)});
  t.push_back({"Ploidy", [](LineReader& r, std::string_view, std::string_view v) {
                 // ploidy and is_diploid state the same fact twice and are set together in both
                 // branches; code that changes one must change the other.
                 const std::string w = first_word(v);
                 if (cmp_nocase(w, "Diploid") == 0) {
                   r.s.ploidy = 2;
                   r.s.is_diploid = true;
                 } else if (cmp_nocase(w, "Haploid") == 0) {
                   r.s.ploidy = 1;
                   r.s.is_diploid = false;
                 } else {
                   r.bad_argument("Ploidy", "Only Diploid or Haploid are yet implemented",
                                  "Ploidy=Diploid or Haploid");
                 }
               }});
  t.push_back({"genepop", flag_into(&Settings::genepop_output, "genepop", kPossibleOptions)});
  t.push_back({"VCF_Output", flag_into(&Settings::vcf_output, "VCF_Output", kPossibleOptions)});
  t.push_back({"Reference_Table", flag_into(&Settings::reference_table, "Reference_Table", kPossibleOptions)});
  t.push_back({"Reference_Table_Statistics", [](LineReader& r, std::string_view k, std::string_view v) {
                 // A comma-separated list of groups, in any order.
                 const std::vector<std::string_view> words = statistic_group_words();
                 // Joins the group words as prose, with commas and a final " and ": three words a,
                 // b, c give "a, b and c".
                 std::string names;
                 for (std::size_t i = 0; i < words.size(); ++i)
                   names += (i == 0 ? "" : i + 1 == words.size() ? " and " : ", ") + std::string(words[i]);
                 const std::string fix =
                     "write a list of " + names + ", for example Reference_Table_Statistics=diversity,fst";
                 std::vector<std::string> chosen;
                 std::string list(trim_right(v));
                 std::size_t at = 0;
                 bool any = false;
                 // The test is <= so that the text after the last comma gets its turn. For
                 // "diversity,fst", at goes 0, 10, then 14, one past the length of 13, which ends
                 // the loop. An empty list is entered once and leaves `any` false.
                 while (at <= list.size()) {
                   // find returns npos when no comma is left; taking the smaller of it and the
                   // length makes the last item end with the list.
                   const std::size_t comma = std::min(list.find(',', at), list.size());
                   const std::string w = first_word(std::string_view(list).substr(at, comma - at));
                   at = comma + 1;
                   // Empty items are skipped, so "diversity,,fst" and a trailing comma are
                   // accepted. A list made of nothing else is refused after the loop.
                   if (w.empty()) continue;
                   any = true;
                   const auto known = std::find_if(words.begin(), words.end(),
                                                   [&w](std::string_view g) { return cmp_nocase(w, g) == 0; });
                   if (known == words.end())
                     r.refuse_value(k, std::string(k) + " names the unknown group " + echo_text(w), fix);
                   // Stores the table's own spelling, not the user's, so later comparisons need
                   // not ignore letter case. A group named twice is entered twice.
                   chosen.emplace_back(*known);
                 }
                 if (!any) r.bad_value(k, v, "names no group", fix);
                 // Assigned after the whole list has been accepted, and it replaces the groups of
                 // an earlier line instead of adding to them.
                 r.s.table_groups = std::move(chosen);
               }});
  t.push_back({"Regression_Min_Distance", real_into(&Settings::regression_min_distance)});
  t.push_back({"Bootstrap_Resamples", integer_into(&Settings::bootstrap_resamples)});
  t.push_back({"Tree_Sequence_Output",
               flag_into(&Settings::tree_sequence_output, "Tree_Sequence_Output", kPossibleOptions)});
  t.push_back({"IBD_Regression", flag_into(&Settings::ibd_regression, "IBD_Regression", kPossibleOptions)});
  t.push_back({"Brevane", flag_into(&Settings::dg2002_output, "Brevane", kPossibleOptions)});
  t.push_back({"Brevane_AllStates", flag_into(&Settings::AllStates, "Brevane", kPossibleOptions)});
  t.push_back({"Migrate", flag_into(&Settings::migrate_output, "Migrate", kPossibleOptions)});
  // Two spellings, two rows, one setting. canonical_name must know the second spelling too, or its
  // line would be recorded under a separate name.
  for (const char* name : {"Migrate_Letter", "Migrate_Lettre"})
    t.push_back({name, flag_into(&Settings::migrate_letters, "Migrate_Lettre", kPossibleOptions)});
  t.push_back({"Generic_Computations",
               flag_into(&Settings::generic_computations, "Generic_Computation", kPossibleOptions)});
  t.push_back({"Hexp_Nei", flag_into(&Settings::want_HexpNei, "HexpNei", kPossibleOptions)});
  t.push_back({"DeltaH", flag_into(&Settings::want_DeltaH, "DeltaH", kPossibleOptions)});
  t.push_back({"Allelic_Variance", flag_into(&Settings::want_Var, "Allelic_Variance", kPossibleOptions)});
  t.push_back({"Iterative_Identity_Probability",
               flag_into(&Settings::iterative_identity, "Iterative_Identity_Probability", kPossibleOptions)});
  t.push_back(
      {"Iterative_Statistics", flag_into(&Settings::iterative_statistics, "Fis_Het", kPossibleOptions)});
  t.push_back({"Tidy_Statistics", flag_into(&Settings::tidy_statistics, "Tidy_Statistics", kPossibleOptions)});
  t.push_back({"Allelic_Number_Folder", [](LineReader& r, std::string_view, std::string_view v) {
                 // The value is stored before it is judged: false lets the file load, while true
                 // is refused because the option is no longer available.
                 r.s.allelic_number_folder = r.flag(v, "Allelic_Number_Folder", kPossibleOptions);
                 if (r.s.allelic_number_folder) {
                   r.say("\nAllelic_Number_Folder is no more implemented :\n");
                   r.say("Please contact the maintainer of Gridelle if you really need this option.\n");
                   r.say(r.line_fix("write Allelic_Number_Folder=false, or leave the line out"));
                   fatal(-1, "settings: Allelic_Number_Folder=true");
                 }
               }});
  t.push_back({"Prob_Id_Matrix", flag_into(&Settings::Prob_Id_Matrix, "Prob_Id_Matrix", kPossibleOptions)});
  t.push_back({"Old_Version_Computation",
               flag_into(&Settings::old_version_computation, "Old_Version_Computation", kPossibleOptions)});
  t.push_back({"Effective_Dispersal",
               flag_into(&Settings::effective_dispersal, "Effective_Dispersal", kPossibleOptions)});
  t.push_back({"Constant_Dispersal",
               flag_into(&Settings::build_dispersal_once, "Constant_Dispersal", kPossibleOptions)});
  // Both spellings share one function. The refusal is labelled 2D_Dispersal, but its correction
  // uses keyword_name and so repeats the spelling found in the file.
  for (const char* name : {"2D_Dispersal", "2D_Disp"})
    t.push_back({name, [](LineReader& r, std::string_view, std::string_view v) {
                   const std::string w = first_word(v);
                   if (cmp_nocase(w, "Simple1DProduct") == 0)
                     r.s.twoD_disp = TwoDMode::Simple1DProduct;
                   else if (cmp_nocase(w, "1DProductWithoutm0") == 0)
                     r.s.twoD_disp = TwoDMode::ProductWithoutM0;
                   else if (cmp_nocase(w, "X+YdistProb") == 0)
                     r.s.twoD_disp = TwoDMode::XPlusY;
                   else
                     r.bad_argument("2D_Dispersal",
                                    "Only Simple1DProduct, 1DProductWithoutm0 or X+YdistProb are "
                                    "possible options",
                                    r.keyword_name + "=Simple1DProduct, 1DProductWithoutm0 or X+YdistProb");
                 }});
  t.push_back(
      {"Total_Range_Dispersal", flag_into(&Settings::total_disp, "Total_Range_Dispersal", kPossibleOptions)});
  t.push_back({"Lattice_Boundaries", [](LineReader& r, std::string_view, std::string_view v) {
                 const std::string w = first_word(v);
                 Settings& s = r.s;
                 // Stays null when no word matches, which is how the refusal is chosen. The loop
                 // does not stop at a match, so two rows sharing a word would resolve to the later
                 // one.
                 const EdgeRuleTraits* rule = nullptr;
                 // A row may lack a second word. Without the test for emptiness, a blank value
                 // would compare equal to that empty word and select a rule instead of being
                 // refused.
                 for (const EdgeRuleTraits& row : kEdgeRules)
                   if (cmp_nocase(w, row.word) == 0 ||
                       (!row.other_word.empty() && cmp_nocase(w, row.other_word) == 0))
                     rule = &row;
                 if (rule != nullptr)
                   s.EdgeEffect = rule->rule;
                 else
                   r.bad_argument("Lattice_Boundaries",
                                  "Only " + edge_rule_list(&EdgeRuleTraits::option) + " are possible options",
                                  "Lattice_Boundaries=" + edge_rule_list(&EdgeRuleTraits::word));
                 // Records that the file has this line, whichever rule it names, which EdgeEffect
                 // alone could not show if the rule equals its initial value.
                 s.boundaries_given = true;
               }});
  t.push_back({"Max_Lattice_SizeX", integer_into(&Settings::max_lattice_x)});
  t.push_back({"Max_Lattice_SizeY", integer_into(&Settings::max_lattice_y)});
  t.push_back({"Sample_SizeX", integer_into(&Settings::dim_sample1)});
  t.push_back({"Sample_SizeY", integer_into(&Settings::dim_sample2)});
  t.push_back({"Min_Sample_CoordinateX", integer_into(&Settings::xmin_sample)});
  t.push_back({"Min_Sample_CoordinateY", integer_into(&Settings::ymin_sample)});
  t.push_back({"Specific_Sample_Design",
               flag_into(&Settings::specific_sample_design, "Specific_Sample_Design", kPossibleOptions)});
  t.push_back({"SpecificSampleDesign_SampleSize", integer_into(&Settings::Spec_SampleSize)});
  t.push_back({"Sample_Coordinates_X",
               [](LineReader& r, std::string_view k, std::string_view v) { r.coordinates(1, k, v); }});
  t.push_back({"Sample_Coordinates_Y",
               [](LineReader& r, std::string_view k, std::string_view v) { r.coordinates(2, k, v); }});
  t.push_back({"Ind_Per_Pop_Sampled", integer_into(&Settings::sampled_per_deme)});
  t.push_back({"Void_Sample_Node", integer_into(&Settings::sample_spacing)});
  t.push_back({"Min_Zone_CoordinateX", integer_into(&Settings::xmin_zone)});
  t.push_back({"Max_Zone_CoordinateX", integer_into(&Settings::xmax_zone)});
  t.push_back({"Min_Zone_CoordinateY", integer_into(&Settings::ymin_zone)});
  t.push_back({"Max_Zone_CoordinateY", integer_into(&Settings::ymax_zone)});
  t.push_back({"Specific_Density_Design",
               flag_into(&Settings::specific_density_design, "Specific_Density_Design", kPossibleOptions)});
}

// Adds the keywords that end in a phase number, such as Ind_Per_Pop0. It is called once for each
// phase from 0 to 3, and the functions it stores write to that phase alone.
void add_phase_keywords(std::vector<Keyword>& t, int p) {
  const std::string d = std::to_string(p);
  t.push_back({"Ind_Per_Pop" + d, phase_integer(p, &PhaseSettings::deme_size)});
  t.push_back({"Lattice_SizeX" + d, phase_integer(p, &PhaseSettings::phase_lattice_x)});
  t.push_back({"Lattice_SizeY" + d, phase_integer(p, &PhaseSettings::phase_lattice_y)});
  t.push_back({"Void_Nodes" + d, phase_integer(p, &PhaseSettings::void_period)});
  const std::string zone = "Zone" + d;
  // `zone` is a local string, so the closure needs its own copy: it runs when the file is read,
  // long after this function has returned.
  t.push_back({zone, [p, zone](LineReader& r, std::string_view, std::string_view v) {
                 r.s.phase[static_cast<std::size_t>(p)].zone = r.flag(v, zone, kPossibleOptions);
               }});
  t.push_back({"Void_Nodes_Zone" + d, phase_integer(p, &PhaseSettings::zone_void_period)});
  t.push_back({"Ind_Per_Pop_Zone" + d, phase_integer(p, &PhaseSettings::zone_deme_size)});
  t.push_back({"Dispersal_Distribution" + d, [p](LineReader& r, std::string_view, std::string_view v) {
                 PhaseSettings& ph = r.s.phase[static_cast<std::size_t>(p)];
                 // Keeps the letter as written beside the kernel code derived from it. A letter
                 // that stands for no kernel is not refused at this point.
                 ph.kernel_char = r.code(v);
                 ph.dispersal_kernel = kernel_code_of(ph.kernel_char);
               }});
  // A row of kKernelParameters holds a member pointer for a whole number or one for a real; a null
  // `whole` means that the real one is used. A parameter added to that table becomes a keyword of
  // all four phases without a change here.
  for (const KernelParameterTraits& k : kKernelParameters)
    t.push_back({k.keyword + d, k.whole != nullptr ? phase_integer(p, k.whole) : phase_real(p, k.real)});
  // Size changes exist for phases 0 to 2, the same range for which derive_size_changes computes a
  // growth. Phase 3 is the last, so these keywords are unknown with the number 3.
  if (p <= 2) {
    const std::string phrase = " for ContinuousDemeSizeVariation" + d + " in ";
    t.push_back(
        {"ContinuousDemeSizeVariation" + d, [p, phrase](LineReader& r, std::string_view, std::string_view v) {
           const std::string w = first_word(v);
           // The table of laws includes the entry for no change, so the word that switches the
           // variation off is matched by the same loop.
           for (const GrowthLawTraits& law : kGrowthLaws)
             if (cmp_nocase(w, law.word) == 0) {
               r.s.phase[static_cast<std::size_t>(p)].ContSizeChange = law.law;
               return;
             }
           // "Only Linear,Exponential, Logistic or False are yet implemented"
           // (the changes, then False); the fix names False first.
           std::string only, fix;
           // Counted beforehand because the wording of the fix depends on knowing which law comes
           // last.
           int changes = 0;
           for (const GrowthLawTraits& law : kGrowthLaws)
             if (law.law != GrowthLaw::None) ++changes;
           int k = 0;
           // Builds two lists with different punctuation. With the laws Linear, Exponential and
           // Logistic, `only` becomes "Linear,Exponential, Logistic" and `fix` becomes ", Linear,
           // Exponential or Logistic", which starts with a separator because it is appended to the
           // word for no change.
           for (const GrowthLawTraits& law : kGrowthLaws) {
             if (law.law == GrowthLaw::None) continue;
             only += (k == 0 ? "" : k == 1 ? "," : ", ") + std::string(law.word);
             fix += (k + 1 == changes ? " or " : ", ") + std::string(law.word);
             ++k;
           }
           r.say("\nBad Argument" + phrase + r.s.SettingsFilename + " :\n");
           r.say("Only " + only + " or " + std::string(growth_law(GrowthLaw::None).word) +
                 " are yet implemented\n");
           r.say(r.line_fix(r.keyword_name + "=" + echo_text(trim_right(v)) + "; write " + r.keyword_name + "=" +
                            std::string(growth_law(GrowthLaw::None).word) + fix));
           fatal(-1, "settings: bad argument for ContinuousDemeSizeVariation");
         }});
    t.push_back({"LogisticGrowthRate" + d, phase_real(p, &PhaseSettings::LogisticGrowthRate)});
  }
  // Gn1 is added with phase 0 but is the generation where phase 1 begins; likewise Gn2 and Gn3
  // mark the start of phases 2 and 3. With four phases there are three such boundaries.
  if (p == 0) t.push_back({"Gn1", integer_into(&Settings::Gn1)});
  if (p == 1) t.push_back({"Gn2", integer_into(&Settings::Gn2)});
  if (p == 2) t.push_back({"Gn3", integer_into(&Settings::Gn3)});
}

// Every keyword in the order they are compared.
std::vector<Keyword> keyword_table() {
  // Built afresh on each call. Pointers from find_keyword point into the returned vector, so the
  // caller must keep it alive, and unchanged, while it uses them.
  std::vector<Keyword> t;
  add_general_keywords(t);
  for (int p = 0; p <= 3; ++p) add_phase_keywords(t, p);
  t.push_back({"Html_Report", flag_into(&Settings::Html_Report, "Html_Report", kPossibleOptions)});
  t.push_back({"Random_Translation",
               flag_into(&Settings::random_translation, "Random_Translation", kPossibleOptions)});
  t.push_back({"Linear_Size_Change_Rate", [](LineReader& r, std::string_view, std::string_view v) {
                 const std::string w = first_word(v);
                 if (cmp_nocase(w, "Integer") == 0)
                   r.s.linear_size_rate = LinearSizeRate::Integer;
                 else if (cmp_nocase(w, "Exact") == 0)
                   r.s.linear_size_rate = LinearSizeRate::Exact;
                 else
                   r.bad_argument("Linear_Size_Change_Rate", "Only Integer or Exact are possible options",
                                  "Linear_Size_Change_Rate=Integer or Exact");
               }});
  return t;
}

// The keyword's name in the lines read: an alternative spelling counts as
// the keyword's own.
const std::string& canonical_name(const Keyword& k) {
  // A reference can be returned because all three operands are const strings that already exist,
  // so no temporary is made. When the row's own name is returned, it is valid as long as the table
  // is.
  return k.name == "2D_Disp" ? kTwoDDispersal : k.name == "Migrate_Lettre" ? kMigrateLetter : k.name;
}

const Keyword* find_keyword(const std::vector<Keyword>& table, std::string_view keyword) {
  // The whole keyword must match, apart from letter case. A trailing blank makes it fail, a case
  // that unknown_keyword_fix explains to the user.
  for (const Keyword& k : table)
    if (cmp_nocase(keyword, k.name) == 0) return &k;
  return nullptr;
}

char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// Edits (a character inserted, removed or replaced) from a to b, letter
// case ignored.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  // Holds one row of the usual edit-distance table. Before the pass for i, row[j] is the distance
  // from the first i - 1 characters of a to the first j of b; the starting values are the j
  // insertions needed from an empty text.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // The value up and to the left, which a single row would lose: it is saved before row[j] is
    // overwritten and moves along with j.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      const std::size_t replace = diagonal + (upper(a[i - 1]) == upper(b[j - 1]) ? 0 : 1);
      // The smallest of removing a character of a, inserting one of b, or replacing, which costs
      // nothing when the letters agree. "Gn4" against "Gn1" ends at 1, from the one replacement.
      row[j] = std::min({above + 1, row[j - 1] + 1, replace});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// What the user most likely meant by an unknown keyword: the keyword of the
// table fewest edits away (the first in table order among equals), if it
// is near enough to be a slip; empty otherwise.
std::string nearest_keyword(const std::vector<Keyword>& table, std::string_view keyword) {
  const Keyword* best = nullptr;
  std::size_t best_distance = 0;
  for (const Keyword& k : table) {
    // At least the difference of the lengths apart: a word much longer than
    // every keyword is near none (and its distances are not computed).
    if (keyword.size() > k.name.size() + std::max<std::size_t>(2, k.name.size() / 3)) continue;
    const std::size_t d = edit_distance(keyword, k.name);
    // The strict comparison keeps the earlier row when two are equally near.
    if (best == nullptr || d < best_distance) {
      best = &k;
      best_distance = d;
    }
  }
  // Up to a third of the keyword's length in edits is taken for a slip, and at least 2:
  // Locus_Number, with 12 characters, allows 4, and Gn1 allows 2. `best` is null when the length
  // test above excluded the whole table.
  if (best == nullptr || best_distance > std::max<std::size_t>(2, best->name.size() / 3)) return "";
  return best->name;
}

// The line that follows the unknown-keyword message: where it is, and the
// keyword meant.
std::string unknown_keyword_fix(const std::vector<Keyword>& table, std::string_view keyword) {
  // Looks for a stray blank first: in "Locus_Number =5" the name is right and just the blank
  // prevents the match, so suggesting the same name again would not help.
  const std::string_view trimmed = trim_right(keyword);
  if (trimmed.size() != keyword.size() && find_keyword(table, trimmed) != nullptr)
    return "remove the blank between " + std::string(trimmed) +
           " and its \"=\" (nothing may stand between a keyword and its \"=\")";
  const std::string near = nearest_keyword(table, trimmed);
  if (!near.empty()) return "did you mean " + near + "?";
  return "no keyword is near it; the README lists them all (\"Writing a settings file\")";
}

// Why `filename` cannot be read as a settings file: the errno of its
// opening, EISDIR for a folder; 0 when it can be.
int unreadable_reason(const std::string& filename) {
  // Opened with the system call because a stream does not say why it failed. Opening a folder for
  // reading succeeds, which is why the descriptor is examined afterwards.
  const int fd = ::open(filename.c_str(), O_RDONLY);
  // EIO stands in should errno be 0, since a return value of 0 tells the caller that the file can
  // be read.
  if (fd < 0) return errno != 0 ? errno : EIO;
  struct stat st {};
  const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  ::close(fd);
  return folder ? EISDIR : 0;
}

// The folder of the example studies next to the program: share/gridelle/
// examples of an installation, or examples/ of the source tree the program
// was built in; empty when neither is there.
std::string examples_folder() {
  namespace fs = std::filesystem;
  // The error_code forms report failure without throwing, so a problem here costs the user the
  // example path and not the refusal message being prepared.
  std::error_code ec;
  // This link exists on Linux. Where it cannot be read the function returns an empty string, and
  // the message falls back to a general PREFIX path.
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return "";
  // Two levels up from the program: for /opt/bin/gridelle this is /opt, and the folders tried are
  // /opt/share/gridelle/examples, then /opt/examples. The quickstart file must be there for a
  // folder to be accepted.
  const fs::path above = exe.parent_path().parent_path();
  for (const fs::path& folder : {above / "share" / "gridelle" / "examples", above / "examples"})
    if (fs::is_regular_file(folder / "quickstart" / "GridelleSettings.txt", ec)) return folder.string();
  return "";
}

// `word` as one word of a shell command.
std::string shell_word(const std::string& word) {
  // A word made only of these characters means the same to the shell with or without quotes and is
  // left readable. An empty word goes on to be quoted, as it would otherwise vanish from the
  // command.
  if (!word.empty() && word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
                                              "._/-+=,:") == std::string::npos)
    return word;
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote in the word closes the string, adds an
  // escaped quote and opens it again: it's becomes 'it'\''s'.
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The settings file cannot be read: the system's reason, where it was
// looked for, and how to start from an example. The pause that follows is
// main's (a prompt only when standard input is a terminal).
[[noreturn]] void refuse_unreadable_file(Console& con, const std::string& filename, int reason, int status) {
  // Paths are echoed wider than values: they are often long.
  constexpr std::size_t kPathWidth = 400;
  std::error_code ec;
  const std::filesystem::path here = std::filesystem::current_path(ec);
  const std::string folder = ec ? std::string("(a folder that no longer exists)") : here.string();
  const std::string examples = examples_folder();
  const std::string source = (examples.empty() ? std::string("PREFIX/share/gridelle/examples") : examples) +
                             "/quickstart/GridelleSettings.txt";
  // The reason is passed in as a number instead of being read from errno, which the file-system
  // calls made above may have changed.
  std::string text = "\n(!) Unable to open the settings file " + echo_text(filename, kPathWidth) + ": " +
                     std::strerror(reason) + "\n";
  text += "The working directory is " + echo_text(folder, kPathWidth) +
          "; a settings file named without a folder is read from there\n";
  if (reason == EISDIR) {
    text += "SettingsFile= names the settings file itself, not its folder\n";
  } else {
    // The suggested command copies onto the very name the user gave, so that running it puts a
    // settings file where this run looked for one. For a folder the advice is left out, because
    // there the name itself is wrong.
    text += "To start from an example study, copy its settings file, for example:\n";
    text += "    cp " + shell_word(source) + " " + shell_word(filename) + "\n";
    text += examples.empty()
                ? "(PREFIX is the folder Gridelle was installed under, for example ~/.local; every folder of "
                  "share/gridelle/examples holds a study: see \"Examples\" in the README)\n"
                : "(every folder of " + echo_text(examples, kPathWidth) +
                      " holds a study: see \"Examples\" in the README)\n";
  }
  refusal_print(con, text);
  // Ends with the status chosen by the caller, whereas the refusals of file content in this reader
  // use -1.
  fatal(status, "settings: cannot open " + filename);
}

// The settings lines after EndOfSettings, which are not read (a line
// appended to an example, which ends with EndOfSettings, is the common
// case): a "!!" warning on both streams naming their keywords. Lines that
// start with no keyword (notes) are left alone, as EndOfSettings allows.
void warn_lines_after_end(Console& con, const std::string& filename, int end_line, std::istream& file,
                          int number) {
  constexpr std::size_t kNamed = 8;  // keywords named, the others counted
  const std::vector<Keyword> table = keyword_table();
  std::vector<std::string> named;
  std::size_t count = 0;
  std::string line;
  while (std::getline(file, line)) {
    // `number` arrives as the number of the EndOfSettings line and goes on counting from there, so
    // the lines named match those an editor shows.
    ++number;
    // These lines have not been through the trimming of read_raw_settings, so blanks at both ends
    // and the carriage return are removed here.
    const std::string_view text = trim_ends(line, " \t\r");
    const std::string_view keyword = text.substr(0, text.find_first_of("=\t"));
    const Keyword* k = find_keyword(table, keyword);
    // The second attempt, with the first word alone, also recognises lines that could not have
    // been read anyway, such as "Locus_Number 5" without a separator. A note that merely begins
    // with a keyword counts as well.
    if (k == nullptr) k = find_keyword(table, first_word(keyword));
    if (k == nullptr) continue;
    // The count goes on after the list is full: with 11 lines found, 8 are named and the text ends
    // with "and 3 more".
    if (++count <= kNamed) named.push_back(k->name + " (line " + std::to_string(number) + ")");
  }
  if (count == 0) return;
  std::string list;
  for (std::size_t i = 0; i < named.size(); ++i) list += (i == 0 ? "" : ", ") + named[i];
  if (count > named.size()) list += " and " + std::to_string(count - named.size()) + " more";
  const bool one = count == 1;
  refusal_print(con, "\n!! " + std::to_string(count) + (one ? " setting line of " : " setting lines of ") +
                         filename + (one ? " stands" : " stand") + " after EndOfSettings (line " +
                         std::to_string(end_line) + ") and " + (one ? "is" : "are") + " not read: " + list +
                         " !!\n");
  refusal_print(con, "!! Nothing after EndOfSettings is read: move " + std::string(one ? "it" : "them") +
                         " above that line, or remove the EndOfSettings line !!\n");
  // A warning and not a refusal: after the pause the settings above EndOfSettings are used.
  con.pause_after_warning();
}

}  // namespace

// Finds where the keywords stand without converting a value or refusing anything. Unknown keywords
// and lines without a separator are left out, and a repeated keyword keeps the number of its last
// line, the one whose value takes effect in derive_settings.
KeywordLines keyword_lines(const RawSettings& raw) {
  const std::vector<Keyword> table = keyword_table();
  KeywordLines lines;
  for (const SettingsLine& line : raw.lines)
    if (const Keyword* k = find_keyword(table, line.keyword());
        k != nullptr && line.separator != std::string::npos)
      lines[canonical_name(*k)] = line.number;
  return lines;
}

// Lists the table's rows in order, so alternative spellings such as 2D_Disp appear as names of
// their own.
std::vector<std::string> settings_keyword_names() {
  std::vector<std::string> names;
  for (const Keyword& k : keyword_table()) names.push_back(k.name);
  return names;
}

RawSettings read_raw_settings(Console& con, const std::string& filename, int unopened_status) {
  // Probed before the stream is opened, to have a reason to print. The stream can still fail
  // afterwards, for instance if the file has just been removed, and EIO is then reported.
  const int reason = unreadable_reason(filename);
  std::ifstream file;
  if (reason == 0) file.open(filename);
  if (reason != 0 || !file)
    refuse_unreadable_file(con, filename, reason != 0 ? reason : EIO, unopened_status);
  return read_raw_settings(con, filename, file);
}

// Works on any stream; the file name serves the messages alone. Nothing is refused at this stage,
// and unknown keywords are kept for derive_settings to report.
RawSettings read_raw_settings(Console& con, const std::string& filename, std::istream& file) {
  RawSettings raw;
  std::string line;
  int number = 0;
  while (std::getline(file, line)) {
    // Counted before any line is skipped, so that empty lines and comments still count and the
    // numbers agree with the file.
    ++number;
    // The file is read as text: a carriage return before the line end
    // belongs to the line end.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::size_t start = 0;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t' || line[start] == '\r')) ++start;
    SettingsLine entry;
    entry.number = number;
    // Stored without the leading blanks, so `separator`, found next, is a position in this text
    // and not in the line of the file.
    entry.text = line.substr(start);
    // The first "=" or tab ends the keyword, and any later one belongs to the value. A line
    // without either keeps npos, which derive_settings tests.
    entry.separator = entry.text.find_first_of("=\t");
    const std::string_view keyword = entry.keyword();
    // Drops comments, which start with "%" or "/", together with lines holding only blanks and
    // lines with nothing before the separator.
    if (keyword.empty() || keyword.front() == '%' || keyword.front() == '/') continue;
    if (cmp_nocase(keyword, "EndOfSettings") == 0) {
      // Line numbers start at 1, so an end_line of 0 means that the file has no EndOfSettings.
      raw.end_line = number;
      break;
    }
    raw.lines.push_back(std::move(entry));
  }
  // The loop stopped right after the EndOfSettings line, so the stream stands at the first unread
  // line and `number` still holds the number of the last one read.
  if (raw.end_line != 0) warn_lines_after_end(con, filename, raw.end_line, file, number);
  return raw;
}

Settings derive_settings(const RawSettings& raw, Console& con, const std::string& filename, bool simulates) {
  SettingsDraft draft;
  draft.simulates = simulates;
  // Set ahead of the loop because bad_argument quotes the file name from the settings.
  draft.s.SettingsFilename = filename;
  // Must live as long as the loop, since `entry` points into it.
  const std::vector<Keyword> table = keyword_table();
  // The reader refers to the draft, which is moved away after the loop; it must not be used beyond
  // that point.
  LineReader reader(draft, con, filename);
  for (const SettingsLine& line : raw.lines) {
    con.gotoxy(0, 15);
    const std::string_view text = line.text;
    const std::string_view keyword = line.keyword();
    const Keyword* entry = find_keyword(table, keyword);
    // Two mistakes are told apart. "Locus_Number 5" starts with a known keyword, so the user is
    // shown how to write the line; other text falls through to the unknown-keyword refusal, which
    // may suggest a near name.
    if (line.separator == std::string::npos) {
      // A line without "=" or tab: if its first word is a keyword, the value
      // is missing; anything else is an unknown keyword.
      const std::string word = first_word(keyword);
      if (find_keyword(table, word) != nullptr) {
        refusal_print(con, "\n(!) No \"=\" or tab after the keyword in the line \"" + echo_text(text) +
                               "\" of file " + filename + "\n");
        refusal_print(con, "Write it as " + word + "=value\n");
        refusal_print(con, "Line " + std::to_string(line.number) + " of " + filename +
                               ": the line holds no \"=\" or tab between the keyword and its value\n");
        fatal(-1, "settings: keyword without separator");
      }
      entry = nullptr;
    }
    if (entry == nullptr) {
      refusal_print(con, "\n(!) Unknown keyword " + echo_text(keyword) + " in file " + filename + "\n");
      refusal_print(con, "Line " + std::to_string(line.number) + " of " + filename + ": " +
                             unknown_keyword_fix(table, keyword) + "\n");
      fatal(-1, "settings: unknown keyword");
    }
    // The three fields must be set before apply runs, because the refusals raised inside it quote
    // them.
    reader.line_number = line.number;
    reader.keyword_name = entry->name;
    reader.value_text = std::string(line.value());
    // Recorded under the canonical name, so a later message finds the line whichever spelling was
    // used. A repeated keyword keeps its last line, in step with the value that wins.
    draft.lines[canonical_name(*entry)] = line.number;
    // Stores the value at once: with Gn1=10 and further down Gn1=20, the settings end with 20.
    entry->apply(reader, entry->name, line.value());
  }
  if (raw.end_line != 0) con.gotoxy(0, 15);

  // Called after the last line, because the checks compare settings that may stand anywhere in the
  // file. It takes over the draft and returns the corrected and derived settings, which are the
  // ones used from here on.
  Settings s = check_settings(std::move(draft), con, filename);
  // The file is read a second time, in binary so that comments, line ends and the text after
  // EndOfSettings are kept as they are. `filename` must therefore still name the file, even if the
  // raw lines came from another stream; if it cannot be opened, settings_text ends up empty.
  if (s.tree_sequence_output) {
    // The tree sequences record the settings file they were simulated from.
    std::ifstream f(filename, std::ios::binary);
    std::ostringstream text;
    text << f.rdbuf();
    s.settings_text = text.str();
  }

  // End: the screen is cleared on a terminal, where the summary follows.
  if (con.terminal()) {
    // Scrolls the old text away with 3 times 23 newlines, then returns to the top corner. Output
    // that does not go to a terminal is spared these blank lines.
    con.gotoxy(0, 0);
    for (int k = 0; k < 3; ++k) con.print(std::string(22, '\n') + "\n");
    con.flush();
    con.gotoxy(0, 0);
  }
  return s;
}

Settings load_settings(Console& con, const std::string& filename, bool simulates) {
  return derive_settings(read_raw_settings(con, filename), con, filename, simulates);
}

// The result is 0 whenever the function returns, as failures leave through fatal. `s` is assigned
// after the load has succeeded, so a refused file does not leave it half filled.
int read_settings_file(Settings& s, Console& con, const std::string& filename) {
  s = load_settings(con, filename);
  return 0;
}

}  // namespace gridelle
