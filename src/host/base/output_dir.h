#pragma once
// A folder of outputs written whole or not at all (--export=DIR). Its files
// go into a fresh folder beside DIR (".NAME.part-XXXXXX" in the same parent,
// mode 0700 while it is written, and locked: dir_lock), which takes DIR's
// place in one rename when every file is written; until then DIR is as it
// was, and a failure or an abandoned folder removes the temporary one with
// all it holds. The temporary folder of a run that was killed is removed by
// the next export to DIR.
//
// DIR itself must be absent or an empty folder; a folder that holds
// anything is replaced only when `replace` is given (the old one is then
// swapped out atomically and removed after). A symbolic link, or a name that
// is not a folder, is refused either way: nothing is written through it.
// Nothing outside DIR and the temporary folder is ever written or removed.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace host {

class OutputDir {
 public:
  enum class Failure {
    kNone,
    kRefused,  // DIR is not a folder that may be written (a usage error)
    kFailed,   // the folder or a file in it could not be written
  };
  struct Result {
    Failure failure = Failure::kNone;
    std::string message;  // one line naming DIR and the reason
  };

  // Checks DIR and makes the temporary folder; nullptr with `result` set
  // when DIR is refused or the folder cannot be made.
  static std::unique_ptr<OutputDir> open(const std::string& dir, bool replace, Result& result);
  ~OutputDir();  // abandons a folder not committed
  OutputDir(const OutputDir&) = delete;
  OutputDir& operator=(const OutputDir&) = delete;

  // The path to write `relative` ("items/razorcd.png") at, its folders
  // made; empty with `result` set when a folder cannot be made.
  std::string path_for(const std::string& relative, Result& result);
  // Writes a whole file; false with `result` set.
  bool write(const std::string& relative, std::span<const uint8_t> bytes, Result& result);
  bool write(const std::string& relative, const std::string& text, Result& result);
  // A message about a file in the temporary folder, with DIR named
  // instead of the temporary folder.
  std::string relabel(const std::string& message) const;
  // Puts the folder in DIR's place. False with `result` set when that
  // fails; DIR is then as it was and the folder removed.
  bool commit(Result& result);
  // Removes the temporary folder and everything in it.
  void abandon() noexcept;

  const std::string& dir() const { return dir_; }

 private:
  OutputDir() = default;
  bool swap_into_place(Result& result);
  void release() noexcept;  // the temporary folder's lock

  std::string dir_;   // DIR as given
  std::string temp_;  // the folder being written
  bool replace_ = false;
  int lock_ = -1;  // held on the temporary folder while it is written
};

}  // namespace host
