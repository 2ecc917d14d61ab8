#pragma once
// The one stack of things to put back before the process goes: terminal
// modes and reset sequences, the DOS drive's removal. Every way out runs it
// newest first: the normal end (run_to), exit() and exceptions (the owners'
// destructors), and signals that end the process (run_all_from_signal).
//
// Entries are plain data in fixed storage, so a signal handler can run them
// with async-signal-safe calls only. A push that does not fit is refused
// (false) and nothing is dropped: the caller must not make the change.

#include <termios.h>

#include <cstddef>
#include <string_view>

namespace host::undo {

// Who pushed an entry: a suspend replays only the terminal's.
enum class Owner { kTerminal, kDrive };

inline constexpr size_t kMaxEntries = 32;
inline constexpr size_t kMaxBytes = 2048;

// Write `bytes` to `fd` (a terminal reset sequence). When a terminal takes
// nothing (see write_fully), the output it holds unshown is dropped
// (tcflush TCOFLUSH) and the bytes are written again, so they still reach
// it.
bool push_write(Owner owner, int fd, std::string_view bytes);
// Set the terminal on `fd` back to `modes`, at once: waiting for its output
// to drain could wait for ever on a terminal nobody reads.
bool push_termios(Owner owner, int fd, const termios& modes);
// Set the file status flags of `fd` back to `flags` (fcntl F_SETFL).
bool push_flags(Owner owner, int fd, int flags);
// Call `fn(arg)`; `fn` must use only async-signal-safe calls.
bool push_call(Owner owner, void (*fn)(void*), void* arg);

// The number of entries; a mark for run_to.
size_t size();
// Pops and runs the entries above `mark`, newest first.
void run_to(size_t mark);
// Runs every entry of `owner` above `mark`, newest first, without popping
// (a suspend gives the terminal back and keeps the entries for the end).
void replay(Owner owner, size_t mark);
// From a signal handler: runs every entry once, newest first.
void run_all_from_signal();

// How long write_fully waits for a non-blocking descriptor to take more.
inline constexpr int kStallMs = 100;

// Writes all of `bytes` to `fd` with async-signal-safe calls (retries on
// EINTR; on EAGAIN waits up to kStallMs for room); false when the
// descriptor is gone or took nothing for that long (a terminal nobody
// reads). After such a wait, writes to the same descriptor that find no
// room give up at once until it takes something again.
bool write_fully(int fd, std::string_view bytes);

}  // namespace host::undo
