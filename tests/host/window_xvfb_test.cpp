// The real SDL2 window on a virtual X server: a frame drawn and read back,
// keys and mouse events fed through SDL's queue into a recording sink; the
// whole program in a window, worked with xdotool as a person would; and a
// display that nobody answers.

#include <gtest/gtest.h>

#if VELMAR_HAVE_SDL

#include <SDL.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include "child_process.h"
#include "dead_display.h"
#include "host/base/formats/png_writer.h"
#include "host/pc/input/pc_keys.h"
#include "host/pc/sdl/window_frontend.h"
#include "png_reader.h"

namespace host {
namespace {

// An Xvfb of our own, on a display number it picks (-displayfd).
class Xvfb {
 public:
  bool start() {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // gone with the test, however it ends
      ::close(fds[0]);
      const int devnull = ::open("/dev/null", O_WRONLY);
      ::dup2(devnull, 2);
      const std::string fd = std::to_string(fds[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
               "tcp", "-noreset", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    display_ = read_display(fds[0]);
    ::close(fds[0]);
    return !display_.empty();
  }
  // SIGTERM, and SIGKILL for a server that has not gone after 5 s (one
  // was seen to hang on its way out under load).
  ~Xvfb() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 500; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      ::usleep(10000);
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  const std::string& display() const { return display_; }
  pid_t pid() const { return pid_; }

 private:
  static std::string read_display(int fd) {
    std::string number;
    pollfd p{fd, POLLIN, 0};
    char c = 0;
    while (::poll(&p, 1, 10000) == 1 && ::read(fd, &c, 1) == 1 && c != '\n') number += c;
    return number.empty() ? std::string() : ":" + number;
  }
  pid_t pid_ = -1;
  std::string display_;
};

// Where `program` is on PATH, or empty.
std::string on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (size_t start = 0; start <= dirs.size();) {
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate = dirs.substr(start, end - start) + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

bool xvfb_installed() { return !on_path("Xvfb").empty(); }

struct RecordingSink : InputSink {
  void scan_codes(std::span<const uint8_t> bytes) override {
    codes.insert(codes.end(), bytes.begin(), bytes.end());
  }
  void mouse_motion(int dx, int dy) override { motion.push_back({dx, dy}); }
  void mouse_button(int button, bool down) override { buttons.push_back({button, down}); }
  void request_break() override { ++breaks; }
  std::vector<uint8_t> codes;
  std::vector<std::pair<int, int>> motion;
  std::vector<std::pair<int, bool>> buttons;
  int breaks = 0;
};

class WindowXvfbTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!xvfb_installed()) return;
    server = new Xvfb();
    if (!server->start()) return;
    ::setenv("DISPLAY", server->display().c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    if (server == nullptr || server->display().empty())
      GTEST_SKIP() << "Xvfb is not installed or did not start";
    std::string error;
    window = WindowFrontend::open(error);
    ASSERT_TRUE(window) << error;
    frame.colours = default_text_colours();
    frame.cursor.visible = false;
    for (size_t i = 0; i < 2000; ++i) {
      frame.cells[i * 2] = ' ';
      frame.cells[i * 2 + 1] = 0x1F;
    }
    for (size_t line = 0; line < 16; ++line) frame.glyphs[0xDB * 32 + line] = 0xFF;
    window->poll_input(ignored);  // the window's own start-up events
  }
  // Colour the window shows in the middle of a text cell.
  Rgb shown_at(const RgbaImage& image, int col, int row) const {
    const PictureRect r = window->picture_rect();
    const int x = r.x + int((col * 9 + 4.5) * r.w / 720.0);
    const int y = r.y + int((row * 16 + 8) * r.h / 400.0);
    return image.at(x, y);
  }
  static void push_key(Uint32 type, SDL_Scancode code, Uint16 mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = SDL_GetKeyFromScancode(code);
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
  }
  static void push_text(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", utf8);
    SDL_PushEvent(&e);
  }
  std::vector<uint8_t> codes_of(const std::function<void()>& push) {
    RecordingSink sink;
    push();
    window->poll_input(sink);
    return sink.codes;
  }

  static Xvfb* server;
  std::unique_ptr<WindowFrontend> window;
  TextFrame frame;
  RecordingSink ignored;
};
Xvfb* WindowXvfbTest::server = nullptr;

TEST_F(WindowXvfbTest, DisplayIsReachable) { EXPECT_TRUE(WindowFrontend::display_reachable()); }

// Xvfb has no OpenGL but one the CPU draws: the window then draws with
// SDL's own software renderer (the picture is checked in the tests below).
TEST_F(WindowXvfbTest, SoftwareOpenGlGivesWaySdlsSoftwareRenderer) {
  EXPECT_EQ(window->renderer_name(), "software");
}

TEST_F(WindowXvfbTest, PresentedFrameIsWhatTheWindowShows) {
  for (int col = 10; col < 13; ++col) {
    for (int row = 5; row < 8; ++row) {
      frame.cells[size_t(row * 80 + col) * 2] = 0xDB;
      frame.cells[size_t(row * 80 + col) * 2 + 1] = 0x1E;
    }
  }
  window->present(frame);
  RgbaImage shown = window->read_back();
  ASSERT_GT(shown.width, 0);
  EXPECT_EQ(window->picture().width, 720);
  EXPECT_EQ(window->picture().height, 400);
  EXPECT_EQ(shown_at(shown, 11, 6), frame.colours[14]);
  EXPECT_EQ(shown_at(shown, 40, 20), frame.colours[1]);

  // A DAC change reaches the window once the rate limit lets it through.
  frame.colours[14] = Rgb{0x10, 0x80, 0x20};
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  window->present(frame);
  shown = window->read_back();
  EXPECT_EQ(shown_at(shown, 11, 6), (Rgb{0x10, 0x80, 0x20}));
}

TEST_F(WindowXvfbTest, IntegerScalingLetterboxesThePicture) {
  window.reset();
  std::string error;
  window = WindowFrontend::open(error, WindowFrontend::Settings{true, false});
  ASSERT_TRUE(window) << error;
  window->present(frame);
  const RgbaImage shown = window->read_back();
  const PictureRect r = window->picture_rect();
  ASSERT_GT(r.y, 0) << "expected bars above and below a 1x1 picture";
  EXPECT_EQ(r.w % 720, 0);
  EXPECT_EQ(r.h % 400, 0);
  EXPECT_EQ(shown.at(shown.width / 2, r.y / 2), (Rgb{0, 0, 0}));  // the bar above
  EXPECT_EQ(shown.at(r.x, r.y), frame.colours[1]);                // the first dot
  EXPECT_EQ(shown.at(r.x + r.w - 1, r.y + r.h - 1), frame.colours[1]);
  EXPECT_EQ(shown.at(shown.width / 2, r.y + r.h + (shown.height - r.y - r.h) / 2), (Rgb{0, 0, 0}));
}

TEST_F(WindowXvfbTest, TypedCharactersBecomeUsKeys) {
  struct Case {
    const char* text;
    std::vector<uint8_t> want;
  } cases[] = {
      {"a", {0x1E, 0x9E}},
      {"A", {0x2A, 0x1E, 0x9E, 0xAA}},
      {"1@", {0x02, 0x82, 0x2A, 0x03, 0x83, 0xAA}},
      {"\xC3\xA9", {}},  // no US key types e-acute
      // A character of three bytes and of four: each is skipped whole,
      // and the key after it is typed. Read as a two-byte lead, E0h A1h
      // would be "!".
      {"\xE0\xA1\x81"
       "a",
       {0x1E, 0x9E}},
      {"\xE2\x82\xAC"
       "1",
       {0x02, 0x82}},
      {"\xF0\x9F\x98\x80"
       "a",
       {0x1E, 0x9E}},
      // Broken sequences type nothing and take no key after them.
      {"\xE2\x82"
       "a",
       {0x1E, 0x9E}},
      {"\x82"
       "a",
       {0x1E, 0x9E}},
      {"\xFF"
       "a",
       {0x1E, 0x9E}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(codes_of([&] { push_text(c.text); }), c.want) << c.text;
  }
}

TEST_F(WindowXvfbTest, KeysWithoutACharacterGoByScanCode) {
  struct Case {
    SDL_Scancode code;
    std::vector<uint8_t> want;  // press, then release
  } cases[] = {
      {SDL_SCANCODE_UP, {0xE0, 0x48, 0xE0, 0xC8}},
      {SDL_SCANCODE_PAGEDOWN, {0xE0, 0x51, 0xE0, 0xD1}},
      {SDL_SCANCODE_DELETE, {0xE0, 0x53, 0xE0, 0xD3}},
      {SDL_SCANCODE_F1, {0x3B, 0xBB}},
      {SDL_SCANCODE_F12, {0x58, 0xD8}},
      {SDL_SCANCODE_ESCAPE, {0x01, 0x81}},
      {SDL_SCANCODE_RETURN, {0x1C, 0x9C}},
      {SDL_SCANCODE_KP_ENTER, {0xE0, 0x1C, 0xE0, 0x9C}},
      {SDL_SCANCODE_BACKSPACE, {0x0E, 0x8E}},
      {SDL_SCANCODE_TAB, {0x0F, 0x8F}},
      {SDL_SCANCODE_KP_8, {0x48, 0xC8}},
      {SDL_SCANCODE_KP_3, {0x51, 0xD1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(codes_of([&] {
                push_key(SDL_KEYDOWN, c.code);
                push_key(SDL_KEYUP, c.code);
              }),
              c.want)
        << SDL_GetScancodeName(c.code);
  }
}

TEST_F(WindowXvfbTest, KeypadDigitOfNumLockIsNotTypedAsWell) {
  EXPECT_EQ(codes_of([] {
              push_key(SDL_KEYDOWN, SDL_SCANCODE_KP_4, KMOD_NUM);
              push_text("4");
              push_key(SDL_KEYUP, SDL_SCANCODE_KP_4, KMOD_NUM);
              push_text("4");  // the main row's 4 still types
            }),
            (std::vector<uint8_t>{0x4B, 0xCB, 0x05, 0x85}));
}

TEST_F(WindowXvfbTest, HeldKeyRepeatsItsMakeCode) {
  EXPECT_EQ(codes_of([] {
              push_key(SDL_KEYDOWN, SDL_SCANCODE_DOWN);
              push_key(SDL_KEYDOWN, SDL_SCANCODE_DOWN);
              push_key(SDL_KEYUP, SDL_SCANCODE_DOWN);
            }),
            (std::vector<uint8_t>{0xE0, 0x50, 0xE0, 0x50, 0xE0, 0xD0}));
}

TEST_F(WindowXvfbTest, CtrlBreakAndCtrlCAreCtrlBreak) {
  for (SDL_Scancode code : {SDL_SCANCODE_PAUSE, SDL_SCANCODE_C}) {
    EXPECT_EQ(codes_of([&] {
                push_key(SDL_KEYDOWN, code, KMOD_LCTRL);
                push_key(SDL_KEYUP, code, KMOD_LCTRL);
              }),
              ctrl_break())
        << SDL_GetScancodeName(code);
  }
}

TEST_F(WindowXvfbTest, HotKeysReachNoProgram) {
  window->present(frame);
  const auto here = std::filesystem::current_path();
  const auto dir =
      std::filesystem::temp_directory_path() / ("velmar-shot-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  const std::vector<uint8_t> codes = codes_of([] {
    push_key(SDL_KEYDOWN, SDL_SCANCODE_F5, KMOD_LCTRL);
    push_key(SDL_KEYUP, SDL_SCANCODE_F5, KMOD_LCTRL);
    push_key(SDL_KEYDOWN, SDL_SCANCODE_RETURN, KMOD_LALT);
    push_key(SDL_KEYUP, SDL_SCANCODE_RETURN, KMOD_LALT);
  });
  std::filesystem::current_path(here);
  EXPECT_EQ(codes, std::vector<uint8_t>{});
  EXPECT_TRUE(std::filesystem::exists(dir / "velmar-0001.png"));
  std::filesystem::remove_all(dir);
}

TEST_F(WindowXvfbTest, MouseMotionIsDriverUnitsOverThePicture) {
  window->present(frame);
  window->poll_input(ignored);
  const PictureRect r = window->picture_rect();
  // Window points are drawable pixels here: Xvfb has no high-density scaling.
  auto push_motion = [&](int col, int row) {  // the top-left corner of a cell
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = r.x + (col * r.w + 79) / 80;
    e.motion.y = r.y + (row * r.h + 24) / 25;
    SDL_PushEvent(&e);
  };
  RecordingSink sink;
  push_motion(10, 10);
  push_motion(12, 7);
  push_motion(12, 7);  // no motion, no report
  SDL_Event button{};
  button.type = SDL_MOUSEBUTTONDOWN;
  button.button.button = SDL_BUTTON_RIGHT;
  SDL_PushEvent(&button);
  button.type = SDL_MOUSEBUTTONUP;
  SDL_PushEvent(&button);
  window->poll_input(sink);
  ASSERT_EQ(sink.motion.size(), 2u);
  EXPECT_EQ(sink.motion[1], (std::pair<int, int>{16, -24}));
  EXPECT_EQ(sink.buttons, (std::vector<std::pair<int, bool>>{{1, true}, {1, false}}));
}

TEST_F(WindowXvfbTest, ClosingTheWindowRequestsOneBreak) {
  RecordingSink sink;
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&close);  // the close button: SDL sends both
  SDL_PushEvent(&quit);
  window->poll_input(sink);
  EXPECT_EQ(sink.breaks, 1);
  SDL_PushEvent(&quit);  // SIGTERM
  window->poll_input(sink);
  EXPECT_EQ(sink.breaks, 2);
}

TEST_F(WindowXvfbTest, WaitReturnsWhenInputArrives) {
  std::thread typist([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    push_text("x");
  });
  window->wait(Frontend::Clock::time_point::max());
  typist.join();
  RecordingSink sink;
  window->poll_input(sink);
  EXPECT_EQ(sink.codes, (std::vector<uint8_t>{0x2D, 0xAD}));
}

// A signal wakes a waiting window at once (the host's stop and break come
// through signals).
TEST_F(WindowXvfbTest, WaitReturnsWhenASignalArrives) {
  std::thread signaller([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kill(getpid(), SIGWINCH);
  });
  const auto start = Frontend::Clock::now();
  window->wait(start + std::chrono::seconds(5));
  signaller.join();
  EXPECT_LT(Frontend::Clock::now() - start, std::chrono::seconds(4));
}

// The whole program in a window: SIGTERM and SIGHUP are a host stop
// (128 + the signal), SIGINT is Ctrl-Break (255).
TEST_F(WindowXvfbTest, SignalsEndTheProgramInAWindow) {
  for (const auto& [sig, status] :
       {std::pair{SIGTERM, 128 + SIGTERM}, {SIGHUP, 128 + SIGHUP}, {SIGINT, 255}}) {
    SCOPED_TRACE(strsignal(sig));
    testing_support::ChildProcess child({"--display=window", "--audio=none", "/NOSND"});
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_EQ(kill(child.pid(), sig), 0);
    EXPECT_EQ(testing_support::exit_status(child.wait(20)), status) << child.output();
  }
}

// An X server that stops (SIGSTOP) while the program draws holds the
// program in its next call to it; SIGTERM still ends the run soon, with
// 143 and a line that says why.
TEST_F(WindowXvfbTest, AStopEndsTheRunWhenTheXServerHasStopped) {
  testing_support::ChildProcess child({"--display=window", "--audio=none", "/NOSND"});
  std::this_thread::sleep_for(std::chrono::seconds(2));
  ASSERT_EQ(kill(server->pid(), SIGSTOP), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the next draw waits
  ASSERT_EQ(kill(child.pid(), SIGTERM), 0);
  const auto sent = std::chrono::steady_clock::now();
  const int status = child.wait(20);
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
  kill(server->pid(), SIGCONT);
  EXPECT_EQ(testing_support::exit_status(status), 128 + SIGTERM) << child.output();
  EXPECT_LT(took, 5.0);
}

TEST_F(WindowXvfbTest, DrawsOnlyWhenThePictureOrAShownPhaseChanges) {
  struct Step {
    uint64_t display_frame;
    bool cursor_visible;
    uint8_t attr_0;
    uint64_t draws;  // after presenting it
  } steps[] = {
      {0, false, 0x1F, 1},  {8, false, 0x1F, 1},  {16, false, 0x1F, 1},  // nothing blinks
      {16, true, 0x1F, 2},  {20, true, 0x1F, 2},  {24, true, 0x1F, 3},   // cursor phase
      {32, false, 0x9F, 4}, {44, false, 0x9F, 4}, {48, false, 0x9F, 5},  // blinking cell
      {48, false, 0x9E, 6},                                              // new attribute
  };
  for (const Step& s : steps) {
    frame.display_frame = s.display_frame;
    frame.cursor.visible = s.cursor_visible;
    frame.cells[1] = s.attr_0;
    std::this_thread::sleep_for(std::chrono::milliseconds(16));  // past the 70 Hz limit
    window->present(frame);
    EXPECT_EQ(window->draws(), s.draws) << s.display_frame;
  }
}

constexpr auto kDisplayFrame = std::chrono::microseconds(14268);  // 70.086 Hz

TEST_F(WindowXvfbTest, ChangeWithinOneDisplayFrameIsDrawnWhenDue) {
  const auto start = Frontend::Clock::now();  // no later than the first draw
  window->present(frame);
  frame.cells[0] = 'x';
  window->present(frame);
  if (Frontend::Clock::now() < start + kDisplayFrame) {  // else this machine was too slow to tell
    EXPECT_EQ(window->draws(), 1u);
    EXPECT_LE(window->next_deadline(), Frontend::Clock::now() + kDisplayFrame);
  }
  // As the session does: wait for the deadline (or input), then poll.
  const auto give_up = Frontend::Clock::now() + 10 * kDisplayFrame;
  while (window->draws() < 2 && Frontend::Clock::now() < give_up) {
    window->wait(std::min(window->next_deadline(), give_up));
    window->poll_input(ignored);
  }
  EXPECT_EQ(window->draws(), 2u);
  EXPECT_EQ(window->next_deadline(), Frontend::Clock::time_point::max());
}

TEST_F(WindowXvfbTest, NextDeadlineIsTheNextBlinkFlip) {
  window->present(frame);
  EXPECT_EQ(window->next_deadline(), Frontend::Clock::time_point::max());
  frame.cursor.visible = true;
  frame.display_frame = 5;  // the cursor goes off at frame 8, three frames on
  std::this_thread::sleep_for(2 * kDisplayFrame);  // past the rate limit: drawn at once
  const auto before = Frontend::Clock::now();
  window->present(frame);
  const auto after = Frontend::Clock::now();
  const auto deadline = window->next_deadline();
  EXPECT_GE(deadline, before + 3 * kDisplayFrame);
  EXPECT_LE(deadline, after + 3 * kDisplayFrame);
}

// ---- The last frame, held once the program has ended ----

// Events pushed with this window id are the test's own, told apart from
// what the X server sends.
constexpr Uint32 kTagged = 1000;

// Where an event names its window; nullptr for a quit, which names none.
Uint32* window_id(SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      return &e.key.windowID;
    case SDL_TEXTINPUT:
      return &e.text.windowID;
    case SDL_MOUSEMOTION:
      return &e.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      return &e.button.windowID;
    case SDL_WINDOWEVENT:
      return &e.window.windowID;
    case SDL_QUIT:
      return nullptr;
    default:
      return &e.user.windowID;
  }
}

SDL_Event tagged(SDL_Event e, Uint32 tag) {
  if (Uint32* id = window_id(e)) *id = tag;
  return e;
}

Uint32 tag_of(SDL_Event e) {
  const Uint32* id = window_id(e);
  return id ? *id : 0;
}

SDL_Event key_event(Uint32 type, SDL_Scancode code, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
  SDL_Event e{};
  e.type = type;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat;
  e.key.keysym.scancode = code;
  e.key.keysym.sym = SDL_GetKeyFromScancode(code);
  e.key.keysym.mod = mod;
  return e;
}
SDL_Event button_event(Uint32 type, Uint8 button) {
  SDL_Event e{};
  e.type = type;
  e.button.button = button;
  return e;
}
SDL_Event window_event(Uint8 what) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = what;
  return e;
}
SDL_Event of_type(Uint32 type) {
  SDL_Event e{};
  e.type = type;
  return e;
}

class HeldFrameTest : public WindowXvfbTest {
 protected:
  // Holds the last frame; false when nothing had ended the hold after 10 s
  // (a quit then ends it, so that a fault fails the test instead of hanging it).
  bool hold_ends(int exit_code = 0) {
    std::atomic<bool> done{false}, rescued{false};
    std::thread rescuer([&] {
      for (int i = 0; i < 1000 && !done; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (done) return;
      rescued = true;
      SDL_Event quit = of_type(SDL_QUIT);
      SDL_PushEvent(&quit);
    });
    window->hold_last_frame(exit_code);
    done = true;
    rescuer.join();
    return !rescued;
  }
  // The tags of the test's own events still queued.
  static std::vector<Uint32> queued_tags() {
    std::vector<Uint32> tags;
    SDL_Event e;
    while (SDL_PollEvent(&e) == 1) {
      if (tag_of(e) >= kTagged) tags.push_back(tag_of(e));
    }
    return tags;
  }
};

// What a person does at the held end page: a key or a click closes it, and
// so does the close button; releasing the key that ended the program,
// moving the mouse, holding a modifier or a key's repeats do not.
TEST_F(HeldFrameTest, AKeyAClickOrTheCloseButtonEndsTheHoldAndNothingElse) {
  window->present(frame);
  window->poll_input(ignored);
  const std::vector<SDL_Event> passing = {
      key_event(SDL_KEYUP, SDL_SCANCODE_ESCAPE),
      key_event(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, KMOD_NONE, 1),  // the Esc still held
      key_event(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT),
      key_event(SDL_KEYDOWN, SDL_SCANCODE_RCTRL),
      key_event(SDL_KEYDOWN, SDL_SCANCODE_LALT),
      of_type(SDL_TEXTINPUT),
      of_type(SDL_MOUSEMOTION),
      button_event(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT),
      window_event(SDL_WINDOWEVENT_EXPOSED),
      window_event(SDL_WINDOWEVENT_FOCUS_LOST),
  };
  const struct {
    const char* what;
    SDL_Event event;
  } enders[] = {
      {"a letter", key_event(SDL_KEYDOWN, SDL_SCANCODE_A)},
      {"Esc", key_event(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE)},
      {"Ctrl+C", key_event(SDL_KEYDOWN, SDL_SCANCODE_C, KMOD_LCTRL)},
      {"a left click", button_event(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT)},
      {"a right click", button_event(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT)},
      {"the close button", window_event(SDL_WINDOWEVENT_CLOSE)},
  };
  for (const auto& c : enders) {
    SCOPED_TRACE(c.what);
    Uint32 tag = kTagged;
    for (const SDL_Event& e : passing) {
      SDL_Event t = tagged(e, tag++);
      SDL_PushEvent(&t);
    }
    SDL_Event ender = tagged(c.event, tag++);
    SDL_PushEvent(&ender);
    const Uint32 marker = tag;
    SDL_Event after = tagged(of_type(SDL_USEREVENT), marker);
    SDL_PushEvent(&after);
    ASSERT_TRUE(hold_ends());
    // Everything up to the ender was taken, nothing after it.
    EXPECT_EQ(queued_tags(), std::vector<Uint32>{marker});
  }
}

// After a close or SIGINT the person has asked the run to end: nothing is held.
TEST_F(HeldFrameTest, NothingIsHeldAfterTheRunWasClosed) {
  window->present(frame);
  RecordingSink sink;
  SDL_Event close = window_event(SDL_WINDOWEVENT_CLOSE);
  SDL_PushEvent(&close);
  window->poll_input(sink);
  ASSERT_EQ(sink.breaks, 1);
  SDL_Event marker = tagged(of_type(SDL_USEREVENT), kTagged);
  SDL_PushEvent(&marker);
  EXPECT_TRUE(hold_ends());
  EXPECT_EQ(queued_tags(), std::vector<Uint32>{kTagged}) << "the hold waited for input";
}

// The VGA goes on refreshing the held page: its cursor keeps blinking.
TEST_F(HeldFrameTest, TheHeldCursorKeepsBlinking) {
  frame.cursor.visible = true;
  window->present(frame);
  const uint64_t before = window->draws();
  std::thread key([] {
    std::this_thread::sleep_for(std::chrono::seconds(1));  // 70 display frames: 8 flips
    SDL_Event e = key_event(SDL_KEYDOWN, SDL_SCANCODE_SPACE);
    SDL_PushEvent(&e);
  });
  const bool ended = hold_ends();
  key.join();
  EXPECT_TRUE(ended);
  EXPECT_GE(window->draws() - before, 2u);
}

// ---- The whole program in a window, worked through xdotool ----

// xdotool's output (standard output and error, without the last line end).
std::string xdotool(const std::vector<std::string>& args) {
  testing_support::ChildProcess x(args, {}, on_path("xdotool"));
  x.wait(20);
  std::string out = x.output();
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

bool within(std::chrono::seconds limit, const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

// velmar1 in a window on the test's X server, used as a person would: keys
// and clicks through xdotool (the XTEST extension, as from the keyboard and
// the mouse), its window found by the process id, its title read back.
class ProgramWindow {
 public:
  explicit ProgramWindow(const std::vector<std::string>& args) : child_(args) {}
  // Waits for the window to be mapped and gives it the input focus.
  bool open() {
    if (!within(std::chrono::seconds(20), [&] { return !(id_ = find()).empty(); })) return false;
    xdotool({"windowfocus", "--sync", id_});
    return true;
  }
  bool there() { return !find().empty(); }
  std::string title() { return xdotool({"getwindowname", id_}); }
  bool title_becomes(const std::string& want) {
    return within(std::chrono::seconds(30), [&] { return title() == want; });
  }
  void key(const std::string& keys) { xdotool({"key", keys}); }
  void click() { click_at(300, 200); }
  void click_at(int x, int y) {
    xdotool({"mousemove", "--window", id_, std::to_string(x), std::to_string(y), "click", "1"});
  }
  // The window's inner size, as xdotool reports its geometry.
  std::pair<int, int> size() {
    std::istringstream out(xdotool({"getwindowgeometry", "--shell", id_}));
    int w = 0, h = 0;
    for (std::string line; std::getline(out, line);) {
      if (line.rfind("WIDTH=", 0) == 0) w = std::stoi(line.substr(6));
      if (line.rfind("HEIGHT=", 0) == 0) h = std::stoi(line.substr(7));
    }
    return {w, h};
  }
  int status() { return testing_support::exit_status(child_.wait(30)); }
  const std::string& output() const { return child_.output(); }

 private:
  // The first window id xdotool lists (it may also complain of a window
  // that went away during the search).
  std::string find() {
    std::istringstream ids(xdotool({"search", "--all", "--onlyvisible", "--pid",
                                    std::to_string(child_.pid()), "--name", "VELMaR"}));
    for (std::string line; std::getline(ids, line);) {
      if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) return line;
    }
    return {};
  }
  testing_support::ChildProcess child_;
  std::string id_;
};

class ProgramWindowTest : public WindowXvfbTest {
 protected:
  void SetUp() override {
    WindowXvfbTest::SetUp();
    if (IsSkipped()) return;
    if (on_path("xdotool").empty()) GTEST_SKIP() << "xdotool is not installed";
    // The program's Ctrl+F5 pictures land in the current directory.
    here_ = std::filesystem::current_path();
    dir_ = std::filesystem::temp_directory_path() /
           ("velmar-held-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    if (dir_.empty()) return;
    std::filesystem::current_path(here_);
    std::filesystem::remove_all(dir_);
  }
  // What the window shows, as its Ctrl+F5 picture.
  RgbaImage picture(ProgramWindow& w) {
    char name[32];
    std::snprintf(name, sizeof name, "velmar-%04d.png", ++pictures_);
    const auto file = dir_ / name;
    w.key("ctrl+F5");
    within(std::chrono::seconds(10), [&] { return std::filesystem::exists(file); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // written whole
    return testing_support::read_png(file.string());
  }
  std::filesystem::path here_, dir_;
  int pictures_ = 0;
};

// Esc in the main menu: the end page stays in the window, the title says
// the magazine has ended, and a key then closes it with the program's 0.
TEST_F(ProgramWindowTest, TheEndPageStaysUntilAKey) {
  ProgramWindow w({"--display=window", "--audio=none", "/NOSND"});
  ASSERT_TRUE(w.open()) << w.output();
  w.key("Escape");
  ASSERT_TRUE(w.title_becomes("VELMaR 'ZiNE - The magazine has ended.")) << w.title();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  EXPECT_TRUE(w.there());
  EXPECT_EQ(w.title(), "VELMaR 'ZiNE - The magazine has ended.");
  // The end page as the VGA shows it; the cursor blinks at the top left.
  const RgbaImage shown = picture(w);
  const RgbaImage end = testing_support::read_png(VELMAR_SOURCE_DIR "/docs/pictures/rom/end.png");
  ASSERT_EQ(shown.width, end.width);
  ASSERT_EQ(shown.height, end.height);
  int differing = 0;
  for (int y = 0; y < end.height; ++y) {
    for (int x = y < 16 ? 9 : 0; x < end.width; ++x) differing += shown.at(x, y) != end.at(x, y);
  }
  EXPECT_EQ(differing, 0);
  EXPECT_TRUE(w.there()) << "Ctrl+F5 is the window's own key";
  w.key("space");
  EXPECT_EQ(w.status(), 0) << w.output();
}

// The reader's error screen (a directory stands under the spool file's
// name) stays until a click; the title says why, stderr what, and the exit
// status is the program's 10.
TEST_F(ProgramWindowTest, TheErrorScreenStaysUntilAClick) {
  std::filesystem::create_directory(dir_ / "drive");
  std::filesystem::create_directory(dir_ / "drive" / "DV-MAG.TMP");
  ProgramWindow w(
      {"--display=window", "--audio=none", "--dos-dir=" + (dir_ / "drive").string(), "/NOSND"});
  ASSERT_TRUE(w.open()) << w.output();
  w.key("a");
  ASSERT_TRUE(within(std::chrono::seconds(30), [&] {
    return w.title().find("(exit code 10)") != std::string::npos;
  })) << w.title();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  EXPECT_TRUE(w.there());
  // "OH OH!!!!  Major Error #1." in light red on the top row.
  const RgbaImage shown = picture(w);
  ASSERT_EQ(shown.width, 720);
  int light_red = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 26 * 9; ++x) light_red += shown.at(x, y) == Rgb{255, 85, 85};
  }
  EXPECT_GT(light_red, 100);
  w.click();
  EXPECT_EQ(w.status(), 10);
  EXPECT_NE(
      w.output().find("velmar1: DV-MAG.TMP could not be created: a directory has that name\n"),
      std::string::npos)
      << w.output();
}

// A click on a row of the main menu opens that row's item, whatever the
// mouse's way there did to the highlight: the window shows what a key run
// shows after the item's letter.
TEST_F(ProgramWindowTest, AClickOnAMenuRowOpensThatRowsItem) {
  struct Row {
    const char* letter;
    int row;  // 0-based row of the pick on the main menu
  };
  const Row rows[] = {{"C", 16}, {"A", 14}, {"G", 20}};
  std::string script = "<wait 3>";
  for (const Row& r : rows) {
    script += std::string(" ") + r.letter + " <wait 2> <shot " + (dir_ / r.letter).string() +
              ".png> <Esc> <wait 2>";
  }
  testing_support::ChildProcess keys(
      {"--display=none", "--audio=none", "--keys=" + script + " <Esc>", "/NOSND"});
  ASSERT_EQ(testing_support::exit_status(keys.wait(60)), 0) << keys.output();

  ProgramWindow w({"--display=window", "--audio=none", "/NOSND"});
  ASSERT_TRUE(w.open()) << w.output();
  std::this_thread::sleep_for(std::chrono::seconds(3));  // the title fades, the menu shows
  const auto [width, height] = w.size();
  ASSERT_GT(width, 0);
  // The picture fills a 4:3 window (the window opens at 4:3).
  for (const Row& r : rows) {
    SCOPED_TRACE(r.letter);
    w.click_at(width * 35 / 80, int((r.row + 0.5) * height / 25));
    const RgbaImage want = testing_support::read_png((dir_ / r.letter).string() + ".png");
    int differing = -1;
    within(std::chrono::seconds(10), [&] {
      const RgbaImage shown = picture(w);
      differing = -1;
      if (shown.width != want.width || shown.height != want.height) return false;
      differing = 0;
      for (int y = 0; y < want.height; ++y) {
        for (int x = 0; x < want.width; ++x) differing += shown.at(x, y) != want.at(x, y);
      }
      return differing == 0;
    });
    EXPECT_EQ(differing, 0);
    w.key("Escape");
    std::this_thread::sleep_for(std::chrono::seconds(2));
  }
  w.key("Escape");
  ASSERT_TRUE(w.title_becomes("VELMaR 'ZiNE - The magazine has ended.")) << w.title();
  w.key("space");
  EXPECT_EQ(w.status(), 0) << w.output();
}

// A key script drives the run from start to end: the window closes at once.
TEST_F(ProgramWindowTest, AKeyScriptsRunClosesTheWindowAtOnce) {
  std::ofstream(dir_ / "keys") << "<wait 1> <Esc>";
  for (const std::string& script :
       {std::string("--keys=<wait 1> <Esc>"), "--keys-file=" + (dir_ / "keys").string()}) {
    SCOPED_TRACE(script);
    ProgramWindow w({"--display=window", "--audio=none", script, "/NOSND"});
    EXPECT_EQ(w.status(), 0) << w.output();  // no key sent, no click
  }
}

// ---- A display nobody answers ----

// SDL would fall back to drawing into memory, a window nobody sees: with no
// SDL_VIDEODRIVER chosen, --display=window is refused in one line before
// the program starts.
TEST(DeadDisplay, AWindowIsRefusedWhenNoDisplayAnswers) {
  testing_support::DeadDisplay x, wayland;
  const std::string x_display = x.x11();
  const std::string wayland_display = wayland.wayland(
      std::filesystem::temp_directory_path() / ("velmar-dead-" + std::to_string(::getpid())));
  ASSERT_FALSE(x_display.empty());
  ASSERT_FALSE(wayland_display.empty());
  const struct {
    const char* what;
    std::vector<std::string> env;
    std::string says;
  } cases[] = {
      {"X",
       {"DISPLAY=" + x_display, "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"},
       "DISPLAY='" + x_display + "'"},
      {"Wayland",
       {"WAYLAND_DISPLAY=" + wayland_display, "DISPLAY", "SDL_VIDEODRIVER"},
       "WAYLAND_DISPLAY='" + wayland_display + "'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::ChildProcess child({"--display=window", "--audio=none", "--keys=<Esc>"},
                                        c.env);
    EXPECT_EQ(testing_support::exit_status(child.wait(30)), 2) << child.output();
    const std::string& out = child.output();
    EXPECT_EQ(
        out.rfind("velmar1: --display=window needs a display, and none answers at " + c.says, 0),
        0u)
        << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  }
}

// A display that takes the connection and never answers: --display=window
// is refused in one line within a few seconds, auto falls back to the
// terminal (here there is none, so it says so), and the probe's child
// process is gone with the run.
TEST(DeadDisplay, ADisplayThatNeverAnswersIsRefusedWithinSeconds) {
  testing_support::DeadDisplay x;
  const std::string display = x.silent_x11();
  ASSERT_FALSE(display.empty());
  const struct {
    const char* display_option;
    std::string says;
  } cases[] = {
      {"--display=window",
       "velmar1: --display=window needs a display, and none answers at DISPLAY='" + display + "'"},
      {"--display=auto",
       "velmar1: no window can be opened and standard input and output are "
       "not a terminal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.display_option);
    const auto start = std::chrono::steady_clock::now();
    testing_support::ChildProcess child(
        {c.display_option, "--audio=none", "--keys=<Esc>"},
        {"DISPLAY=" + display, "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
    const int status = child.wait(30);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(testing_support::exit_status(status), 2) << child.output();
    EXPECT_LT(took, 5.0);
    const std::string& out = child.output();
    EXPECT_EQ(out.rfind(c.says, 0), 0u) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  }
}

// The probe's child ends with its parent: a run killed while the child
// waits for the silent display leaves no process behind.
TEST(DeadDisplay, TheProbeEndsWithItsParent) {
  testing_support::DeadDisplay x;
  const std::string display = x.silent_x11();
  ASSERT_FALSE(display.empty());
  testing_support::ChildProcess child({"--display=window", "--audio=none", "--keys=<Esc>"},
                                      {"DISPLAY=" + display, "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
  // The probe's child is the run's only child.
  const std::string children =
      "/proc/" + std::to_string(child.pid()) + "/task/" + std::to_string(child.pid()) + "/children";
  pid_t probe = 0;
  for (int i = 0; i < 200 && probe == 0; ++i) {
    std::ifstream(children) >> probe;
    if (probe == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(probe, 0) << "no probe seen";
  ASSERT_EQ(kill(child.pid(), SIGKILL), 0);
  child.wait(10);
  bool gone = false;
  for (int i = 0; i < 200 && !gone; ++i) {
    std::ifstream stat("/proc/" + std::to_string(probe) + "/stat");
    std::string pid, name, state;
    stat >> pid >> name >> state;
    gone = !stat || state == "Z";  // ended (a zombie until init reaps it)
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone) << "the probe outlived its parent";
  if (!gone) kill(probe, SIGKILL);
}

}  // namespace
}  // namespace host

#else

TEST(WindowXvfbTest, NeedsSdl) { GTEST_SKIP() << "built without SDL2"; }

#endif
