#include "host/pc/process/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#include "host/pc/process/exit_status.h"
#include "host/pc/process/undo_stack.h"
#include "host/pc/sound/unfinished_files.h"

namespace host::signals {

namespace {

std::atomic<int> g_stop{0};
std::atomic<bool> g_break{false}, g_resized{false}, g_continued{false};
int g_pipe[2] = {-1, -1};
bool g_installed = false;

// Signals whose default action ends the process, besides the three a stop
// or a break is made of.
constexpr std::array kEndingSignals{
    SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE,
    SIGALRM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};
constexpr int kMaxSignal = 65;
struct sigaction g_previous[kMaxSignal];

// The thread that ends a run whose stop goes unheeded: woken through its
// own pipe by the handler of a stop (or a break, when asked).
int g_deadline_pipe[2] = {-1, -1};
std::atomic<bool> g_deadline_on_break{false};
std::atomic<int> g_deadline_signal{0};

void poke(int fd) {
  if (fd < 0) return;
  const char b = 1;
  const ssize_t r = ::write(fd, &b, 1);
  (void)r;
}

void wake() { poke(g_pipe[1]); }

void on_flag(int sig) {
  const int saved_errno = errno;
  if (sig == SIGINT) {
    g_break = true;
  } else if (sig == SIGWINCH) {
    g_resized = true;
  } else {
    g_stop = sig;
  }
  wake();
  if (sig == SIGTERM || sig == SIGHUP || (sig == SIGINT && g_deadline_on_break)) {
    int none = 0;
    g_deadline_signal.compare_exchange_strong(none, sig);
    poke(g_deadline_pipe[1]);
  }
  errno = saved_errno;
}

[[noreturn]] void end_unheeded(std::chrono::milliseconds grace) {
  while (true) {
    pollfd p{g_deadline_pipe[0], POLLIN, 0};
    if (::poll(&p, 1, -1) > 0) break;
  }
  std::this_thread::sleep_for(grace);
  const int sig = g_deadline_signal.load();
  char line[200];
  const int n = std::snprintf(line, sizeof line,
                              "velmar1: SIG%s: the run could not end within %lld ms (an output "
                              "or a display takes nothing), so it ends here\n",
                              sigabbrev_np(sig) ? sigabbrev_np(sig) : "?",
                              static_cast<long long>(grace.count()));
  if (n > 0) undo::write_fully(STDERR_FILENO, std::string_view(line, size_t(n)));
  unfinished::finish_all();
  undo::run_all_from_signal();
  _exit(exit_status::stopped_by(sig));
}

// The terminal back as it was, the process stopped; on continuing the
// handler comes back for the next stop and the front end is told.
void on_suspend(int) {
  const int saved_errno = errno;
  undo::replay(undo::Owner::kTerminal, 0);
  struct sigaction dfl {
  }, ours{};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, &ours);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);  // stops here until SIGCONT
  sigaction(SIGTSTP, &ours, nullptr);
  g_continued = true;
  wake();
  errno = saved_errno;
}

void on_continue(int) {
  const int saved_errno = errno;
  g_continued = true;
  wake();
  errno = saved_errno;
}

// Only async-signal-safe calls: the undo stack, sigaction, raise. A fault
// the processor raised (a bad access, say) happens again when the handler
// returns and meets the previous action with its own context (a sanitizer's
// report shows the real place); a signal sent by a process is sent again.
void on_ending(int sig, siginfo_t* info, void*) {
  unfinished::finish_all();
  undo::run_all_from_signal();
  sigaction(sig, &g_previous[sig], nullptr);
  const bool fault_signal = sig == SIGSEGV || sig == SIGBUS || sig == SIGILL || sig == SIGFPE;
  const bool fault =
      fault_signal && info != nullptr && info->si_code > 0 && info->si_code != SI_KERNEL;
  if (!fault) raise(sig);
}

void install_one(int sig, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  struct sigaction old {};
  sigaction(sig, nullptr, &old);
  if (old.sa_handler == SIG_IGN) return;  // the parent wants it ignored
  sigaction(sig, &sa, &g_previous[sig]);
}

void install_ending(int sig) {
  struct sigaction sa {};
  sa.sa_sigaction = on_ending;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_SIGINFO | SA_RESTART | SA_NODEFER;
  struct sigaction old {};
  sigaction(sig, nullptr, &old);
  if (old.sa_handler == SIG_IGN) return;  // the parent wants it ignored
  sigaction(sig, &sa, &g_previous[sig]);
}

}  // namespace

void install() {
  if (g_installed) return;
  g_installed = true;
  if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_pipe[0] = g_pipe[1] = -1;
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGWINCH}) install_one(sig, on_flag, SA_RESTART);
  install_one(SIGTSTP, on_suspend, SA_RESTART);
  install_one(SIGCONT, on_continue, SA_RESTART);
  for (int sig : kEndingSignals) install_ending(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX && sig < kMaxSignal; ++sig) install_ending(sig);
  std::atexit([] { undo::run_to(0); });
}

void end_unheeded_stops(std::chrono::milliseconds grace, bool on_break) {
  install();
  if (g_deadline_pipe[0] >= 0 || ::pipe2(g_deadline_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  g_deadline_on_break = on_break;
  std::thread([grace] { end_unheeded(grace); }).detach();
}

int stop_signal() { return g_stop; }
int stop_status() { return g_stop ? exit_status::stopped_by(g_stop) : 0; }
bool take_break() { return g_break.exchange(false); }
bool take_resized() { return g_resized.exchange(false); }
bool take_continued() { return g_continued.exchange(false); }
int wake_fd() { return g_pipe[0]; }

bool sleep_until(std::chrono::steady_clock::time_point deadline, int fd) {
  const auto now = std::chrono::steady_clock::now();
  const long long ms =
      deadline <= now ? 0 : std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
  pollfd p[2] = {{g_pipe[0], POLLIN, 0}, {fd, POLLIN, 0}};
  if (::poll(p, 2, int(std::min<long long>(ms, 24LL * 3600 * 1000))) <= 0) return false;
  if (p[0].revents != 0) drain();
  return p[1].revents != 0;
}

void drain() {
  if (g_pipe[0] < 0) return;
  char buf[64];
  while (::read(g_pipe[0], buf, sizeof buf) > 0) {
  }
}

}  // namespace host::signals
