#pragma once
// The file of a shard record (driver/shards.hpp tells what it holds). The
// record is written as the shard goes under its partial name, which is also
// the lock that keeps a second run from writing a record in the same folder
// at the same time; when it is whole it is written again from memory,
// flushed to the device and renamed onto its name, so that the record is
// either whole or absent. A file that cannot be opened or written stops the
// run (status 1) with "ecriture fichiers cannot open file: <name>" or
// "ecriture fichiers cannot write file: <name>".
#include <fstream>
#include <ostream>
#include <string>

#include "common/console.hpp"

namespace gridelle {

// Prints "ecriture fichiers cannot write file: <name>" and stops the run
// (status 1).
[[noreturn]] void record_not_written(Console& con, const char* name);

class ShardRecordFile {
 public:
  // `name`: the record; `part_name`: the record while it is written, and
  // the lock.
  ShardRecordFile(const char* name, const char* part_name) : name_(name), part_(part_name) {}
  ~ShardRecordFile() { release(true); }
  ShardRecordFile(const ShardRecordFile&) = delete;
  ShardRecordFile& operator=(const ShardRecordFile&) = delete;

  // Creates the partial record and locks it (the name checked to be still
  // the file locked, which a run that has just finished renames). Stops the
  // run when it cannot be opened (status 1) or when another run holds the
  // lock (status -1, with the line that says so).
  void lock(Console& con);
  // Opens the partial record for writing from its start, or releases the
  // lock and stops the run (status 1).
  void open(Console& con);
  std::ostream& stream() { return f_; }
  // Stops the run when anything written so far failed.
  void check_written(Console& con);
  // Closes the partial record and gives what it holds; stops the run when
  // it could not be written or read back.
  std::string close_and_read(Console& con);
  // The record as it stands, whole on the disk: `text` written to the
  // partial record, flushed to the device and renamed onto the record's
  // name.
  void publish(Console& con, const std::string& text);
  // Closes the file and the lock; the partial record is removed when
  // `remove_part`.
  void release(bool remove_part);

 private:
  const char* name_;
  const char* part_;
  std::ofstream f_;
  int lock_ = -1;  // the partial record, locked
};

}  // namespace gridelle
