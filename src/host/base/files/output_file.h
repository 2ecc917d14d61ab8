#pragma once
// A file the host writes for the person running it (--wav, --vgm,
// --snap-at-exit, the key script's snapshots and pictures). Every write, the
// flush and the close are checked; the first failure is kept and close()
// reports it, naming the file.
//
// A failed output is removed only when this run created it as a regular
// file under that very name and it is still that file (same device and
// inode): never a link, a device, a FIFO or a file that was there before.
// Writing through a link to a regular file is allowed; a failure then
// leaves the target, partly written, and the message names it.
//
// "-" is standard output (refused when that is a terminal). A pipe, a
// socket, a terminal or an appending file cannot be written out of order:
// seekable() says so, and the writers then write their files front to back.

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace host {

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // An output never finished by close() is unfinished: it is removed (if
  // this run created it).
  ~OutputFile() { abandon(); }

  // Creates or truncates the file: an error message, or empty.
  std::string open(const std::string& path);
  bool is_open() const { return file_ != nullptr; }
  // False when the file can only be written front to back (a pipe, ...).
  bool seekable() const { return seekable_; }
  void write(std::span<const uint8_t> bytes);
  // Moves to `offset` from the start (to patch a header) and back to the end.
  void seek(uint64_t offset);
  void seek_end();
  // Hands what is buffered to the system now.
  void flush();
  // The file's descriptor while it is open, else -1.
  int descriptor() const { return file_ != nullptr ? fileno(file_) : -1; }
  // No write, flush or seek has failed yet.
  bool ok() const { return file_ != nullptr && error_ == 0; }
  // Flushes and closes: an error message ("cannot write 'PATH': reason"),
  // or empty. Does nothing when not open.
  std::string close();
  // Closes without finishing, and removes the file if this run made it.
  void abandon() noexcept;

 private:
  void fail(int err);
  void remove_if_ours() noexcept;
  std::string failure_message() const;

  std::FILE* file_ = nullptr;
  std::string path_;
  bool created_ = false;  // this run made the regular file under path_
  bool regular_ = false;  // what was opened is a regular file
  bool seekable_ = false;
  dev_t device_ = 0;  // what was opened
  ino_t inode_ = 0;
  int error_ = 0;  // the first errno seen
};

// Writes the whole file at once: an error message, or empty.
std::string write_output_file(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace host
