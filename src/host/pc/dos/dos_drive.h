#pragma once
// The directory the program's DOS drive is, for one run.
//
// By default a private directory made for the run (mkdtemp under $TMPDIR,
// else /tmp, mode 0700, named velmar-dos-PID-XXXXXX after the run's
// process), so instances never share a spool file and the reader's current
// directory is never written. With --dos-dir=DIR the drive is DIR, which
// must exist and is left in place.
//
// A run holds an exclusive lock (flock) on its drive's directory for as
// long as it lives; the kernel lets go of it however the process ends,
// SIGKILL included. A second run given the same DIR waits up to
// kLockWaitMs for the first, then gives up with a message. Before making a
// private directory a run removes those of earlier runs under the same
// folder that no process holds any more: only directories by the private
// drive's name and mode, owned by the same user, and in them only regular
// files.
//
// At the end of the run (remove(), the destructor, exit(), and every signal
// that ends the process, through the undo stack) the files the run made on
// the drive and still there are removed, then the directory if the run made
// it. Nothing else is touched.

#include <array>
#include <cstddef>
#include <memory>
#include <string>

namespace pc {
class Dos;
}

namespace host {

class DosDrive {
 public:
  // How many files of its own a run can have on the drive at once.
  static constexpr size_t kMaxFiles = 16;
  // How long a run waits for another that has the same --dos-dir.
  static constexpr int kLockWaitMs = 5000;

  // `dir` empty: a private directory. nullptr with `error` set when the
  // directory cannot be made, opened or locked.
  static std::unique_ptr<DosDrive> open(const std::string& dir, std::string& error);
  ~DosDrive();
  DosDrive(const DosDrive&) = delete;
  DosDrive& operator=(const DosDrive&) = delete;

  // Points `dos` at the drive and has it report the files it makes and
  // deletes.
  void attach(pc::Dos& dos);
  const std::string& path() const { return path_; }
  // Removes what the run made and leaves the DOS with no drive (once;
  // later calls do nothing).
  void remove();

 private:
  using Name = std::array<char, 16>;  // a DOS name (at most 12 characters) and its end

  DosDrive() = default;
  bool make_private(std::string& error);
  bool use_chosen(const std::string& dir, std::string& error);
  bool note_created(const std::string& name);
  void forget(const std::string& name);
  static void remove_from_anywhere(void* self);  // async-signal-safe

  std::string path_;
  pc::Dos* dos_ = nullptr;
  int fd_ = -1;  // the directory, locked
  bool made_ = false;
  size_t undo_mark_ = 0;
  std::array<Name, kMaxFiles> files_{};  // empty names are free slots
};

}  // namespace host
