#pragma once
// DOS services, interrupt 21h, over a drive that is one directory the host
// gives (set_drive; the host makes one for each run, host/pc/dos/dos_drive.h).
//
//   1Ah set DTA (DS:DX)            2Fh get DTA (ES:BX)
//   25h set vector AL to DS:DX     35h get vector AL into ES:BX
//   2Ch time: CH hour, CL minute, DH second, DL hundredths
//   30h version (5.0)
//   3Ch create or truncate DS:DX   3Dh open DS:DX, AL access mode
//   3Eh close BX    3Fh read BX, CX bytes to DS:DX    40h write (CX 0 truncates)
//   41h delete DS:DX               42h seek BX, AL origin, CX:DX offset
//   4Ch end the program with exit code AL
//   4Eh find first DS:DX with attribute CX into the DTA; 4Fh find next
// Errors come back with the carry set and the DOS error code in AX
// (2 file not found, 3 path not found, 4 too many open files, 5 access
// denied, 6 invalid handle, 12h no more files).
//
// Names are plain file names in the drive's directory, and a name with a
// directory part is refused. Until set_drive the drive is the process's
// current directory (the web edition's in-memory one, a test's own).
// No file is ever created, truncated or opened through a symbolic link, an
// existing file is truncated only when no other link shares it, and only
// regular files can be opened. A write that fills the disk returns fewer
// bytes than asked (no carry), as DOS does; a failed close sets the carry.
// Interrupt 23h's default ends the program with exit code 255.
//
// A DOS error code cannot say why the host refused (a full disk and a
// read-only file are both "access denied"): the first failed file
// operation since the program last created a file is kept with the host's
// reason, for the host to name when the program gives up on that file.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/memory.h"
#include "pc/registers.h"

namespace pc {

class Machine;

class Dos {
 public:
  // A file operation that failed, on the name the program gave.
  struct FileFailure {
    enum class Step { kFind, kCreate, kOpen, kRead, kWrite, kClose };
    Step step;
    std::string name;
    std::string cause;  // the host's reason; empty for a search that matched nothing
  };

  // The program segment prefix of the one program; its DTA is at offset 80h.
  static constexpr FarPtr kPsp{0x0000, 0x0060};

  Dos();
  ~Dos();
  void install(Machine& m);
  void service(Registers& r);
  // Text the program writes to handles 1 and 2 also goes here (the host
  // shows run-time errors with it).
  void set_console_echo(std::function<void(std::string_view)> echo) { echo_ = std::move(echo); }
  int open_files() const { return int(files_.size()); }
  // The first failure since the program last created a file (or since the
  // start, before its first create); none when everything since succeeded.
  const std::optional<FileFailure>& file_failure() const { return failure_; }
  // The directory the drive is, as a descriptor the caller keeps open.
  void set_drive(int dir_fd) { dir_ = dir_fd; }
  // Told the name of every file the program makes that was not there
  // before (false refuses it: the file is removed again and the create
  // fails), and of every file it deletes.
  void on_create(std::function<bool(const std::string&)> f) { on_create_ = std::move(f); }
  void on_remove(std::function<void(const std::string&)> f) { on_remove_ = std::move(f); }

 private:
  struct OpenFile {
    int fd;
    std::string name;  // as the program named it, for a failure's report
  };
  struct Found {
    std::vector<std::string> names;
    size_t next = 0;
    uint8_t attributes = 0;
  };

  std::string read_name(FarPtr at) const;
  void fail(Registers& r, uint16_t code);
  void note_failure(FileFailure::Step step, const std::string& name, std::string cause);
  void note_failure(FileFailure::Step step, const std::string& name, int err);
  void create(Registers& r);
  void open(Registers& r);
  void close(Registers& r);
  void read(Registers& r);
  void write(Registers& r);
  void remove(Registers& r);
  void seek(Registers& r);
  void find_first(Registers& r);
  void find_next(Registers& r);
  bool fill_dta(const std::string& name);
  void get_time(Registers& r);
  void terminate(int code);
  void console_write(std::string_view text);
  uint16_t add_handle(int fd, const std::string& name);

  Machine* m_ = nullptr;
  std::map<uint16_t, OpenFile> files_;  // by DOS handle
  std::optional<FileFailure> failure_;
  FarPtr dta_{0x0080, kPsp.seg};
  Found found_;
  std::function<void(std::string_view)> echo_;
  int dir_;
  std::function<bool(const std::string&)> on_create_;
  std::function<void(const std::string&)> on_remove_;
};

}  // namespace pc
