// The terminal front end on a pseudo-terminal the test holds, for what a
// real terminal can do to the program that tmux never does: stop reading
// what is drawn (a stalled ssh session), or paste far more than the
// program can take.

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "child_process.h"
#include "program_fixture.h"
#include "sanitizer.h"

namespace {

using testing_support::dir_entries;
using testing_support::exit_status;
using testing_support::PtyChild;
using testing_support::TempDir;
using Clock = std::chrono::steady_clock;

using testing_support::kAddressSanitizer;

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

// 20 MB pasted at the menu: the program takes it as fast as its menu does
// (a few hundred keys a second) and no faster, so the rest waits in the
// terminal, the program's memory stays small, and a stop still ends the run
// at once.
TEST(TerminalPty, APasteWaitsInTheTerminalNotInMemory) {
  if (kAddressSanitizer) GTEST_SKIP() << "memory is measured without AddressSanitizer";
  PtyChild child({"--display=terminal", "--audio=none"});
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the title has faded in
  const std::string paste(20u << 20, 'z');                       // no pick of the menu
  size_t sent = 0;
  auto took_last = Clock::now();
  const auto until = Clock::now() + std::chrono::seconds(30);
  // Written until the terminal has taken nothing for two seconds.
  while (sent < paste.size() && Clock::now() < until &&
         Clock::now() - took_last < std::chrono::seconds(2)) {
    child.read_all();
    const ssize_t n =
        write(child.terminal(), paste.data() + sent, std::min<size_t>(65536, paste.size() - sent));
    if (n > 0) {
      sent += size_t(n);
      took_last = Clock::now();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  RecordProperty("bytes_taken", std::to_string(sent));
  EXPECT_LT(sent, paste.size()) << "the whole paste went in at once";
  const long peak = child.peak_memory_kib();
  RecordProperty("peak_memory_kib", std::to_string(peak));
  EXPECT_LT(peak, 50 * 1024) << "KiB at the peak";
  ASSERT_EQ(kill(child.pid(), SIGTERM), 0);
  const std::optional<int> status = child.wait_for_end(5, true);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(exit_status(*status), 128 + SIGTERM);
}

// The pointer cell (10h) of the highlighted pick in a text snapshot, as
// row * 80 + column, or -1.
int highlight_in(const std::string& snapshot) {
  std::ifstream in(snapshot, std::ios::binary);
  const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (size_t i = 0; i + 1 < page.size(); i += 2) {
    if (page[i] == '\x10') return int(i / 2);
  }
  return -1;
}

// A paste of menu moves far beyond the BIOS buffer's 15 keys and the
// terminal's 4096 scan codes: every key reaches the menu, in order, so the
// highlight ends where the moves add up to (three down from the first
// pick), as after the last three Downs alone. A host that handed the keys
// on at once would see the BIOS drop all after its fifteenth.
TEST(TerminalPty, APasteOfMenuMovesLosesNoKey) {
  const auto run = [](const std::string& keys) {
    TempDir tmp;
    const std::string snap = tmp.path() + "/page";
    PtyChild child({"--display=terminal", "--audio=none", "--snap-at-exit=" + snap});
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the title has faded in
    size_t sent = 0;
    const auto until = Clock::now() + std::chrono::seconds(120);
    while (sent < keys.size() && Clock::now() < until) {
      child.read_all();
      const ssize_t n = write(child.terminal(), keys.data() + sent, keys.size() - sent);
      if (n > 0) {
        sent += size_t(n);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    EXPECT_EQ(sent, keys.size());
    // The menu takes its moves at its own pace; the last one is drawn
    // when nothing more comes for a while.
    auto quiet_since = Clock::now();
    while (Clock::now() - quiet_since < std::chrono::seconds(2) && Clock::now() < until) {
      if (child.read_all() > 0) quiet_since = Clock::now();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(child.pid(), SIGTERM);
    const std::optional<int> status = child.wait_for_end(10, true);
    EXPECT_TRUE(status.has_value());
    return highlight_in(snap);
  };
  const std::string down = "\x1b[B", up = "\x1b[A";
  std::string paste;
  for (int i = 0; i < 600; ++i) paste += down + up;  // 4800 scan codes
  paste += down + down + down;
  const int after_three_downs = run(down + down + down);
  ASSERT_GE(after_three_downs, 0);
  EXPECT_EQ(run(paste), after_three_downs);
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
