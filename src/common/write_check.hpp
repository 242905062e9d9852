#pragma once
// Data and statistics files that cannot be written completely (a full disk,
// a device error) stop the run with status 1 and the file's name, so that a
// truncated file is never left behind a run that ends as a success.
#include <fstream>
#include <string>

#include "common/console.hpp"
#include "common/fatal.hpp"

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

}  // namespace gridelle
