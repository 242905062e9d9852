// Priors files: what the reader refuses, what the expressions compute, how
// the values are drawn, and whole runs whose data sets take their settings
// from the draws.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/console.hpp"
#include "common/fatal.hpp"
#include "input/priors.hpp"
#include "settings_support.hpp"
#include "support/test_paths.hpp"
#include "support/test_scale.hpp"

namespace gridelle {
namespace {

namespace fs = std::filesystem;
using testing::kBaseSettings;
using testing::read_file;
using testing::run_program;
using testing::scratch_dir;
using testing::write_file;

// The outcome of one parse. status stays 0 unless a FatalError was caught, and then priors is
// still default-constructed, so a test must check status before it looks at the parameters.
struct Parsed {
  int status = 0;
  std::string out;
  std::string err;
  Priors priors;
};

// Parses text held in memory, with a Console that writes to string streams. A FatalError becomes a
// status here so that the tests can look at the refusal and its message together; any other
// exception passes through and fails the test.
Parsed parse(const std::string& text) {
  std::ostringstream out, err;
  std::istringstream in;
  Console con(out, err, in, false);
  Parsed r;
  try {
    // When parse_priors throws, this assignment does not take place and nothing half-read reaches
    // the caller.
    r.priors = parse_priors(con, "priors.txt", text);
  } catch (const FatalError& e) {
    r.status = e.status();
  }
  // The streams are copied after the try block, so the text written before a throw is kept as
  // well.
  r.out = out.str();
  r.err = err.str();
  return r;
}

TEST(PriorsFile, RefusesWhatCanNeverPassWithTheLineAndTheReason) {
  struct Case {
    const char* text;
    const char* says;
  };
  // Each entry pairs a whole priors file with a fragment that its message must hold. The fragments
  // are matched as substrings, so text around them may change, but the quoted words, bounds and
  // line numbers may not.
  const Case cases[] = {
      {"[PARAMETERS]\n0 Mutation_Rat unif 0 1 output\n", "line 2: Mutation_Rat is not a settings keyword"},
      {"[PARAMETERS]\n1 Run_Number unif 1 5 output\n", "Run_Number cannot vary between data sets"},
      {"[PARAMETERS]\n1 Random_Seeds unif 1 5 output\n", "Random_Seeds cannot vary"},
      {"[PARAMETERS]\n1 Lattice_SizeX0 unif 5 10 output\n", "Lattice_SizeX0 cannot vary"},
      {"[PARAMETERS]\n0 Data_File_Name unif 0 1 hide\n", "Data_File_Name cannot vary"},
      {"[PARAMETERS]\n0 Mutation_Rate unif 0.2 0.1 output\n", "the min 0.2 is above the max 0.1"},
      {"[PARAMETERS]\n0 Mutation_Rate logunif 0 0.1 output\n", "logunif with a min of 0"},
      {"[PARAMETERS]\n0 Mutation_Rate unif 0 2 output\n", "the max 2 lies outside what Mutation_Rate accepts (0 to 1)"},
      {"[PARAMETERS]\n1 Gn1 unif 0 100 output\n", "the min 0 lies outside what Gn1 accepts"},
      {"[PARAMETERS]\n0 Total_Emigration_Rate1 unif -0.1 0.5 output\n", "lies outside what Total_Emigration_Rate1"},
      {"[PARAMETERS]\n0 Sichel_Gamma0 unif -2 1 output\n", "the max 1 lies outside what Sichel_Gamma0 accepts"},
      {"[PARAMETERS]\n0 Ind_Per_Pop0 unif 5 10 output\n", "Ind_Per_Pop0 takes whole numbers, but isInt is 0"},
      {"[PARAMETERS]\n1 Ind_Per_Pop0 unif 5.5 10 output\n", "the min 5.5 is not a whole number"},
      {"[PARAMETERS]\n0 Mutation_Rate norm 0 1 output\n", "unknown distribution norm"},
      {"[PARAMETERS]\n0 Mutation_Rate unif 0 1\n", "a [PARAMETERS] line holds 5 words"},
      {"[PARAMETERS]\n0 Mutation_Rate unif 0 1e-2x output\n", "the max 1e-2x is not a number"},
      {"[PARAMETERS]\n0 Mutation_Rate unif 0 1 show\n", "the last word is show"},
      {"[PARAMETERS]\n2 Mutation_Rate unif 0 1 output\n", "isInt, is 2"},
      {"0 Mutation_Rate unif 0 1 output\n", "line 1: a parameter line before any section"},
      {"[PARAMS]\n", "unknown section [PARAMS]"},
      {"% nothing\n\n", "holds no [PARAMETERS] section"},
      {"[PARAMETERS]\n0 Mutation_Rate unif 0 1 output\n0 mutation_rate unif 0 1 output\n",
       "line 3: Mutation_Rate is drawn twice (also on line 2)"},
      {"[PARAMETERS]\n1 Gn1 unif 1 9 output\n[COMPLEX PARAMETERS]\n1 Gn2 = Gn3 + 1 hide\n1 Gn3 = Gn2 hide\n",
       "line 4: the expression Gn3 + 1 reads Gn3, which no line above defines"},
      {"[PARAMETERS]\n1 Gn1 unif 1 9 output\n[COMPLEX PARAMETERS]\n1 Gn2 = Gn2 * 2 hide\n",
       "reads Gn2, which no line above defines"},
      {"[PARAMETERS]\n1 Gn1 unif 1 9 output\n[COMPLEX PARAMETERS]\n1 Gn2 = (Gn1 * 2 hide\n",
       "lacks a closing parenthesis"},
      {"[PARAMETERS]\n1 Gn1 unif 1 9 output\n[COMPLEX PARAMETERS]\n1 Gn2 = Gn1 2 hide\n", "holds 2 after its end"},
      {"[PARAMETERS]\n1 Gn1 unif 1 9 output\n[COMPLEX PARAMETERS]\n1 Gn2 = Gn1 * hide\n",
       "ends where a number or a name is expected"},
      {"[PARAMETERS]\n1 Gn1 unif 1 9 output\n[COMPLEX PARAMETERS]\n1 Gn2 = Gn1 ^ 2 hide\n", "holds ^ 2 after its end"},
      {"[PARAMETERS]\n1 Gn1 unif 1 9 output\n[COMPLEX PARAMETERS]\n1 Gn2 = 2 * ^Gn1 hide\n", "holds the character ^"},
      {"[PARAMETERS]\n1 Gn1 unif 1 9 output\n[COMPLEX PARAMETERS]\n1 Gn2 Gn1 hide\n",
       "is not isInt name = expression output|hide"},
      {"[PARAMETERS]\n1 Gn1 unif 1 9 output\n[COMPLEX PARAMETERS]\n0 Gn2 = Gn1 hide\n", "Gn2 takes whole numbers"},
  };
  for (const Case& c : cases) {
    const Parsed r = parse(c.text);
    EXPECT_EQ(r.status, -1) << c.text;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.text << "\n" << r.out;
    EXPECT_EQ(r.out, r.err) << c.text;  // every refusal also on standard error
    // A refusal ends either by quoting the line at fault or, when no single line is to blame, by
    // naming the file alone. A file without a [PARAMETERS] section has no line to quote, for
    // example.
    const bool names_line = r.out.find("\nLine ") != std::string::npos;
    EXPECT_TRUE(names_line || r.out.find("\nIn priors.txt: ") != std::string::npos) << r.out;
  }
}

TEST(PriorsFile, AcceptsCommentsBlankLinesLetterCaseAndSpacing) {
  const Parsed r = parse(
      "% priors of a two-phase study\n\n"
      "  [ parameters ]\r\n"
      "# a comment\n"
      "0\tmutation_rate\tLOGUNIF\t1e-4\t1e-2\tOutput\n"
      "1 Gn1 unif 100 1000 hide\n"
      "[Complex Parameters]\n"
      "/ another comment\n"
      "1 Ind_Per_Pop1=Gn1/10 output\n");
  ASSERT_EQ(r.status, 0) << r.out;
  // An ASSERT, since the lines below index the vector. Parameters of both sections share this one
  // vector in file order: two drawn ones, then the expression.
  ASSERT_EQ(r.priors.parameters.size(), 3u);
  const PriorParameter& mu = r.priors.parameters[0];
  EXPECT_EQ(mu.keyword, "Mutation_Rate");  // the table's spelling
  EXPECT_EQ(mu.distribution, PriorDistribution::LogUniform);
  // Exact equality is meant: the reader must give the double nearest to 1e-4, which is also what
  // the literal here is.
  EXPECT_EQ(mu.min, 1e-4);
  EXPECT_TRUE(mu.output);
  EXPECT_FALSE(r.priors.parameters[1].output);
  // The line was written without spaces around the = sign, and the text kept is only what stands
  // between that sign and the last word.
  EXPECT_EQ(r.priors.parameters[2].expression_text, "Gn1/10");
  EXPECT_EQ(r.priors.parameters[2].line, 9);
}

// A refusal that can be read: it names the priors file and the line, and
// whatever of the file it echoes is cut short and shows no raw control or
// binary byte.
void expect_readable_refusal(const std::string& out, const std::string& where, const std::string& context) {
  // The line number is asked for twice, once in the headline and once in the sentence that quotes
  // the line, so the two cannot disagree.
  EXPECT_NE(out.find("(!) Priors file priors.txt, line " + where + ": "), std::string::npos) << context << out;
  EXPECT_NE(out.find("\nLine " + where + " of priors.txt: "), std::string::npos) << context << out;
  // The inputs reach 10 million bytes, so a message that echoed even one of their long words in
  // full would break this bound.
  EXPECT_LT(out.size(), 800u) << context;
  for (const char c : out) {
    // The cast comes first because char may be signed. The bytes of an accented letter, 0xC3 0xA9,
    // would then compare as negative, fall below 0x20 and be taken for control characters.
    const unsigned char b = static_cast<unsigned char>(c);
    // Other bytes of 0x80 and above are let through, since a valid UTF-8 letter may be echoed as
    // it stands. 0x80 and 0xFF are excluded by value because the cases feed them in as stray
    // bytes, which must come out escaped.
    EXPECT_TRUE((b >= 0x20 || b == '\n') && b != 0x7F && b != 0x80 && b != 0xFF) << context << ": byte " << int(b);
  }
}

// Files made to break the reader: each is refused with a message, and none
// takes the parser's stack, the memory or the terminal with it.
TEST(PriorsFile, RefusesHostileTextWithAShortMessageOfItsLine) {
  const std::string head = "[PARAMETERS]\n1 Gn1 unif 1 9 output\n[COMPLEX PARAMETERS]\n";
  struct Case {
    std::string text;
    const char* line;
    std::string says;
  };
  // Parentheses and signs share one depth count: the third case has one parenthesis and 101 plus
  // signs, which makes 102 levels, over the limit of 100. In the fourth, ten million sevens and
  // the x after them give the 10000001 bytes that the message reports.
  const Case cases[] = {
      {head + "1 Gn2 = " + std::string(50000, '(') + "1" + std::string(50000, ')') + " hide\n", "4",
       "nests parentheses and signs more than 100 deep"},
      {head + "1 Gn2 = " + std::string(50000, '-') + "1 hide\n", "4", "more than 100 deep"},
      {head + "1 Gn2 = 2 * (" + std::string(101, '+') + "Gn1) hide\n", "4", "more than 100 deep"},
      {"[PARAMETERS]\n0 Mutation_Rate unif " + std::string(10'000'000, '7') + "x 1 output\n", "2",
       "the min 7777777777777777777777777777777777777777... (10000001 bytes) is not a number"},
      {"[PARAMETERS]\n0 Mutation_Rate \x01\xff\x1b[2J\xc3\xa9 0 1 output\n", "2",
       "unknown distribution \\x01\\xFF\\x1B[2J\xc3\xa9"},
      {"[PARAMETERS]\n0 Mutation_Rate unif 0 1 output\n0 Pareto_Shape0 unif -1e999 1 output\n", "3",
       "the min -1e999 is too large a number"},
      {"[PARAMETERS]\n0 Pareto_Shape0 unif 0 inf output\n", "2", "the max inf is not a finite number"},
      {head + "1 Gn2 = Gn1 * 1e400 hide\n", "4", "holds the number 1e400, too large a number"},
      {head + "1 Gn2 = Gn1 \x7f\x80 hide\n", "4", "holds \\x7F\\x80 after its end"},
  };
  for (const Case& c : cases) {
    // Only the start of the text goes into failure messages, as a case can be megabytes long.
    const std::string context = c.text.substr(0, 120);
    const Parsed r = parse(c.text);
    EXPECT_EQ(r.status, -1) << context;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << context << "\n" << r.out.substr(0, 2000);
    // The cut at 2000 bytes keeps the byte-by-byte check short. It lies above the 800 allowed, so
    // a message that is too long still fails the size check.
    expect_readable_refusal(r.out.substr(0, 2000), c.line, context);
  }
  // The deepest expression taken.
  const Parsed deep = parse(head + "1 Gn2 = " + std::string(99, '(') + "-Gn1" + std::string(99, ')') + " hide\n");
  // 99 parentheses and one minus sign make exactly 100 levels. Together with the refusals above,
  // this pins the limit from both sides.
  EXPECT_EQ(deep.status, 0) << deep.out;
}

// What editors and a user may write: a byte order mark, and numbers too
// small for a double, which read as the nearest one (a subnormal number, or
// 0) as in the settings file.
TEST(PriorsFile, AcceptsAByteOrderMarkAndNumbersTooSmallForADouble) {
  const Parsed r = parse(
      "\xEF\xBB\xBF[PARAMETERS]\n0 Mutation_Rate unif 1e-320 1e-3 output\n"
      "0 SMM_Probability_In_TPM unif 1e-400 0.5 hide\n[COMPLEX PARAMETERS]\n"
      "0 Pareto_Shape0 = Mutation_Rate * 1e-310 hide\n");
  ASSERT_EQ(r.status, 0) << r.out;
  // 1e-320 is below the smallest normal double, and the literal reads as the same subnormal
  // number, so the comparison is exact.
  EXPECT_EQ(r.priors.parameters[0].min, 1e-320);
  // 1e-400 is below even the smallest subnormal number, about 4.9e-324, and so becomes 0. A unif
  // range may start at 0, and the line is accepted.
  EXPECT_EQ(r.priors.parameters[1].min, 0.0);
  // The expression is kept as a list of steps. The first one reads Mutation_Rate and the second
  // holds the constant, which must not have been flushed to 0.
  EXPECT_EQ(r.priors.parameters[2].program[1].number, 1e-310);
  // A logunif range needs a min above 0, as 0 has no finite logarithm. The message gives the
  // number as written and what it reads as, since 1e-400 does not look like 0 to the user.
  const Parsed log = parse("[PARAMETERS]\n0 Mutation_Rate logunif 1e-400 1e-3 output\n");
  EXPECT_NE(log.out.find("line 2: logunif with a min of 1e-400, which is too small for a number and reads as 0"),
            std::string::npos)
      << log.out;
  const Parsed subnormal = parse("[PARAMETERS]\n0 Mutation_Rate logunif 1e-320 1e-3 output\n");
  ASSERT_EQ(subnormal.status, 0) << subnormal.out;
  // Subnormal numbers carry few significant bits, so a value taken through a logarithm and back
  // could round past the min. The draws must stay inside the bounds all the same.
  for (const double v : draw_priors(subnormal.priors, 12345, 1)) EXPECT_TRUE(v >= 1e-320 && v <= 1e-3) << v;
}

struct Read {
  int status = 0;
  std::string out;
  Priors priors;
};

// The counterpart of parse for a file on disk. max_bytes can be lowered so that the size bound can
// be tried on a small file.
Read read_priors(const fs::path& file, std::size_t max_bytes = kPriorsFileMaxBytes) {
  std::ostringstream out, err;
  std::istringstream in;
  Console con(out, err, in, false);
  Read r;
  try {
    r.priors = read_priors_file(con, file.string(), max_bytes);
  } catch (const FatalError& e) {
    r.status = e.status();
  }
  r.out = out.str();
  return r;
}

// In a child process: exits with 0 when reading `file` is refused with a
// message that names it and says `says`.
[[noreturn]] void read_within_limits(const fs::path& file, std::size_t max_bytes, const std::string& says) {
  // An unhandled SIGALRM ends the process. The child then dies by a signal and not by an exit
  // code, so ExitedWithCode(0) is false for a reader that hangs.
  alarm(5);
#ifndef GRIDELLE_SANITIZED
  // Soft and hard limit are both 1 << 30 bytes of address space. The sanitizers reserve far more
  // address space than that for their own bookkeeping, so the limit is left out in those builds.
  const rlimit memory{rlim_t{1} << 30, rlim_t{1} << 30};
  setrlimit(RLIMIT_AS, &memory);
#endif
  const Read r = read_priors(file, max_bytes);
  // The message goes to standard error because that is the child's output which a failing death
  // test prints.
  std::fputs(r.out.c_str(), stderr);
  // Finding the expected words is not enough: the message must also name the file, so that a user
  // can tell which path was refused.
  const bool said = r.out.find(says) != std::string::npos && r.out.find(file.string()) != std::string::npos;
  // The exit code is the only result that reaches the parent, so both conditions are folded into
  // it.
  std::exit(r.status == -1 && said ? 0 : 1);
}

// Only a regular file is read, and at most kPriorsFileMaxBytes of it: a pipe
// would wait for a writer (and opening it would not return), a device such
// as /dev/zero never ends, and no priors file is anywhere near the bound.
TEST(PriorsFile, ReadsOnlyARegularFileOfBoundedSize) {
  const fs::path dir = scratch_dir("priors_file_kinds");
  const fs::path fifo = dir / "fifo.txt";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Past the bound without a byte written: a sparse file.
  const fs::path large = dir / "large.txt";
  // The content is a valid priors file before it is enlarged, so its size is the only ground for
  // refusing it.
  write_file(large, "[PARAMETERS]\n0 Mutation_Rate unif 0 1 output\n");
  // One byte over the bound, which also catches a comparison that is off by one. The added range
  // reads as zeros.
  fs::resize_file(large, kPriorsFileMaxBytes + 1);
  struct Case {
    fs::path file;
    std::size_t max_bytes;
    std::string says;
  };
  const Case cases[] = {
      {"/dev/zero", kPriorsFileMaxBytes, "is a device, not a regular file"},
      {fifo, kPriorsFileMaxBytes, "is a named pipe (FIFO), not a regular file"},
      {dir, kPriorsFileMaxBytes, "is a directory, not a regular file"},
      {large, kPriorsFileMaxBytes, "holds more than 16777216 bytes, the most a priors file may hold"},
      // A regular file whose size says 0: the bound holds while reading.
      {"/proc/self/status", 64, "holds more than 64 bytes"},
      {dir / "missing.txt", kPriorsFileMaxBytes, "Unable to open the priors file"},
  };
  // Each in a child process of its own, stopped after 5 seconds and (but
  // under the sanitizers) held to 1 GiB, so that a reader that waits or
  // reads without end fails the case without taking the machine with it.
  for (const Case& c : cases) {
    // The empty pattern accepts any text on standard error, as the child has already compared the
    // message itself.
    EXPECT_EXIT(read_within_limits(c.file, c.max_bytes, c.says), ::testing::ExitedWithCode(0), "")
        << c.file;
  }
  const fs::path bom = dir / "bom.txt";
  // The byte order mark and the \r\n line ends are on disk here, so they pass through the file
  // reader and not only through the parser.
  write_file(bom, "\xEF\xBB\xBF[PARAMETERS]\r\n0 Mutation_Rate unif 0 1 output\r\n");
  const Read r = read_priors(bom);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.priors.parameters.size(), 1u);
}

// The example of the manual is a priors file the reader takes as written.
TEST(PriorsFile, TheManualsExampleIsRead) {
  const std::string readme = read_file(testing::source_dir() / "README.md");
  // The example is found by its first line, with the four spaces that make it a code block in
  // Markdown. Rewording that line in the README fails the ASSERT below.
  const std::size_t from = readme.find("    % priors of a two-phase study\n");
  ASSERT_NE(from, std::string::npos);
  // The example ends at the first empty line. One inserted in its middle would cut the text short
  // here and change the number of parameters found.
  const std::size_t to = readme.find("\n\n", from);
  std::string text;
  std::istringstream lines(readme.substr(from, to - from));
  // Takes off the four spaces of the code block. The min is needed because substr throws when its
  // start lies beyond the end of a line shorter than four characters.
  for (std::string l; std::getline(lines, l);) text += l.substr(std::min<std::size_t>(4, l.size())) + "\n";
  const Parsed r = parse(text);
  ASSERT_EQ(r.status, 0) << text << r.out;
  EXPECT_EQ(r.priors.parameters.size(), 5u);
  EXPECT_TRUE(r.priors.parameters.back().complex);
}

// The expressions, on fixed values (min = max) of a = Mutation_Rate 0.25 and
// n = Ind_Per_Pop0 12.
TEST(PriorsExpressions, FollowPrecedenceSignsParenthesesAndRounding) {
  // integer picks the parameter that receives the result: Gn1, which takes whole numbers and so
  // shows the rounding, or Total_Emigration_Rate0, which keeps the value as computed.
  struct Case {
    const char* expression;
    bool integer;
    double want;
  };
  // The chains of equal operators tell left from right grouping: 12 - 2 - 3 is 7, where grouping
  // from the right would give 13, and 12 / 4 / 3 is 1, not 9. The last case divides by 0, and the
  // infinity is handed on by the draw; a run refuses it later, as
  // ADrawThatFailsACheckStopsTheRunBeforeItBegins shows.
  const Case cases[] = {
      {"1 + 2 * 3", false, 7},
      {"(1 + 2) * 3", false, 9},
      {"Ind_Per_Pop0 - 2 - 3", false, 7},
      {"Ind_Per_Pop0 / 4 / 3", false, 1},
      {"-Mutation_Rate * 4 + 2", false, 1},
      {"2 * -(Ind_Per_Pop0 - 14)", false, 4},
      {"1.5e1 + .5", false, 15.5},
      {"Mutation_Rate / Ind_Per_Pop0", false, 0.25 / 12},
      {"((Ind_Per_Pop0))", false, 12},
      {"Ind_Per_Pop0 / 8", true, 2},        // 1.5: halves away from zero
      {"Ind_Per_Pop0 / 5", true, 2},        // 2.4
      {"0 - Ind_Per_Pop0 / 8", true, -2},   // -1.5
      {"1 / (Ind_Per_Pop0 - 12)", false, HUGE_VAL},
  };
  for (const Case& c : cases) {
    const std::string text = std::string("[PARAMETERS]\n0 Mutation_Rate unif 0.25 0.25 output\n"
                                         "1 Ind_Per_Pop0 unif 12 12 hide\n[COMPLEX PARAMETERS]\n") +
                             (c.integer ? "1 Gn1 = " : "0 Total_Emigration_Rate0 = ") + c.expression + " output\n";
    const Parsed r = parse(text);
    ASSERT_EQ(r.status, 0) << c.expression << "\n" << r.out;
    // The seed and data set number do not matter, because each range has a single value.
    // draw_priors does not apply the limits of a keyword to a result either: one case gives Gn1
    // the value -2.
    const std::vector<double> v = draw_priors(r.priors, 7, 1);
    // One value per parameter in file order, so the expression under test is the third.
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0], 0.25);
    EXPECT_EQ(v[1], 12);
    EXPECT_EQ(v[2], c.want) << c.expression;
  }
}

TEST(PriorsDraws, FollowTheirDistributionsFromAGeneratorOfEachDataSet) {
  const Parsed r = parse(
      "[PARAMETERS]\n"
      "1 Ind_Per_Pop0 unif 3 7 output\n"
      "0 Mutation_Rate logunif 1e-5 1e-1 output\n"
      "0 Total_Emigration_Rate0 unif 0.2 0.6 hide\n"
      "1 disp_max0 logunif 1 100 output\n");
  ASSERT_EQ(r.status, 0) << r.out;
  const int n = 4000;
  std::map<double, int> counts;
  double sum_log = 0, sum_log2 = 0, sum_m = 0;
  std::set<std::vector<double>> distinct;
  for (int k = 1; k <= n; ++k) {
    const std::vector<double> v = draw_priors(r.priors, 99, k);
    // A draw depends only on the priors, the seed and the data set number, with no state left
    // between calls. Threads and shards can therefore draw their data sets in any order.
    EXPECT_EQ(v, draw_priors(r.priors, 99, k));
    // Whole vectors are compared. The real-valued parameters make a chance repeat practically
    // impossible, so two equal vectors would mean two data sets sharing a generator state.
    distinct.insert(v);
    ++counts[v[0]];
    EXPECT_TRUE(v[1] >= 1e-5 && v[1] <= 1e-1) << v[1];
    EXPECT_TRUE(v[2] >= 0.2 && v[2] <= 0.6) << v[2];
    // A whole-number logunif draw must be whole already, and its rounding must not carry it past
    // either end of the range.
    EXPECT_TRUE(v[3] >= 1 && v[3] <= 100 && v[3] == std::round(v[3])) << v[3];
    const double l = std::log10(v[1]);
    sum_log += l;
    sum_log2 += l * l;
    sum_m += v[2];
  }
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(n));
  // Each of the five whole numbers with probability 1/5.
  ASSERT_EQ(counts.size(), 5u);
  // Both ends of a whole-number range can be drawn: 3 and 7 appear as well as the values between
  // them.
  EXPECT_EQ(counts.begin()->first, 3);
  EXPECT_EQ(counts.rbegin()->first, 7);
  // The binomial standard deviation is sqrt(4000 * 0.2 * 0.8), about 25.3. Each count may then lie
  // about 101 from the expected 800. The seed is fixed, so the result is the same on each run.
  const double se_count = std::sqrt(n * 0.2 * 0.8);
  for (const auto& [value, c] : counts) EXPECT_NEAR(c, n / 5.0, 4 * se_count) << value;
  // log10 of a logunif value is uniform on [-5, -1]: mean -3, variance 16/12.
  const double mean = sum_log / n;
  // The standard error of the mean is sqrt(1.333 / 4000), about 0.018, which allows a distance of
  // about 0.073 from -3.
  EXPECT_NEAR(mean, -3, 4 * std::sqrt(16.0 / 12 / n));
  // The mean of the squares less the square of the mean is the variance. It tells a logunif draw
  // from one that merely has the right mean.
  EXPECT_NEAR(sum_log2 / n - mean * mean, 16.0 / 12, 0.1);
  // A uniform value on a range of width 0.4 has the variance 0.16 / 12, and its mean is the
  // midpoint 0.4.
  EXPECT_NEAR(sum_m / n, 0.4, 4 * std::sqrt(0.16 / 12 / n));
  // Another seed draws other values.
  EXPECT_NE(draw_priors(r.priors, 100, 1), draw_priors(r.priors, 99, 1));
}

// A range wider than the largest double (max - min overflows) still gives
// draws between its bounds.
TEST(PriorsDraws, StayWithinTheWidestRanges) {
  // The width is 3.4e308, while the largest double is about 1.8e308, so a draw computed as min + u
  // * (max - min) would go through infinity.
  const Parsed r = parse("[PARAMETERS]\n0 Pareto_Shape0 unif -1.7e308 1.7e308 output\n");
  ASSERT_EQ(r.status, 0) << r.out;
  for (int k = 1; k <= 50; ++k) {
    const double v = draw_priors(r.priors, 12345, k)[0];
    // Infinity and NaN both fail this test, NaN because its comparisons are false.
    EXPECT_TRUE(v >= -1.7e308 && v <= 1.7e308) << v;
  }
}

TEST(PriorsDraws, TableCellsAndSettingsLinesWriteTheValues) {
  const Parsed r = parse(
      "[PARAMETERS]\n1 Ind_Per_Pop0 unif 3 7 output\n0 Mutation_Rate logunif 1e-5 1e-1 hide\n"
      "[COMPLEX PARAMETERS]\n0 Total_Emigration_Rate0 = 1 / 3 output\n");
  ASSERT_EQ(r.status, 0) << r.out;
  // The values are made up and not drawn. 1/7 and 1/3 have no finite decimal form, which shows how
  // many digits each kind of output keeps.
  const std::vector<double> v = {5, 1.0 / 7, 1.0 / 3};
  // v holds a value for each parameter, hidden ones included. The table leaves out Mutation_Rate,
  // which is marked hide, and must keep names and cells in step while doing so.
  const TableParameters t = table_parameters(r.priors, v);
  EXPECT_EQ(t.names, (std::vector<std::string>{"Ind_Per_Pop0", "Total_Emigration_Rate0"}));
  // Table cells carry ten significant digits, enough for reading but not for getting the same
  // double back.
  EXPECT_EQ(t.cells, (std::vector<std::string>{"5", "0.3333333333"}));
  RawSettings raw;
  // raw has no lines, so the three in the result are the drawn ones, in file order, and hide does
  // not keep a value from the simulation.
  const RawSettings with = with_drawn_values(raw, r.priors, v);
  ASSERT_EQ(with.lines.size(), 3u);
  EXPECT_EQ(with.lines[0].text, "Ind_Per_Pop0=5");
  EXPECT_EQ(with.lines[1].number, 3);  // its line in the priors file
  // Unlike a table cell, a settings line must give back the very same double, or a run would
  // simulate with a value other than the one drawn.
  EXPECT_EQ(std::stod(std::string(with.lines[1].value())), 1.0 / 7);  // exactly
  // This text is what a failure reports, so it lists the hidden parameters too.
  EXPECT_EQ(drawn_values_text(r.priors, v),
            "Ind_Per_Pop0=5, Mutation_Rate=0.1428571429, Total_Emigration_Rate0=0.3333333333");
}

// ---------------------------------------------------------------------------
// Whole runs.

const std::string kStudy = std::string(kBaseSettings) +
                           "Run_Number=4\nLocus_Number=6\n"
                           "Independent_Data_Sets=true\n"
                           "Generic_Computations=true\nHexp_Nei=true\nIterative_Statistics=true\n"
                           "Lattice_SizeX1=10\nLattice_SizeY1=10\nVoid_Nodes1=1\n"
                           "Dispersal_Distribution1=g\nTotal_Emigration_Rate1=0.3\nGeometric_Shape1=0.4\n"
                           "disp_max1=3\nConstant_Dispersal=false\nReference_Table=true\n";

// Two phases: every kind of value the priors may draw, with an expression.
const char* const kStudyPriors =
    "[PARAMETERS]\n"
    "0 Mutation_Rate logunif 1e-4 1e-2 output\n"
    "1 Ind_Per_Pop0 unif 5 20 output\n"
    "0 Total_Emigration_Rate0 unif 0.1 0.9 output\n"
    "0 Geometric_Shape0 unif 0.1 0.8 hide\n"
    "1 disp_max0 unif 1 4 output\n"
    "1 Gn1 logunif 5 200 output\n"
    "[COMPLEX PARAMETERS]\n"
    "1 Ind_Per_Pop1 = Ind_Per_Pop0 * 3 + 1 output\n";

using Files = std::map<std::string, std::string>;


// Runs the program in dir after writing its input there. With an empty priors text no priors file
// is written, which suits runs with fixed settings and the test of a file that is absent.
testing::ProgramResult run_in(const fs::path& dir, const std::string& settings, const std::string& priors,
                              const std::string& args = "") {
  write_file(dir / "GridelleSettings.txt", settings);
  if (!priors.empty()) write_file(dir / "priors.txt", priors);
  return run_program(dir, args);
}

// A range expansion: the lattice of phase 1, and its deme size, drawn.
std::string expansion_study() {
  std::string s = kStudy;
  // Each first string must occur in the settings, in this exact spelling: when find returns npos,
  // replace throws. The lines for the size of the phase 1 lattice are removed because the priors
  // supply both sizes.
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"Max_Lattice_SizeX=10", "Max_Lattice_SizeX=16"},
           {"Max_Lattice_SizeY=10", "Max_Lattice_SizeY=16"},
           {"Lattice_SizeX1=10\nLattice_SizeY1=10\n", ""},
           {"Gn1=2147483647", "Gn1=15"}})
    s.replace(s.find(from), from.size(), to);
  return s + "Ind_Per_Pop1=6\n";
}
// Lattice_SizeY1 depends on two draws, one of them hidden. With a size of 12 and 15 individuals it
// is 12 - 2 * 0.5 = 11. Its extremes are 10 - 2 = 8 and 16, which the raised lattice maximum still
// holds.
const char* const kExpansionPriors =
    "[PARAMETERS]\n"
    "1 Lattice_SizeX1 unif 10 16 output\n"
    "1 Ind_Per_Pop1 unif 5 30 hide\n"
    "[COMPLEX PARAMETERS]\n"
    "1 Lattice_SizeY1 = Lattice_SizeX1 - 2 * (Ind_Per_Pop1 / 30) output\n";

// Every data set of a run with priors is the data set a settings file with
// the values it drew gives: the values reach the simulation, and whatever
// depends on them is rebuilt for each data set.
TEST(PriorsRun, EachDataSetIsTheRunOfItsDrawnSettings) {
  const std::string expansion = expansion_study();
  const std::pair<const std::string*, const char*> studies[] = {{&kStudy, kStudyPriors},
                                                                {&expansion, kExpansionPriors}};
  for (const auto& [study, priors] : studies) {
    const fs::path dir = scratch_dir("priors_run_drawn");
    const testing::ProgramResult r = run_in(dir, *study + "Priors_File=priors.txt\n", priors);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // The test parses the same text itself, so that it can repeat the draws of the run without
    // reading them from its output.
    const Parsed p = parse(priors);
    ASSERT_EQ(p.status, 0);
    std::set<std::string> genepop;
    for (int k = 1; k <= 4; ++k) {
      // 12345 has to be the seed of the run. With any other, these values would not be the ones
      // that data set k used.
      const std::vector<double> v = draw_priors(p.priors, 12345, k);
      std::string fixed = *study;
      // Hidden parameters and expressions are written as well, since they shape the simulation
      // too. The lines are added at the end, so they follow any earlier line for the same keyword.
      for (std::size_t i = 0; i < v.size(); ++i)
        fixed += p.priors.parameters[i].keyword + "=" + setting_value_text(p.priors.parameters[i], v[i]) + "\n";
      const fs::path one = scratch_dir("priors_run_fixed_" + std::to_string(k));
      // Running data set k alone keeps its number, and with it the name of its file, the same as
      // in the run with priors.
      const testing::ProgramResult f =
          run_in(one, fixed, "", "--data-sets=" + std::to_string(k) + "-" + std::to_string(k));
      ASSERT_EQ(f.status, 0) << f.out;
      const std::string name = "quick_" + std::to_string(k);
      EXPECT_EQ(read_file(one / name), read_file(dir / name)) << priors << "data set " << k;
      genepop.insert(read_file(dir / name));
    }
    // Four different files show that the comparison above did not pass on data sets that are all
    // alike.
    EXPECT_EQ(genepop.size(), 4u);
  }
}

TEST(PriorsRun, ThreadsAndShardsGiveTheSameFiles) {
  const std::string settings = kStudy + "Priors_File=priors.txt\n";
  const fs::path one = scratch_dir("priors_threads_1");
  ASSERT_EQ(run_in(one, settings, kStudyPriors).status, 0);
  // The single-thread run is the reference for the comparisons that follow.
  const Files want = testing::run_outputs(one);
  // The reference table: the output parameters in file order, then the
  // statistics, each row with the values its data set drew.
  const Parsed p = parse(kStudyPriors);
  ASSERT_EQ(p.status, 0);
  ASSERT_EQ(want.count("ReferenceTable.txt"), 1u);
  std::istringstream table(want.at("ReferenceTable.txt"));
  std::string line;
  std::getline(table, line);
  // rfind with position 0 tests how a line begins. Geometric_Shape0 is drawn but marked hide, so
  // it must not show up between Total_Emigration_Rate0 and disp_max0.
  EXPECT_EQ(line.rfind("dataset\tMutation_Rate\tInd_Per_Pop0\tTotal_Emigration_Rate0\tdisp_max0\tGn1\t"
                       "Ind_Per_Pop1\t",
                       0),
            0u)
      << line;
  for (int k = 1; k <= 4; ++k) {
    ASSERT_TRUE(std::getline(table, line));
    std::string cells = std::to_string(k);
    for (const std::string& c : table_parameters(p.priors, draw_priors(p.priors, 12345, k)).cells) cells += "\t" + c;
    // The added tab makes the last cell match as a whole; without it a cell of 4 would also match
    // one of 45.
    EXPECT_EQ(line.rfind(cells + "\t", 0), 0u) << line;
  }
  const fs::path three = scratch_dir("priors_threads_3");
  ASSERT_EQ(run_in(three, settings + "Parallel_Threads=3\n", kStudyPriors).status, 0);
  EXPECT_EQ(testing::run_outputs(three), want);

  std::string dirs;
  Files got;
  // The shards are uneven, so a merge that assumed equal parts would be noticed.
  for (const std::string range : {"1-1", "2-4"}) {
    const fs::path d = scratch_dir("priors_shard_" + range);
    ASSERT_EQ(run_in(d, settings, kStudyPriors, "--data-sets=" + range).status, 0);
    // The paths become part of a command line, and the quotes keep one with spaces in it together.
    dirs += " '" + d.string() + "'";
    // The files of both shards are pooled by name. simul_pars.txt is left out because each shard
    // writes its own; a copy can only come from the merged directory.
    for (const auto& [f, text] : testing::run_outputs(d))
      if (f != "simul_pars.txt") got[f] = text;
  }
  const fs::path merged = scratch_dir("priors_merged");
  const testing::ProgramResult m = run_program(merged, "--merge out" + dirs);
  ASSERT_EQ(m.status, 0) << m.out;
  // Merged files replace shard files of the same name, so a table that covers one shard only gives
  // way to the table of the whole run.
  for (const auto& [f, text] : testing::run_outputs(merged / "out")) got[f] = text;
  EXPECT_EQ(got, want);

  // Shards drawn from other priors do not merge.
  const fs::path other = scratch_dir("priors_shard_other");
  std::string changed = kStudyPriors;
  // Gn1's range "5 200" contains these characters too. find returns the first match, which is the
  // range of Ind_Per_Pop0.
  changed.replace(changed.find("5 20"), 4, "5 21");
  ASSERT_EQ(run_in(other, settings, changed, "--data-sets=2-4").status, 0);
  const fs::path refused = scratch_dir("priors_merge_refused");
  const testing::ProgramResult bad =
      run_program(refused, "--merge out '" + scratch_dir("priors_shard_1-1").string() + "' '" + other.string() + "'");
  EXPECT_NE(bad.status, 0);
}

// A drawn mutation rate shows in the gene diversity of its data set.
TEST(PriorsRun, DrawnMutationRateShowsInGeneDiversity) {
  // The number of data sets follows the test scale. At least four are run, as a rank correlation
  // on fewer says little.
  const int n = testing::scaled(16);
  const fs::path dir = scratch_dir("priors_mutation");
  const testing::ProgramResult r =
      run_in(dir, kStudy + "Run_Number=" + std::to_string(std::max(n, 4)) + "\nPriors_File=priors.txt\n",
             "[PARAMETERS]\n0 Mutation_Rate logunif 1e-5 1e-1 output\n");
  ASSERT_EQ(r.status, 0) << r.out;
  const Parsed p = parse("[PARAMETERS]\n0 Mutation_Rate logunif 1e-5 1e-1 output\n");
  // Hexp_moy, the second of the four means that end each row.
  std::istringstream rows(read_file(dir / "Iterative_Statistics.txt"));
  std::string line;
  // The first line holds column names and is dropped, so that row k belongs to data set k.
  std::getline(rows, line);
  std::vector<std::pair<double, double>> mu_h;
  for (int k = 1; std::getline(rows, line); ++k) {
    std::istringstream cells(line);
    std::vector<double> c;
    for (double x; cells >> x;) c.push_back(x);
    ASSERT_GE(c.size(), 4u);
    // The row gives the diversity, and the rate is drawn again from the seed and k. The table of
    // statistics needs no column for it.
    mu_h.emplace_back(draw_priors(p.priors, 12345, k)[0], c[c.size() - 3]);
  }
  // The settings now name Run_Number twice, and this count holds only if the later line wins. It
  // also shows that no row was lost.
  ASSERT_EQ(mu_h.size(), static_cast<std::size_t>(std::max(n, 4)));
  // Spearman's rank correlation: diversity rises with the rate.
  std::vector<double> rank_h(mu_h.size());
  // Pairs sort by their first member, the rate, so after this the index i is the rank of the rate.
  std::sort(mu_h.begin(), mu_h.end());
  // The rank of a diversity is the number of smaller ones, counted from 0 like the index. Equal
  // values share a rank.
  for (std::size_t i = 0; i < mu_h.size(); ++i)
    for (std::size_t j = 0; j < mu_h.size(); ++j) rank_h[i] += mu_h[j].second < mu_h[i].second ? 1 : 0;
  double d2 = 0;
  for (std::size_t i = 0; i < mu_h.size(); ++i) d2 += (rank_h[i] - static_cast<double>(i)) * (rank_h[i] - static_cast<double>(i));
  const double m = static_cast<double>(mu_h.size());
  // With 16 data sets the divisor is 16 * 255 = 4080, so the bound of 0.7 asks for a sum of
  // squared rank differences below 204. Equal orders give 0 and a correlation of 1.
  EXPECT_GT(1 - 6 * d2 / (m * (m * m - 1)), 0.7);
}

TEST(PriorsRun, ADrawThatFailsACheckStopsTheRunBeforeItBegins) {
  struct Case {
    const char* priors;
    const char* check;
  };
  const Case cases[] = {
      // Some data set draws Gn1 after Gn2.
      {"[PARAMETERS]\n1 Gn1 unif 100 1000 output\n1 Gn2 unif 100 1000 output\n",
       "Gn1, Gn2, Gn3 are not in the good order"},
      // A deme smaller than the sample of 5 individuals.
      {"[PARAMETERS]\n1 Ind_Per_Pop0 unif 2 40 output\n", "Ind_Per_Pop0"},
      {"[PARAMETERS]\n1 Ind_Per_Pop0 unif 10 10 output\n[COMPLEX PARAMETERS]\n"
       "0 Total_Emigration_Rate0 = 1 / (Ind_Per_Pop0 - 10) output\n",
       "the expression of Total_Emigration_Rate0 (line 4, 1 / (Ind_Per_Pop0 - 10)), which is not a finite number"},
  };
  for (const Case& c : cases) {
    const fs::path dir = scratch_dir("priors_failing_draw");
    // Forty data sets leave room for a bad draw to turn up: only the sizes 2, 3 and 4 out of 2 to
    // 40 are too small, about one draw in 13. The added settings describe a further phase, which
    // the case that draws Gn2 needs.
    const testing::ProgramResult r =
        run_in(dir,
               kStudy + "Run_Number=40\nPriors_File=priors.txt\nInd_Per_Pop1=10\nInd_Per_Pop2=10\n"
                        "Dispersal_Distribution2=g\nTotal_Emigration_Rate2=0.3\nGeometric_Shape2=0.4\n"
                        "disp_max2=3\n",
               c.priors);
    // The program ends with status -1, and a process passes on only the low eight bits of it,
    // which read as 255.
    EXPECT_EQ(r.status, 255) << c.priors;
    EXPECT_NE(r.out.find(c.check), std::string::npos) << r.out;
    std::smatch m;
    const std::regex head("\\(!\\) Data set ([0-9]+): the values drawn from the priors file priors.txt fail");
    ASSERT_TRUE(std::regex_search(r.out, m, head)) << r.out;
    // The data set named in the headline is the one whose values are listed, so the number is
    // taken from the first message and looked for in the second.
    EXPECT_NE(r.out.find("Data set " + m[1].str() + " drew "), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("Data set " + m[1].str() + " drew "), std::string::npos) << r.err;
    // Nothing was simulated.
    EXPECT_FALSE(fs::exists(dir / "quick_1")) << c.priors;
  }
}

// The checks of a data set's settings read the drawn settings from lines of
// the priors file: their messages say so.
TEST(PriorsRun, AFailedCheckNamesTheDrawnSettingsLinesInThePriorsFile) {
  struct Case {
    const char* priors;
    const char* says;
  };
  // The first case draws a Gn2 that comes before the Gn1 of the settings file. The second sets a
  // drawn lattice size beside one from the settings file, so one message has to name lines of two
  // files.
  const Case cases[] = {
      {"[PARAMETERS]\n% Gn2 before the settings file's Gn1\n1 Gn2 unif 100 100 output\n",
       "Gn2=100 (line 3 of priors.txt)"},
      {"[PARAMETERS]\n1 Gn1 unif 5 5 output\n1 Lattice_SizeX1 unif 20 20 output\n",
       "Lattice_SizeX1 is on line 3 of priors.txt, Lattice_SizeY1 is on line "},
  };
  for (const Case& c : cases) {
    const fs::path dir = scratch_dir("priors_check_lines");
    const testing::ProgramResult r = run_in(dir, kStudy + "Priors_File=priors.txt\n", c.priors);
    EXPECT_EQ(r.status, 255) << c.priors;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    const std::size_t in = r.out.find("In GridelleSettings.txt: ");
    ASSERT_NE(in, std::string::npos) << r.out;
    // Only the sentence that locates the settings is examined, from its opening words to the end
    // of its line, since the priors file may be named elsewhere in the output.
    const std::string where = r.out.substr(in, r.out.find('\n', in) - in);
    // Only the drawn setting is a line of the priors file.
    EXPECT_EQ(where.find(" of priors.txt"), where.rfind(" of priors.txt")) << where;
  }
}

TEST(PriorsRun, NeedsIndependentDataSetsAndAFileThatOpens) {
  std::string sequence = kStudy;
  // 26 is the length of "Independent_Data_Sets=true", so exactly that setting is exchanged and the
  // line break after it stays.
  sequence.replace(sequence.find("Independent_Data_Sets=true"), 26, "Independent_Data_Sets=false");
  const fs::path dir = scratch_dir("priors_refused");
  testing::ProgramResult r = run_in(dir, sequence + "Priors_File=priors.txt\n", kStudyPriors);
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.out.find("needs Independent_Data_Sets=true"), std::string::npos) << r.out;
  // The directory still holds priors.txt from the run before. The refusal shows that the program
  // opens the file the settings name and does not fall back on another.
  r = run_in(dir, kStudy + "Priors_File=missing.txt\n", "");
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.out.find("Unable to open the priors file missing.txt"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace gridelle
