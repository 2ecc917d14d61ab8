#include "host/pc/process/undo_stack.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace host::undo {

namespace {

enum class Kind { kWrite, kTermios, kFlags, kCall };

struct Entry {
  Kind kind = Kind::kCall;
  Owner owner = Owner::kTerminal;
  int fd = -1;
  int flags = 0;                  // kFlags
  size_t offset = 0, length = 0;  // kWrite: the bytes in g_bytes
  termios modes{};
  void (*fn)(void*) = nullptr;
  void* arg = nullptr;
};

// An entry of `kind` for `owner` and `fd`; the push fills in the rest.
Entry entry(Kind kind, Owner owner, int fd) {
  Entry e;
  e.kind = kind;
  e.owner = owner;
  e.fd = fd;
  return e;
}

std::array<Entry, kMaxEntries> g_entries;
char g_bytes[kMaxBytes];
// Entries below g_count are live. Written last on a push and first on a
// pop, so a signal handler always sees complete entries.
volatile sig_atomic_t g_count = 0;

size_t bytes_in_use() {
  const size_t n = size_t(g_count);
  for (size_t i = n; i > 0; --i) {
    const Entry& e = g_entries[i - 1];
    if (e.kind == Kind::kWrite) return e.offset + e.length;
  }
  return 0;
}

bool push(const Entry& e) {
  const size_t n = size_t(g_count);
  if (n == kMaxEntries) return false;
  g_entries[n] = e;
  g_count = sig_atomic_t(n + 1);
  return true;
}

void run(const Entry& e) {
  switch (e.kind) {
    case Kind::kWrite: {
      const std::string_view bytes(g_bytes + e.offset, e.length);
      // A terminal nobody reads still holds the last frame: what it has
      // not shown is dropped, so the sequences that put it back go out.
      if (!write_fully(e.fd, bytes) && isatty(e.fd)) {
        tcflush(e.fd, TCOFLUSH);
        write_fully(e.fd, bytes);
      }
      break;
    }
    case Kind::kTermios:
      tcsetattr(e.fd, TCSANOW, &e.modes);
      break;
    case Kind::kFlags:
      fcntl(e.fd, F_SETFL, e.flags);
      break;
    case Kind::kCall:
      e.fn(e.arg);
      break;
  }
}

}  // namespace

namespace {
// The descriptor that last took nothing for kStallMs: later writes to it do
// not wait again until it takes something, so the end of a run on a
// terminal nobody reads costs one wait, not one for each entry.
volatile sig_atomic_t g_stalled_fd = -1;
}  // namespace

bool write_fully(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(size_t(n));
      if (g_stalled_fd == fd) g_stalled_fd = -1;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      if (g_stalled_fd == fd) return false;
      pollfd p{fd, POLLOUT, 0};
      const int ready = ::poll(&p, 1, kStallMs);
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) g_stalled_fd = fd;
      if (ready <= 0) return false;
    } else {
      return false;
    }
  }
  return true;
}

bool push_write(Owner owner, int fd, std::string_view bytes) {
  const size_t at = bytes_in_use();
  if (bytes.size() > kMaxBytes - at) return false;
  std::memcpy(g_bytes + at, bytes.data(), bytes.size());
  Entry e = entry(Kind::kWrite, owner, fd);
  e.offset = at;
  e.length = bytes.size();
  return push(e);
}

bool push_termios(Owner owner, int fd, const termios& modes) {
  Entry e = entry(Kind::kTermios, owner, fd);
  e.modes = modes;
  return push(e);
}

bool push_flags(Owner owner, int fd, int flags) {
  Entry e = entry(Kind::kFlags, owner, fd);
  e.flags = flags;
  return push(e);
}

bool push_call(Owner owner, void (*fn)(void*), void* arg) {
  Entry e = entry(Kind::kCall, owner, -1);
  e.fn = fn;
  e.arg = arg;
  return push(e);
}

size_t size() { return size_t(g_count); }

void run_to(size_t mark) {
  while (size_t(g_count) > mark) {
    const size_t top = size_t(g_count) - 1;
    g_count = sig_atomic_t(top);  // popped before it runs: it runs once
    run(g_entries[top]);
  }
}

void replay(Owner owner, size_t mark) {
  for (size_t i = size_t(g_count); i > mark; --i) {
    if (g_entries[i - 1].owner == owner) run(g_entries[i - 1]);
  }
}

void run_all_from_signal() { run_to(0); }

}  // namespace host::undo
