/*
 * Splits a run of independent data sets into shards, records what each shard computed, and merges
 * the records into one run. ShardRecordWriter writes a head, one entry per data set in order, then
 * the sums, the digests of the files and a SHA-256 seal. read_shard_record reads the same sequence
 * back through RecordReader, so a change of the format has to be made on both sides. merge_main
 * checks the records, their coverage and their files before it writes anything, then copies the
 * files and replays the entries through a RunCommitter with the added exact sums.
 */
#include "driver/shards.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string_view>

#include "common/fatal.hpp"
#include "common/output_file.hpp"
#include "common/sha256.hpp"
#include "common/text.hpp"
#include "output/write_check.hpp"
#include "driver/html_run_report.hpp"
#include "driver/run.hpp"
#include "driver/run_committer.hpp"
#include "input/density_matrix.hpp"
#include "input/settings_reader.hpp"
#include "output/output_files.hpp"
#include "output/run_files.hpp"
#include "output/shard_record_file.hpp"
#include "statistics/summary_table.hpp"

namespace gridelle {

namespace fs = std::filesystem;

namespace {

// Version 1, written before records were sealed, had no files and no seal.
constexpr const char* kRecordHeading = "Gridelle shard record 2";
// Still recognised, so that such a record can be told from a foreign file and its reader can print
// the command that runs the shard again.
constexpr const char* kOldRecordHeading = "Gridelle shard record 1";
// The leading newline makes a search match at the start of a line. finish() drops it, because the
// text before the seal already ends with one.
constexpr std::string_view kSealKey = "\nseal ";

// An empty string is refused, so a missing number does not pass as digits.
bool all_digits(std::string_view v) {
  return !v.empty() && std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Ten digits at most keep stoll within range; a ten-digit value such as 2147483648 is then stopped
// by the INT_MAX test. `out` is left unchanged on failure.
bool to_int(std::string_view v, int& out) {
  if (!all_digits(v) || v.size() > 10) return false;
  const long long n = std::stoll(std::string(v));
  if (n > INT_MAX) return false;
  out = static_cast<int>(n);
  return true;
}

// Hexadecimal floating point keeps every bit of a finite double, so strtod in RecordReader::real
// gives back the same value and the merged sums stay exact.
std::string hex(double v) { return format("%a", v); }

// Writes the number of partials, the partials, the special flag and the special value, in the
// order RecordReader::sum reads them. Storing the partials and not a rounded total lets the merge
// go on adding without loss.
void put_sum(std::ostream& f, const ExactSum& e) {
  f << e.partials().size();
  for (const double p : e.partials()) f << ' ' << hex(p);
  f << ' ' << (e.has_special() ? 1 : 0) << ' ' << hex(e.special());
}

// Writes loci 1 to n_locus and leaves out index 0. A vector that is too short is filled up with
// T{}, so the reader finds n_locus values in any case.
template <class T, class Put>
void put_loci(std::ostream& f, const std::vector<T>& v, int n_locus, Put put) {
  for (int l = 1; l <= n_locus; ++l)
    f << ' ' << put(static_cast<std::size_t>(l) < v.size() ? v[static_cast<std::size_t>(l)] : T{});
}

// `ok` tells whether the file could be opened. An empty file gives ok = true and an empty string,
// which the record writer treats differently from no file.
std::string read_whole(const fs::path& p, bool& ok) {
  std::ifstream f(p, std::ios::binary);
  ok = static_cast<bool>(f);
  std::ostringstream s;
  if (ok) s << f.rdbuf();
  return s.str();
}

// The tokens and raw blocks of a record.
// The n tab-separated fields of s (none when n is 0).
std::vector<std::string> tab_split(const std::string& s, std::size_t n) {
  std::vector<std::string> v;
  // An empty string would otherwise give one empty field, so zero columns and one empty column
  // could not be told apart. Apart from this, n is not enforced here; the caller compares the
  // number of fields with it.
  if (n == 0) return v;
  std::size_t at = 0;
  for (std::size_t tab; (tab = s.find('\t', at)) != std::string::npos; at = tab + 1) v.push_back(s.substr(at, tab - at));
  v.push_back(s.substr(at));
  return v;
}

// A forward-only cursor over the text of a record. Numbers and keywords are read as words between
// white space, free text by its length in bytes. A read that fails ends in damaged(), which does
// not return, so callers need not test results.
class RecordReader {
 public:
  RecordReader(Console& con, std::string path, std::string text)
      : con_(con), path_(std::move(path)), t_(std::move(text)) {}

  // Ends through fatal(), whose FatalError merge_main catches to go on with the other shards.
  [[noreturn]] void damaged(const std::string& what) {
    con_.errorf("\n(!) Cannot merge: the shard record %s is damaged or incomplete (%s)\n",
                path_.c_str(), what.c_str());
    fatal(1, "merge: damaged shard record");
  }

  std::string word() {
    while (i_ < t_.size() && std::isspace(static_cast<unsigned char>(t_[i_]))) ++i_;
    // The word ends before the white space after it, which stays unread. bytes() depends on this:
    // it needs the line end still in place.
    const std::size_t start = i_;
    while (i_ < t_.size() && !std::isspace(static_cast<unsigned char>(t_[i_]))) ++i_;
    if (start == i_) damaged("it ends too early");
    return t_.substr(start, i_ - start);
  }
  // The next word is w (nothing is read).
  bool next_is(const std::string& w) const {
    std::size_t i = i_;
    while (i < t_.size() && std::isspace(static_cast<unsigned char>(t_[i]))) ++i;
    // The whole word has to match, so "table" is not found in "tables". This is how the optional
    // sections of an entry are recognised.
    return t_.compare(i, w.size(), w) == 0 &&
           (i + w.size() == t_.size() || std::isspace(static_cast<unsigned char>(t_[i + w.size()])));
  }
  void expect(const std::string& w) {
    const std::string got = word();
    if (got != w) damaged("\"" + w + "\" expected, \"" + got + "\" found");
  }
  long long integer() {
    const std::string w = word();
    const bool negative = !w.empty() && w[0] == '-';
    if (!all_digits(std::string_view(w).substr(negative ? 1 : 0)) || w.size() > 20)
      damaged("a whole number expected, \"" + w + "\" found");
    // strtoll sets errno on an error but does not clear it on success, so an older ERANGE would be
    // taken for a failure here.
    errno = 0;
    const long long v = std::strtoll(w.c_str(), nullptr, 10);
    if (errno == ERANGE) damaged("a number out of range");
    return v;
  }
  // Bounds a number before it is used as a size, so a wrong figure ends in a message and not in a
  // giant allocation. The limits passed are at most INT_MAX, which keeps the cast exact.
  int count(long long limit = INT_MAX) {
    const long long v = integer();
    if (v < 0 || v > limit) damaged("a count out of range");
    return static_cast<int>(v);
  }
  // The unsigned counterpart of integer(), for 64-bit counters. Twenty digits are allowed because
  // 18446744073709551615 has twenty; larger values of that length are caught by ERANGE.
  std::uint64_t counter() {
    const std::string w = word();
    if (!all_digits(w) || w.size() > 20) damaged("a count expected, \"" + w + "\" found");
    errno = 0;
    const unsigned long long v = std::strtoull(w.c_str(), nullptr, 10);
    if (errno == ERANGE) damaged("a count out of range");
    return v;
  }
  double real() {
    const std::string w = word();
    char* end = nullptr;
    const double v = std::strtod(w.c_str(), &end);
    // strtod stops at the first character it cannot use, so a word such as "1.5x" is refused by
    // comparing where it stopped.
    if (end != w.c_str() + w.size()) damaged("a number expected, \"" + w + "\" found");
    return v;
  }
  // n raw bytes after the line end that follows the last token.
  std::string bytes(std::size_t n) {
    if (i_ >= t_.size() || t_[i_] != '\n') damaged("a block of text expected");
    ++i_;
    // The block must be followed by a line end, hence n + 1. That line end is not consumed: it
    // serves as the one required before the next block, or is skipped by the next word().
    if (t_.size() - i_ < n + 1 || t_[i_ + n] != '\n') damaged("a block of text is cut short");
    std::string b = t_.substr(i_, n);
    i_ += n;
    return b;
  }
  ExactSum sum() {
    // The limit on the number of partials keeps a damaged count from sizing the vector.
    const int n = count(4096);
    std::vector<double> parts(static_cast<std::size_t>(n));
    for (double& p : parts) p = real();
    const long long special_flag = integer();
    const double special = real();
    return ExactSum::from_parts(parts, special_flag != 0, special);
  }
  template <class T, class Get>
  std::vector<T> loci(int n_locus, Get get) {
    // Two entries more than there are loci: index 0 and the last one stay T{}. The writer derives
    // the number of loci as size - 2, so both sides agree on this shape.
    std::vector<T> v(static_cast<std::size_t>(n_locus) + 2, T{});
    for (int l = 1; l <= n_locus; ++l) v[static_cast<std::size_t>(l)] = get();
    return v;
  }

 private:
  Console& con_;
  std::string path_;
  std::string t_;
  // The next character not yet read.
  std::size_t i_ = 0;
};

}  // namespace

// Splits at the first dash: "--data-sets=5-9" gives first 5 and last 9. Signs and blanks are
// refused because both parts must be digits. `range` is written only when the whole option is
// accepted.
bool parse_data_sets_option(const std::string& arg, DataSetRange& range) {
  const std::string prefix = "--data-sets=";
  if (arg.rfind(prefix, 0) != 0) return false;
  const std::string_view v = std::string_view(arg).substr(prefix.size());
  const std::size_t dash = v.find('-');
  if (dash == std::string_view::npos) return false;
  int a = 0, b = 0;
  if (!to_int(v.substr(0, dash), a) || !to_int(v.substr(dash + 1), b)) return false;
  // Data sets are numbered from 1. A last one just below the first is accepted as an empty range,
  // such as 5-4, while 5-3 is refused.
  if (a < 1 || b < a - 1) return false;
  range.given = true;
  range.first = a;
  range.last = b;
  return true;
}

// Cuts 1..data_set_count into consecutive ranges whose lengths differ by at most one: 10 data sets
// in 3 shards give 1-3, 4-6 and 7-10. There are no more shards than data sets, so no range is
// empty, and n of 0 or less gives none. The products are formed in 64 bits.
std::vector<DataSetRange> shard_ranges(int data_set_count, int n) {
  std::vector<DataSetRange> ranges;
  const long long r = data_set_count;
  const long long shards = std::min<long long>(n, r);
  for (long long i = 1; i <= shards; ++i)
    ranges.push_back(DataSetRange{true, static_cast<int>((i - 1) * r / shards + 1),
                                  static_cast<int>(i * r / shards)});
  return ranges;
}

namespace {

// The settings of a command that prints for a script: only what it prints
// goes to standard output, and the settings speak only when they are
// refused.
Settings settings_for_script(Console& con, const std::string& file, const std::string& what) {
  std::ostringstream out, err;
  std::istringstream keys;
  Console quiet(out, err, keys, false);
  try {
    return load_settings(quiet, file);
  } catch (const FatalError& e) {
    // The notices held back go to the error output, which leaves standard output to the script.
    // The text of the error is added if it has not been printed already.
    con.error(out.str());
    if (!e.printed()) con.error(std::string(e.what()) + "\n");
    fatal(e.status(), what + ": settings refused");
  }
}

}  // namespace

// Prints one range per line in the form --data-sets accepts, such as 1-3. Data sets that depend on
// each other cannot be split, so the run is refused unless they are independent.
int print_shard_ranges(Console& con, const CommandLine& cl) {
  const std::string file = settings_file_argument(con, cl.args, Settings{}.SettingsFilename);
  const Settings s = settings_for_script(con, file, "shard ranges");
  if (!s.independent_data_sets) {
    con.errorf("\n(!) --shard-ranges=%d splits a run of independent data sets, which needs "
               "Independent_Data_Sets=true in %s\n",
               cl.shard_ranges, file.c_str());
    fatal(-1, "shard ranges: data sets not independent");
  }
  for (const DataSetRange& r : shard_ranges(s.data_set_count, cl.shard_ranges))
    con.printf("%d-%d\n", r.first, r.last);
  con.flush();
  return 0;
}

// The settings file always comes first. The priors and density files are listed when the settings
// use them, so the list is what a shard's folder needs.
std::vector<std::string> run_input_files(const Settings& s) {
  std::vector<std::string> files = {s.SettingsFilename};
  if (!s.priors_file.empty()) files.push_back(s.priors_file);
  if (s.specific_density_design) files.push_back(s.SpecificDensityFilename);
  return files;
}

int print_input_files(Console& con, const CommandLine& cl) {
  const std::string file = settings_file_argument(con, cl.args, Settings{}.SettingsFilename);
  const Settings s = settings_for_script(con, file, "input files");
  for (const std::string& name : run_input_files(s)) con.print(name + "\n");
  con.flush();
  return 0;
}

// Reduces the settings to what should tell two runs apart, as lines "keyword=value": "
// Run_Number= 10 " becomes "run_number=10". Indentation, the case of keywords, comments and line
// ends make no difference to the hash. The order of the lines and the case of values do.
std::string canonical_settings(const std::string& settings_text) {
  std::istringstream in(settings_text);
  std::string line, out;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t start = 0;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t' || line[start] == '\r'))
      ++start;
    const std::string_view text = std::string_view(line).substr(start);
    const std::size_t sep = text.find_first_of("=\t");
    const std::string_view keyword = text.substr(0, sep);
    // Skips blank lines, lines starting with % or /, and lines with nothing before the separator.
    if (keyword.empty() || keyword.front() == '%' || keyword.front() == '/') continue;
    // What follows this keyword does not enter the hash, so notes at the end of the file can
    // change.
    if (cmp_nocase(keyword, "EndOfSettings") == 0) break;
    // Left out so that shards run with different numbers of threads still have the same hash and
    // can be merged.
    if (cmp_nocase(keyword, "Parallel_Threads") == 0) continue;
    std::string key(keyword);
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A keyword without a separator is kept with an empty value, as "keyword=".
    std::string_view value = sep == std::string_view::npos ? std::string_view() : text.substr(sep + 1);
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.front())))
      value.remove_prefix(1);
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back())))
      value.remove_suffix(1);
    out += key;
    out += '=';
    out += value;
    out += '\n';
  }
  return out;
}

// Each byte is XORed into h, which is then multiplied modulo 2^64, so the order of the bytes
// counts. The hash is stored in the records and computed again on reading: changing a constant,
// the separator or canonical_settings would make existing records look damaged.
std::string settings_hash(const std::string& settings_text, const std::string& density_text) {
  std::uint64_t h = 1469598103934665603ULL;
  auto feed = [&h](std::string_view bytes) {
    for (const char c : bytes) {
      h ^= static_cast<unsigned char>(c);
      h *= 1099511628211ULL;
    }
  };
  feed(canonical_settings(settings_text));
  // The length is given because the separator starts with a null byte and would otherwise be read
  // as an empty string. It marks where the settings end and the density text begins.
  feed(std::string_view("\0density\0", 9));
  feed(density_text);
  return format("%016llx", static_cast<unsigned long long>(h));
}

namespace {

// The first lines of a record, enough to tell whose it is.
struct RecordHead {
  std::string hash;
  int data_set_count = 0;
  int first = 0;
  int last = 0;
};

// Reads the five leading fields without checking the seal, for either version of the heading. A
// missing or malformed field leaves the stream failed, and the result is then false.
bool read_record_head(const std::string& text, RecordHead& h) {
  std::istringstream in(text);
  std::string heading, key_hash, key_run, key_sets;
  std::getline(in, heading);
  if (heading != kRecordHeading && heading != kOldRecordHeading) return false;
  in >> key_hash >> h.hash >> key_run >> h.data_set_count >> key_sets >> h.first >> h.last;
  return in && key_hash == "settings_hash" && key_run == "run_number" && key_sets == "data_sets";
}

}  // namespace

// Takes the lock first, then compares a record already in the folder, and opens the new one for
// writing after that. The head goes out at once, with the hash, the number of data sets and the
// range ahead of any free text, where read_record_head and finish() look for them.
ShardRecordWriter::ShardRecordWriter(Console& con, const std::string& settings_text,
                                     const std::string& density_text, int data_set_count,
                                     const DataSetRange& range, const Settings* files)
    : con_(con), file_(kShardRecordName, kShardRecordPartName), range_(range), files_(files) {
  // The temporary record, locked: a second run writing its record in this
  // folder finds it locked.
  file_.lock(con);

  // The record of the folder, if any, is this run's own or that of an
  // earlier run of it; another shard's is never replaced.
  const std::string hash = settings_hash(settings_text, density_text);
  bool found = false;
  const std::string text = read_whole(kShardRecordName, found);
  if (found) {
    // An empty one holds nothing to lose.
    RecordHead h;
    const bool readable = read_record_head(text, h);
    // An earlier record may be replaced when it has the same hash, number of data sets and first
    // data set, and does not reach further than this run. A record of 5 to 7 gives way to a run of
    // 5 to 9, but not to a run of 5 to 6.
    earlier_ = text.empty() || (readable && h.hash == hash && h.data_set_count == data_set_count &&
                                h.first == range.first && h.last <= range.last);
    if (!earlier_) {
      if (readable)
        con.errorf(
            "\n(!) This folder holds %s, the record of data sets %d to %d of a run with settings "
            "hash %s and Run_Number=%d; this run, of data sets %d to %d with settings hash %s and "
            "Run_Number=%d, would replace it\n"
            "Run each shard in a folder of its own. That shard may be run again here, with its "
            "settings: gridelle --data-sets=%d-%d (or %d-B with B above %d); to use this "
            "folder for another run, remove %s and the files of its data sets first\n",
            kShardRecordName, h.first, h.last, h.hash.c_str(), h.data_set_count, range.first, range.last,
            hash.c_str(), data_set_count, h.first, h.last, h.first, h.last, kShardRecordName);
      else
        con.errorf("\n(!) This folder holds %s, which is not a shard record this program can read: "
                   "remove it, or run in another folder\n",
                   kShardRecordName);
      // The destructor does not run when a constructor throws, so the lock has to be released
      // before fatal().
      close_lock();
      fatal(-1, "shard record: another run's record in this folder");
    }
  }

  file_.open(con);
  std::ostream& f = file_.stream();
  f << kRecordHeading << '\n';
  f << "settings_hash " << hash << '\n';
  f << "run_number " << data_set_count << '\n';
  f << "data_sets " << range.first << ' ' << range.last << '\n';
  // The byte length comes before the text, so the settings may hold blank lines or words that look
  // like keywords of the record.
  f << "settings_text " << settings_text.size() << '\n' << settings_text << '\n';
  f << "density_text " << density_text.size() << '\n' << density_text << '\n';
}

// A writer that was neither finished nor discarded, for example after an error, gives up its
// record here.
ShardRecordWriter::~ShardRecordWriter() {
  if (!done_) discard();
}

// The argument depends on done_, so the order in the callers matters: finish() sets done_ before
// calling this, discard() after.
void ShardRecordWriter::close_lock() { file_.release(!done_); }

// To be called before the first data_set(): the reader looks for this optional section between the
// density text and the entries.
void ShardRecordWriter::settings_name(const std::string& name) {
  file_.stream() << "settings_name " << name.size() << '\n' << name << '\n';
}

namespace {

// Writes the length and then the values, each with a blank before it, so that it can follow other
// fields on the same line.
void put_values(std::ostream& f, const std::vector<double>& v) {
  f << ' ' << v.size();
  for (const double x : v) f << ' ' << hex(x);
}

// What the report page keeps of a data set, on one line.
void put_report(std::ostream& f, const HtmlDataSetFacts& r) {
  // The order matches the "report" section of read_shard_record. The number of the data set is not
  // written, as the reader takes it from the entry.
  f << "report " << r.mrca_sum << ' ' << r.mrca_count << ' ' << hex(r.q0) << ' ' << hex(r.he) << ' ' << hex(r.fis) << ' '
    << hex(r.slope);
  for (const std::vector<double>* v : {&r.qr, &r.allele_counts, &r.heterozygosity, &r.size_variance})
    put_values(f, *v);
  // The reader accepts at most 64 builds, phases 0 to 3 and kernel codes up to 255; widening any
  // of these needs a change there too.
  f << ' ' << r.builds.size();
  for (const BuiltDistribution& b : r.builds) {
    f << ' ' << b.phase << ' ' << static_cast<int>(b.code) << ' ' << hex(b.sig) << ' ' << hex(b.kurt);
    put_values(f, b.axial_kernel);
  }
  const HtmlReportRegression& g = r.regression;
  put_values(f, g.x);
  put_values(f, g.y);
  for (const double v : {g.slope, g.intercept, g.dsigma2, g.min_distance, g.max_distance}) f << ' ' << hex(v);
  f << '\n';
}

}  // namespace

// Appends one entry: three flags, the summary text, then the sections that apply. Entries have to
// come in order from the first of the range, because the reader expects consecutive numbers. The
// regression, table and report sections have no flag and are recognised by their keyword, so their
// order is fixed.
void ShardRecordWriter::data_set(const DataSetLines& l) {
  std::ostream& f = file_.stream();
  f << "data_set " << l.rep << ' ' << (l.wrote_report ? 1 : 0) << ' ' << (l.has_q1 ? 1 : 0) << ' '
    << (l.has_row ? 1 : 0) << ' ' << l.run_summary.size() << '\n'
    << l.run_summary << '\n';
  if (l.has_q1) {
    f << "q1 " << l.Q1_mean.size();
    for (const double v : l.Q1_mean) f << ' ' << hex(v);
    f << '\n';
  }
  if (l.has_row) {
    const IterativeRow& r = l.row;
    // The vectors over loci have two entries besides the loci, so 12 entries mean 10 loci. A
    // shorter vector counts as no locus.
    const int L = r.allele_count.size() >= 2 ? static_cast<int>(r.allele_count.size()) - 2 : 0;
    f << "row " << L;
    for (const std::vector<double>* v : {&r.hetero, &r.HexpNei, &r.DeltaH, &r.Var, &r.M, &r.fis})
      put_loci(f, *v, L, [](double x) { return hex(x); });
    put_loci(f, r.allele_count, L, [](int x) { return std::to_string(x); });
    for (const double x : {r.hetero_mean, r.HexpNei_mean, r.DeltaH_mean, r.Var_mean, r.M_mean, r.fis_mean})
      f << ' ' << hex(x);
    // A float widened to double keeps its value, so the reader's cast back to float gives the same
    // number.
    f << ' ' << hex(static_cast<double>(r.allele_count_mean)) << '\n';
  }
  if (l.has_regression) {
    f << "regression";
    for (const double v : l.regression) f << ' ' << hex(v);
    f << '\n';
  }
  if (l.has_table) {
    // The parameter columns go with the statistics: the table is their only
    // reader.
    const std::string names = tab_joined(l.parameters.names);
    const std::string cells = tab_joined(l.parameters.cells);
    // The number of columns is stored beside the byte lengths because the joined text cannot tell
    // zero columns from a single empty one.
    f << "table " << l.parameters.names.size() << ' ' << names.size() << ' ' << cells.size() << ' '
      << l.table_names.size() << ' ' << l.table_statistics.size() << '\n'
      << names << '\n' << cells << '\n' << l.table_names << '\n' << l.table_statistics << '\n';
  }
  if (l.has_report) put_report(f, l.report);
  // Tested after each entry, so a full disk shows at the data set concerned and not after the
  // whole shard has been computed.
  file_.check_written(con_);
}

void ShardRecordWriter::finish(const RunSums& sums) { finish(sums, range_.last); }

// Completes the record for the data sets up to `last`, which is below the end of the range when
// the run ended early. The sums are written to the temporary, which is read back into memory; the
// range, the file list and the seal are settled there before the text is published.
void ShardRecordWriter::finish(const RunSums& sums, int last) {
  std::ostream& f = file_.stream();
  const RunTotals<ExactSum>& s = sums.totals;
  const RealisedCounts& d = sums.realised;
  f << "sums\n";
  // Each sum goes with its name, and the reader expects the names in this order. A record made
  // with another list is refused instead of being added to the wrong sums.
  for (std::size_t i = 0; i < kRunSumCount; ++i) {
    f << "scalar " << kRunSumNames[i] << ' ';
    put_sum(f, s.sums.sum(i));
    f << '\n';
  }
  f << "q1_sums " << s.Q1.size() << '\n';
  for (const ExactSum& e : s.Q1) {
    put_sum(f, e);
    f << '\n';
  }
  f << "qmatrix_sums " << s.QMatrix.size() << '\n';
  for (const ExactSum& e : s.QMatrix) {
    put_sum(f, e);
    f << '\n';
  }
  f << "effective " << d.effective.size() << '\n';
  for (const auto& row : d.effective) f << row[0] << ' ' << row[1] << ' ' << row[2] << ' ' << row[3] << '\n';
  f << "immigration " << d.immigration.size();
  for (const std::uint64_t v : d.immigration) f << ' ' << v;
  f << '\n';
  f << "cumul_immigration " << d.all_effective_moves.size();
  for (const std::uint64_t v : d.all_effective_moves) f << ' ' << v;
  f << '\n';
  f << "mrca_max " << s.mrca_max << '\n';
  std::string text = file_.close_and_read(con_);
  if (last != range_.last) {
    // The range is the fourth line, before any block of text.
    const std::string from = format("\ndata_sets %d %d\n", range_.first, range_.last);
    const std::size_t at = text.find(from);
    // The line was written by the constructor, so text without it is not what was written and the
    // record cannot be completed.
    if (at == std::string::npos) record_not_written(con_, kShardRecordPartName);
    // A shard of 5 to 9 that ended after data set 7 becomes a record of 5 to 7. This has to come
    // before the seal, which covers the line.
    text.replace(at, from.size(), format("\ndata_sets %d %d\n", range_.first, last));
  }
  // The files of the data sets committed, as they are now on the disk.
  std::vector<ShardFile> files;
  // Without settings for the files the list is empty and "files 0" is written. Otherwise each file
  // is read from the disk, so the files of these data sets must be complete under their final
  // names by now.
  if (files_ != nullptr)
    for (int k = range_.first; k <= last; ++k)
      for (const std::string& name : data_set_file_names(*files_, k)) {
        ShardFile file{k, name, 0, {}};
        if (!sha256_file(name, file.sha256, file.size)) {
          con_.errorf("ecriture fichiers cannot read file: %s\n", name.c_str());
          fatal(1, "cannot read " + name);
        }
        files.push_back(std::move(file));
      }
  text += format("files %zu\n", files.size());
  // The length of the name comes first and the name on a line of its own, so a name with blanks is
  // read back whole.
  for (const ShardFile& file : files)
    text += format("file %d %llu %s %zu\n", file.rep, static_cast<unsigned long long>(file.size),
                   file.sha256.c_str(), file.name.size()) +
            file.name + "\n";
  text += "end\n";
  // The digest covers everything up to and including the "end" line. Nothing may be added to the
  // text between computing it and publishing.
  text += std::string(kSealKey.substr(1)) + sha256_hex(text) + "\n";
  file_.publish(con_, text);
  // Set after publish(), so an exception there leaves done_ false and the destructor still
  // discards the temporary. Set before close_lock(), which reads it.
  done_ = true;
  close_lock();
}

// The flag is set last because close_lock() has to see the record as unfinished. Afterwards the
// destructor has nothing left to do.
void ShardRecordWriter::discard() {
  close_lock();
  done_ = true;
}

void ShardRecordWriter::remove_records() {
  discard();
  std::error_code ec;
  // earlier_ marks a record that the constructor found to be this run's own, so another shard's is
  // not removed. A failed removal is ignored.
  if (earlier_) fs::remove(kShardRecordName, ec);
}

// Checks the seal over the whole text first, but reports a bad one after the heading has been
// read, so a file of another kind is named as such. Then it reads the sections in the order the
// writer gives them, and any departure ends in RecordReader::damaged().
ShardRecord read_shard_record(Console& con, const std::string& path) {
  bool ok = false;
  std::string text = read_whole(path, ok);
  if (!ok) {
    con.errorf("\n(!) Cannot merge: the shard record %s cannot be opened\n", path.c_str());
    fatal(1, "merge: cannot open " + path);
  }
  const bool old = text.rfind(std::string(kOldRecordHeading) + "\n", 0) == 0;
  std::string body = text;
  std::string seal_error;
  if (!old) {
    // The seal, the last line: the SHA-256 of everything before it.
    const std::size_t at = text.rfind(kSealKey);
    const std::size_t digits = at == std::string::npos ? 0 : at + kSealKey.size();
    // The seal has to end the file: 64 lowercase hexadecimal digits and a line end make the 65
    // characters after the key. Text cut short or added behind it fails here.
    if (at == std::string::npos || text.size() != digits + 65 || text.back() != '\n' ||
        !std::all_of(text.begin() + static_cast<std::ptrdiff_t>(digits), text.end() - 1,
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); })) {
      seal_error = "it has no seal at its end: it is cut short, or was not written whole";
    } else {
      // Keeps the newline that kSealKey starts with, since it ends the "end" line and was part of
      // what finish() hashed.
      body = text.substr(0, at + 1);
      const std::string sealed = text.substr(digits, 64);
      const std::string found = sha256_hex(body);
      if (found != sealed)
        seal_error = "its content was changed after the shard wrote it: its seal gives SHA-256 " + sealed +
                     ", its content has SHA-256 " + found;
    }
  }
  RecordReader in(con, path, std::move(body));
  ShardRecord r;
  r.path = path;
  for (const char* w : {"Gridelle", "shard", "record"}) in.expect(w);
  const std::string version = in.word();
  if (version != "1" && version != "2") in.damaged("\"1\" or \"2\" expected, \"" + version + "\" found");
  if (!seal_error.empty()) in.damaged(seal_error);
  in.expect("settings_hash");
  r.hash = in.word();
  in.expect("run_number");
  r.data_set_count = in.count();
  in.expect("data_sets");
  r.first = in.count();
  r.last = in.count();
  // An empty range is refused too, so each record read holds at least one data set.
  if (r.first < 1 || r.last < r.first || r.last > r.data_set_count) in.damaged("its range of data sets");
  in.expect("settings_text");
  r.settings_text = in.bytes(static_cast<std::size_t>(in.count()));
  in.expect("density_text");
  r.density_text = in.bytes(static_cast<std::size_t>(in.count()));
  // Computed from the texts in the record, so the hash that merge_main compares between shards is
  // known to belong to the settings it will use.
  if (settings_hash(r.settings_text, r.density_text) != r.hash) in.damaged("its settings hash");
  // Records of runs without the report page, and those written before it
  // could be drawn from shards, have no name.
  if (in.next_is("settings_name")) {
    in.expect("settings_name");
    r.settings_name = in.bytes(static_cast<std::size_t>(in.count()));
  }
  if (old) {
    // Its files cannot be checked: the shard is to be run again.
    const fs::path p = path;
    // The folder for the printed command: the parent of the record, or "." when the path is a bare
    // file name. A record under another name gives no hint of its folder.
    const std::string folder =
        p.filename() == kShardRecordName ? (p.has_parent_path() ? p.parent_path().string() : ".") : "its folder";
    std::string command = "gridelle";
    // The default file name needs no argument, so the command names the settings file when it
    // differs.
    if (!r.settings_name.empty() && r.settings_name != Settings{}.SettingsFilename)
      command += " SettingsFile=" + r.settings_name;
    command += format(" --data-sets=%d-%d", r.first, r.last);
    con.errorf("\n(!) Cannot merge: the shard record %s was written by an earlier version of the program, "
               "without the sizes and digests of the files of its data sets, which the merge checks: run "
               "the shard again in its folder, with its settings%s:\n  cd '%s' && %s\n",
               path.c_str(),
               r.settings_name.empty() ? " (and SettingsFile=NAME when they are not in GridelleSettings.txt)"
                                       : "",
               folder.c_str(), command.c_str());
    fatal(1, "merge: shard record without seal");
  }

  for (int k = r.first; k <= r.last; ++k) {
    in.expect("data_set");
    DataSetLines l;
    l.rep = in.count();
    // The entries must run through the range without a gap, which lets the merge replay them in
    // order without looking for missing ones.
    if (l.rep != k) in.damaged("data set " + std::to_string(k) + " expected");
    l.wrote_report = in.integer() != 0;
    l.has_q1 = in.integer() != 0;
    l.has_row = in.integer() != 0;
    l.run_summary = in.bytes(static_cast<std::size_t>(in.count()));
    if (l.has_q1) {
      in.expect("q1");
      // At most 16777216 values, checked before the vector is sized.
      l.Q1_mean.resize(static_cast<std::size_t>(in.count(1 << 24)));
      for (double& v : l.Q1_mean) v = in.real();
    }
    if (l.has_row) {
      in.expect("row");
      const int L = in.count(1 << 24);
      IterativeRow& row = l.row;
      for (std::vector<double>* v : {&row.hetero, &row.HexpNei, &row.DeltaH, &row.Var, &row.M, &row.fis})
        *v = in.loci<double>(L, [&] { return in.real(); });
      row.allele_count = in.loci<int>(L, [&] { return static_cast<int>(in.integer()); });
      for (double* x :
           {&row.hetero_mean, &row.HexpNei_mean, &row.DeltaH_mean, &row.Var_mean, &row.M_mean, &row.fis_mean})
        *x = in.real();
      row.allele_count_mean = static_cast<float>(in.real());
    }
    if (in.next_is("regression")) {
      in.expect("regression");
      l.has_regression = true;
      for (double& v : l.regression) v = in.real();
    }
    if (in.next_is("table")) {
      in.expect("table");
      l.has_table = true;
      const std::size_t n = static_cast<std::size_t>(in.count(1 << 24));
      std::array<std::size_t, 4> sizes{};
      for (std::size_t& z : sizes) z = static_cast<std::size_t>(in.count());
      const std::string names = in.bytes(sizes[0]);
      const std::string cells = in.bytes(sizes[1]);
      l.table_names = in.bytes(sizes[2]);
      l.table_statistics = in.bytes(sizes[3]);
      l.parameters.names = tab_split(names, n);
      l.parameters.cells = tab_split(cells, n);
      // tab_split gives as many fields as the text holds, so a wrong number of tabs shows up here.
      if (l.parameters.names.size() != n || l.parameters.cells.size() != n)
        in.damaged("the parameter columns of data set " + std::to_string(k));
    }
    if (in.next_is("report")) {
      in.expect("report");
      HtmlDataSetFacts& f = l.report;
      l.has_report = true;
      // Taken from the entry, because put_report does not write it.
      f.rep = l.rep;
      f.mrca_sum = in.integer();
      f.mrca_count = in.count();
      f.q0 = in.real();
      f.he = in.real();
      f.fis = in.real();
      f.slope = in.real();
      // Reads what put_values wrote: a length, bounded before the vector is sized, then the
      // values.
      auto values = [&](std::vector<double>& v) {
        v.resize(static_cast<std::size_t>(in.count(1 << 24)));
        for (double& x : v) x = in.real();
      };
      for (std::vector<double>* v : {&f.qr, &f.allele_counts, &f.heterozygosity, &f.size_variance}) values(*v);
      f.builds.resize(static_cast<std::size_t>(in.count(64)));
      for (BuiltDistribution& b : f.builds) {
        b.phase = in.count(3);
        b.code = static_cast<KernelCode>(in.count(255));
        b.sig = in.real();
        b.kurt = in.real();
        values(b.axial_kernel);
      }
      HtmlReportRegression& g = f.regression;
      values(g.x);
      values(g.y);
      for (double* v : {&g.slope, &g.intercept, &g.dsigma2, &g.min_distance, &g.max_distance}) *v = in.real();
    }
    r.lines.push_back(std::move(l));
  }

  in.expect("sums");
  RunTotals<ExactSum>& t = r.sums.totals;
  RealisedCounts& d = r.sums.realised;
  for (std::size_t i = 0; i < kRunSumCount; ++i) {
    in.expect("scalar");
    // The name has to match the one at this index, which ties each stored sum to its place in the
    // totals.
    in.expect(kRunSumNames[i]);
    t.sums.sum(i) = in.sum();
  }
  in.expect("q1_sums");
  t.Q1.resize(static_cast<std::size_t>(in.count(1 << 24)));
  for (ExactSum& e : t.Q1) e = in.sum();
  in.expect("qmatrix_sums");
  t.QMatrix.resize(static_cast<std::size_t>(in.count()));
  for (ExactSum& e : t.QMatrix) e = in.sum();
  in.expect("effective");
  d.effective.resize(static_cast<std::size_t>(in.count()));
  // Four counters per row, as finish() writes them.
  for (auto& row : d.effective)
    for (std::uint64_t& c : row) c = in.counter();
  in.expect("immigration");
  d.immigration.resize(static_cast<std::size_t>(in.count()));
  for (std::uint64_t& c : d.immigration) c = in.counter();
  in.expect("cumul_immigration");
  d.all_effective_moves.resize(static_cast<std::size_t>(in.count()));
  for (std::uint64_t& c : d.all_effective_moves) c = in.counter();
  in.expect("mrca_max");
  t.mrca_max = static_cast<int>(in.integer());
  in.expect("files");
  r.files.resize(static_cast<std::size_t>(in.count(1 << 24)));
  for (ShardFile& f : r.files) {
    in.expect("file");
    f.rep = in.count();
    f.size = in.counter();
    f.sha256 = in.word();
    f.name = in.bytes(static_cast<std::size_t>(in.count(4096)));
  }
  // The last word inside the seal, which shows that the file list was read to its end.
  in.expect("end");
  return r;
}

bool is_merge_command(int argc, char** argv) {
  // Recognised as the first argument only; the folders follow it.
  return argc >= 2 && std::string_view(argv[1]) == "--merge";
}

namespace {

// The settings kept in a record, read from memory as the shard read them
// from its file (notices and their pauses go to a console nobody sees; the
// record names them in the messages).
Settings settings_of(Console& con, const ShardRecord& r) {
  std::ostringstream out, err;
  std::istringstream keys;
  Console quiet(out, err, keys, false);
  Settings s;
  try {
    std::istringstream text(r.settings_text);
    s = derive_settings(read_raw_settings(quiet, r.path, text), quiet, r.path);
  } catch (const FatalError&) {
    con.errorf("\n(!) Cannot merge: the settings kept in %s are refused:\n", r.path.c_str());
    con.error(out.str());
    fatal(-1, "merge: settings refused");
  }
  if (s.tree_sequence_output) s.settings_text = r.settings_text;
  return s;
}

// Gridelle_Report.html of the merged run, from what each data set's entry
// keeps for it; records without it (written before the report could be
// drawn from shards) give no page, and the merge says so.
void merge_report(Console& con, const Settings& s, const std::vector<ShardRecord>& shards, const RunSums& sums,
                  const EmpiricalDispersal* emp) {
  // The shards are already sorted and do not overlap, so the data sets are collected in the order
  // of the run.
  HtmlReportCollector c;
  for (const ShardRecord& r : shards)
    for (const DataSetLines& l : r.lines) {
      if (!l.has_report) {
        con.printf("\nNo %s: the shard record %s holds no data for it (written by an earlier version of "
                   "the program); run that shard again to have the page\n",
                   kHtmlReportFileName, r.path.c_str());
        // One entry without report data gives up the whole page, since the page would otherwise
        // describe just part of the run. The merge itself goes on.
        return;
      }
      c.data_sets.push_back(l.report);
    }
  // A copy, so that the file name from the first record can be put in without changing the
  // caller's settings.
  Settings named = s;
  if (!shards.front().settings_name.empty()) named.SettingsFilename = shards.front().settings_name;
  Matrix<int> density;
  if (s.specific_density_design) {
    // The density matrix kept in the record, read from memory as the shard
    // read it from its file.
    std::ostringstream out, err;
    std::istringstream keys;
    Console quiet(out, err, keys, false);
    try {
      // Two more than the lattice on each axis, the same extents as the run's density table in
      // run_table_sizes.
      density.allocate(quiet, s.max_lattice_x + 2, s.max_lattice_y + 2, alloc_msg::imatrix1,
                       alloc_msg::imatrix2);
      std::istringstream text(shards.front().density_text);
      read_density_matrix(s, quiet, density, text);
    } catch (const FatalError&) {
      // A density text that is refused leaves an empty matrix, and the page is still written.
      density = Matrix<int>();
    }
  }
  write_run_report(con, named, &density, run_figures(sums.totals.sums), sums.totals.mrca_max, emp, c);
  con.printf("\n%s written for the merged run\n", kHtmlReportFileName);
}

}  // namespace

namespace {

// The size and SHA-256 of the file at `p`, as a shard record lists them;
// false when it cannot be read.
bool file_seal(const fs::path& p, ShardFile& got) {
  return sha256_file(p.string(), got.sha256, got.size);
}

// Compares the content by size and digest; the names and the data set numbers are left to the
// caller.
bool same_file(const ShardFile& a, const ShardFile& b) { return a.size == b.size && a.sha256 == b.sha256; }

// "5 to 9", "5 to 9 and 12 to 14", "5 to 9, 12 to 14 and 20 to 20".
std::string ranges_in_words(const std::vector<DataSetRange>& ranges) {
  std::string t;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    if (i > 0) t += i + 1 == ranges.size() ? " and " : ", ";
    t += format("%d to %d", ranges[i].first, ranges[i].last);
  }
  return t;
}

// The folder of a shard, as the command line gave it, or its record file
// when that was given.
std::string shard_name(const ShardRecord& r) {
  const fs::path p = r.path;
  return p.filename() == kShardRecordName && p.has_parent_path() ? p.parent_path().string() : r.path;
}

// A file of a data set, from its shard into the merged folder.
struct DataSetFileCopy {
  fs::path from, to;
  const ShardFile* sealed = nullptr;  // its entry in the shard's record
  bool already = false;               // the merged folder holds the same file
};

// The range of a shard's folder named shard_A-B (the name the cluster
// recipe gives it), read from the last part of its path; none for any other
// name.
std::optional<DataSetRange> range_of_shard_folder(const std::string& folder) {
  std::string name = fs::path(folder).lexically_normal().filename().string();
  // A path with a trailing slash, such as "out/shard_1-5/", has an empty last part, so the name is
  // taken from its parent.
  if (name.empty()) name = fs::path(folder).lexically_normal().parent_path().filename().string();
  const std::string prefix = "shard_";
  if (name.rfind(prefix, 0) != 0) return std::nullopt;
  DataSetRange r;
  // Reuses the parser of the command line, so "shard_1-5" gives 1 to 5 under the same rules as
  // --data-sets.
  if (!parse_data_sets_option("--data-sets=" + name.substr(prefix.size()), r) || r.empty())
    return std::nullopt;
  return r;
}

}  // namespace

// Works in stages: read the records, check that they cover the run once, check every file against
// its digest, and only then create the folder, copy and write. Most problems are reported and
// remembered instead of ending the merge, so one attempt shows as many as possible.
int merge_main(Console& con, int argc, char** argv) {
  if (argc < 4) {
    con.error("\n(!) Write the merge as: gridelle --merge OUTDIR DIR...\n");
    con.error("with OUTDIR the folder of the merged run and each DIR the working folder of "
              "a shard (or its " +
              std::string(kShardRecordName) + ")\n");
    fatal(-1, "merge: arguments");
  }
  // Made absolute now, because the merge later changes its working folder to this one.
  const fs::path outdir = fs::absolute(argv[2]);
  std::vector<ShardRecord> shards;
  std::vector<std::string> without_record;  // folders of shards that failed or never ran
  bool damaged = false;
  for (int i = 3; i < argc; ++i) {
    fs::path p = argv[i];
    const bool folder = fs::is_directory(p);
    if (folder) p /= kShardRecordName;
    if (!fs::exists(p)) {
      // A folder without a record may belong to a shard that failed, so it is noted and judged
      // with the coverage. Any other path that does not exist ends the merge at once.
      if (folder) {
        without_record.push_back(argv[i]);
        continue;
      }
      con.errorf("\n(!) Cannot merge: %s holds no shard record (%s)\n", argv[i], kShardRecordName);
      fatal(1, "merge: no shard record");
    }
    // A damaged record has said so; the data sets it was to hold are told
    // with the others missing.
    try {
      shards.push_back(read_shard_record(con, p.string()));
    } catch (const FatalError&) {
      damaged = true;
    }
  }
  if (shards.empty()) {
    for (const std::string& d : without_record)
      con.errorf("\n(!) Cannot merge: %s holds no shard record (%s)\n", d.c_str(), kShardRecordName);
    // No record gives Run_Number: the folders named shard_A-B, as the
    // cluster recipe names them, tell the data sets they were to hold.
    std::vector<DataSetRange> again;
    for (const std::string& d : without_record)
      if (const std::optional<DataSetRange> r = range_of_shard_folder(d)) again.push_back(*r);
    if (!again.empty()) {
      std::sort(again.begin(), again.end(),
                [](const DataSetRange& a, const DataSetRange& b) { return a.first < b.first; });
      std::string line = "Data sets to run again, each range with --data-sets=RANGE in a folder of its own:";
      for (const DataSetRange& m : again) line += format(" %d-%d", m.first, m.last);
      con.error(line + "\n");
    }
    fatal(1, "merge: no shard record");
  }
  // Compared with the first shard, which is enough because equality carries over to all. This
  // comes before the coverage test, since ranges of different runs say nothing together.
  for (const ShardRecord& r : shards)
    if (r.hash != shards.front().hash || r.data_set_count != shards.front().data_set_count) {
      con.errorf(
          "\n(!) Cannot merge: the shard %s was made with other settings than the shard %s "
          "(settings hash %s and Run_Number=%d, not %s and Run_Number=%d)\n",
          r.path.c_str(), shards.front().path.c_str(), r.hash.c_str(), r.data_set_count,
          shards.front().hash.c_str(), shards.front().data_set_count);
      fatal(-1, "merge: shards of other settings");
    }
  // The coverage test below needs the shards by first data set, and so does the replay, which
  // commits the entries in this order.
  std::stable_sort(shards.begin(), shards.end(),
                   [](const ShardRecord& a, const ShardRecord& b) { return a.first < b.first; });
  const int data_set_count = shards.front().data_set_count;
  // The lowest data set not yet covered. With 10 data sets and shards 1-3, 3-6 and 9-10, it goes
  // to 4, the second shard overlaps at 3, it goes to 7, the third leaves 7 to 8 missing, and it
  // ends at 11.
  int next = 1;
  const ShardRecord* previous = nullptr;
  std::vector<DataSetRange> missing;
  bool overlap = false;
  for (const ShardRecord& r : shards) {
    if (r.first > next) missing.push_back(DataSetRange{true, next, r.first - 1});
    // `previous` is set whenever this holds: a record starts at 1 or later, so the first shard
    // cannot be below next = 1.
    if (r.first < next) {
      con.errorf("\n(!) Cannot merge: data sets %d to %d are in two shards, %s and %s\n", r.first,
                 std::min(r.last, next - 1), previous->path.c_str(), r.path.c_str());
      overlap = true;
    }
    // Moves forward only. A shard lying inside an earlier one does not pull `next` back, and
    // `previous` stays the shard that reaches furthest.
    if (r.last + 1 > next) {
      next = r.last + 1;
      previous = &r;
    }
  }
  // What is left after the last shard. Together with the gaps found in the loop, this gives the
  // ranges to run again.
  if (next <= data_set_count) missing.push_back(DataSetRange{true, next, data_set_count});
  if (!missing.empty()) {
    con.errorf("\n(!) Cannot merge: data sets %s are in no shard\n", ranges_in_words(missing).c_str());
    for (const std::string& d : without_record)
      con.errorf("%s holds no shard record: a shard that failed or never ran\n", d.c_str());
    std::string line = "Data sets to run again, each range with --data-sets=RANGE in a folder of its own:";
    for (const DataSetRange& m : missing) line += format(" %d-%d", m.first, m.last);
    con.error(line + "\n");
  }
  // The files of the shards read are checked too, so that one merge names
  // everything to mend.
  const bool shards_refused = damaged || overlap || !missing.empty();
  // With every data set covered, a folder without a record is worth a warning but does not stop
  // the merge.
  if (!shards_refused)
    for (const std::string& d : without_record)
      con.errorf("\n!! %s holds no shard record: left out, the other shards hold every data set !!\n",
                 d.c_str());

  // The settings of the first shard stand for all, because the hashes are equal.
  const Settings s = settings_of(con, shards.front());
  const int n_genes = run_frame(s).n_genes;

  // The files of every data set, and what the merged folder holds already.
  std::error_code ec;
  std::vector<DataSetFileCopy> copies;
  // Counted per shard for the closing report, including files that turn out to be in the merged
  // folder already.
  std::vector<std::size_t> copies_of_shard;  // per shard, in the order of `shards`
  bool refused = false;
  for (const ShardRecord& r : shards) {
    // Absolute: the merge writes from the merged folder.
    const fs::path dir = fs::absolute(fs::path(r.path)).parent_path();
    // equivalent() compares the folders themselves and not their spelling, so a link or a relative
    // path to a shard's folder is caught. The test for existence comes first because a new output
    // folder does not exist yet.
    if (fs::exists(outdir) && fs::equivalent(dir, outdir, ec)) {
      con.errorf("\n(!) Cannot merge into %s: it is the folder of the shard %s, whose files the "
                 "merge leaves as they are; give the merged run a folder of its own\n",
                 outdir.string().c_str(), r.path.c_str());
      fatal(-1, "merge: output folder is a shard's");
    }
    // Every file of its data sets, against the size and digest its record
    // gives.
    std::map<std::pair<int, std::string>, const ShardFile*> sealed;
    // Points into `shards`, which must not be changed or sorted from here on: the copies keep
    // these pointers until the files are copied.
    for (const ShardFile& f : r.files) sealed[{f.rep, f.name}] = &f;
    std::size_t n = 0;
    for (int k = r.first; k <= r.last; ++k)
      for (const std::string& name : data_set_file_names(s, k)) {
        DataSetFileCopy c{dir / name, outdir / name, nullptr, false};
        ++n;
        const auto entry = sealed.find({k, name});
        ShardFile got;
        // The tests go from the cheapest to the one that reads the whole file. A failure sets
        // `refused` and the loop goes on, so all bad files are named in one attempt.
        if (!fs::is_regular_file(c.from)) {
          con.errorf("\n(!) Cannot merge: %s, a file of data set %d, is missing from the shard %s\n",
                     c.from.string().c_str(), k, r.path.c_str());
          refused = true;
        } else if (entry == sealed.end()) {
          con.errorf("\n(!) Cannot merge: the shard record %s gives no size and digest for %s, a file of "
                     "data set %d\n",
                     r.path.c_str(), c.from.string().c_str(), k);
          refused = true;
        } else if (!file_seal(c.from, got)) {
          con.errorf("\n(!) Cannot merge: %s, a file of data set %d, cannot be read\n", c.from.string().c_str(),
                     k);
          refused = true;
        } else if (!same_file(got, *entry->second)) {
          con.errorf("\n(!) Cannot merge: %s, a file of data set %d, is not the file the shard wrote: it has "
                     "%llu bytes and SHA-256 %s; the shard record %s gives %llu bytes and SHA-256 %s\n",
                     c.from.string().c_str(), k, static_cast<unsigned long long>(got.size), got.sha256.c_str(),
                     r.path.c_str(), static_cast<unsigned long long>(entry->second->size),
                     entry->second->sha256.c_str());
          refused = true;
        } else {
          c.sealed = entry->second;
          ShardFile there;
          if (fs::exists(c.to)) {
            // A file already in the merged folder is accepted when its size and digest match the
            // record, so a merge that was interrupted can be started again. A different one is not
            // overwritten.
            c.already = file_seal(c.to, there) && same_file(there, *c.sealed);
            if (!c.already) {
              con.errorf("\n(!) Cannot merge: %s already exists and differs from %s of the shard %s: "
                         "remove it, or merge into another folder\n",
                         c.to.string().c_str(), c.from.string().c_str(), r.path.c_str());
              refused = true;
            }
          }
        }
        copies.push_back(std::move(c));
      }
    copies_of_shard.push_back(n);
  }
  // The last exit before anything is written in the merged folder. Damaged records and bad files
  // give status 1; overlapping or missing ranges alone give -1.
  if (refused || shards_refused)
    fatal(refused || damaged ? 1 : -1, refused ? "merge: files of the data sets" : "merge: shards refused");

  fs::create_directories(outdir, ec);
  // From here on, relative names mean the merged folder, which is where the run-level files go.
  // This call overwrites the error of create_directories, but fails itself when the folder could
  // not be made.
  fs::current_path(outdir, ec);
  if (ec) {
    con.errorf("\n(!) Cannot merge: cannot write in the folder %s\n", outdir.string().c_str());
    fatal(1, "merge: output folder");
  }
  // The files of the data sets, each copy checked against the shard's
  // record.
  std::size_t copied = 0, already = 0;
  for (const DataSetFileCopy& c : copies) {
    if (c.already) {
      ++already;
      continue;
    }
    // The check runs on the copy and not on the source, so an error of the copying itself is
    // found. When it fails without a system error, ec is empty and the message names the content
    // as the reason.
    const bool whole = copy_checked_file(c.from, c.to, ec, [&](const fs::path& copy) {
      ShardFile got;
      return file_seal(copy, got) && same_file(got, *c.sealed);
    });
    if (!whole) {
      con.errorf("\n(!) Cannot merge: the copy of %s into %s failed%s%s\n", c.from.string().c_str(),
                 outdir.string().c_str(), ec ? ": " : " (the copy is not the file the shard wrote)",
                 ec ? ec.message().c_str() : "");
      fatal(1, "merge: copy failed");
    }
    ++copied;
  }

  // The run-level files.
  RunSums sums;
  // All shards are added before the first entry is replayed, because RunCommitter::data_set needs
  // the totals of the whole run at the last data set.
  for (const ShardRecord& r : shards) sums.add(r.sums);
  // A temporary left by a merge killed here earlier goes; the run summary,
  // like every run-level file, takes its name only once whole.
  remove_dead_temporaries(".");
  KeptFile run_summary{RunFile::SimulPars};
  run_summary.open_quietly();  // not open: told as a file not written whole, at the end
  {
    // The inner block ends the life of the committer, which holds a reference to run_summary,
    // before the summary is finished.
    RunCommitter<ExactSum> committer(con, s, n_genes, run_summary);
    for (const ShardRecord& r : shards)
      for (const DataSetLines& l : r.lines) {
        // The summary text goes before the statistics of the same data set, and the entries follow
        // in data-set order.
        committer.run_summary_text(l);
        committer.data_set(l, sums.totals);
      }
    EmpiricalDispersal emp;
    // Fills `emp` from the added counts, which run_end() and the report page then use. The page
    // gets it only with effective_dispersal.
    realised_dispersal(con, s, sums.realised, emp);
    committer.run_end(sums.totals, emp);
    if (s.Html_Report) merge_report(con, s, shards, sums, s.effective_dispersal ? &emp : nullptr);
  }
  // Comes last, so an error in the steps above leaves the summary without its final name.
  run_summary.finish(con);

  for (std::size_t i = 0; i < shards.size(); ++i)
    con.printf("\n%s: data sets %d to %d, %zu file%s of the data sets", shard_name(shards[i]).c_str(),
               shards[i].first, shards[i].last, copies_of_shard[i], copies_of_shard[i] == 1 ? "" : "s");
  con.printf(
      "\nMerged %d shard%s: data sets 1 to %d of %s, in %s: the run-level files written, "
      "%zu file%s of the data sets copied from the shards and checked",
      static_cast<int>(shards.size()), shards.size() > 1 ? "s" : "", data_set_count,
      s.genepop_base_name.c_str(), outdir.string().c_str(), copied, copied == 1 ? "" : "s");
  if (already > 0) con.printf(", %zu already there and the same", already);
  con.print(" (the shards' files are left as they are)\n");
  return 0;
}

}  // namespace gridelle
