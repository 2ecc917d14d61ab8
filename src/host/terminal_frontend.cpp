#include "host/terminal_frontend.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include "host/pc_keys.h"
#include "host/terminal_codes.h"

namespace host {
namespace {

using namespace ansi;  // the control sequences by name (terminal_codes.h)
constexpr std::string_view kProbeAt = "\x1b[2;1H";           // CUP row 2, column 1
constexpr std::string_view kBoxHorizontal = "\xe2\x94\x80";  // U+2500, East Asian ambiguous

constexpr std::array<int, 4> kFlagSignals{SIGINT, SIGTERM, SIGHUP, SIGWINCH};
constexpr std::array<int, 4> kCrashSignals{SIGSEGV, SIGABRT, SIGBUS, SIGFPE};

// State reached from signal handlers and the atexit hook: one terminal is
// taken over at a time.
std::atomic<int> g_stop_signal{0};
std::atomic<bool> g_break{false};
std::atomic<bool> g_resized{false};
int g_wake_pipe[2] = {-1, -1};
int g_out_fd = -1, g_in_fd = -1;
termios g_saved_termios{};
volatile sig_atomic_t g_termios_saved = 0;
// The undo bytes in the order they are written (last change first), ready
// for the crash handler.
char g_crash_bytes[512];
volatile sig_atomic_t g_crash_len = 0;
struct sigaction g_old_actions[kFlagSignals.size() + kCrashSignals.size()];
std::vector<std::function<void()>> g_undo;
TerminalFrontend* g_active = nullptr;

void wake() {
  if (g_wake_pipe[1] >= 0) {
    char b = 1;
    ssize_t r = ::write(g_wake_pipe[1], &b, 1);
    (void)r;
  }
}

void on_flag_signal(int sig) {
  int saved_errno = errno;
  if (sig == SIGINT)
    g_break = true;
  else if (sig == SIGWINCH)
    g_resized = true;
  else
    g_stop_signal = sig;
  wake();
  errno = saved_errno;
}

// Only async-signal-safe calls: write, tcsetattr, sigaction, raise.
void on_crash_signal(int sig) {
  if (g_out_fd >= 0 && g_crash_len > 0) {
    ssize_t r = ::write(g_out_fd, g_crash_bytes, size_t(g_crash_len));
    (void)r;
  }
  if (g_termios_saved) tcsetattr(g_in_fd, TCSANOW, &g_saved_termios);
  for (size_t i = 0; i < kCrashSignals.size(); ++i) {
    if (kCrashSignals[i] == sig) sigaction(sig, &g_old_actions[kFlagSignals.size() + i], nullptr);
  }
  raise(sig);
}

void install(int sig, void (*handler)(int), struct sigaction* old) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(sig, &sa, old);
}

void write_fd(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(size_t(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, 100) <= 0) return;
    } else {
      return;  // the terminal is gone
    }
  }
}

void run_undo_stack() {
  g_crash_len = 0;
  while (!g_undo.empty()) {
    std::function<void()> undo = std::move(g_undo.back());
    g_undo.pop_back();
    undo();
  }
}

void at_exit_restore() { run_undo_stack(); }

int ms_until(TerminalFrontend::Clock::time_point deadline) {
  using namespace std::chrono;
  if (deadline == TerminalFrontend::Clock::time_point::max()) return -1;
  auto left = deadline - TerminalFrontend::Clock::now();
  if (left <= TerminalFrontend::Clock::duration::zero()) return 0;
  auto ms = duration_cast<milliseconds>(left + milliseconds(1) - nanoseconds(1)).count();
  return int(std::min<long long>(ms, 24LL * 3600 * 1000));
}

}  // namespace

bool TerminalFrontend::usable() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

std::unique_ptr<TerminalFrontend> TerminalFrontend::open(std::string& error) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    error = "--display=terminal needs standard input and output to be a terminal";
    return nullptr;
  }
  if (g_active != nullptr) {
    error = "the terminal is already in use by another terminal display";
    return nullptr;
  }
  std::unique_ptr<TerminalFrontend> t(new TerminalFrontend(STDIN_FILENO, STDOUT_FILENO));
  if (!t->take_over(error)) return nullptr;  // the destructor puts everything back
  return t;
}

TerminalFrontend::TerminalFrontend(int in_fd, int out_fd)
    : in_fd_(in_fd),
      out_fd_(out_fd),
      renderer_(colour_depth_from_env(std::getenv("COLORTERM"))),
      latest_(std::make_unique<TextFrame>()) {
  g_active = this;
  g_in_fd = in_fd;
  g_out_fd = out_fd;
}

TerminalFrontend::~TerminalFrontend() {
  restore();
  g_active = nullptr;
}

void TerminalFrontend::restore() {
  if (restored_) return;
  restored_ = true;
  run_undo_stack();
}

bool TerminalFrontend::take_over(std::string& error) {
  static bool at_exit_registered = false;
  if (!at_exit_registered) at_exit_registered = std::atexit(at_exit_restore) == 0;
  if (!install_signal_handlers(error) || !enter_raw_mode(error)) return false;
  push_undo_bytes(kAlternateScreenOn, kAlternateScreenOff);
  push_undo_bytes("", kSgrReset);
  push_undo_bytes(kCursorHide, kCursorShowDefault);
  push_undo_bytes(kAutoWrapOff, kAutoWrapOn);
  if (probe_ambiguous_wide()) {
    error =
        "this terminal draws box and shade characters double-width (East Asian ambiguous "
        "width set to wide); set ambiguous-width characters to narrow and start again";
    return false;
  }
  push_undo_bytes(kMouseOn, kMouseOff);
  query_size();
  return true;
}

// The self-pipe that wakes wait(), then the handlers, the old ones kept.
bool TerminalFrontend::install_signal_handlers(std::string& error) {
  if (::pipe2(g_wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = std::string("cannot create the wake-up pipe: ") + std::strerror(errno);
    return false;
  }
  g_undo.push_back([] {
    ::close(g_wake_pipe[0]);
    ::close(g_wake_pipe[1]);
    g_wake_pipe[0] = g_wake_pipe[1] = -1;
  });
  g_stop_signal = 0;
  g_break = false;
  g_resized = false;
  for (size_t i = 0; i < kFlagSignals.size(); ++i) {
    install(kFlagSignals[i], on_flag_signal, &g_old_actions[i]);
  }
  for (size_t i = 0; i < kCrashSignals.size(); ++i) {
    install(kCrashSignals[i], on_crash_signal, &g_old_actions[kFlagSignals.size() + i]);
  }
  g_undo.push_back([] {
    for (size_t i = 0; i < kFlagSignals.size(); ++i) {
      sigaction(kFlagSignals[i], &g_old_actions[i], nullptr);
    }
    for (size_t i = 0; i < kCrashSignals.size(); ++i) {
      sigaction(kCrashSignals[i], &g_old_actions[kFlagSignals.size() + i], nullptr);
    }
  });
  return true;
}

// Raw mode as cfmakeraw sets it: bytes as typed, no echo, no signals from
// keys, no output processing; a read returns after one byte.
bool TerminalFrontend::enter_raw_mode(std::string& error) {
  if (tcgetattr(in_fd_, &g_saved_termios) != 0) {
    error = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
    return false;
  }
  termios raw = g_saved_termios;
  raw.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~tcflag_t(OPOST);
  raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~tcflag_t(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(in_fd_, TCSAFLUSH, &raw) != 0) {
    error = std::string("cannot put the terminal into raw mode: ") + std::strerror(errno);
    return false;
  }
  g_termios_saved = 1;
  g_undo.push_back([fd = in_fd_] {
    tcsetattr(fd, TCSADRAIN, &g_saved_termios);
    g_termios_saved = 0;
  });
  return true;
}

// Writes the change now and keeps its undo for every way out, including
// the crash handler's prepared bytes (newest undo first).
void TerminalFrontend::push_undo_bytes(std::string_view enter, std::string_view undo) {
  write_all(enter);
  std::string bytes(undo);
  g_undo.push_back([fd = out_fd_, bytes] { write_fd(fd, bytes); });
  size_t old_len = size_t(g_crash_len);
  if (old_len + bytes.size() > sizeof g_crash_bytes) return;
  g_crash_len = 0;
  std::memmove(g_crash_bytes + bytes.size(), g_crash_bytes, old_len);
  std::memcpy(g_crash_bytes, bytes.data(), bytes.size());
  g_crash_len = sig_atomic_t(old_len + bytes.size());
}

// Writes one box-drawing character at column 1 and asks where the cursor
// went: column 3 means the terminal gives it two cells. No answer within
// the time-out counts as narrow.
bool TerminalFrontend::probe_ambiguous_wide() {
  std::string probe;
  probe += kProbeAt;
  probe += kBoxHorizontal;
  probe += kDeviceStatusReport;
  write_all(probe);
  auto deadline = Clock::now() + std::chrono::milliseconds(kProbeTimeoutMs);
  std::string got;
  while (true) {
    size_t esc = got.find("\x1b[2;");
    size_t end = esc == std::string::npos ? esc : got.find('R', esc);
    if (end != std::string::npos) {
      int col = std::atoi(got.c_str() + esc + 4);
      early_input_ = got.substr(0, esc) + got.substr(end + 1);
      write_all(std::string(kProbeAt) + std::string(kEraseLine));
      return col >= 3;
    }
    int timeout = ms_until(deadline);
    pollfd p{in_fd_, POLLIN, 0};
    if (timeout == 0 || ::poll(&p, 1, timeout) <= 0 || (p.revents & POLLIN) == 0) break;
    char buf[256];
    ssize_t n = ::read(in_fd_, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, size_t(n));
  }
  early_input_ = got;
  write_all(std::string(kProbeAt) + std::string(kEraseLine));
  return false;
}

void TerminalFrontend::query_size() {
  winsize ws{};
  if (ioctl(out_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    renderer_.set_terminal_size(ws.ws_col, ws.ws_row);
  }
  renderer_.invalidate();
  dirty_ = have_frame_;
}

bool TerminalFrontend::stop_requested() const { return hung_up_ || g_stop_signal != 0; }
int TerminalFrontend::stop_signal() const { return g_stop_signal; }

void TerminalFrontend::handle_signals(InputSink* input) {
  if (g_wake_pipe[0] >= 0) {
    char buf[64];
    while (::read(g_wake_pipe[0], buf, sizeof buf) > 0) {
    }
  }
  if (g_resized.exchange(false)) query_size();
  if (input != nullptr && g_break.exchange(false)) input->scan_codes(ctrl_break());
}

void TerminalFrontend::poll_input(InputSink& input) {
  handle_signals(&input);
  if (!early_input_.empty()) {
    std::string early = std::move(early_input_);
    early_input_.clear();
    input_.feed({reinterpret_cast<const uint8_t*>(early.data()), early.size()}, Clock::now(),
                input);
  }
  read_input(input);
  input_.expire(Clock::now(), input);
  flush_if_due(Clock::now());
}

void TerminalFrontend::read_input(InputSink& input) {
  // A bounded number of reads so a flood of input cannot starve the machine.
  for (int reads = 0; reads < 16 && !hung_up_; ++reads) {
    pollfd p{in_fd_, POLLIN, 0};
    int r = ::poll(&p, 1, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return;
    if ((p.revents & POLLIN) == 0) {
      hung_up_ = (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
      return;
    }
    uint8_t buf[4096];
    ssize_t n = ::read(in_fd_, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      hung_up_ = true;  // end of input: the terminal hung up
      return;
    }
    input_.feed({buf, size_t(n)}, Clock::now(), input);
  }
}

void TerminalFrontend::present(const TextFrame& frame) {
  *latest_ = frame;
  have_frame_ = true;
  dirty_ = true;
  flush_if_due(Clock::now());
}

void TerminalFrontend::flush_if_due(Clock::time_point now) {
  if (!dirty_ || now < next_frame_at_ || restored_) return;
  dirty_ = false;
  std::string bytes = renderer_.render(*latest_);
  if (bytes.empty()) return;
  write_all(bytes);
  next_frame_at_ = now + kFrameInterval;
}

TerminalFrontend::Clock::time_point TerminalFrontend::next_deadline() const {
  Clock::time_point d = input_.next_deadline();
  if (dirty_) d = std::min(d, next_frame_at_);
  return d;
}

void TerminalFrontend::wait(Clock::time_point deadline) {
  deadline = std::min(deadline, next_deadline());
  std::array<pollfd, 2> fds{{{g_wake_pipe[0], POLLIN, 0}, {in_fd_, POLLIN, 0}}};
  nfds_t count = hung_up_ || !early_input_.empty() ? 1 : 2;
  if (!early_input_.empty()) deadline = Clock::now();
  int r = ::poll(fds.data(), count, ms_until(deadline));
  if (r > 0 && count == 2 && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 &&
      (fds[1].revents & POLLIN) == 0) {
    hung_up_ = true;
  }
  handle_signals(nullptr);
  flush_if_due(Clock::now());
}

void TerminalFrontend::finish(const TextFrame& frame, int /*exit_code*/) {
  if (restored_) return;
  std::string page = renderer_.final_page(frame);
  restore();
  if (!hung_up_) write_fd(out_fd_, page);
}

void TerminalFrontend::write_all(std::string_view bytes) {
  if (hung_up_) return;
  write_fd(out_fd_, bytes);
}

}  // namespace host
