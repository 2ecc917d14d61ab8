#pragma once
// The sound files a signal that ends the process still finishes. A WAV or
// VGM writer whose file can be written out of order enters it here while
// it is open, with what its header needs, brought up to date each time its
// data has reached the file; the signal handlers (signals.h) call
// finish_all(), which patches the header after the data that reached the
// file and cuts off anything half written, with pwrite and ftruncate only.
//
// What the file then holds: a WAV file its samples up to the last patch
// (every half second of sound), without its tag; a VGM log its commands up
// to the last block written (every half second of the run), the end marker,
// its tag and its header. A file that can only be written front to back (a
// pipe) is not entered: what was written of it stays as it is.

#include <cstddef>
#include <cstdint>

namespace host::unfinished {

// What one open file needs to be finished from a signal handler. `body` is
// the bytes after the header that have reached the file; `samples` the
// VGM samples they cover. Both change only after the data is in the file.
struct Entry {
  void (*finish)(const Entry&) = nullptr;
  int fd = -1;
  volatile uint64_t body = 0;
  volatile uint64_t samples = 0;
  const uint8_t* tail = nullptr;  // bytes that follow the body (a VGM's tag)
  size_t tail_size = 0;
};

inline constexpr size_t kMaxFiles = 8;

// Enters `entry` (which must stay where it is until left); false when the
// table is full, and the file is then finished only by its own close.
bool enter(Entry* entry);
void leave(Entry* entry);
// From a signal handler: finishes every file entered.
void finish_all();

}  // namespace host::unfinished
