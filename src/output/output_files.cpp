#include "output/output_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <vector>

#include "common/fatal.hpp"
#include "common/output_file.hpp"
#include "output/coordinates.hpp"
#include "output/write_check.hpp"
#include "dispersal/empirical_dispersal.hpp"
#include "output/dg2002.hpp"
#include "output/genepop.hpp"
#include "output/html_report.hpp"
#include "output/migrate.hpp"
#include "output/realised_dispersal.hpp"
#include "output/run_files.hpp"
#include "output/tree_sequence.hpp"
#include "output/vcf.hpp"

namespace gridelle {

namespace {

namespace fs = std::filesystem;

// How a kind of file reports that it could not be written completely.
enum class WriteFailure {
  WholeFile,               // "cannot write the whole file: <name>"
  CloseLineThenWholeFile,  // "file close error." first (the data files)
  OpenMessage,             // the open message again (the report page)
};

// How a kind of file reports that its name could not be replaced (a folder
// there).
enum class PlaceFailure {
  OpenMessage,  // the open message (the data files and the report page)
  PutInPlace,   // "cannot put the file in place: <name> (<reason>)" (the run-level files)
};

// What differs between the kinds of files: the open message (a format with
// the file's name for its one %s), the open mode and the failure reports.
struct FileKind {
  const char* open_message;
  std::ios::openmode mode;
  WriteFailure on_failed_write;
  PlaceFailure on_failed_place = PlaceFailure::OpenMessage;
};

constexpr std::ios::openmode kText = std::ios::out | std::ios::trunc;
constexpr std::ios::openmode kBinary = std::ios::out | std::ios::trunc | std::ios::binary;

constexpr FileKind kGenepop{"entete fichiers cannot open file: %s\n", kBinary, WriteFailure::CloseLineThenWholeFile};
constexpr FileKind kMigrate{"entete fichiers cannot open file: %s\n", kText, WriteFailure::CloseLineThenWholeFile};
constexpr FileKind kDg2002Smm{"ecriture_fichiers_DG2002SMM() cannot open file: %s\n", kText,
                              WriteFailure::CloseLineThenWholeFile};
constexpr FileKind kDg2002Kam{"ecriture_fichiers_DG2002KAM() cannot open file: %s\n", kText,
                              WriteFailure::CloseLineThenWholeFile};
constexpr FileKind kVcf{"ecriture fichiers VCF cannot open file: %s\n", kBinary, WriteFailure::CloseLineThenWholeFile};
constexpr FileKind kTreeSequence{"ecriture fichiers trees cannot open file: %s\n", kBinary,
                                 WriteFailure::CloseLineThenWholeFile};
constexpr FileKind kCoordinates{"ecriture fichiers cannot open file: %s\n", kBinary, WriteFailure::WholeFile};
constexpr FileKind kRealised{"ecriture fichiers cannot open file: %s\n", kText, WriteFailure::WholeFile};
constexpr FileKind kHtmlReport{"ecriture fichiers cannot open file: %s\n", kBinary, WriteFailure::OpenMessage};

// The run-level files (run_files.hpp), in the order of RunFile.
struct RunFileKind {
  RunFile file;
  const char* name;
  FileKind kind;
};

constexpr RunFileKind kRunFileKinds[] = {
    // Its open failure is told by the run's check of the working directory.
    {RunFile::SimulPars, "simul_pars.txt",
     {"cannot write the whole file: %s\n", kText, WriteFailure::WholeFile, PlaceFailure::PutInPlace}},
    {RunFile::VariousStatistics, "Various_Statistics.txt",
     {"ecriture fichiers cannot open file: %s\n", kText, WriteFailure::WholeFile, PlaceFailure::PutInPlace}},
    {RunFile::IterativeIdProb, "Iterative_IdProb.txt",
     {"ecriture fichiers cannot open file: %s\n", kText, WriteFailure::WholeFile, PlaceFailure::PutInPlace}},
    {RunFile::IterativeStatistics, "Iterative_Statistics.txt",
     {"ecriture fichiers cannot open file: %s\n", kText, WriteFailure::WholeFile, PlaceFailure::PutInPlace}},
    {RunFile::ReferenceTable, "ReferenceTable.txt",
     {"cannot write the whole file: %s\n", kBinary, WriteFailure::WholeFile, PlaceFailure::PutInPlace}},
    {RunFile::MatrixProbId, "Matrix_ProbId.txt",
     {"Cannot open file :%s\n", kText, WriteFailure::WholeFile, PlaceFailure::PutInPlace}},
    {RunFile::ObservedStatistics, "ObservedStatistics.txt",
     {"\n(!) Cannot open file: %s\n", kBinary, WriteFailure::WholeFile, PlaceFailure::PutInPlace}},
    {RunFile::IterativeIdProbTidy, "Iterative_IdProb.tidy.tsv",
     {"ecriture fichiers cannot open file: %s\n", kBinary, WriteFailure::WholeFile, PlaceFailure::PutInPlace}},
    {RunFile::IterativeStatisticsTidy, "Iterative_Statistics.tidy.tsv",
     {"ecriture fichiers cannot open file: %s\n", kBinary, WriteFailure::WholeFile, PlaceFailure::PutInPlace}},
    {RunFile::VariousStatisticsTidy, "Various_Statistics.tidy.tsv",
     {"ecriture fichiers cannot open file: %s\n", kBinary, WriteFailure::WholeFile, PlaceFailure::PutInPlace}},
};

constexpr bool in_order(const RunFileKind (&kinds)[std::size(kRunFileKinds)]) {
  for (std::size_t i = 0; i < std::size(kinds); ++i)
    if (static_cast<std::size_t>(kinds[i].file) != i) return false;
  return true;
}
static_assert(in_order(kRunFileKinds), "one row per RunFile, in its order");

const RunFileKind& run_file_kind(RunFile file) { return kRunFileKinds[static_cast<std::size_t>(file)]; }

[[noreturn]] void cannot_open(Console& con, const FileKind& kind, const std::string& name) {
  con.errorf(kind.open_message, name.c_str());
  fatal(1, "cannot open " + name);
}

// Opens the file's temporary (OutputFile), or stops the run with the kind's
// open message.
void open_or_stop(Console& con, OutputFile& f, const fs::path& path, const FileKind& kind) {
  f.open(path, kind.mode);
  if (!f.is_open()) cannot_open(con, kind, path.string());
}

// Puts the file in place under `path` (the name it was opened with, or
// another), replacing an earlier file (or a link: never the file it points
// to), and stops the run when anything written to it, or the close, failed;
// the file is then left nowhere.
void finish_or_stop(Console& con, OutputFile& f, const fs::path& path, const FileKind& kind) {
  const OutputFile::Commit done = f.commit_as(path);
  if (done == OutputFile::Commit::PlaceFailed) {
    switch (kind.on_failed_place) {
      case PlaceFailure::OpenMessage: cannot_open(con, kind, path.string());
      case PlaceFailure::PutInPlace: placed_or_stop(con, f, done, path.string()); return;
    }
  }
  switch (kind.on_failed_write) {
    case WriteFailure::WholeFile: placed_or_stop(con, f, done, path.string(), false); return;
    case WriteFailure::CloseLineThenWholeFile: placed_or_stop(con, f, done, path.string(), true); return;
    case WriteFailure::OpenMessage:
      if (done == OutputFile::Commit::Done) return;
      con.errorf(kind.open_message, path.string().c_str());
      fatal(1, "cannot write " + path.string());
  }
}

// Opens the file, hands it to the formatter, puts it in place. A formatter
// that stops the run leaves no file.
template <class Formatter>
void write_file(Console& con, const fs::path& path, const FileKind& kind, Formatter&& formatter) {
  OutputFile f;
  open_or_stop(con, f, path, kind);
  formatter(f);
  finish_or_stop(con, f, path, kind);
}

fs::path in_dir(const fs::path& dir, const std::string& name) {
  return dir.empty() ? fs::path(name) : dir / name;
}

std::string numbered(const std::string& stem, int rep, bool txt) {
  return stem + std::to_string(rep) + (txt ? ".txt" : "");
}

}  // namespace

std::string genepop_file_name(const Settings& s, int rep) {
  if (s.genepop_extension) return numbered(s.genepop_base_name, rep, false) + *s.genepop_extension;
  return numbered(s.genepop_base_name, rep, s.txt_extension);
}

std::string migrate_file_name(const Settings& s, int rep) {
  return numbered(s.migrate_base_name, rep, s.txt_extension);
}

std::string dg2002_file_name(const Settings& s, int rep) {
  return numbered(s.dg2002_base_name, rep, s.txt_extension);
}

std::string vcf_file_name(const Settings& s, int rep) {
  return numbered(s.genepop_base_name, rep, false) + ".vcf";
}

std::string coordinates_file_name(const Settings& s, int rep) {
  return numbered(s.genepop_base_name, rep, false) + ".coordinates.txt";
}

std::string vcf_samples_file_name(const Settings& s, int rep) {
  return numbered(s.genepop_base_name, rep, false) + ".samples.tsv";
}

std::string tree_sequence_file_name(const Settings& s, int rep) {
  return numbered(s.genepop_base_name, rep, false) + ".trees";
}

std::string realised_immigration_file_name(const std::string& genepop_base_name, int rep) {
  return "EmpImmigRate_" + numbered(genepop_base_name, rep, false);
}

std::string realised_displacement_file_name(const std::string& genepop_base_name, int rep) {
  return "EmpDisp_" + numbered(genepop_base_name, rep, false);
}

namespace {

// ---- The files of a data set ------------------------------------------------

// Writes a data-set file's content onto the open file; the console takes the
// notices of the format (and the lines of a fatal condition, which leaves
// no file).
using DataSetFormatter = void (*)(std::ostream& out, Console& con, const Settings& s,
                                  const RunCounters& counters, const DataSetTables& data,
                                  LocusFiles& loci);

// One file of a data set: whether the settings ask for it, its name, its
// kind (messages and mode), its formatter (none for the realised-dispersal
// files, written when the loci end, before the statistics, nor for the VCF
// file, written as the loci are accepted), the console lines given before it
// is opened, if any, and whether it is the VCF file. A new format is its writer and
// one row of kDataSetFileKinds; the merge of shards copies whatever the
// names give.
struct DataSetFileKind {
  bool (*wanted)(const Settings&);
  std::string (*name)(const Settings&, int rep);
  FileKind kind;
  DataSetFormatter format;
  void (*before)(Console&, const Settings&, const RunCounters&) = nullptr;
  bool streamed = false;  // LocusFiles::vcf(), put in place in its turn
};

void genepop_format(std::ostream& f, Console& con, const Settings& s, const RunCounters& counters,
                    const DataSetTables& data, LocusFiles&) {
  if (write_genepop(f, s, counters, data)) return;
  // The part written so far is removed with the stop.
  genepop_state_too_large(con);
}

void coordinates_format(std::ostream& f, Console&, const Settings& s, const RunCounters& counters,
                        const DataSetTables& data, LocusFiles&) {
  // One Genepop population per sampled deme, its genes consecutive.
  std::vector<DemeXY> demes;
  const int per_deme = s.ploidy * s.sampled_per_deme;
  for (int g = 1; g <= counters.n_genes; g += per_deme) {
    const Coord& c = data.sample_positions[static_cast<std::size_t>(g)];
    demes.push_back(DemeXY{c.x(), c.y()});
  }
  write_coordinates(f, demes);
}

void migrate_format(std::ostream& f, Console& con, const Settings& s, const RunCounters& counters,
                    const DataSetTables& data, LocusFiles&) {
  migrate_letter_notice(con, s, counters);
  write_migrate(f, s, counters, data);
}

void dg2002_size_format(std::ostream& f, Console& con, const Settings& s, const RunCounters& counters,
                        const DataSetTables& data, LocusFiles&) {
  write_dg2002_size_based(f, s, dg2002_counts(con, s, counters, data));
}

void dg2002_count_format(std::ostream& f, Console& con, const Settings& s, const RunCounters& counters,
                         const DataSetTables& data, LocusFiles&) {
  write_dg2002_count_vectors(f, s, dg2002_counts(con, s, counters, data));
}

void vcf_samples_format(std::ostream& f, Console&, const Settings& s, const RunCounters& counters,
                        const DataSetTables& data, LocusFiles&) {
  write_vcf_samples(f, s, counters, data);
}

void tree_sequence_format(std::ostream& f, Console&, const Settings& s, const RunCounters& counters,
                          const DataSetTables& data, LocusFiles& loci) {
  loci.trees().write(f, s, counters, data, tree_sequence_timestamp());
}

void zero_state_warning(Console& con, const Settings& s, const RunCounters& counters) {
  genepop_zero_state_warning(con, s, counters);
}

std::string realised_immigration_name(const Settings& s, int rep) {
  return realised_immigration_file_name(s.genepop_base_name, rep);
}

std::string realised_displacement_name(const Settings& s, int rep) {
  return realised_displacement_file_name(s.genepop_base_name, rep);
}

bool wants_genepop(const Settings& s) { return s.genepop_output; }
bool wants_coordinates(const Settings& s) { return s.genepop_output && s.reference_table; }
bool wants_migrate(const Settings& s) { return s.migrate_output; }
bool wants_dg2002_sizes(const Settings& s) { return s.dg2002_output && !dg2002_count_vector_layout(s); }
bool wants_dg2002_counts(const Settings& s) { return s.dg2002_output && dg2002_count_vector_layout(s); }
bool wants_vcf(const Settings& s) { return s.vcf_output; }
bool wants_tree_sequence(const Settings& s) { return s.tree_sequence_output; }
bool wants_realised(const Settings& s) { return s.effective_dispersal; }

constexpr DataSetFileKind kGenepopFile{wants_genepop, genepop_file_name, kGenepop, genepop_format,
                                       zero_state_warning};
constexpr DataSetFileKind kCoordinatesFile{wants_coordinates, coordinates_file_name, kCoordinates,
                                           coordinates_format};
constexpr DataSetFileKind kMigrateFile{wants_migrate, migrate_file_name, kMigrate, migrate_format};
constexpr DataSetFileKind kDg2002SizeFile{wants_dg2002_sizes, dg2002_file_name, kDg2002Smm, dg2002_size_format};
constexpr DataSetFileKind kDg2002CountFile{wants_dg2002_counts, dg2002_file_name, kDg2002Kam,
                                           dg2002_count_format};
constexpr DataSetFileKind kVcfFile{wants_vcf, vcf_file_name, kVcf, nullptr, nullptr, true};
constexpr DataSetFileKind kVcfSamplesFile{wants_vcf, vcf_samples_file_name, kVcf, vcf_samples_format};
constexpr DataSetFileKind kTreeSequenceFile{wants_tree_sequence, tree_sequence_file_name, kTreeSequence,
                                            tree_sequence_format};

// Every file of a data set, in the order they are written.
constexpr DataSetFileKind kDataSetFileKinds[] = {
    kGenepopFile,
    kCoordinatesFile,
    kMigrateFile,
    kDg2002SizeFile,
    kDg2002CountFile,
    kVcfFile,
    kVcfSamplesFile,
    kTreeSequenceFile,
    {wants_realised, realised_immigration_name, kRealised, nullptr},
    {wants_realised, realised_displacement_name, kRealised, nullptr},
};

void write_kind(const DataSetFileKind& k, Console& con, const Settings& s, const RunCounters& counters,
                const DataSetTables& data, LocusFiles& loci, const fs::path& dir) {
  if (k.before != nullptr) k.before(con, s, counters);
  const fs::path path = in_dir(dir, k.name(s, counters.rep));
  if (k.streamed) {
    finish_or_stop(con, loci.vcf(), path, k.kind);
    return;
  }
  write_file(con, path, k.kind, [&](std::ofstream& f) { k.format(f, con, s, counters, data, loci); });
}

}  // namespace

void LocusFiles::start(Console& con, const Settings& s, const RunCounters& counters, const fs::path& dir) {
  vcf_.discard();
  vcf_on_ = wants_vcf(s);
  trees_on_ = wants_tree_sequence(s);
  vcf_header_written_ = false;
  if (vcf_on_) open_or_stop(con, vcf_, in_dir(dir, vcf_file_name(s, counters.rep)), kVcf);
  if (trees_on_) trees_.start(s, counters);
}

void LocusFiles::locus_accepted(const Settings& s, const RunCounters& counters, const DataSetTables& data,
                                const NodeTable& node_table, int locus) {
  if (vcf_on_) {
    // The header names the individuals by where they were sampled, which
    // the genealogy of the first locus places.
    if (!vcf_header_written_) write_vcf_header(vcf_, s, counters, data);
    vcf_header_written_ = true;
    write_vcf_locus(vcf_, s, counters, data, node_table, locus, vcf_scratch_);
  }
  if (trees_on_) trees_.add_locus(s, counters, data, node_table, locus);
}

void LocusFiles::discard() { vcf_.discard(); }

std::uint64_t LocusFiles::bytes() const { return trees_.bytes(); }

void write_data_set_file(DataSetFile which, Console& con, const Settings& s, const RunCounters& counters,
                         const DataSetTables& data, const fs::path& dir) {
  LocusFiles none;
  const auto write = [&](const DataSetFileKind& k) { write_kind(k, con, s, counters, data, none, dir); };
  switch (which) {
    case DataSetFile::Genepop: return write(kGenepopFile);
    case DataSetFile::Coordinates: return write(kCoordinatesFile);
    case DataSetFile::Migrate: return write(kMigrateFile);
    case DataSetFile::Dg2002:
      return write(dg2002_count_vector_layout(s) ? kDg2002CountFile : kDg2002SizeFile);
  }
}

std::vector<std::string> data_set_file_names(const Settings& s, int rep) {
  std::vector<std::string> names;
  for (const DataSetFileKind& k : kDataSetFileKinds)
    if (k.wanted(s)) names.push_back(k.name(s, rep));
  return names;
}

void write_data_set_files(Console& con, const Settings& s, const RunCounters& counters,
                          const DataSetTables& data, LocusFiles& loci, const fs::path& dir) {
  for (const DataSetFileKind& k : kDataSetFileKinds)
    if ((k.format != nullptr || k.streamed) && k.wanted(s)) write_kind(k, con, s, counters, data, loci, dir);
}

void write_realised_dispersal(const EmpiricalDispersal& ed, const std::string& genepop_base_name, int rep,
                              Console& con, const std::string& dir) {
  write_file(con, dir + realised_immigration_file_name(genepop_base_name, rep), kRealised,
             [&](std::ofstream& f) { write_realised_immigration(f, ed, RealisedScope::DataSet); });
  write_file(con, dir + realised_displacement_file_name(genepop_base_name, rep), kRealised,
             [&](std::ofstream& f) { write_realised_displacements(f, ed, RealisedScope::DataSet); });
}

void write_run_realised_dispersal(const EmpiricalDispersal& ed, Console& con, const std::string& dir) {
  write_file(con, dir + kMeanRealisedImmigrationFileName, kRealised,
             [&](std::ofstream& f) { write_realised_immigration(f, ed, RealisedScope::Run); });
  write_file(con, dir + kMeanRealisedDisplacementFileName, kRealised,
             [&](std::ofstream& f) { write_realised_displacements(f, ed, RealisedScope::Run); });
}

void write_html_report(Console& con, const fs::path& file, const HtmlReportData& data) {
  // The whole page is drawn before the file is opened.
  const std::string page = render_html_report(data);
  write_file(con, file, kHtmlReport, [&](std::ofstream& f) { f << page; });
}

void write_html_report(const fs::path& file, const HtmlReportData& data) {
  write_html_report(Console::standard(), file, data);
}

const char* run_file_name(RunFile file) { return run_file_kind(file).name; }

void KeptFile::open(Console& con) { open_or_stop(con, *this, file_name(), run_file_kind(file_).kind); }

bool KeptFile::open_quietly() {
  OutputFile::open(file_name(), run_file_kind(file_).kind.mode);
  return is_open();
}

void KeptFile::flush(Console& con) { flush_or_stop(con, *this, file_name()); }

void KeptFile::finish(Console& con) { finish_as(con, file_name()); }

void KeptFile::finish_as(Console& con, const char* name) {
  finish_or_stop(con, *this, name, run_file_kind(file_).kind);
}

void StatisticsFiles::finish(Console& con) {
  for (KeptFile* f : {&various, &id_prob, &iterative, &id_prob_tidy, &iterative_tidy, &various_tidy})
    if (f->is_open()) f->finish(con);
}

void write_run_file(Console& con, RunFile file, const std::function<void(std::ostream&)>& format) {
  const RunFileKind& k = run_file_kind(file);
  write_file(con, k.name, k.kind, [&](std::ofstream& f) { format(f); });
}

int probe_working_directory(std::string& probe) {
  probe = ".gridelle_write_probe_" + std::to_string(static_cast<long>(::getpid()));
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return errno;
  ::close(fd);
  ::unlink(probe.c_str());
  return 0;
}

bool copy_checked_file(const fs::path& from, const fs::path& to, std::error_code& ec,
                       const std::function<bool(const fs::path&)>& is_whole) {
  fs::copy_file(from, to, fs::copy_options::none, ec);
  if (!ec && is_whole(to)) return true;
  // A copy cut short does not stay under its name.
  std::error_code removed;
  fs::remove(to, removed);
  return false;
}

}  // namespace gridelle
