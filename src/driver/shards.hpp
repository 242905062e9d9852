#pragma once
// Shards: a run of independent data sets split into ranges of data sets, each
// run on its own (--data-sets=A-B) in its own working directory, and merged
// afterwards (--merge OUTDIR DIR...) into the run-level files a single run
// would have written.
//
// A shard writes its per-data-set files as a whole run does, and the record
// "ShardRecord.txt": the settings (text and hash), its range, the lines the
// run-level files print about each of its data sets, its run sums, the size
// and SHA-256 of every file of its data sets, and last a seal, the SHA-256 of
// everything before it. Every floating-point value is written in
// hexadecimal, so it is read back exactly. The record is written under a
// temporary name and renamed when it is whole, so "ShardRecord.txt" is
// either a whole record or none.
#include <cstdint>
#include <string>
#include <vector>

#include "common/console.hpp"
#include "driver/independent.hpp"
#include "output/shard_record_file.hpp"
#include "settings/settings.hpp"

namespace gridelle {

inline constexpr const char* kShardRecordName = "ShardRecord.txt";
// The record while the run writes it; also the lock that keeps a second run
// from writing a record in the same folder at the same time.
inline constexpr const char* kShardRecordPartName = "ShardRecord.txt.part";

// Data sets first..last of the run (given: from --data-sets=A-B).
struct DataSetRange {
  bool given = false;
  int first = 0;
  int last = 0;
  // A-B with B = A - 1 holds no data set: what a split of the data sets into
  // more shards than there are gives the shards left over.
  bool empty() const { return given && last < first; }
};

// "--data-sets=A-B" with whole numbers 1 <= A <= B, or the empty range
// B = A - 1; false for another text.
bool parse_data_sets_option(const std::string& arg, DataSetRange& range);

// The ranges of data sets 1..data_set_count split into n shards as even as can be, in
// order (min(n, data_set_count) ranges, none empty).
std::vector<DataSetRange> shard_ranges(int data_set_count, int n);

// The settings lines the reader takes into account (blank and comment lines,
// and everything after EndOfSettings, left out; keywords in lower case; blanks
// at the ends of the value removed), without Parallel_Threads, which does not
// change what a run writes.
std::string canonical_settings(const std::string& settings_text);

// FNV-1a hash of the canonical settings and of the density matrix file (empty
// when no specific density design is used), as 16 hexadecimal digits.
std::string settings_hash(const std::string& settings_text, const std::string& density_text);

// Writes a shard record as the shard goes: the header at once, one entry per
// data set committed, the run sums, the files and the seal at the end, under
// kShardRecordPartName, renamed to kShardRecordName by finish.
class ShardRecordWriter {
 public:
  // Refuses (status 255), before anything is written, a run in a folder
  // whose record is another run's: one of other settings or another
  // Run_Number, or of data sets that do not begin at range.first or go
  // beyond range.last. The record of an earlier run of the same shard (the
  // same data sets, or the first ones of them when it was stopped) is
  // replaced when this one is finished. A second run writing a record in the
  // folder at the same time is refused too. The files of every data set
  // committed, data_set_file_names(*files), are listed with their sizes and
  // digests (none without `files`). A file that cannot be written is fatal
  // (status 1).
  ShardRecordWriter(Console& con, const std::string& settings_text, const std::string& density_text,
                    int data_set_count, const DataSetRange& range, const Settings* files = nullptr);
  ~ShardRecordWriter();
  ShardRecordWriter(const ShardRecordWriter&) = delete;
  ShardRecordWriter& operator=(const ShardRecordWriter&) = delete;
  // The name of the settings file, which the report page gives: written
  // after the header by a run with Html_Report=true.
  void settings_name(const std::string& name);
  void data_set(const DataSetLines& lines);
  void finish(const RunSums& sums);
  // A record cut short by a signal: the data sets committed, range.first to
  // `last`, become the record's range, so that it merges with the shard of
  // the data sets left.
  void finish(const RunSums& sums, int last);
  // The record is not wanted (nothing committed, or a failed run): the
  // record being written is removed, a record of an earlier run of the same
  // data sets is left as it is. (Also done when the writer goes out of scope
  // unfinished.)
  void discard();
  // A whole run at its normal end: the record being written and the record
  // of an earlier, stopped run of it are removed, its files now being whole.
  void remove_records();

 private:
  void close_lock();

  Console& con_;
  ShardRecordFile file_;  // kShardRecordPartName while it is written, locked
  DataSetRange range_;
  const Settings* files_ = nullptr;
  bool earlier_ = false;       // the folder held a record of an earlier run of these data sets
  bool done_ = false;
};

// A file of a data set as the shard wrote it.
struct ShardFile {
  int rep = 0;
  std::string name;
  std::uint64_t size = 0;
  std::string sha256;
};

struct ShardRecord {
  std::string path;
  std::string hash;
  int data_set_count = 0;
  int first = 0;
  int last = 0;
  std::string settings_text;
  std::string density_text;
  std::string settings_name;  // empty: not recorded
  std::vector<DataSetLines> lines;
  RunSums sums;
  std::vector<ShardFile> files;
};

// Reads the record at `path`; a missing or damaged record, one whose seal
// does not match its content, and one written before records were sealed
// (told with the command that runs the shard again) are fatal (status 1).
ShardRecord read_shard_record(Console& con, const std::string& path);

// True when the command line asks for a merge (first argument "--merge").
bool is_merge_command(int argc, char** argv);

// gridelle --merge OUTDIR DIR...: reads the record of every DIR (a directory
// holding ShardRecord.txt, or a record file), checks that the shards were
// made with the same settings and cover the data sets 1..Run_Number exactly
// once, checks every file of a data set against the size and SHA-256 its
// record gives, copies them into OUTDIR (each copy checked the same way; a
// shard's files are never moved or changed) and writes the run-level files
// there, so that OUTDIR holds the whole run. A folder without a record is left out, with a warning, when the
// others hold every data set. Every refusal is told before anything is
// written: data sets in no shard (with the ranges to run again), data sets
// in two, other settings, a damaged record, a file of a data set missing
// from its shard or not the file the shard wrote, a file of OUTDIR that
// differs from the shard's. Returns 0;
// refusals are fatal.
int merge_main(Console& con, int argc, char** argv);

}  // namespace gridelle
