#pragma once
// The files of the whole run, opened here and nowhere else: each is a row of
// the file-kinds table in output_files.cpp, with its name, its open mode and
// the messages of its failures. A run-level file is written under its
// temporary name (common/output_file.hpp) and put in place when the run
// ends; one that cannot be written whole stops the run (status 1) and is
// left nowhere.
//
// This header needs nothing but the console, so that the statistics and the
// driver can hold the files without knowing the writers of output/.
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <system_error>
#include <utility>

#include "common/console.hpp"
#include "common/output_file.hpp"

namespace gridelle {

enum class RunFile {
  SimulPars,            // "simul_pars.txt", the run summary
  VariousStatistics,    // "Various_Statistics.txt", the run's means
  IterativeIdProb,      // "Iterative_IdProb.txt", identity by distance per data set
  IterativeStatistics,  // "Iterative_Statistics.txt", every per-locus statistic per data set
  ReferenceTable,       // "ReferenceTable.txt", one row per data set
  MatrixProbId,         // "Matrix_ProbId.txt", identity between deme pairs
  ObservedStatistics,   // "ObservedStatistics.txt", the statistics of a Genepop file
  IterativeIdProbTidy,      // "Iterative_IdProb.tidy.tsv", Iterative_IdProb.txt as a long table
  IterativeStatisticsTidy,  // "Iterative_Statistics.tidy.tsv", Iterative_Statistics.txt as a long table
  VariousStatisticsTidy,    // "Various_Statistics.tidy.tsv", the run's means as a long table
};

// The file's name, in the working directory.
const char* run_file_name(RunFile file);

// A run-level file kept open from its first line to the end of the run. It
// is a stream: the formatters write onto it as onto any std::ostream.
class KeptFile : public OutputFile {
 public:
  explicit KeptFile(RunFile file) : file_(file) {}
  KeptFile(KeptFile&& other) noexcept : OutputFile(std::move(other)), file_(other.file_) {}

  // Opens the file's temporary, or stops the run (status 1) with the file's
  // open message.
  void open(Console& con);
  // Opens the file's temporary; false when it cannot be (error() tells
  // why), for a caller that reports it in its own words.
  bool open_quietly();
  // Flushes what was written so far; a write that failed stops the run.
  void flush(Console& con);
  // Puts the file in place under its name (finish) or under `name`
  // (finish_as), or stops the run when it could not be written whole or
  // could not take the name. A file never opened stops the run as one not
  // written whole.
  void finish(Console& con);
  void finish_as(Console& con, const char* name);

  const char* file_name() const { return run_file_name(file_); }

 private:
  RunFile file_;
};

// The statistics files that stay open over the run, held by the run beside
// the statistics' data.
struct StatisticsFiles {
  KeptFile various{RunFile::VariousStatistics};
  KeptFile id_prob{RunFile::IterativeIdProb};
  KeptFile iterative{RunFile::IterativeStatistics};
  // Tidy_Statistics: the two tables above as long tab-separated tables.
  KeptFile id_prob_tidy{RunFile::IterativeIdProbTidy};
  KeptFile iterative_tidy{RunFile::IterativeStatisticsTidy};
  KeptFile various_tidy{RunFile::VariousStatisticsTidy};

  // Puts those open in place (the end of the run, or a stop by a signal
  // between data sets).
  void finish(Console& con);
};

// A run-level file written at once: opened, handed to `format`, put in
// place, with the file's messages when it cannot be.
void write_run_file(Console& con, RunFile file, const std::function<void(std::ostream&)>& format);

// Copies the file `from` to `to`, a name where no file is (a file of a
// data set into the merged folder), and checks the copy with `is_whole`.
// A copy that failed (`ec` tells why) or is not whole is removed: false.
bool copy_checked_file(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec,
                       const std::function<bool(const std::filesystem::path&)>& is_whole);

// Whether a file can be created in the working directory: a probe file,
// `probe` on return, created and removed at once. Returns 0, or the
// system's reason (an errno value).
int probe_working_directory(std::string& probe);

}  // namespace gridelle
