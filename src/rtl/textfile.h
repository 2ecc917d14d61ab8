#pragma once
// Text files over DOS handles, with the run-time's reading rules:
//  - a line ends at a carriage return (0Dh), which is dropped together with
//    one line feed (0Ah) directly after it; a line feed on its own is an
//    ordinary byte of the line;
//  - at most 255 bytes of a line are kept, the rest up to its carriage
//    return is skipped;
//  - a Ctrl-Z (1Ah) ends the file: end of file is reached when no byte is
//    left or the next byte is 1Ah.
// Writeln ends a line with CR LF. File errors are never fatal: the failed
// operation sets the result IOResult returns (the DOS error code, or 101
// when a write was cut short by a full disk), and reads and writes on a file
// that could not be opened do nothing.

#include <array>
#include <cstdint>
#include <string_view>

#include "rtl/pstring.h"

namespace rtl {

struct Text {
  enum class Mode { kClosed, kInput, kOutput };
  PString<79> name;
  Mode mode = Mode::kClosed;
  uint16_t handle = 0;
  bool open_failed = false;
  std::array<uint8_t, 128> buffer{};
  uint16_t pos = 0, end = 0;  // input: next byte and fill; output: bytes waiting
};

void Assign(Text& f, std::string_view name);
void Rewrite(Text& f);  // create or truncate, for writing
void Reset(Text& f);    // open for reading
void Close(Text& f);
void Erase(Text& f);
void Write(Text& f, std::string_view s);
void Writeln(Text& f, std::string_view s = {});
void Readln(Text& f, String& s);
bool Eof(Text& f);
// The result of the last file operation (0 when it succeeded), then cleared.
int IOResult();

}  // namespace rtl
