#include "host/base/files/output_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/base/files/dir_lock.h"
#include "host/base/files/input_file.h"
#include "host/base/files/output_file.h"

namespace host {

namespace {

namespace manifest = export_manifest;

std::string in_quotes(const std::string& path) { return "'" + escaped(path) + "'"; }

OutputDir::Result refused(const std::string& message) {
  return {OutputDir::Failure::kRefused, message};
}
OutputDir::Result failed(const std::string& message) {
  return {OutputDir::Failure::kFailed, message};
}

// 0: empty, 1: holds something, -1 (errno set): cannot be read.
int holds_anything(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return -1;
  int result = 0;
  while (const dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
      result = 1;
      break;
    }
  }
  ::closedir(d);
  return result;
}

// The name without trailing slashes ("out/" is "out").
std::string without_trailing_slashes(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

// Attempts at a folder of our own, each made and then taken away at once
// by a run clearing leftovers, before giving up.
constexpr int kMakeAttempts = 5;

mode_t folder_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0777 & ~mask;
}

constexpr const char* kOnlyAnExport = "--force replaces only an earlier export";

// The path resolved (links, "..", the current folder), or empty.
std::string resolved(const char* path) {
  if (path == nullptr || *path == '\0') return {};
  char* r = ::realpath(path, nullptr);
  if (r == nullptr) return {};
  std::string out = r;
  std::free(r);
  return out;
}

// Whether the resolved `inner` is the resolved folder `outer` or inside it.
bool is_or_holds(const std::string& outer, const std::string& inner) {
  return !inner.empty() && (inner == outer || outer == "/" || inner.rfind(outer + "/", 0) == 0);
}

// Why the folder DIR may never be replaced, even when it looks like an
// earlier export; empty when it may.
std::string never_replaced(const std::string& dir, int parent_fd, const std::string& base) {
  const std::string real = resolved(dir.c_str());
  if (real.empty()) return std::string("cannot be resolved (") + std::strerror(errno) + ")";
  const std::string home = resolved(std::getenv("HOME"));
  if (real == home) return "is the home folder";
  if (is_or_holds(real, home)) return "holds the home folder";
  if (is_or_holds(real, resolved("."))) return "is the current folder or holds it";
  const char* tmp = std::getenv("TMPDIR");
  if (is_or_holds(real, resolved(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp"))) {
    return "holds the folder for temporary files";
  }
  struct stat parent {};
  if (::fstat(parent_fd, &parent) != 0 ||
      dir_lock::is_mount_point(parent_fd, base.c_str(), parent.st_dev)) {
    return "is a mount point";
  }
  return {};
}

// The line for a folder that is not replaced: why, and the first entry in
// it that the export did not make.
std::string not_an_export(const std::string& given, const std::string& why,
                          const manifest::Foreign& first) {
  std::string line = in_quotes(given) + " " + why;
  if (!first.path.empty()) line += ": " + in_quotes(given + "/" + first.path) + " " + first.why;
  return line + "; " + kOnlyAnExport;
}

// The folder `fd` (DIR as `given`) as --force finds it: empty when it is an
// earlier export, else the line that refuses it. `never` is a reason it
// is refused whatever it holds.
std::string export_check(int fd, const std::string& given, const std::string& never,
                         manifest::Named& named) {
  std::string why;
  const bool listed = manifest::read(fd, named, why);
  manifest::Foreign first = manifest::first_not_named(fd, named);
  if (!listed) first.why = "is not the export's";
  if (!never.empty()) return not_an_export(given, never, first);
  if (!listed) return not_an_export(given, "is not an earlier export (" + why + ")", first);
  if (!first.path.empty()) return not_an_export(given, "is not only an earlier export", first);
  return {};
}

// A folder by the temporary name that stays, and what in it stays.
std::string leftover_line(const std::string& path, const std::string& first_left) {
  return in_quotes(path) + " is left and could not be removed whole (" +
         in_quotes(path + "/" + first_left) + " stays); the next export to the folder tries again";
}

// Removes what the folder's own manifest names, then the folder; the line
// naming it when it stays.
std::string clear_by_manifest(int parent_fd, const std::string& parent, const char* name, int fd) {
  manifest::Named named;
  std::string why;
  std::string left;
  if (manifest::read(fd, named, why)) {
    left = manifest::remove_named(fd, named);
  } else {
    left = manifest::first_not_named(fd, {}).path;  // nothing is removed without a manifest
  }
  if (left.empty() && ::unlinkat(parent_fd, name, AT_REMOVEDIR) == 0) return {};
  if (left.empty()) left = ".";
  return leftover_line(parent + "/" + name, left);
}

}  // namespace

std::unique_ptr<OutputDir> OutputDir::open(const std::string& given, bool replace, Result& result) {
  result = {};
  const std::string dir = without_trailing_slashes(given);
  const size_t slash = dir.rfind('/');
  const std::string parent = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : dir.substr(0, slash);
  const std::string base = slash == std::string::npos ? dir : dir.substr(slash + 1);
  if (base.empty() || base == "." || base == "..") {
    result = refused(in_quotes(given) + " names no folder of its own; give the folder's name");
    return nullptr;
  }
  std::unique_ptr<OutputDir> out(new OutputDir());
  out->dir_ = dir;
  out->parent_ = parent;
  out->replace_ = replace;
  struct stat st {};
  if (::lstat(dir.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) {
      result = refused(in_quotes(given) + " is a symbolic link; nothing is written through one");
      return nullptr;
    }
    if (!S_ISDIR(st.st_mode)) {
      result = refused(in_quotes(given) + " exists and is not a folder");
      return nullptr;
    }
    const int holds = holds_anything(dir);
    if (holds < 0) {
      result = failed("cannot read the folder " + in_quotes(given) + ": " + std::strerror(errno));
      return nullptr;
    }
    if (holds > 0 && !replace) {
      result = refused(in_quotes(given) + " exists and is not empty (" + kOnlyAnExport + ")");
      return nullptr;
    }
    if (holds > 0) {
      const int parent_fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      std::string why;
      if (parent_fd < 0 || fd < 0) {
        why = "cannot read the folder " + in_quotes(given) + ": " + std::strerror(errno);
      } else {
        manifest::Named named;
        why = export_check(fd, given, never_replaced(dir, parent_fd, base), named);
      }
      if (parent_fd >= 0) ::close(parent_fd);
      if (fd >= 0) ::close(fd);
      if (!why.empty()) {
        result = refused(why);
        return nullptr;
      }
    }
    out->existed_ = true;
  } else if (errno != ENOENT) {
    result = failed("cannot use " + in_quotes(given) + ": " + std::strerror(errno));
    return nullptr;
  }
  if (!out->make_temp(parent, "." + base + ".part-", result)) return nullptr;
  return out;
}

// The folders of earlier exports to DIR that were killed before their end
// (the lock went with the process) or could not remove an old DIR whole,
// each cleared by its own manifest; then one of our own, locked, with its
// manifest begun.
bool OutputDir::make_temp(const std::string& parent, const std::string& prefix, Result& result) {
  dir_lock::clear_leftovers(
      parent, [&](std::string_view name) { return dir_lock::is_temp_name(name, prefix); },
      [&](int parent_fd, const char* name, int fd) {
        std::string line = clear_by_manifest(parent_fd, parent, name, fd);
        if (!line.empty()) leftovers_.push_back(std::move(line));
      },
      true);
  const std::string beside = "a folder beside " + in_quotes(dir_) + " in " + in_quotes(parent);
  for (int attempt = 0; attempt < kMakeAttempts; ++attempt) {
    std::string pattern = parent + "/" + prefix + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      result = failed("cannot make " + beside + ": " + std::strerror(errno));
      return false;
    }
    int err = 0;
    lock_ = dir_lock::hold_new(pattern, err);
    if (lock_ < 0 && err == 0) continue;  // taken by another run meanwhile
    if (lock_ >= 0) {
      manifest_ = ::openat(lock_, manifest::kFileName,
                           O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0666);
      if (manifest_ < 0) err = errno;
    }
    if (err != 0) {
      release();
      ::rmdir(pattern.c_str());
      result = failed("cannot make " + beside + ": " + std::strerror(err));
      return false;
    }
    temp_ = pattern;
    if (!note(std::string(manifest::kHeader), result)) {
      abandon();
      return false;
    }
    return true;
  }
  result = failed("cannot make " + beside + ": each one made was taken away at once");
  return false;
}

OutputDir::~OutputDir() { abandon(); }

bool OutputDir::note(const std::string& line, Result& result) {
  if (named_.count(line) != 0) return true;
  const std::string text = line + "\n";
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(manifest_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      result = failed("cannot write " + in_quotes(dir_ + "/" + manifest::kFileName) + ": " +
                      std::strerror(n < 0 ? errno : ENOSPC));
      return false;
    }
    done += size_t(n);
  }
  named_.insert(line);
  return true;
}

std::string OutputDir::path_for(const std::string& relative, Result& result) {
  if (!manifest::is_listable(relative) || relative == manifest::kFileName) {
    result = failed("cannot write " + in_quotes(dir_ + "/" + relative) +
                    ": not a name the export's manifest can hold");
    return {};
  }
  for (size_t at = relative.find('/'); at != std::string::npos; at = relative.find('/', at + 1)) {
    const std::string folder = relative.substr(0, at);
    if (!note(folder + "/", result)) return {};  // named before it is made
    if (::mkdir((temp_ + "/" + folder).c_str(), 0777) != 0 && errno != EEXIST) {
      result =
          failed("cannot make " + in_quotes(dir_ + "/" + folder) + ": " + std::strerror(errno));
      return {};
    }
  }
  if (!note(relative, result)) return {};
  return temp_ + "/" + relative;
}

bool OutputDir::write(const std::string& relative, std::span<const uint8_t> bytes, Result& result) {
  const std::string path = path_for(relative, result);
  if (path.empty()) return false;
  const std::string error = write_output_file(path, bytes);
  if (!error.empty()) result = failed(relabel(error));
  return error.empty();
}

bool OutputDir::write(const std::string& relative, const std::string& text, Result& result) {
  return write(relative, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
               result);
}

std::string OutputDir::relabel(const std::string& message) const {
  std::string out = message;
  for (const std::string& shown : {temp_, escaped(temp_)}) {
    for (size_t at = out.find(shown); !shown.empty() && at != std::string::npos;
         at = out.find(shown, at + dir_.size())) {
      out.replace(at, shown.size(), dir_);
    }
  }
  return out;
}

bool OutputDir::commit(Result& result) {
  if (temp_.empty()) return false;
  if (::close(manifest_) != 0) {
    manifest_ = -1;
    result = failed("cannot write " + in_quotes(dir_ + "/" + manifest::kFileName) + ": " +
                    std::strerror(errno));
  } else if (manifest_ = -1; ::chmod(temp_.c_str(), folder_mode()) != 0) {
    result = failed("cannot finish " + in_quotes(dir_) + ": " + std::strerror(errno));
  } else if (put_in_place(result)) {
    release();
    return true;
  }
  abandon();
  return false;
}

// An absent DIR is renamed onto without replacing anything that appeared
// meanwhile; an empty one by a rename, which the kernel lets replace only
// an empty folder. A DIR that holds files then is exchanged with ours when
// `replace` allows it.
bool OutputDir::put_in_place(Result& result) {
  int r = -1;
  if (!existed_) {
    r = ::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, dir_.c_str(), RENAME_NOREPLACE);
  }
  if (existed_ || (r != 0 && errno == EINVAL)) r = ::rename(temp_.c_str(), dir_.c_str());
  if (r == 0) {
    temp_.clear();
    return true;
  }
  if ((errno == EEXIST || errno == ENOTEMPTY) && replace_) return exchange(result);
  if (errno == EEXIST || errno == ENOTEMPTY) {
    result = refused(in_quotes(dir_) + " was made and filled while the export ran and is left as " +
                     "it is (" + kOnlyAnExport + ")");
  } else {
    result = failed("cannot put the folder in place as " + in_quotes(dir_) + ": " +
                    std::strerror(errno));
  }
  return false;
}

// Ours and DIR change places in one step; what came out is checked against
// its manifest again (it may have changed while the export ran) and
// removed by it, or put back.
bool OutputDir::exchange(Result& result) {
  if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, dir_.c_str(), RENAME_EXCHANGE) != 0) {
    result = failed("cannot put the folder in place as " + in_quotes(dir_) + ": " +
                    std::strerror(errno));
    return false;
  }
  const int old = ::open(temp_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  manifest::Named named;
  const std::string why = old < 0 ? std::string("cannot be read after the exchange")
                                  : export_check(old, dir_, {}, named);
  if (why.empty()) {
    dir_lock::lock_at_once(old);  // against a run clearing leftovers meanwhile
    std::string left = manifest::remove_named(old, named);
    ::close(old);
    if (left.empty() && ::rmdir(temp_.c_str()) != 0) left = ".";
    if (!left.empty()) leftovers_.push_back(leftover_line(temp_, left));
    temp_.clear();
    return true;
  }
  if (old >= 0) ::close(old);
  if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, dir_.c_str(), RENAME_EXCHANGE) != 0) {
    result = failed(in_quotes(dir_) + " changed while the export ran and could not be put back (" +
                    std::strerror(errno) + "); it is now " + in_quotes(temp_) +
                    ", and the export in its place");
    temp_.clear();  // not ours any more: nothing in it is touched
    return false;
  }
  result = refused(why);
  return false;
}

void OutputDir::abandon() noexcept {
  if (manifest_ >= 0) ::close(manifest_);
  manifest_ = -1;
  if (!temp_.empty() && lock_ >= 0) {
    std::string left = manifest::remove_named(lock_, named_);
    if (left.empty() && ::rmdir(temp_.c_str()) != 0) left = ".";
    try {
      if (!left.empty()) leftovers_.push_back(leftover_line(temp_, left));
    } catch (...) {  // no memory for the line: the next export names it
    }
  }
  temp_.clear();
  release();
}

void OutputDir::release() noexcept {
  if (lock_ >= 0) ::close(lock_);
  lock_ = -1;
}

}  // namespace host
