#include "host/base/files/export_manifest.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "host/base/files/dir_lock.h"

namespace host::export_manifest {

namespace {

// The names in the folder `fd` but "." and "..", in byte order; false when
// it cannot be read.
bool list(int fd, std::vector<std::string>& names) {
  const int listing = ::dup(fd);
  DIR* d = listing >= 0 ? ::fdopendir(listing) : nullptr;
  if (d == nullptr) {
    if (listing >= 0) ::close(listing);
    return false;
  }
  ::rewinddir(d);
  errno = 0;
  while (const dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
      names.emplace_back(e->d_name);
    }
  }
  const bool read_all = errno == 0;
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return read_all;
}

// The folder `name` of `parent` opened, when it is still the one `st` saw.
int open_folder(int parent, const char* name, const struct stat& st) {
  const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat opened {};
  if (fd >= 0 &&
      (::fstat(fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool is_manifest(const std::string& at, const std::string& name) {
  return at.empty() && name == kFileName;
}

Foreign foreign_in(int fd, const std::string& at, const Named& named) {
  struct stat here {};
  std::vector<std::string> names;
  if (::fstat(fd, &here) != 0 || !list(fd, names)) return {at, "cannot be read"};
  for (const std::string& name : names) {
    const std::string path = at + name;
    struct stat st {};
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return {path, "cannot be read"};
    if (dir_lock::is_mount_point(fd, name.c_str(), here.st_dev)) return {path, "is a mount point"};
    if (is_manifest(at, name)) {
      if (!S_ISREG(st.st_mode)) return {path, "is not a regular file"};
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      if (named.count(path + "/") == 0) return {path, "is not in the manifest"};
      const int sub = open_folder(fd, name.c_str(), st);
      if (sub < 0) return {path, "cannot be read"};
      Foreign inside = foreign_in(sub, path + "/", named);
      ::close(sub);
      if (!inside.path.empty()) return inside;
    } else if (named.count(path) == 0) {
      return {path, "is not in the manifest"};
    } else if (!S_ISREG(st.st_mode)) {
      return {path, "is not the regular file the manifest names"};
    }
  }
  return {};
}

std::string remove_in(int fd, const std::string& at, const Named& named) {
  struct stat here {};
  std::vector<std::string> names;
  if (::fstat(fd, &here) != 0 || !list(fd, names)) return at.empty() ? "." : at;
  std::string first_left;
  for (const std::string& name : names) {
    const std::string path = at + name;
    if (is_manifest(at, name)) continue;  // the last to go
    struct stat st {};
    bool removed = false;
    std::string left = path;
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        !dir_lock::is_mount_point(fd, name.c_str(), here.st_dev)) {
      if (S_ISDIR(st.st_mode) && named.count(path + "/") != 0) {
        if (const int sub = open_folder(fd, name.c_str(), st); sub >= 0) {
          if (st.st_uid == ::geteuid()) ::fchmod(sub, 0700);  // a read-only folder of ours
          left = remove_in(sub, path + "/", named);
          ::close(sub);
          removed = left.empty() && ::unlinkat(fd, name.c_str(), AT_REMOVEDIR) == 0;
          if (left.empty()) left = path;
        }
      } else if (S_ISREG(st.st_mode) && named.count(path) != 0) {
        removed = ::unlinkat(fd, name.c_str(), 0) == 0;
      }
    }
    if (!removed && first_left.empty()) first_left = left;
  }
  if (at.empty() && first_left.empty() && ::unlinkat(fd, kFileName, 0) != 0 && errno != ENOENT) {
    first_left = kFileName;
  }
  return first_left;
}

}  // namespace

bool is_listable(std::string_view relative) {
  if (relative.empty()) return false;
  for (const char c : relative) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  size_t start = 0;
  while (start <= relative.size()) {
    const size_t slash = std::min(relative.find('/', start), relative.size());
    const std::string_view part = relative.substr(start, slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = slash + 1;
  }
  return true;
}

bool read(int dir_fd, Named& named, std::string& error) {
  const int fd = ::openat(dir_fd, kFileName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    error = errno == ENOENT ? std::string("it has no ") + kFileName
                            : std::string("its ") + kFileName + " cannot be read (" +
                                  std::strerror(errno) + ")";
    return false;
  }
  std::string text;
  char buf[65536];
  ssize_t n = 0;
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  while (regular && text.size() <= kLargest && (n = ::read(fd, buf, sizeof buf)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text.append(buf, size_t(n));
  }
  ::close(fd);
  error = std::string("its ") + kFileName + " is not an export's manifest";
  if (!regular || n < 0 || text.size() > kLargest) return false;
  size_t at = text.find('\n');
  if (at == std::string::npos || std::string_view(text).substr(0, at) != kHeader) return false;
  for (size_t start = at + 1; start < text.size(); start = at + 1) {
    at = text.find('\n', start);
    if (at == std::string::npos) return false;  // every line ends
    std::string line = text.substr(start, at - start);
    const bool folder = !line.empty() && line.back() == '/';
    if (!is_listable(folder ? std::string_view(line).substr(0, line.size() - 1) : line)) {
      return false;
    }
    named.insert(std::move(line));
  }
  error.clear();
  return true;
}

Foreign first_not_named(int dir_fd, const Named& named) { return foreign_in(dir_fd, "", named); }

std::string remove_named(int dir_fd, const Named& named) { return remove_in(dir_fd, "", named); }

}  // namespace host::export_manifest
