#include "host/pc/terminal/terminal_frontend.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include "host/base/picture/frame_change.h"
#include "host/pc/input/pc_keys.h"
#include "host/pc/process/signals.h"
#include "host/pc/process/undo_stack.h"
#include "host/pc/terminal/terminal_codes.h"

namespace host {
namespace {

using namespace ansi;  // the control sequences by name (terminal_codes.h)
constexpr std::string_view kProbeAt = "\x1b[2;1H";           // CUP row 2, column 1
constexpr std::string_view kBoxHorizontal = "\xe2\x94\x80";  // U+2500, East Asian ambiguous
constexpr uint8_t kCtrlZ = 0x1A;

TerminalFrontend* g_active = nullptr;

int ms_until(TerminalFrontend::Clock::time_point deadline) {
  using namespace std::chrono;
  if (deadline == TerminalFrontend::Clock::time_point::max()) return -1;
  auto left = deadline - TerminalFrontend::Clock::now();
  if (left <= TerminalFrontend::Clock::duration::zero()) return 0;
  auto ms = duration_cast<milliseconds>(left + milliseconds(1) - nanoseconds(1)).count();
  return int(std::min<long long>(ms, 24LL * 3600 * 1000));
}

size_t digits_at(std::string_view s, size_t at, size_t most, bool hex) {
  size_t n = 0;
  while (at + n < s.size() && n < most &&
         (hex ? std::isxdigit(uint8_t(s[at + n])) : std::isdigit(uint8_t(s[at + n]))))
    ++n;
  return n;
}

// The length of a cursor report for row 2 at `at` (ESC [ 2 ; col R), or 0;
// its column in `column`.
size_t cursor_report_at(std::string_view s, size_t at, int& column) {
  constexpr std::string_view kHead = "\x1b[2;";
  if (s.substr(at, kHead.size()) != kHead) return 0;
  const size_t n = digits_at(s, at + kHead.size(), 3, false);
  const size_t end = at + kHead.size() + n;
  if (n == 0 || end >= s.size() || s[end] != 'R') return 0;
  column = std::atoi(std::string(s.substr(at + kHead.size(), n)).c_str());
  return end + 1 - at;
}

// The length of a reply telling colour 0 at `at`, or 0.
size_t colour_reply_at(std::string_view s, size_t at) {
  constexpr std::string_view kHead = "\x1b]4;0;rgb:";
  if (s.substr(at, kHead.size()) != kHead) return 0;
  size_t i = at + kHead.size();
  for (int part = 0; part < 3; ++part) {
    const size_t n = digits_at(s, i, 4, true);
    if (n == 0) return 0;
    i += n;
    if (part < 2) {
      if (i >= s.size() || s[i] != '/') return 0;
      ++i;
    }
  }
  if (s.substr(i, 1) == "\x07") return i + 1 - at;
  if (s.substr(i, 2) == "\x1b\\") return i + 2 - at;
  return 0;
}

}  // namespace

std::optional<ProbeReply> find_probe_reply(std::string_view got) {
  for (size_t esc = got.find('\x1b'); esc != std::string_view::npos;
       esc = got.find('\x1b', esc + 1)) {
    ProbeReply reply;
    const size_t report = cursor_report_at(got, esc, reply.column);
    if (report == 0) continue;
    std::string before(got.substr(0, esc));
    for (size_t c = before.find('\x1b'); c != std::string::npos; c = before.find('\x1b', c + 1)) {
      if (const size_t told = colour_reply_at(before, c); told != 0) {
        reply.colour_told = true;
        before.erase(c, told);
        break;
      }
    }
    reply.rest = before + std::string(got.substr(esc + report));
    return reply;
  }
  return std::nullopt;
}

std::string unaddressable_terminal(const char* term) {
  if (term == nullptr || *term == '\0')
    return "needs a terminal that can address the cursor; TERM is not set";
  if (std::string_view(term) == "dumb")
    return "needs a terminal that can address the cursor; TERM is dumb";
  return {};
}

bool TerminalFrontend::usable() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

std::unique_ptr<TerminalFrontend> TerminalFrontend::open(std::string& error, Charset charset) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    error = "--display=terminal needs standard input and output to be a terminal";
    return nullptr;
  }
  if (const std::string why = unaddressable_terminal(std::getenv("TERM")); !why.empty()) {
    error = why;
    return nullptr;
  }
  if (g_active != nullptr) {
    error = "the terminal is already in use by another terminal display";
    return nullptr;
  }
  const TerminalCaps caps =
      detect_terminal_caps(std::getenv("TERM"), std::getenv("COLORTERM"), charset);
  std::unique_ptr<TerminalFrontend> t(new TerminalFrontend(STDIN_FILENO, caps));
  if (!t->take_over(error)) return nullptr;  // the destructor puts everything back
  return t;
}

TerminalFrontend::TerminalFrontend(int in_fd, const TerminalCaps& caps)
    : in_fd_(in_fd), caps_(caps), renderer_(caps), latest_(std::make_unique<TextFrame>()) {
  g_active = this;
}

TerminalFrontend::~TerminalFrontend() {
  restore();
  if (own_out_fd_) ::close(out_fd_);
  g_active = nullptr;
}

void TerminalFrontend::restore() {
  if (restored_) return;
  restored_ = true;
  undo::run_to(undo_mark_);
}

int open_terminal_nonblocking(int fd) {
  char name[256];
  if (ttyname_r(fd, name, sizeof name) != 0) return -1;
  const int own = ::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (own >= 0 && !isatty(own)) {
    ::close(own);
    return -1;
  }
  return own;
}

// The terminal on standard output opened again, non-blocking. When it
// cannot be, standard output itself is made non-blocking, with its flags on
// the undo stack.
bool TerminalFrontend::open_output(std::string& error) {
  out_fd_ = open_terminal_nonblocking(STDOUT_FILENO);
  if (out_fd_ >= 0) {
    own_out_fd_ = true;
    return true;
  }
  out_fd_ = STDOUT_FILENO;
  shared_flags_ = fcntl(out_fd_, F_GETFL);
  if (shared_flags_ < 0 || !undo::push_flags(undo::Owner::kTerminal, out_fd_, shared_flags_)) {
    error = "cannot set up the terminal's output";
    return false;
  }
  fcntl(out_fd_, F_SETFL, shared_flags_ | O_NONBLOCK);
  return true;
}

bool TerminalFrontend::take_over(std::string& error) {
  signals::install();
  undo_mark_ = undo::size();
  if (!open_output(error) || !enter_raw_mode(error)) return false;
  if (!push_undo_bytes(kAlternateScreenOn, kAlternateScreenOff, error) ||
      !push_undo_bytes("", kSgrReset, error) ||
      !push_undo_bytes(kCursorHide, kCursorShowDefault, error) ||
      !push_undo_bytes(kAutoWrapOff, kAutoWrapOn, error) ||
      (!caps_.exit_acs.empty() && !push_undo_bytes(caps_.enable_acs, caps_.exit_acs, error))) {
    return false;
  }
  const ProbeAnswers answers = probe();
  if (answers.wide) {
    error =
        "this terminal draws box and shade characters double-width (East Asian ambiguous "
        "width set to wide); set ambiguous-width characters to narrow and start again";
    return false;
  }
  if (answers.palette) {
    if (!push_undo_bytes("", kOscResetColours, error)) return false;
    renderer_.use_palette(true);
  }
  if (!push_undo_bytes(kMouseOn, kMouseOff, error)) return false;
  query_size();
  return true;
}

// Raw mode as cfmakeraw sets it: bytes as typed, no echo, no signals from
// keys, no output processing; a read returns after one byte.
bool TerminalFrontend::enter_raw_mode(std::string& error) {
  termios saved{};
  if (tcgetattr(in_fd_, &saved) != 0) {
    error = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
    return false;
  }
  if (!undo::push_termios(undo::Owner::kTerminal, in_fd_, saved)) {
    error = "too many terminal changes to undo";
    return false;
  }
  termios& raw = raw_modes_;
  raw = saved;
  raw.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~tcflag_t(OPOST);
  raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~tcflag_t(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // Input typed before is dropped as TCSAFLUSH would, without its wait for
  // the output to drain, which a terminal nobody reads never does.
  tcflush(in_fd_, TCIFLUSH);
  if (tcsetattr(in_fd_, TCSANOW, &raw) != 0) {
    error = std::string("cannot put the terminal into raw mode: ") + std::strerror(errno);
    return false;
  }
  return true;
}

// Keeps the undo for every way out, then writes the change; a change whose
// undo does not fit is not made.
bool TerminalFrontend::push_undo_bytes(std::string_view enter, std::string_view undo_bytes,
                                       std::string& error) {
  if (!undo::push_write(undo::Owner::kTerminal, out_fd_, undo_bytes)) {
    error = "too many terminal changes to undo";
    return false;
  }
  reenter_ += enter;
  write_all(enter);
  return true;
}

// After a stop: raw mode and the screen modes again, and the whole page.
void TerminalFrontend::take_back() {
  if (shared_flags_ >= 0) fcntl(out_fd_, F_SETFL, shared_flags_ | O_NONBLOCK);
  tcflush(in_fd_, TCIFLUSH);
  tcsetattr(in_fd_, TCSANOW, &raw_modes_);
  write_all(reenter_);
  query_size();
  dirty_ = have_frame_;
  next_frame_at_ = {};
}

// Asks the terminal, in one write: its colour 0 (OSC 4, where the palette
// can be used), then, after a box-drawing character at column 1 (UTF-8
// only), where the cursor is: column 3 means the terminal gives the
// character two cells. Terminals answer in order, so a colour reply counts
// only when it comes whole before the cursor report. No report within the
// time-out, or kMaxProbeBytes read without one, counts as narrow with no
// palette; what else was read is input for the program.
TerminalFrontend::ProbeAnswers TerminalFrontend::probe() {
  const bool ask_palette = caps_.depth != ColourDepth::kMono && caps_.charset != Charset::kCp437;
  const bool ask_width = caps_.charset == Charset::kUtf8;
  std::string ask;
  if (ask_palette) ask += kOscQueryColour0;
  ask += kProbeAt;
  if (ask_width) ask += kBoxHorizontal;
  ask += kDeviceStatusReport;
  write_all(ask);
  auto deadline = Clock::now() + std::chrono::milliseconds(kProbeTimeoutMs);
  std::string got;
  ProbeAnswers answers;
  while (true) {
    if (std::optional<ProbeReply> reply = find_probe_reply(got)) {
      answers.wide = ask_width && reply->column >= 3;
      answers.palette = ask_palette && reply->colour_told;
      early_input_ = std::move(reply->rest);
      break;
    }
    int timeout = ms_until(deadline);
    pollfd p{in_fd_, POLLIN, 0};
    if (got.size() >= kMaxProbeBytes || timeout == 0 || ::poll(&p, 1, timeout) <= 0 ||
        (p.revents & POLLIN) == 0) {
      early_input_ = std::move(got);
      break;
    }
    char buf[256];
    ssize_t n = ::read(in_fd_, buf, std::min(sizeof buf, kMaxProbeBytes - got.size()));
    if (n <= 0) {
      early_input_ = std::move(got);
      break;
    }
    got.append(buf, size_t(n));
  }
  write_all(std::string(kProbeAt) + std::string(kEraseLine));
  return answers;
}

void TerminalFrontend::query_size() {
  winsize ws{};
  if (ioctl(out_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    renderer_.set_terminal_size(ws.ws_col, ws.ws_row);
  }
  renderer_.invalidate();
  dirty_ = have_frame_;
}

bool TerminalFrontend::stop_requested() const { return hung_up_ || signals::stop_signal() != 0; }
int TerminalFrontend::stop_signal() const { return signals::stop_signal(); }

void TerminalFrontend::handle_signals() {
  signals::drain();
  if (signals::take_resized()) query_size();
  if (signals::take_continued() && !restored_) take_back();
}

void TerminalFrontend::poll_input(InputSink& input) {
  handle_signals();
  if (signals::take_break()) input.request_break();
  if (!early_input_.empty()) {
    std::string early = std::move(early_input_);
    early_input_.clear();
    input_.feed({reinterpret_cast<const uint8_t*>(early.data()), early.size()}, Clock::now(),
                input);
  }
  read_input(input);
  // While input waits in the terminal, the rest of a sequence may be there.
  if (!input_paused_) input_.expire(Clock::now(), input);
  flush_if_due(Clock::now());
}

void TerminalFrontend::read_input(InputSink& input) {
  // A bounded number of reads so a flood of input cannot starve the machine.
  for (int reads = 0; reads < 16 && !hung_up_; ++reads) {
    input_paused_ = input.queued_scan_codes() >= kMaxQueuedScanCodes;
    if (input_paused_) return;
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
    feed_with_suspend({buf, size_t(n)}, input);
  }
}

// Ctrl+Z (1Ah) suspends the program as in other full-screen programs: the
// keys before it are decoded first, those after it once it continues.
void TerminalFrontend::feed_with_suspend(std::span<const uint8_t> bytes, InputSink& input) {
  while (!bytes.empty()) {
    const auto z = std::find(bytes.begin(), bytes.end(), kCtrlZ);
    const size_t before = size_t(z - bytes.begin());
    if (before > 0) input_.feed(bytes.first(before), Clock::now(), input);
    if (z == bytes.end()) return;
    raise(SIGTSTP);
    handle_signals();
    bytes = bytes.subspan(before + 1);
  }
}

// A frame that gives the same picture as the last one (the session
// presents at every refresh) leaves the renderer alone.
void TerminalFrontend::present(const TextFrame& frame) {
  if (!have_frame_ || !same_picture(frame, *latest_)) {
    *latest_ = frame;
    have_frame_ = true;
    dirty_ = true;
  }
  flush_if_due(Clock::now());
}

// A new frame only once the last one has gone whole: the renderer's idea of
// the screen stays right, and a slow terminal gets fewer frames.
void TerminalFrontend::flush_if_due(Clock::time_point now) {
  if (!send_unsent() || !dirty_ || now < next_frame_at_ || restored_) return;
  dirty_ = false;
  unsent_ = renderer_.render(*latest_);
  if (unsent_.empty()) return;
  send_unsent();
  next_frame_at_ = now + kFrameInterval;
}

// As much of the unsent bytes as the terminal takes now: true when none
// are left. A terminal that fails a write has hung up.
bool TerminalFrontend::send_unsent() {
  while (!unsent_.empty() && !hung_up_) {
    const ssize_t n = ::write(out_fd_, unsent_.data(), unsent_.size());
    if (n > 0) {
      unsent_.erase(0, size_t(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      return false;
    } else {
      hung_up_ = true;
    }
  }
  unsent_.clear();
  return true;
}

TerminalFrontend::Clock::time_point TerminalFrontend::next_deadline() const {
  Clock::time_point d = input_.next_deadline();
  if (dirty_ && unsent_.empty()) d = std::min(d, next_frame_at_);
  return d;
}

// Wakes for a signal, terminal input (unless the keyboard is full) and,
// while a frame is still going out, room for more of it.
void TerminalFrontend::wait(Clock::time_point deadline) {
  deadline = std::min(deadline, next_deadline());
  std::array<pollfd, 3> fds{};
  nfds_t count = 0;
  fds[count++] = {signals::wake_fd(), POLLIN, 0};
  const bool reading = !hung_up_ && !input_paused_ && early_input_.empty();
  const nfds_t input_at = count;
  if (reading) fds[count++] = {in_fd_, POLLIN, 0};
  if (!unsent_.empty() && !hung_up_) fds[count++] = {out_fd_, POLLOUT, 0};
  if (!early_input_.empty()) deadline = Clock::now();
  int r = ::poll(fds.data(), count, ms_until(deadline));
  if (r > 0 && reading && (fds[input_at].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 &&
      (fds[input_at].revents & POLLIN) == 0) {
    hung_up_ = true;
  }
  handle_signals();
  flush_if_due(Clock::now());
}

// The rest of the last frame, the terminal put back, the final page: a
// terminal that takes nothing for a moment gets no final page.
void TerminalFrontend::finish(const TextFrame& frame, int /*exit_code*/) {
  if (restored_) return;
  std::string page = renderer_.final_page(frame);
  const bool drained = hung_up_ || undo::write_fully(out_fd_, unsent_);
  unsent_.clear();
  restore();
  if (!hung_up_ && drained) undo::write_fully(out_fd_, page);
}

// Start-up and take-back sequences, after anything still unsent; each
// write waits only a moment for a terminal that takes nothing.
void TerminalFrontend::write_all(std::string_view bytes) {
  if (hung_up_) return;
  unsent_ += bytes;
  undo::write_fully(out_fd_, unsent_);
  unsent_.clear();
}

}  // namespace host
