// The terminal front end on a pseudo-terminal the test holds, for what a
// real terminal can do to the program that tmux never does: stop reading
// what is drawn (a stalled ssh session), or paste far more than the
// program can take.

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "child_process.h"
#include "program_fixture.h"

namespace {

using testing_support::dir_entries;
using testing_support::exit_status;
using testing_support::PtyChild;
using testing_support::TempDir;
using Clock = std::chrono::steady_clock;

// Under AddressSanitizer the program's memory is mostly the sanitizer's
// (shadow memory, quarantine), which says nothing of the program's own.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// The pseudo-terminal holds about 4 KiB for its reader, and more behind
// that; once the test's side is full and stays full, the program's writes
// find no room.
bool terminal_fills_up(const PtyChild& child) {
  const auto until = Clock::now() + std::chrono::seconds(20);
  while (child.unread() < 4095 && Clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // and what is behind it
  return child.unread() >= 4095;
}

// A stop, SIGHUP or Ctrl-Break (SIGINT) while nothing reads the terminal:
// the run ends as usual, soon, and takes its drive away. A writer that
// waited for the terminal would wait for ever here. The frame the terminal
// still holds gives way to the sequences that put the terminal back, so
// whoever reads it next finds it as it was.
TEST(TerminalPty, SignalsEndARunWhoseTerminalIsNotRead) {
  const struct {
    int sig;
    int status;
  } cases[] = {{SIGTERM, 128 + SIGTERM}, {SIGHUP, 128 + SIGHUP}, {SIGINT, 255}};
  for (const auto& c : cases) {
    SCOPED_TRACE(strsignal(c.sig));
    TempDir tmp;
    PtyChild child({"--display=terminal", "--audio=none"}, {"TMPDIR=" + tmp.path()});
    ASSERT_TRUE(terminal_fills_up(child)) << "the program drew too little to fill the terminal";
    ASSERT_EQ(dir_entries(tmp.path()).size(), 1u);
    const auto sent = Clock::now();
    ASSERT_EQ(kill(child.pid(), c.sig), 0);
    // Acted on within a second; the bound leaves room for a loaded machine.
    const std::optional<int> status = child.wait_for_end(3, false);
    ASSERT_TRUE(status.has_value()) << "still running with the terminal stalled";
    const double took = std::chrono::duration<double>(Clock::now() - sent).count();
    RecordProperty(std::string("seconds_to_end_after_") + sigabbrev_np(c.sig),
                   std::to_string(took));
    EXPECT_EQ(exit_status(*status), c.status);
    EXPECT_TRUE(dir_entries(tmp.path()).empty()) << "the DOS drive was left behind";
    std::string after;
    child.read_all(&after);
    for (const char* restore : {"\x1b[?1049l", "\x1b[?1000l", "\x1b[?7h", "\x1b[?25h"})
      EXPECT_NE(after.find(restore), std::string::npos) << testing::PrintToString(restore);
  }
}

// 20 MB pasted at the menu: the program takes it as fast as it can and no
// faster, so its memory stays small, and a key after the paste still
// reaches it.
TEST(TerminalPty, APasteWaitsInTheTerminalNotInMemory) {
  if (kAddressSanitizer) GTEST_SKIP() << "memory is measured without AddressSanitizer";
  PtyChild child({"--display=terminal", "--audio=none"});
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the title has faded in
  const std::string paste(20u << 20, 'z');                       // no pick of the menu
  size_t sent = 0;
  const auto until = Clock::now() + std::chrono::seconds(120);
  while (sent < paste.size() && Clock::now() < until) {
    child.read_all();
    const ssize_t n =
        write(child.terminal(), paste.data() + sent, std::min<size_t>(65536, paste.size() - sent));
    if (n > 0) {
      sent += size_t(n);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ASSERT_EQ(sent, paste.size());
  const long peak = child.peak_memory_kib();
  RecordProperty("peak_memory_kib", std::to_string(peak));
  EXPECT_LT(peak, 50 * 1024) << "KiB at the peak";
  // Esc at the main menu ends the magazine once the paste has gone through;
  // until then the terminal may have no room for it (a loaded machine takes
  // the paste slowly), so it is tried again.
  std::optional<int> status;
  const auto give_up = Clock::now() + std::chrono::seconds(120);
  while (!status && Clock::now() < give_up) {
    const char esc = 0x1B;
    if (write(child.terminal(), &esc, 1) != 1) child.read_all();
    status = child.wait_for_end(0.3, true);
  }
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(exit_status(*status), 0);
}

// "-" names standard output; binary sound written there onto a terminal
// would only garble it, so it is refused at once.
TEST(TerminalPty, SoundToStandardOutputOnATerminalIsRefused) {
  for (const char* option : {"--wav=-", "--vgm=-"}) {
    SCOPED_TRACE(option);
    PtyChild child({"--display=none", "--audio=none", option, "--keys=<Esc>"});
    std::string said;
    auto take = [&] {
      char buf[4096];
      for (ssize_t n; (n = read(child.terminal(), buf, sizeof buf)) > 0;)
        said.append(buf, size_t(n));
    };
    std::optional<int> status;
    for (int tries = 0; tries < 2000 && !status; ++tries) {
      take();
      status = child.wait_for_end(0.01, false);
    }
    take();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(exit_status(*status), 2);
    EXPECT_NE(said.find("standard output: it is a terminal"), std::string::npos) << said;
  }
}

}  // namespace
