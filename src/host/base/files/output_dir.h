#pragma once
// A folder of outputs written whole or not at all (--export=DIR). Its files
// go into a fresh folder beside DIR (".NAME.part-XXXXXX" in the same parent,
// mode 0700 while it is written, and locked: dir_lock), which takes DIR's
// place in one rename when every file is written; until then DIR is as it
// was. Every file and folder made through path_for() and write() is named in
// the folder's manifest (export_manifest.h) before it is made, so whatever
// removes the folder later (a failure here, abandon(), a later export with
// `replace`, the clearing of a killed run's folder) removes what it names
// and nothing else.
//
// DIR itself must be absent or an empty folder. With `replace` it may also
// be an earlier export: a folder whose every entry its manifest names. Any
// other folder is refused before anything is written, and so are, with
// `replace`, the home folder, the current folder and every folder above
// them, one that holds the folder for temporary files, a mount point and one
// that holds one. A symbolic link, or a name that is not a folder, is
// refused always. The new folder takes DIR's place with RENAME_NOREPLACE
// (or, for an empty DIR, a rename, which replaces only an empty folder), so
// a folder that appeared meanwhile is never replaced; with `replace` a DIR
// that holds files is exchanged with it (RENAME_EXCHANGE), checked against
// its manifest again, and either removed by it or exchanged back.
//
// A folder by the temporary name that cannot be removed whole (a file that
// cannot be unlinked, something in it the manifest does not name) stays,
// and leftovers() names it; the next export to DIR removes what its
// manifest names, whatever the folder's mode, or names it again.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/base/files/export_manifest.h"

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
  // Removes the temporary folder and what it made there.
  void abandon() noexcept;
  // One line for each folder by the temporary name that this export could
  // not remove whole (an earlier DIR, a killed run's folder, its own).
  const std::vector<std::string>& leftovers() const { return leftovers_; }

  const std::string& dir() const { return dir_; }

 private:
  OutputDir() = default;
  bool make_temp(const std::string& parent, const std::string& prefix, Result& result);
  bool note(const std::string& line, Result& result);  // a manifest line, once
  bool put_in_place(Result& result);
  bool exchange(Result& result);
  void release() noexcept;  // the temporary folder's lock

  std::string dir_;     // DIR as given
  std::string parent_;  // the folder DIR is in
  std::string temp_;    // the folder being written
  bool replace_ = false;
  bool existed_ = false;  // DIR was an empty folder, or an earlier export, at open()
  int lock_ = -1;         // held on the temporary folder while it is written
  int manifest_ = -1;     // its manifest, open for appending
  export_manifest::Named named_;
  std::vector<std::string> leftovers_;
};

}  // namespace host
