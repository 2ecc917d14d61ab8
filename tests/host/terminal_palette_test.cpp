// velmar1 on a pseudo-terminal played by the test: the start-up probe
// answered as different terminals answer it (or not at all), the palette
// path's fades and OSC 104 at every way out.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "child_process.h"
#include "sanitizer.h"

namespace {

using testing_support::exit_status;
using testing_support::PtyChild;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kColourQuery = "\x1b]4;0;?\x07";
constexpr std::string_view kCursorQuery = "\x1b[6n";
constexpr std::string_view kPaletteReset = "\x1b]104\x07";
constexpr std::string_view kPaletteSet = ";rgb:";  // in OSC 4 ; n ; rgb:RR/GG/BB

// The terminal's side: everything the program wrote, and the answer to the
// probe once it has asked.
class PlayedTerminal {
 public:
  PlayedTerminal(std::string answer, std::vector<std::string> args = {})
      : answer_(std::move(answer)),
        child_(with_defaults(std::move(args)),
               {"COLORTERM=truecolor", "LANG=C.UTF-8", "LC_ALL", "LC_CTYPE"}) {}

  void drain() {
    char buf[65536];
    for (ssize_t n; (n = ::read(child_.terminal(), buf, sizeof buf)) > 0;)
      written.append(buf, size_t(n));
  }
  // Reads for `seconds`, or until `until` is in what was written.
  bool read(double seconds, std::string_view until = {}) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
      char buf[65536];
      const ssize_t n = ::read(child_.terminal(), buf, sizeof buf);
      if (n > 0) {
        written.append(buf, size_t(n));
        if (!answered_ && written.find(kCursorQuery) != std::string::npos) {
          answered_ = true;
          if (!answer_.empty()) type(answer_);
        }
        if (!until.empty() && written.find(until) != std::string::npos) return true;
      } else {
        if (n == 0 || (n < 0 && errno == EIO)) return until.empty();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    return until.empty();
  }
  // Writes all of `keys`, reading what is drawn while the terminal is full.
  void type(std::string_view keys) {
    const auto give_up = Clock::now() + std::chrono::seconds(30);
    while (!keys.empty() && Clock::now() < give_up) {
      const ssize_t n = ::write(child_.terminal(), keys.data(), keys.size());
      if (n > 0) {
        keys.remove_prefix(size_t(n));
      } else {
        drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
    EXPECT_TRUE(keys.empty()) << keys.size() << " bytes not taken";
  }
  // Reads to the end: the exit status.
  int end() {
    const auto give_up = Clock::now() + std::chrono::seconds(20);
    std::optional<int> status;
    while (!status && Clock::now() < give_up) {
      read(0.2);
      status = child_.wait_for_end(0.05, false);
    }
    read(0.2);
    return status ? exit_status(*status) : -1;
  }
  pid_t pid() const { return child_.pid(); }
  long peak_memory_kib() const { return child_.peak_memory_kib(); }
  // Offers `byte` for `seconds` as fast as the program takes it (a paste
  // that goes on), reading what is drawn meanwhile; the bytes taken.
  size_t flood(char byte, double seconds) {
    const std::string chunk(65536, byte);
    size_t taken = 0;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
      const ssize_t n = ::write(child_.terminal(), chunk.data(), chunk.size());
      if (n > 0) taken += size_t(n);
      drain();
      if (n <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return taken;
  }

  std::string written;

 private:
  static std::vector<std::string> with_defaults(std::vector<std::string> args) {
    args.insert(args.begin(), {"--display=terminal", "--audio=none"});
    args.push_back("/NOSND");
    return args;
  }
  std::string answer_;
  bool answered_ = false;
  PtyChild child_;
};

bool uses_palette(const std::string& written) {
  return written.find(kPaletteSet) != std::string::npos;
}

// Whatever the terminal answers, the menu shows and Esc ends the run; only
// a well-formed colour reply before the cursor report brings the palette.
// (A paste in place of an answer is the next test's: every key of it
// reaches the program at the keyboard's pace, so an Esc behind it would
// come only after the paste.)
TEST(TerminalProbe, EveryAnswerEndsInAReadablePage) {
  const struct {
    const char* name;
    std::string answer;
    bool palette;
  } cases[] = {
      {"xterm", "\x1b]4;0;rgb:0000/0000/0000\x1b\\\x1b[2;2R", true},
      {"tmux: no colour reply", "\x1b[2;2R", false},
      {"silent", "", false},
      {"garbage", "\x1b[?1;2c\x1b]4;zz\x07qq\x1b[", false},
      {"colour reply malformed", "\x1b]4;0;rgb:00/00\x07\x1b[2;2R", false},
      {"colour reply after the report", "\x1b[2;2R\x1b]4;0;rgb:0/0/0\x07", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlayedTerminal t(c.answer);
    ASSERT_TRUE(t.read(10, " ESCape to exit")) << t.written.size() << " bytes";
    EXPECT_NE(t.written.find(kColourQuery), std::string::npos);
    EXPECT_EQ(uses_palette(t.written), c.palette);
    EXPECT_EQ(t.written.find("38;2;") != std::string::npos, !c.palette) << "24-bit colours";
    t.read(1.5);  // the fade
    t.type("\x1b");
    EXPECT_EQ(t.end(), 0);
    EXPECT_EQ(t.written.find(kPaletteReset) != std::string::npos, c.palette);
  }
}

using testing_support::kAddressSanitizer;

// A terminal that never answers while a paste pours in from the start:
// the probe reads no more than its share, the page comes, the memory stays
// small, and a stop ends the run.
TEST(TerminalProbe, ASilentTerminalWithAPasteNeitherHoldsTheStartNorItsMemory) {
  PlayedTerminal t("");
  const size_t taken = t.flood('z', 3);
  EXPECT_NE(t.written.find(" ESCape to exit"), std::string::npos) << "no page while pasting";
  RecordProperty("bytes_taken", std::to_string(taken));
  if (!kAddressSanitizer) {
    EXPECT_LT(t.peak_memory_kib(), 50 * 1024) << "KiB at the peak";
  }
  ASSERT_EQ(kill(t.pid(), SIGTERM), 0);
  EXPECT_EQ(t.end(), 128 + SIGTERM);
}

// The frames of the start-up fade change the palette and draw no cell:
// after the first picture, the frames that change the palette hold nothing
// else (but one, where the menu comes as the fade ends).
TEST(TerminalProbe, ThePaletteFadeSendsOnlyPaletteChanges) {
  PlayedTerminal t("\x1b]4;0;rgb:0000/0000/0000\x07\x1b[2;2R");
  ASSERT_TRUE(t.read(10, " ESCape to exit"));
  t.read(2.5);  // the fade has ended
  const std::string_view begin = "\x1b[?2026h", end = "\x1b[?2026l";
  size_t frames = 0, palette_frames = 0, mixed_frames = 0;
  for (size_t at = t.written.find(begin); at != std::string::npos;
       at = t.written.find(begin, at + 1)) {
    const size_t stop = t.written.find(end, at);
    ASSERT_NE(stop, std::string::npos);
    std::string body = t.written.substr(at + begin.size(), stop - at - begin.size());
    if (frames++ == 0) continue;  // the first picture
    bool palette = false;
    for (size_t osc = body.find("\x1b]4;"); osc != std::string::npos; osc = body.find("\x1b]4;")) {
      body.erase(osc, body.find('\x07', osc) + 1 - osc);
      palette = true;
    }
    if (palette) ++(body.empty() ? palette_frames : mixed_frames);
  }
  EXPECT_GE(palette_frames, 5u) << "the fade came as too few frames";
  EXPECT_LE(mixed_frames, 1u) << "the fade redrew cells";
  RecordProperty("start_up_bytes", std::to_string(t.written.size()));
  t.type("\x1b");
  EXPECT_EQ(t.end(), 0);
}

// OSC 104 after the last palette change, however the run ends.
TEST(TerminalProbe, ThePaletteIsPutBackOnEveryWayOut) {
  const struct {
    const char* name;
    int sig;  // 0: Esc at the menu
    int status;
  } ways[] = {{"normal end", 0, 0}, {"SIGTERM", SIGTERM, 128 + SIGTERM}, {"SIGINT", SIGINT, 255}};
  for (const auto& w : ways) {
    SCOPED_TRACE(w.name);
    PlayedTerminal t("\x1b]4;0;rgb:0000/0000/0000\x07\x1b[2;2R");
    ASSERT_TRUE(t.read(10, " ESCape to exit"));
    t.read(0.3);  // in the middle of the fade
    if (w.sig == 0) {
      t.read(1.5);
      t.type("\x1b");
    } else {
      ASSERT_EQ(kill(t.pid(), w.sig), 0);
    }
    EXPECT_EQ(t.end(), w.status);
    const size_t reset = t.written.rfind(kPaletteReset);
    ASSERT_NE(reset, std::string::npos);
    EXPECT_GT(reset, t.written.rfind(kPaletteSet));
    EXPECT_GT(t.written.rfind("\x1b[?1049l"), reset - 1) << "left the alternate screen first";
  }
}

}  // namespace
