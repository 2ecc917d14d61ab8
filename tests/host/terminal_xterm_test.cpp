// The palette path in a real xterm under Xvfb: the terminal display shows
// the steps of a fade (its helper, below), each screenshot of the xterm
// is compared with the window's picture of the same frame (the VGA
// renderer), cell by cell.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "child_process.h"
#include "host/base/picture/vga_renderer.h"
#include "host/pc/terminal/terminal_frontend.h"
#include "png_reader.h"
#include "test_helper.h"

namespace {

using Clock = std::chrono::steady_clock;

// The fade's steps shown: black, half way, full (of 63, as the DAC's).
constexpr int kSteps[] = {0, 32, 63};

// Bands of five columns, each in one of the 16 background colours (blink
// off), at `step` of a fade from black to the VGA's default colours.
host::TextFrame fade_frame(int step) {
  host::TextFrame f;
  f.blink_enabled = false;
  const std::array<host::Rgb, 16> full = host::default_text_colours();
  const auto level = [&](uint8_t c8) {
    const int v = (c8 >> 2) * step / 63;  // the 6-bit DAC value
    return uint8_t(v << 2 | v >> 4);
  };
  for (size_t i = 0; i < 16; ++i)
    f.colours[i] = host::Rgb{level(full[i].r), level(full[i].g), level(full[i].b)};
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      f.cells[size_t(row * 80 + col) * 2] = ' ';
      f.cells[size_t(row * 80 + col) * 2 + 1] = uint8_t((col / 5) << 4 | 0x0F);
    }
  }
  f.cursor.visible = false;
  return f;
}

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

struct NoInput : host::InputSink {
  void scan_codes(std::span<const uint8_t>) override {}
  void mouse_motion(int, int) override {}
  void mouse_button(int, bool) override {}
  void request_break() override {}
};

// Shows each step until DIR/next-N appears; after half a second of step N
// writes DIR/shown-N saying whether the palette is used.
int run_fade_child(const std::string& dir) {
  std::string error;
  std::unique_ptr<host::TerminalFrontend> display = host::TerminalFrontend::open(error);
  if (!display) {
    std::ofstream(dir + "/error") << error;
    return 2;
  }
  NoInput input;
  for (size_t s = 0; s < std::size(kSteps); ++s) {
    const host::TextFrame frame = fade_frame(kSteps[s]);
    const auto shown_at = Clock::now() + std::chrono::milliseconds(500);
    bool told = false;
    while (!display->stop_requested() && !exists(dir + "/next-" + std::to_string(s))) {
      display->poll_input(input);
      display->present(frame);
      display->wait(Clock::now() + std::chrono::milliseconds(50));
      if (!told && Clock::now() >= shown_at) {
        std::ofstream(dir + "/shown-" + std::to_string(s))
            << (display->uses_palette() ? "palette" : "rgb");
        told = true;
      }
    }
  }
  display->finish(fade_frame(63), 0);
  return 0;
}

[[maybe_unused]] const bool kFadeHelper = testing_support::register_helper(
    "terminal-fade",
    [](const std::vector<std::string>& args) { return run_fade_child(args.at(0)); });

using testing_support::shell_output;
using testing_support::shell_quote;

// A child process, gone (SIGTERM, then reaped) with the test.
class Child {
 public:
  explicit Child(const std::vector<std::string>& argv) {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      const int devnull = ::open("/dev/null", O_WRONLY);
      ::dup2(devnull, 2);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execvp(args[0], args.data());
      ::_exit(127);
    }
  }
  ~Child() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 500 && ::waitpid(pid_, nullptr, WNOHANG) != pid_; ++i) ::usleep(10000);
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, WNOHANG);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

 private:
  pid_t pid_ = -1;
};

bool wait_for(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

TEST(TerminalProbe, XtermShowsEveryStepOfAPaletteFadeAsTheWindowDoes) {
  for (const char* tool : {"Xvfb", "xterm", "import", "xdotool"}) {
    if (shell_output(std::string("command -v ") + tool).empty())
      GTEST_SKIP() << tool << " is not installed";
  }
  char tmpl[] = "/tmp/velmar-xterm-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  struct Cleanup {
    std::string dir;
    ~Cleanup() { shell_output("rm -rf " + shell_quote(dir)); }
  } cleanup{dir};

  // Xvfb picks a free display number and writes it to the pipe.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  Child xvfb({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24",
              "-nolisten", "tcp"});
  ::close(fds[1]);
  std::string display = ":";
  pollfd p{fds[0], POLLIN, 0};
  for (char c = 0; ::poll(&p, 1, 10000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n';)
    display += c;
  ::close(fds[0]);
  ASSERT_GT(display.size(), 1u) << "Xvfb did not start";
  ::setenv("DISPLAY", display.c_str(), 1);
  std::vector<std::string> xterm{"xterm",  "-geometry",   "80x25+0+0", "-b",  "0",
                                 "-class", "VelmarXterm", "-e",        "env", "LANG=C.UTF-8"};
  for (const std::string& word : testing_support::helper_command("terminal-fade", {dir}))
    xterm.push_back(word);
  Child terminal(xterm);

  for (size_t s = 0; s < std::size(kSteps); ++s) {
    SCOPED_TRACE("step " + std::to_string(kSteps[s]));
    const std::string shown = dir + "/shown-" + std::to_string(s);
    ASSERT_TRUE(wait_for([&] { return exists(shown); }, std::chrono::seconds(20)))
        << shell_output("cat " + shell_quote(dir + "/error") + " 2>/dev/null");
    std::ifstream said(shown);
    std::string how((std::istreambuf_iterator<char>(said)), {});
    EXPECT_EQ(how, "palette") << "xterm's answer to the colour query was not taken";
    const std::string shot = dir + "/shot-" + std::to_string(s) + ".png";
    shell_output("import -window \"$(xdotool search --class VelmarXterm | head -n 1)\" " +
                 shell_quote(shot));
    const host::RgbaImage xterm_shot = testing_support::read_png(shot);
    ASSERT_GT(xterm_shot.width, 0) << "no screenshot";
    const host::RgbaImage window = host::render_frame(fade_frame(kSteps[s]));
    // The middle of the 16 bands, on the middle row of the page.
    for (int band = 0; band < 16; ++band) {
      const int col = band * 5 + 2, row = 12;
      const host::Rgb want = window.at(col * window.width / 80 + 4, row * window.height / 25 + 8);
      const host::Rgb got = xterm_shot.at(col * xterm_shot.width / 80 + xterm_shot.width / 160,
                                          row * xterm_shot.height / 25 + xterm_shot.height / 50);
      EXPECT_TRUE(got.r == want.r && got.g == want.g && got.b == want.b)
          << "band " << band << ": xterm " << int(got.r) << "," << int(got.g) << "," << int(got.b)
          << ", window " << int(want.r) << "," << int(want.g) << "," << int(want.b);
    }
    std::ofstream(dir + "/next-" + std::to_string(s)) << "";
  }
}

}  // namespace
