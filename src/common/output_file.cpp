#include "common/output_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>
#include <system_error>
#include <utility>

namespace gridelle {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kMark = ".gridelle-";
constexpr std::string_view kEnd = ".tmp";

// The process `pid` of a temporary's name, or 0 when the name is not that
// of a temporary.
pid_t temporary_pid(const std::string& file) {
  if (file.size() < 2 + kMark.size() + kEnd.size() || file.front() != '.' || !file.ends_with(kEnd)) return 0;
  const std::string_view head(file.data(), file.size() - kEnd.size());
  const std::size_t mark = head.rfind(kMark);
  if (mark == std::string_view::npos || mark < 2) return 0;
  const std::string_view digits = head.substr(mark + kMark.size());
  if (digits.empty() || digits.size() > 9) return 0;
  long pid = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  return static_cast<pid_t>(pid);
}

// A process that no longer runs on this machine (one of another user that
// runs still answers EPERM, and is left alone).
bool process_gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

fs::path temporary_file_name(const fs::path& name, pid_t pid) {
  std::string file(1, '.');
  file += name.filename().string();
  file += kMark;
  file += std::to_string(static_cast<long>(pid));
  file += kEnd;
  return name.parent_path() / file;
}

int remove_dead_temporaries(const fs::path& folder) {
  int removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const pid_t pid = temporary_pid(it->path().filename().string());
    if (pid <= 0 || pid == ::getpid() || !process_gone(pid)) continue;
    std::error_code gone;
    if (fs::remove(it->path(), gone)) ++removed;
  }
  return removed;
}

OutputFile::OutputFile(const fs::path& name, std::ios::openmode mode) { open(name, mode); }

OutputFile::OutputFile(OutputFile&& other) noexcept
    : std::ofstream(std::move(other)),
      name_(std::move(other.name_)),
      temporary_(std::exchange(other.temporary_, fs::path())),
      error_(other.error_) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    discard();
    std::ofstream::operator=(std::move(other));
    name_ = std::move(other.name_);
    temporary_ = std::exchange(other.temporary_, fs::path());
    error_ = other.error_;
  }
  return *this;
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::open(const fs::path& name, std::ios::openmode mode) {
  discard();
  clear();
  name_ = name;
  error_ = 0;
  const fs::path temporary = temporary_file_name(name_, ::getpid());

  struct stat st {};
  if (::lstat(name_.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    error_ = EISDIR;
    setstate(std::ios::failbit);
    return;
  }
  // A new file, never one reached through a link: a temporary of this
  // process id left by an earlier process is removed first.
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
  int fd = ::open(temporary.c_str(), flags, 0666);
  if (fd < 0 && errno == EEXIST && ::unlink(temporary.c_str()) == 0)
    fd = ::open(temporary.c_str(), flags, 0666);
  if (fd < 0) {
    error_ = errno;
    setstate(std::ios::failbit);
    return;
  }
  ::close(fd);
  temporary_ = temporary;
  errno = 0;
  std::ofstream::open(temporary_, mode);
  if (!is_open()) {
    error_ = errno != 0 ? errno : EIO;
    ::unlink(temporary_.c_str());
    temporary_.clear();
    setstate(std::ios::failbit);
  }
}

OutputFile::Commit OutputFile::commit() { return commit_as(name_); }

OutputFile::Commit OutputFile::commit_as(const fs::path& name) {
  if (temporary_.empty()) {
    if (error_ == 0) error_ = EBADF;
    return Commit::WriteFailed;
  }
  errno = 0;
  if (is_open()) close();
  if (fail()) {
    error_ = errno != 0 ? errno : EIO;
    discard();
    return Commit::WriteFailed;
  }
  if (::rename(temporary_.c_str(), name.c_str()) != 0) {
    error_ = errno;
    discard();
    return Commit::PlaceFailed;
  }
  temporary_.clear();
  return Commit::Done;
}

void OutputFile::discard() {
  if (is_open()) close();
  if (temporary_.empty()) return;
  ::unlink(temporary_.c_str());
  temporary_.clear();
}

}  // namespace gridelle
