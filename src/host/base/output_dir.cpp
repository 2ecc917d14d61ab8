#include "host/base/output_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "host/base/dir_lock.h"
#include "host/base/input_file.h"
#include "host/base/output_file.h"

namespace host {

namespace {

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

void remove_tree(const std::string& path) noexcept {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);  // links are removed, never followed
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
      result = refused(in_quotes(given) + " exists and is not empty (--force replaces it)");
      return nullptr;
    }
  } else if (errno != ENOENT) {
    result = failed("cannot use " + in_quotes(given) + ": " + std::strerror(errno));
    return nullptr;
  }
  std::unique_ptr<OutputDir> out(new OutputDir());
  out->dir_ = dir;
  out->replace_ = replace;
  // The folders of earlier exports to DIR that were killed before their
  // end (the lock went with the process), then one of our own, locked.
  const std::string prefix = "." + base + ".part-";
  dir_lock::clear_leftovers(
      parent, [&](std::string_view name) { return dir_lock::is_temp_name(name, prefix); },
      [&](int, const char* name, int) { remove_tree(parent + "/" + name); });
  for (int attempt = 0; attempt < kMakeAttempts; ++attempt) {
    std::string pattern = parent + "/" + prefix + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      result = failed("cannot make a folder beside " + in_quotes(given) + " in " +
                      in_quotes(parent) + ": " + std::strerror(errno));
      return nullptr;
    }
    out->lock_ = dir_lock::hold_new(pattern);
    if (out->lock_ >= 0) {
      out->temp_ = pattern;
      return out;
    }
  }
  result = failed("cannot make a folder beside " + in_quotes(given) + " in " + in_quotes(parent) +
                  ": each one made was taken away at once");
  return nullptr;
}

OutputDir::~OutputDir() { abandon(); }

std::string OutputDir::path_for(const std::string& relative, Result& result) {
  for (size_t at = relative.find('/'); at != std::string::npos; at = relative.find('/', at + 1)) {
    const std::string folder = temp_ + "/" + relative.substr(0, at);
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
      result = failed("cannot make " + in_quotes(dir_ + "/" + relative.substr(0, at)) + ": " +
                      std::strerror(errno));
      return {};
    }
  }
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
  if (::chmod(temp_.c_str(), folder_mode()) != 0 || !swap_into_place(result)) {
    if (result.failure == Failure::kNone) {
      result = failed("cannot finish " + in_quotes(dir_) + ": " + std::strerror(errno));
    }
    abandon();
    return false;
  }
  release();
  return true;
}

// An absent DIR is renamed onto; a folder there is exchanged with ours in
// one step, then removed from its new place. Where the file system cannot
// exchange, the old folder is moved aside first and put back if ours cannot
// follow it.
bool OutputDir::swap_into_place(Result& result) {
  struct stat st {};
  if (::lstat(dir_.c_str(), &st) != 0) {
    if (errno == ENOENT && ::rename(temp_.c_str(), dir_.c_str()) == 0) {
      temp_.clear();
      return true;
    }
    result = failed("cannot put the folder in place as " + in_quotes(dir_) + ": " +
                    std::strerror(errno));
    return false;
  }
  if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode)) {
    result = failed(in_quotes(dir_) + " was replaced by something else while it was written");
    return false;
  }
  if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, dir_.c_str(), RENAME_EXCHANGE) == 0) {
    remove_tree(temp_);  // now the old folder
    temp_.clear();
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) {
    result = failed("cannot put the folder in place as " + in_quotes(dir_) + ": " +
                    std::strerror(errno));
    return false;
  }
  std::string aside = temp_ + ".old";
  if (::rename(dir_.c_str(), aside.c_str()) != 0) {
    result = failed("cannot move the old " + in_quotes(dir_) + " aside: " + std::strerror(errno));
    return false;
  }
  if (::rename(temp_.c_str(), dir_.c_str()) != 0) {
    const int err = errno;
    ::rename(aside.c_str(), dir_.c_str());
    result =
        failed("cannot put the folder in place as " + in_quotes(dir_) + ": " + std::strerror(err));
    return false;
  }
  remove_tree(aside);
  temp_.clear();
  return true;
}

void OutputDir::abandon() noexcept {
  if (!temp_.empty()) remove_tree(temp_);
  temp_.clear();
  release();
}

void OutputDir::release() noexcept {
  if (lock_ >= 0) ::close(lock_);
  lock_ = -1;
}

}  // namespace host
