#pragma once
// Data and statistics files that cannot be written completely (a full disk,
// a device error) stop the run with status 1 and the file's name, so that a
// truncated file is never left behind a run that ends as a success. Written
// through an OutputFile, such a file is not left at all.
#include <cstring>
#include <fstream>
#include <string>

#include "common/console.hpp"
#include "common/fatal.hpp"
#include "common/output_file.hpp"

namespace gridelle {

// Prints the file's name and raises FatalError(1).
[[noreturn]] inline void file_not_written(Console& con, const std::string& name) {
  con.error("cannot write the whole file: " + name + "\n");
  fatal(1, "cannot write " + name);
}

// For a file that stays open: flushes what was written so far and stops the
// run if any of it could not be written.
inline void flush_or_stop(Console& con, std::ofstream& f, const std::string& name) {
  f.flush();
  if (f.fail()) file_not_written(con, name);
}

// Closes the file and stops the run when anything written to it, or the
// close itself, failed. `close_error_line` first prints the writer's own
// "file close error." line.
inline void close_or_stop(Console& con, std::ofstream& f, const std::string& name,
                          bool close_error_line = false) {
  f.close();
  if (!f.fail()) return;
  if (close_error_line) con.error("file close error.\n");
  file_not_written(con, name);
}

// After OutputFile::commit: stops the run when the file could not be
// written whole (as close_or_stop) or could not take its final name.
inline void placed_or_stop(Console& con, const OutputFile& f, OutputFile::Commit done,
                           const std::string& name, bool close_error_line = false) {
  switch (done) {
    case OutputFile::Commit::Done: return;
    case OutputFile::Commit::WriteFailed:
      if (close_error_line) con.error("file close error.\n");
      file_not_written(con, name);
    case OutputFile::Commit::PlaceFailed:
      con.error("cannot put the file in place: " + name + " (" + std::strerror(f.error()) + ")\n");
      fatal(1, "cannot rename " + name);
  }
}

// Puts the file in place under its final name, or stops the run as above;
// a file that stops the run leaves no file under its name.
inline void close_or_stop(Console& con, OutputFile& f, const std::string& name,
                          bool close_error_line = false) {
  placed_or_stop(con, f, f.commit(), name, close_error_line);
}

}  // namespace gridelle
