#include "host/base/files/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "host/base/files/input_file.h"

namespace host {

namespace {

constexpr std::string_view kStandardOutput = "-";

std::string quoted(const std::string& path) {
  return path == kStandardOutput ? "standard output" : "'" + escaped(path) + "'";
}

// Opens `path` for writing: O_EXCL first, so that `created` tells a file
// this run made from one that was there (or a link). O_NONBLOCK keeps the
// open of a FIFO nobody reads from returning at once (ENXIO); writes block
// as usual afterwards.
int open_for_writing(const std::string& path, bool& created) {
  constexpr int kFlags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int fd = ::open(path.c_str(), kFlags | O_EXCL, 0666);
  created = fd >= 0;
  if (fd < 0 && errno == EEXIST) fd = ::open(path.c_str(), kFlags | O_TRUNC, 0666);
  if (fd >= 0) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  return fd;
}

}  // namespace

std::string OutputFile::open(const std::string& path) {
  close();
  path_ = path;
  error_ = 0;
  created_ = false;
  int fd = -1;
  if (path == kStandardOutput) {
    if (isatty(STDOUT_FILENO))
      return "will not write binary data to standard output: it is a terminal";
    fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return "cannot write to standard output: " + std::string(std::strerror(errno));
  } else {
    fd = open_for_writing(path, created_);
    if (fd < 0 && errno == ENXIO)
      return "cannot write " + quoted(path) + ": no program reads from it";
    if (fd < 0) return "cannot create " + quoted(path) + ": " + std::strerror(errno);
  }
  struct stat st {};
  if (fstat(fd, &st) == 0) {
    regular_ = S_ISREG(st.st_mode);
    device_ = st.st_dev;
    inode_ = st.st_ino;
  }
  const int flags = fcntl(fd, F_GETFL);
  seekable_ = ::lseek(fd, 0, SEEK_CUR) >= 0 && flags >= 0 && (flags & O_APPEND) == 0;
  file_ = fdopen(fd, "wb");
  if (file_ == nullptr) {
    const int err = errno;
    ::close(fd);
    remove_if_ours();
    return "cannot write " + quoted(path) + ": " + std::strerror(err);
  }
  return {};
}

void OutputFile::fail(int err) {
  if (error_ == 0) error_ = err != 0 ? err : EIO;
}

void OutputFile::write(std::span<const uint8_t> bytes) {
  if (file_ == nullptr || error_ != 0 || bytes.empty()) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) fail(errno);
}

void OutputFile::seek(uint64_t offset) {
  if (file_ == nullptr || error_ != 0) return;
  if (std::fseek(file_, long(offset), SEEK_SET) != 0) fail(errno);
}

void OutputFile::seek_end() {
  if (file_ == nullptr || error_ != 0) return;
  if (std::fseek(file_, 0, SEEK_END) != 0) fail(errno);
}

void OutputFile::flush() {
  if (file_ == nullptr || error_ != 0) return;
  if (std::fflush(file_) != 0) fail(errno);
}

std::string OutputFile::close() {
  if (file_ == nullptr) return {};
  if (error_ == 0 && std::fflush(file_) != 0) fail(errno);
  if (std::fclose(file_) != 0) fail(errno);
  file_ = nullptr;
  if (error_ == 0) return {};
  remove_if_ours();
  return failure_message();
}

void OutputFile::abandon() noexcept {
  if (file_ == nullptr) return;
  std::fclose(file_);
  file_ = nullptr;
  remove_if_ours();
}

// Only the regular file this run created under the name, and only while
// the name still leads to it.
void OutputFile::remove_if_ours() noexcept {
  if (!created_) return;
  created_ = false;
  struct stat st {};
  if (lstat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == device_ &&
      st.st_ino == inode_) {
    ::unlink(path_.c_str());
  }
}

// The reason, and where the part written stays when it was not removed:
// in a file that was there before, or the target of a link.
std::string OutputFile::failure_message() const {
  std::string message = "cannot write " + quoted(path_) + ": " + std::strerror(error_);
  struct stat st {};
  if (!regular_ || path_ == kStandardOutput || lstat(path_.c_str(), &st) != 0) return message;
  if (S_ISREG(st.st_mode)) {
    if (st.st_dev == device_ && st.st_ino == inode_) message += "; the part written stays in it";
    return message;
  }
  char target[PATH_MAX];
  if (S_ISLNK(st.st_mode) && realpath(path_.c_str(), target) != nullptr && stat(target, &st) == 0 &&
      st.st_dev == device_ && st.st_ino == inode_) {
    message += "; the part written stays in '" + escaped(target) + "'";
  }
  return message;
}

std::string write_output_file(const std::string& path, std::span<const uint8_t> bytes) {
  OutputFile out;
  std::string error = out.open(path);
  if (!error.empty()) return error;
  out.write(bytes);
  return out.close();
}

}  // namespace host
