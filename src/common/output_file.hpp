#pragma once
// An output file that is whole or absent. It is written under a temporary
// name in the folder of its final name and renamed onto the final name once
// complete, written out and closed: a run that is killed, stopped or fails
// leaves no file under a final name that is cut short, and a link or file
// already under the final name is replaced, never written through.
//
// The temporary is ".<name>.gridelle-<pid>.tmp", beside the final name. A
// temporary that a failed write leaves is removed at once (by commit, by
// discard or by the destructor); those of a process that was killed are
// removed by the next run in the folder (remove_dead_temporaries).
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace gridelle {

class OutputFile : public std::ofstream {
 public:
  // How commit ended.
  enum class Commit {
    Done,         // the file is in place under its final name
    WriteFailed,  // something written, or the close, failed (a full device)
    PlaceFailed,  // the final name could not be replaced (a folder there)
  };

  OutputFile() = default;
  // open(name, mode).
  explicit OutputFile(const std::filesystem::path& name,
                      std::ios::openmode mode = std::ios::out | std::ios::trunc);
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Removes the temporary of a file never committed.
  ~OutputFile() override;

  // Creates the temporary of `name` (a new file, never through a link) and
  // opens it; is_open() tells whether it could be, error() why not. A folder
  // under the final name is refused here rather than when the file is done.
  void open(const std::filesystem::path& name, std::ios::openmode mode = std::ios::out | std::ios::trunc);

  // Flushes and closes the temporary and, when everything reached it,
  // renames it onto the final name (commit) or onto `name` (commit_as).
  // Any failure removes the temporary.
  Commit commit();
  Commit commit_as(const std::filesystem::path& name);

  // Closes and removes the temporary, if any.
  void discard();

  // The final name, as given to open.
  const std::filesystem::path& name() const { return name_; }
  // The system's reason (an errno value) of the last failure, or 0.
  int error() const { return error_; }

 private:
  std::filesystem::path name_;       // the final name, as given (the working directory stays)
  std::filesystem::path temporary_;  // empty once committed or removed
  int error_ = 0;
};

// The temporary name of `name` for process `pid`: in the folder of `name`.
std::filesystem::path temporary_file_name(const std::filesystem::path& name, pid_t pid);

// Removes from `folder` the temporaries of processes that no longer run
// (those of a run killed before it could rename them). Returns how many were
// removed.
int remove_dead_temporaries(const std::filesystem::path& folder);

}  // namespace gridelle
