#include "host/base/files/dir_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

namespace host::dir_lock {

namespace {

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void clear_if_leftover(int parent, dev_t parent_dev, const char* name, const Clear& clear,
                       bool any_mode) {
  struct stat st {};
  if (fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
      st.st_uid != geteuid() || (!any_mode && (st.st_mode & 07777) != 0700) ||
      is_mount_point(parent, name, parent_dev)) {
    return;
  }
  const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  struct stat opened {};
  if (fstat(fd, &opened) == 0 && same_file(st, opened) && lock_at_once(fd)) clear(parent, name, fd);
  ::close(fd);
}

}  // namespace

bool lock_at_once(int fd) {
  int r;
  while ((r = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  return r == 0;
}

int hold_new(const std::string& path, int& error) {
  error = 0;
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP) error = errno;
    return -1;
  }
  struct stat opened {
  }, named{};
  if ((lock_at_once(fd) || errno != EWOULDBLOCK) && fstat(fd, &opened) == 0 &&
      ::lstat(path.c_str(), &named) == 0 && same_file(opened, named)) {
    return fd;
  }
  ::close(fd);
  return -1;
}

bool is_mount_point(int parent_fd, const char* name, dev_t parent_dev) {
  struct statx sx {};
  if (statx(parent_fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BASIC_STATS, &sx) != 0) {
    return true;
  }
  if (makedev(sx.stx_dev_major, sx.stx_dev_minor) != parent_dev) return true;
  return (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
         (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

void clear_leftovers(const std::string& parent,
                     const std::function<bool(std::string_view)>& is_leftover_name,
                     const Clear& clear, bool any_mode) {
  DIR* dir = opendir(parent.c_str());
  if (dir == nullptr) return;
  struct stat here {};
  if (fstat(dirfd(dir), &here) == 0) {
    while (const dirent* e = readdir(dir)) {
      if (is_leftover_name(e->d_name)) {
        clear_if_leftover(dirfd(dir), here.st_dev, e->d_name, clear, any_mode);
      }
    }
  }
  closedir(dir);
}

bool is_temp_name(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + 6 || name.substr(0, prefix.size()) != prefix) return false;
  for (const char c : name.substr(prefix.size())) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace host::dir_lock
