#include "host/pc/dos/dos_drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

#include "host/base/files/dir_lock.h"
#include "host/base/files/input_file.h"
#include "host/pc/process/signals.h"
#include "host/pc/process/undo_stack.h"
#include "pc/dos.h"

namespace host {

namespace {

constexpr std::string_view kPrivatePrefix = "velmar-dos-";
constexpr int kPrivateAttempts = 5;
constexpr int kLockPollMs = 50;

// "velmar-dos-PID-XXXXXX": the name mkdtemp gives a private drive.
bool is_private_drive_name(std::string_view name) {
  if (name.substr(0, kPrivatePrefix.size()) != kPrivatePrefix) return false;
  name.remove_prefix(kPrivatePrefix.size());
  const size_t dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos) return false;
  for (size_t i = 0; i < dash; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  }
  return dir_lock::is_temp_name(name, name.substr(0, dash + 1));
}

// The lock for a drive being chosen: false only when another process
// holds it. A file system without locks is used unlocked.
bool try_lock(int fd) { return dir_lock::lock_at_once(fd) || errno != EWOULDBLOCK; }

// The regular files in the directory `fd` and on its file system; nothing
// else (a file bind-mounted there stays).
void remove_regular_files(int fd) {
  struct stat here {};
  if (fstat(fd, &here) != 0) return;
  const int listing = ::dup(fd);
  DIR* inside = listing >= 0 ? fdopendir(listing) : nullptr;
  if (inside == nullptr) {
    if (listing >= 0) ::close(listing);
    return;
  }
  while (const dirent* e = readdir(inside)) {
    struct stat f {};
    if (fstatat(fd, e->d_name, &f, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(f.st_mode) &&
        !dir_lock::is_mount_point(fd, e->d_name, here.st_dev)) {
      ::unlinkat(fd, e->d_name, 0);
    }
  }
  closedir(inside);
}

// A drive left by a run that was killed (never one at a mount point:
// dir_lock): its regular files, then the directory, which stays if anything
// else is in it.
void remove_stale_drives(const std::string& base) {
  dir_lock::clear_leftovers(base, is_private_drive_name, [](int parent, const char* name, int fd) {
    remove_regular_files(fd);
    ::unlinkat(parent, name, AT_REMOVEDIR);
  });
}

void sleep_ms(int ms) {
  const timespec t{0, long(ms) * 1000000L};
  nanosleep(&t, nullptr);  // a signal ends it early
}

}  // namespace

std::unique_ptr<DosDrive> DosDrive::open(const std::string& dir, std::string& error) {
  std::unique_ptr<DosDrive> drive(new DosDrive());
  if (!(dir.empty() ? drive->make_private(error) : drive->use_chosen(dir, error))) return nullptr;
  drive->undo_mark_ = undo::size();
  if (!undo::push_call(undo::Owner::kDrive, remove_from_anywhere, drive.get())) {
    error = "too many things to undo at the end of the run";
    drive->remove_from_anywhere(drive.get());
    return nullptr;
  }
  return drive;
}

// A fresh directory, locked before anyone can take it for a stale one: a
// run clearing stale drives that got there first has it removed, or holds
// its lock, and a new one is made.
bool DosDrive::make_private(std::string& error) {
  const char* tmp = std::getenv("TMPDIR");
  const std::string base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  remove_stale_drives(base);
  for (int attempt = 0; attempt < kPrivateAttempts; ++attempt) {
    std::string pattern =
        base + "/" + std::string(kPrivatePrefix) + std::to_string(getpid()) + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      error = "cannot make a directory for the DOS drive under '" + escaped(base) +
              "': " + std::strerror(errno);
      return false;
    }
    int err = 0;
    fd_ = dir_lock::hold_new(pattern, err);
    if (fd_ >= 0) {
      path_ = pattern;
      made_ = true;  // mkdtemp makes it with mode 0700
      return true;
    }
    if (err != 0) {  // it cannot be held (too few descriptors): it goes again
      ::rmdir(pattern.c_str());
      error =
          "cannot open the DOS drive's directory '" + escaped(pattern) + "': " + std::strerror(err);
      return false;
    }
  }
  error = "cannot make a directory for the DOS drive under '" + escaped(base) +
          "': each one made was taken away at once";
  return false;
}

// DIR as it is, once no other run holds it.
bool DosDrive::use_chosen(const std::string& dir, std::string& error) {
  path_ = dir;
  fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) {
    error = "cannot use '" + escaped(dir) + "' as the DOS drive: " + std::strerror(errno);
    return false;
  }
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLockWaitMs);
  while (!try_lock(fd_)) {
    const bool waited_enough = std::chrono::steady_clock::now() >= give_up;
    // A stop or a break (SIGINT) gives up at once.
    if (waited_enough || signals::stop_signal() != 0 || signals::take_break()) {
      error = "the DOS drive '" + escaped(dir) + "' is in use by another run";
      if (waited_enough) error += " (waited " + std::to_string(kLockWaitMs / 1000) + " seconds)";
      ::close(fd_);
      fd_ = -1;
      return false;
    }
    sleep_ms(kLockPollMs);
  }
  return true;
}

DosDrive::~DosDrive() { remove(); }

void DosDrive::attach(pc::Dos& dos) {
  dos_ = &dos;
  dos.set_drive(fd_);
  dos.on_create([this](const std::string& name) { return note_created(name); });
  dos.on_remove([this](const std::string& name) { forget(name); });
}

void DosDrive::remove() {
  if (dos_ != nullptr) {  // the program's DOS has no drive any more
    dos_->set_drive(-1);
    dos_->on_create(nullptr);
    dos_->on_remove(nullptr);
    dos_ = nullptr;
  }
  if (fd_ < 0) return;
  undo::run_to(undo_mark_);  // runs remove_from_anywhere, the drive's entry
}

bool DosDrive::note_created(const std::string& name) {
  if (name.size() >= sizeof(Name)) return false;
  for (Name& slot : files_) {
    if (slot[0] == '\0') {
      Name n{};
      std::memcpy(n.data(), name.data(), name.size());
      slot = n;
      return true;
    }
  }
  return false;
}

void DosDrive::forget(const std::string& name) {
  for (Name& slot : files_) {
    if (name == slot.data()) slot[0] = '\0';
  }
}

// Only unlinkat, rmdir and close: this also runs from signal handlers.
void DosDrive::remove_from_anywhere(void* self) {
  auto* d = static_cast<DosDrive*>(self);
  if (d->fd_ < 0) return;
  for (Name& slot : d->files_) {
    if (slot[0] != '\0') ::unlinkat(d->fd_, slot.data(), 0);
    slot[0] = '\0';
  }
  // The directory goes while its lock is held, so no run clearing stale
  // drives meets it half removed.
  if (d->made_) ::rmdir(d->path_.c_str());
  d->made_ = false;
  ::close(d->fd_);
  d->fd_ = -1;
}

}  // namespace host
