/*
 * Fills a partial file guarded by flock, then rewrites it from memory and renames it into place.
 * The calls run lock, open, writes to the stream, close_and_read, publish, release. Two handles
 * reach the partial file: the descriptor lock_ carries the lock and does the final rewrite, while
 * f_ takes the running output.
 */
#include "output/shard_record_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "common/fatal.hpp"

namespace gridelle {

namespace {

[[noreturn]] void cannot_open(Console& con, const char* name) {
  con.errorf("ecriture fichiers cannot open file: %s\n", name);
  fatal(1, std::string("cannot open ") + name);
}

}  // namespace

void record_not_written(Console& con, const char* name) {
  con.errorf("ecriture fichiers cannot write file: %s\n", name);
  fatal(1, std::string("cannot write ") + name);
}

void ShardRecordFile::lock(Console& con) {
  for (int attempt = 0; attempt < 8 && lock_ < 0; ++attempt) {
    // No O_TRUNC here: the file may still belong to a run that holds the lock.
    const int fd = ::open(part_, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) cannot_open(con, part_);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
      ::close(fd);
      con.errorf("\n(!) Another run is writing its shard record in this folder (%s is in use): run "
                 "each shard in a folder of its own\n",
                 part_);
      fatal(-1, "shard record: another run in this folder");
    }
    struct stat held {}, named {};
    // If the holder renamed the file between open and flock, this lock sits on the finished
    // record; differing inodes reveal that, and the next attempt opens the name afresh.
    if (::fstat(fd, &held) == 0 && ::stat(part_, &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino)
      lock_ = fd;
    else
      ::close(fd);
  }
  if (lock_ < 0) cannot_open(con, part_);
}

void ShardRecordFile::open(Console& con) {
  f_.open(part_, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!f_) {
    con.errorf("ecriture fichiers cannot open file: %s\n", part_);
    release(true);
    fatal(1, std::string("cannot open ") + part_);
  }
}

void ShardRecordFile::check_written(Console& con) {
  if (!f_) record_not_written(con, part_);
}

std::string ShardRecordFile::close_and_read(Console& con) {
  // An flock belongs to its own open file description, so closing f_ leaves lock_ locked.
  f_.close();
  if (f_.fail()) record_not_written(con, part_);
  std::ifstream in(part_, std::ios::binary);
  if (!in) record_not_written(con, part_);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void ShardRecordFile::publish(Console& con, const std::string& text) {
  const int fd = lock_;
  if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) record_not_written(con, part_);
  // write may take only part: of 10000 bytes, 4096 taken leaves 5904 to send from at = 4096.
  for (std::size_t at = 0; at < text.size();) {
    const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) record_not_written(con, part_);
    at += static_cast<std::size_t>(n);
  }
  // Data must reach the device before the rename, or a crash could leave the final name on an
  // incomplete record.
  if (::fsync(fd) != 0 || std::rename(part_, name_) != 0) record_not_written(con, name_);
  const int dir = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

void ShardRecordFile::release(bool remove_part) {
  if (f_.is_open()) f_.close();
  if (lock_ >= 0) {
    std::error_code ec;
    // Removed before the descriptor closes, while the lock is still held.
    if (remove_part) std::filesystem::remove(part_, ec);
    ::close(lock_);
    lock_ = -1;
  }
}

}  // namespace gridelle
