// End-to-end in tmux: keys typed with send-keys, the screen read back with
// capture-pane (text and, with -e, colours), the terminal's modes read with
// display-message formats.
//
// Two programs run there: this test program itself (its helper
// "terminal-display" shows a title-like page through the terminal display
// until Esc), and velmar1 --display=terminal.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "dead_display.h"
#include "host/base/text/cp437.h"
#include "host/base/text/utf8.h"
#include "host/pc/input/pc_keys.h"
#include "host/pc/terminal/terminal_caps.h"
#include "host/pc/terminal/terminal_frontend.h"
#include "test_helper.h"

namespace {

using testing_support::dir_entries;

using testing_support::shell_output;
using testing_support::shell_quote;

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// One private tmux server (its own socket, no user configuration) with one
// 80x25 session that runs the program under a shell which records the
// terminal settings before and after and the exit code.
class TmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (shell_output("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
    // The server's socket lives in the test's own directory, so nothing
    // of it outlasts the test, whichever way the test ends.
    char tmpl[] = "/tmp/velmar-tmux-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    socket_ = dir_ + "/socket";
  }
  void TearDown() override {
    if (!socket_.empty()) tmux("kill-server");
    if (!dir_.empty()) shell_output("rm -rf " + shell_quote(dir_));
  }

  // Ends the server and moves to a new socket for the next case of a loop.
  // kill-server returns before the old server has gone; a new session asked
  // of that socket meanwhile can reach the dying server and be lost with it.
  void restart_server() {
    tmux("kill-server");
    socket_ = dir_ + "/socket" + std::to_string(++servers_);
    shell_output("rm -f " + shell_quote(dir_) + "/after");
  }

  // Starts `command` (a shell command line) in an 80x25 pane.
  void start(const std::string& command) {
    std::string script = "stty -g > " + shell_quote(dir_ + "/before") + "; " + command +
                         "; echo \"velmar exited $?\"; stty -g > " + shell_quote(dir_ + "/after") +
                         "; exec sleep 600";
    tmux(
        "new-session -d -s magazine -x 80 -y 25 -e COLORTERM=truecolor -e LANG=C.UTF-8 -e "
        "LC_ALL= " +
        shell_quote("sh -c " + shell_quote(script)));
  }
  void start_program() { start(shell_quote(VELMAR_BINARY) + " --display=terminal"); }
  // This test program's display helper (below), in the given mode.
  void start_display(const std::string& mode) {
    std::string command;
    for (const std::string& word : testing_support::helper_command("terminal-display", {mode})) {
      command += (command.empty() ? "" : " ") + shell_quote(word);
    }
    start(command);
  }

  std::string tmux(const std::string& args) {
    return shell_output("tmux -S " + shell_quote(socket_) + " -f /dev/null " + args +
                        " 2>/dev/null");
  }
  std::string screen() { return tmux("capture-pane -p -t magazine"); }
  std::string screen_with_colours() { return tmux("capture-pane -e -p -t magazine"); }
  std::string pane_format(const std::string& format) {
    std::string s = tmux("display-message -p -t magazine " + shell_quote(format));
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }

  bool wait_for(const std::function<bool()>& done,
                std::chrono::seconds limit = std::chrono::seconds(10)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
  }
  bool screen_has(const std::string& text) {
    return wait_for([&] { return screen().find(text) != std::string::npos; });
  }

  // The program's process: the child of the pane's shell.
  pid_t program_pid() {
    std::string shell = pane_format("#{pane_pid}");
    std::string children = read_file("/proc/" + shell + "/task/" + shell + "/children");
    return children.empty() ? 0 : pid_t(std::stol(children));
  }

  // Main screen, visible cursor, auto-wrap, no mouse reporting, and the
  // terminal settings the shell had before the program started.
  void expect_terminal_restored() {
    EXPECT_EQ(pane_format("#{alternate_on}"), "0") << "still on the alternate screen";
    EXPECT_EQ(pane_format("#{cursor_flag}"), "1") << "cursor left hidden";
    EXPECT_EQ(pane_format("#{wrap_flag}"), "1") << "auto-wrap left off";
    EXPECT_EQ(pane_format("#{mouse_any_flag}#{mouse_button_flag}#{mouse_standard_flag}"), "000")
        << "mouse reporting left on";
    EXPECT_EQ(pane_format("#{mouse_sgr_flag}"), "0");
    ASSERT_TRUE(wait_for([&] { return !read_file(dir_ + "/after").empty(); }));
    EXPECT_EQ(read_file(dir_ + "/after"), read_file(dir_ + "/before")) << "stty settings differ";
  }

  void expect_signal_ends_display_with(int sig, const std::string& ending) {
    start_display("page");
    ASSERT_TRUE(screen_has(" ESCape to exit")) << screen();
    pid_t pid = program_pid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, sig), 0);
    ASSERT_TRUE(screen_has(ending)) << screen();
    expect_terminal_restored();
  }

  std::string socket_, dir_;
  int servers_ = 0;
};

// ---- The terminal display on its own, as a child run inside tmux ----

// What the child's keyboard delivered: Esc pressed, Ctrl-Break, mouse.
class ChildSink : public host::InputSink {
 public:
  void scan_codes(std::span<const uint8_t> bytes) override {
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == host::scan::kEsc) esc = true;
      if (bytes[i] == host::scan::kExtendedPrefix && i + 1 < bytes.size() &&
          bytes[i + 1] == host::scan::kScrollLock) {
        ctrl_break = true;
      }
    }
  }
  void mouse_motion(int, int) override {}
  void mouse_button(int, bool) override {}
  void request_break() override { ctrl_break = true; }
  bool esc = false, ctrl_break = false;
};

host::TextFrame title_like_page() {
  static constexpr host::Rgb kCga[16] = {
      {0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
      {170, 0, 0},   {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
      {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
      {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255},
  };
  host::TextFrame f;
  for (int i = 0; i < 16; ++i) f.colours[size_t(i)] = kCga[i];
  for (int i = 0; i < 80 * 25; ++i) {
    f.cells[size_t(i) * 2] = 0xB1;  // medium shade
    f.cells[size_t(i) * 2 + 1] = 0x17;
  }
  auto put = [&](int row, int col, std::string_view text, uint8_t attr) {
    for (size_t i = 0; i < text.size(); ++i) {
      f.cells[size_t(row * 80 + col + int(i)) * 2] = uint8_t(text[i]);
      f.cells[size_t(row * 80 + col + int(i)) * 2 + 1] = attr;
    }
  };
  put(10, 20, "\xC9\xCD\xCD\xCD\xBB \x10 Pick \x18\x19 \xFE", 0x1E);
  put(23, 2, " August 96, Vol 1 ", 0x1F);
  put(24, 62, " ESCape to exit ", 0x4E);
  f.cursor.visible = false;
  return f;
}

// Shows the page until Esc (exit 0), Ctrl-Break (255) or a stop signal (1);
// mode "crash" is sent a segmentation fault right after taking over, mode
// "fault" makes one (a write through a null pointer).
int run_display_child(std::string_view mode) {
  std::string error;
  std::unique_ptr<host::TerminalFrontend> display = host::TerminalFrontend::open(error);
  if (!display) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  if (mode == "crash") raise(SIGSEGV);
  if (mode == "fault") *static_cast<volatile int*>(nullptr) = 1;
  host::TextFrame page = title_like_page();
  ChildSink keys;
  int code = 1;
  while (!display->stop_requested()) {
    display->poll_input(keys);
    if (keys.esc || keys.ctrl_break) {
      code = keys.esc ? 0 : 255;
      break;
    }
    display->present(page);
    display->wait(host::Frontend::Clock::now() + std::chrono::seconds(1));
  }
  display->finish(page, code);
  return code;
}

// The helper the TmuxTest cases run in a pane: `--helper=terminal-display MODE`.
[[maybe_unused]] const bool kDisplayHelper =
    testing_support::register_helper("terminal-display", [](const std::vector<std::string>& args) {
      return run_display_child(args.empty() ? "page" : args[0]);
    });

TEST_F(TmuxTest, DisplayShowsThePageInTrueColourOnTheAlternateScreen) {
  start_display("page");
  ASSERT_TRUE(screen_has(" ESCape to exit")) << screen();
  std::vector<std::string> rows = lines(screen());
  ASSERT_GE(rows.size(), 25u);
  EXPECT_NE(rows[10].find("\u2554\u2550\u2550\u2550\u2557 \u25BA Pick \u2191\u2193 \u25A0"),
            std::string::npos)
      << rows[10];
  EXPECT_NE(rows[23].find("\u2592\u2592 August 96, Vol 1 \u2592"), std::string::npos) << rows[23];
  EXPECT_NE(rows[24].find(" ESCape to exit"), std::string::npos) << rows[24];
  EXPECT_EQ(pane_format("#{alternate_on}"), "1");
  EXPECT_EQ(pane_format("#{cursor_flag}"), "0");
  EXPECT_EQ(pane_format("#{mouse_any_flag}#{mouse_sgr_flag}"), "11");
  std::vector<std::string> coloured = lines(screen_with_colours());
  ASSERT_GE(coloured.size(), 25u);
  // capture-pane -e writes a colour where it changes: the blue background
  // once at the top, yellow for the box, red behind the Esc caption.
  EXPECT_NE(coloured[0].find("48;2;0;0;170"), std::string::npos) << coloured[0];
  EXPECT_NE(coloured[10].find("38;2;255;255;85"), std::string::npos) << coloured[10];
  EXPECT_NE(coloured[24].find("48;2;170;0;0"), std::string::npos) << coloured[24];
}

TEST_F(TmuxTest, DisplayEndsOnEscAndLeavesTheFinalPageOnTheNormalScreen) {
  start_display("page");
  ASSERT_TRUE(screen_has(" ESCape to exit")) << screen();
  tmux("send-keys -t magazine Escape");
  ASSERT_TRUE(screen_has("velmar exited 0")) << screen();
  expect_terminal_restored();
  std::string normal = screen();
  EXPECT_NE(normal.find(" August 96, Vol 1"), std::string::npos) << normal;
  EXPECT_NE(normal.find(" ESCape to exit"), std::string::npos) << normal;
  EXPECT_NE(screen_with_colours().find("48;2;170;0;0"), std::string::npos);
}

TEST_F(TmuxTest, DisplayTurnsCtrlCIntoCtrlBreak) {
  start_display("page");
  ASSERT_TRUE(screen_has(" ESCape to exit")) << screen();
  tmux("send-keys -t magazine C-c");
  ASSERT_TRUE(screen_has("velmar exited 255")) << screen();
  expect_terminal_restored();
}

// SIGTERM asks the display to stop (the child then exits 1); SIGINT from
// another process, with raw mode on, is Ctrl-Break (255).
TEST_F(TmuxTest, DisplayPutsTheTerminalBackAfterSigterm) {
  expect_signal_ends_display_with(SIGTERM, "velmar exited 1");
}

TEST_F(TmuxTest, DisplayTurnsSigintIntoCtrlBreak) {
  expect_signal_ends_display_with(SIGINT, "velmar exited 255");
}

// Every other signal whose default action ends the process puts the
// terminal back first and then ends the process as that signal does (the
// shell reports 128 + the signal).
TEST_F(TmuxTest, EverySignalThatEndsTheProcessPutsTheTerminalBackFirst) {
  for (int sig : {SIGQUIT, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGVTALRM, SIGXCPU}) {
    SCOPED_TRACE(strsignal(sig));
    restart_server();
    expect_signal_ends_display_with(sig, "velmar exited " + std::to_string(128 + sig));
  }
}

TEST_F(TmuxTest, DisplayPutsTheTerminalBackAfterACrash) {
  for (const char* mode : {"crash", "fault"}) {
    SCOPED_TRACE(mode);
    restart_server();
    start_display(mode);
    // 139 for SIGSEGV, or a sanitizer's own exit code when one is built in.
    ASSERT_TRUE(screen_has("velmar exited ")) << screen();
    EXPECT_EQ(screen().find("velmar exited 0"), std::string::npos) << screen();
    expect_terminal_restored();
  }
}

TEST_F(TmuxTest, DisplayShowsANoticeWhenSmallAndRedrawsWhenItGrows) {
  start_display("page");
  ASSERT_TRUE(screen_has(" ESCape to exit")) << screen();
  tmux("resize-window -t magazine -x 60 -y 20");
  ASSERT_TRUE(screen_has("Terminal is 60x20; the page needs 80x25")) << screen();
  EXPECT_EQ(screen().find(" ESCape to exit"), std::string::npos);
  tmux("resize-window -t magazine -x 100 -y 30");
  ASSERT_TRUE(screen_has(" ESCape to exit")) << screen();
  std::vector<std::string> rows = lines(screen());
  ASSERT_GE(rows.size(), 25u);
  EXPECT_NE(rows[24].find(" ESCape to exit"), std::string::npos) << rows[24];
  EXPECT_EQ(screen().find("Terminal is"), std::string::npos);
}

// ---- The start-up probe for double-width box characters, on a pseudo-terminal ----

// Plays the terminal: answers the cursor position request with `reply` and
// collects everything the display writes. Returns the child's exit code.
int run_on_pty(const std::string& reply, std::string& written) {
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return -1;
  if (pid == 0) {
    // A UTF-8 locale: the width probe is made for UTF-8 terminals only.
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    std::string error;
    std::unique_ptr<host::TerminalFrontend> display = host::TerminalFrontend::open(error);
    if (!display) {
      std::fprintf(stdout, "error: %s\n", error.c_str());
      std::fflush(stdout);
      std::_Exit(2);
    }
    display->finish(title_like_page(), 0);
    std::_Exit(0);
  }
  bool answered = false;
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) break;
    char buf[4096];
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;  // EIO once the child has gone
    written.append(buf, size_t(n));
    if (!answered && written.find("\x1b[6n") != std::string::npos) {
      answered = true;
      if (!reply.empty() && write(master, reply.data(), reply.size()) < 0) break;
    }
  }
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(TerminalProbe, DoubleWidthBoxCharactersAreAClearError) {
  std::string written;
  EXPECT_EQ(run_on_pty("\x1b[2;3R", written), 2);
  EXPECT_NE(written.find("double-width"), std::string::npos) << written;
  // Put back before the message: the alternate screen left, the cursor shown.
  size_t message = written.find("error:");
  EXPECT_LT(written.find("\x1b[?1049l"), message);
  EXPECT_LT(written.find("\x1b[?25h"), message);
}

TEST(TerminalProbe, NarrowOrSilentTerminalsAreUsed) {
  for (const std::string reply : {"\x1b[2;2R", ""}) {
    std::string written;
    EXPECT_EQ(run_on_pty(reply, written), 0) << written;
    EXPECT_NE(written.find("\x1b[?1006h"), std::string::npos) << "mouse reporting not switched on";
    EXPECT_NE(written.find("\x1b[?1006l"), std::string::npos) << "mouse reporting not switched off";
    EXPECT_NE(written.find(" ESCape to exit"), std::string::npos) << "no final page";
  }
}

// ---- velmar1 --display=terminal ----

// The captions are on the page from its first frame, while the fade-in
// still holds every colour at black: capture-pane -e then writes no colour
// on those rows at all (it writes one only where the colour changes). So
// the colours are looked for once the fade has brought them to full
// brightness: green and light green, in 24 bits.
TEST_F(TmuxTest, CaptionsShowOnTheLastTwoRowsInTrueColour) {
  start_program();
  ASSERT_TRUE(screen_has(" ESCape to exit")) << screen();
  std::vector<std::string> rows = lines(screen());
  ASSERT_GE(rows.size(), 25u);
  EXPECT_NE(rows[23].find(" August 96, Vol 1"), std::string::npos) << rows[23];
  EXPECT_NE(rows[24].find(" ESCape to exit"), std::string::npos) << rows[24];
  EXPECT_EQ(pane_format("#{alternate_on}"), "1");
  const auto faded_in = [&] {
    const std::vector<std::string> coloured = lines(screen_with_colours());
    return coloured.size() >= 25 && coloured[23].find("38;2;0;170;0m") != std::string::npos &&
           coloured[24].find("38;2;85;255;85m") != std::string::npos;
  };
  EXPECT_TRUE(wait_for(faded_in)) << screen_with_colours();
}

TEST_F(TmuxTest, EscReachesTheProgramAndTheTerminalIsPutBack) {
  start_program();
  ASSERT_TRUE(screen_has(" ESCape to exit")) << screen();
  tmux("send-keys -t magazine Escape");
  ASSERT_TRUE(screen_has("velmar exited 0")) << screen();
  expect_terminal_restored();
}

// The state letter of a process (R, S, T for stopped, ...).
char process_state(pid_t pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

// Ctrl+Z (and SIGTSTP from elsewhere) gives the terminal back and stops the
// program; on SIGCONT it takes the terminal over again, redraws the whole
// page and reads keys raw as before. The shell runs it as a job (set -m),
// as an interactive one does, and brings it back with fg after 3 seconds.
TEST_F(TmuxTest, SuspendGivesTheTerminalBackAndContinuingRedrawsEverything) {
  for (const std::string how : {"Ctrl+Z", "SIGTSTP"}) {
    SCOPED_TRACE(how);
    restart_server();
    start("set -m; " + shell_quote(VELMAR_BINARY) +
          " --display=terminal --audio=none /NOSND; sleep 3; fg");
    ASSERT_TRUE(screen_has(" ESCape to exit")) << screen();
    const pid_t pid = program_pid();
    ASSERT_GT(pid, 0);
    if (how == "Ctrl+Z") {
      tmux("send-keys -t magazine C-z");
    } else {
      ASSERT_EQ(kill(pid, SIGTSTP), 0);
    }
    ASSERT_TRUE(wait_for([&] { return process_state(pid) == 'T'; })) << process_state(pid);
    ASSERT_TRUE(wait_for([&] { return pane_format("#{alternate_on}") == "0"; }));
    EXPECT_EQ(pane_format("#{cursor_flag}"), "1");
    EXPECT_EQ(pane_format("#{mouse_any_flag}#{mouse_button_flag}#{mouse_standard_flag}"), "000");
    EXPECT_EQ(pane_format("#{wrap_flag}"), "1");
    ASSERT_TRUE(wait_for([&] { return pane_format("#{alternate_on}") == "1"; }));  // fg
    EXPECT_TRUE(screen_has(" ESCape to exit")) << screen();  // the alternate screen starts empty
    EXPECT_EQ(pane_format("#{mouse_any_flag}"), "1");
    // Raw again: one key, no Enter, opens the introduction.
    tmux("send-keys -t magazine a");
    EXPECT_TRUE(screen_has("Welcome to VELMaR")) << screen();
    tmux("send-keys -t magazine Escape");
    ASSERT_TRUE(screen_has(" ESCape to exit")) << screen();
    tmux("send-keys -t magazine Escape");
    ASSERT_TRUE(screen_has("velmar exited 0")) << screen();
    expect_terminal_restored();
  }
}

// A terminal that cannot address the cursor is refused in one line.
TEST_F(TmuxTest, ATerminalWithoutCursorAddressingIsRefused) {
  const std::pair<const char*, const char*> cases[] = {
      {"TERM=dumb", "TERM is dumb"},
      {"env -u TERM", "TERM is not set"},
  };
  for (const auto& [env, says] : cases) {
    SCOPED_TRACE(env);
    restart_server();
    start(std::string(env) + " " + shell_quote(VELMAR_BINARY) + " --display=terminal --audio=none");
    ASSERT_TRUE(screen_has("velmar exited 2")) << screen();
    EXPECT_NE(screen().find(std::string("needs a terminal that can address the cursor; ") + says),
              std::string::npos)
        << screen();
    expect_terminal_restored();
  }
}

// A terminal with no colours and a locale with no UTF-8: the menu is
// readable and not one byte above 7Fh is sent.
TEST_F(TmuxTest, Vt100AndTheCLocaleGetAReadableMenuInAscii) {
  for (const char* env : {"TERM=vt100 LANG=C", "TERM=xterm-mono LC_ALL=C"}) {
    SCOPED_TRACE(env);
    restart_server();
    const std::string bytes = dir_ + "/bytes";
    start(std::string("sleep 0.5; env ") + env + " " + shell_quote(VELMAR_BINARY) +
          " --display=terminal --audio=none /NOSND");
    tmux("pipe-pane -o -t magazine " + shell_quote("cat > " + shell_quote(bytes)));
    ASSERT_TRUE(screen_has(" ESCape to exit")) << screen();
    for (const char* pick : {"A  Introduction", "B  A word from Morvith", "G  Disclaimer"})
      EXPECT_TRUE(screen_has(pick)) << screen();
    tmux("send-keys -t magazine Escape");
    ASSERT_TRUE(screen_has("velmar exited 0")) << screen();
    expect_terminal_restored();
    const std::string sent = read_file(bytes);
    EXPECT_GT(sent.size(), 2000u);
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](char c) { return uint8_t(c) > 0x7F; }), 0);
    EXPECT_EQ(sent.find("38;"), std::string::npos) << "colours sent to a monochrome terminal";
  }
}

// --charset=cp437: the bytes, read as code page 437 (iconv) and shown in
// another pane, give the page the UTF-8 path shows, with code page 437's
// control range (which a terminal acts on) as its ASCII stand-ins.
TEST_F(TmuxTest, Cp437BytesShowThePageOfTheUtf8Path) {
  if (shell_output("command -v iconv").empty()) GTEST_SKIP() << "iconv is not installed";
  const std::string bytes = dir_ + "/cp437";
  start("sleep 0.5; " + shell_quote(VELMAR_BINARY) +
        " --display=terminal --audio=none --charset=cp437 /NOSND");
  tmux("pipe-pane -o -t magazine " + shell_quote("cat > " + shell_quote(bytes)));
  ASSERT_TRUE(
      wait_for([&] { return read_file(bytes).find("ESCape to exit") != std::string::npos; }));
  std::this_thread::sleep_for(std::chrono::seconds(2));  // the fade ends
  const std::string sent = read_file(bytes);             // the menu, before the exit
  EXPECT_EQ(sent.find("38;"), std::string::npos) << "more than ANSI colour";
  EXPECT_TRUE(host::decode_utf8(sent).bad_offset != std::string_view::npos) << "UTF-8 sent";
  const std::string menu = dir_ + "/menu";
  std::ofstream(menu, std::ios::binary) << sent;
  tmux("send-keys -t magazine Escape");
  ASSERT_TRUE(screen_has("velmar exited 0")) << screen();

  // The replay asks for the cursor's place too; no echo keeps tmux's
  // answer off the page.
  tmux(
      "new-session -d -s decoded -x 80 -y 25 " +
      shell_quote("stty -echo; iconv -f CP437 -t UTF-8 " + shell_quote(menu) + "; exec sleep 600"));
  tmux("new-session -d -s utf8 -x 80 -y 25 -e LANG=C.UTF-8 " +
       shell_quote(shell_quote(VELMAR_BINARY) +
                   " --display=terminal --audio=none /NOSND; exec sleep 600"));
  const auto pane = [&](const char* name) {
    return tmux(std::string("capture-pane -p -t ") + name);
  };
  ASSERT_TRUE(wait_for([&] { return pane("utf8").find("G  Disclaimer") != std::string::npos; }));
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const std::vector<std::string> decoded = lines(pane("decoded")), utf8 = lines(pane("utf8"));
  ASSERT_GE(decoded.size(), 25u);
  ASSERT_GE(utf8.size(), 25u);
  int differ = 0;
  for (size_t row = 0; row < 25; ++row) {
    std::u32string want = host::decode_utf8(utf8[row]).text;
    for (char32_t& c : want) {
      const std::optional<uint8_t> code = host::cp437_from_unicode(c);
      if (code && (*code < 0x20 || *code == 0x7F)) c = char32_t(host::cp437_ascii(*code));
    }
    const std::u32string got = host::decode_utf8(decoded[row]).text;
    if (got != want) {
      ++differ;
      ADD_FAILURE() << "row " << row << "\n  cp437: " << decoded[row] << "\n  utf-8: " << utf8[row];
    }
  }
  EXPECT_EQ(differ, 0);
}

// ---- The magazine offered over SSH ----

// A free TCP port on the loopback interface (the kernel's pick, let go at
// once; sshd binds it a moment later).
int free_port() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
    port = ntohs(a.sin_port);
  }
  if (s >= 0) close(s);
  return port;
}

bool port_answers(int port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(uint16_t(port));
  const bool ok = s >= 0 && connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  if (s >= 0) close(s);
  return ok;
}

// A stock sshd of the machine's own, on a free port of 127.0.0.1 with a
// throwaway host key, that lets the current user in with a throwaway key
// only and runs the magazine as the account's one command: no shell, no
// forwarding of any kind, a session time limit.
class SshServer {
 public:
  // Empty when it runs; else why it cannot.
  std::string start(const std::string& dir, const std::string& command) {
    if (access("/usr/sbin/sshd", X_OK) != 0) return "openssh-server is not installed";
    if (access("/run/sshd", F_OK) != 0)
      return "sshd cannot start: /run/sshd (its privilege separation directory) is missing";
    if (getuid() == 0 && getpwnam("sshd") == nullptr)
      return "sshd cannot start: no privilege separation user (sshd)";
    const passwd* me = getpwuid(getuid());
    if (me == nullptr) return "the current user has no name";
    user = me->pw_name;
    key = dir + "/client_key";
    shell_output("ssh-keygen -q -t ed25519 -N '' -f " + shell_quote(dir + "/host_key") +
                 " && ssh-keygen -q " + "-t ed25519 -N '' -f " + shell_quote(key));
    std::ofstream(dir + "/authorized_keys") << "restrict,pty " << read_file(key + ".pub");
    port = free_port();
    std::ofstream(dir + "/sshd_config")
        << "Port " << port << "\nListenAddress 127.0.0.1\nHostKey " << dir << "/host_key\n"
        << "PidFile " << dir << "/sshd.pid\nAuthorizedKeysFile " << dir << "/authorized_keys\n"
        << "StrictModes no\nUsePAM no\nPasswordAuthentication no\n"
        << "KbdInteractiveAuthentication no\nPermitRootLogin prohibit-password\n"
        << "AllowUsers " << user << "\nAllowTcpForwarding no\nAllowAgentForwarding no\n"
        << "AllowStreamLocalForwarding no\nX11Forwarding no\nPermitTunnel no\n"
        << "PermitUserRC no\nPermitUserEnvironment no\nAcceptEnv LANG LC_* COLORTERM\n"
        << "ClientAliveInterval 15\nClientAliveCountMax 2\n"
        << "ForceCommand exec timeout --foreground 600 " << command << "\n";
    const std::string check =
        shell_output("/usr/sbin/sshd -t -f " + shell_quote(dir + "/sshd_config") + " 2>&1");
    if (!check.empty()) return "sshd cannot start: " + check;
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      execl("/usr/sbin/sshd", "/usr/sbin/sshd", "-D", "-e", "-f", (dir + "/sshd_config").c_str(),
            "-E", (dir + "/sshd.log").c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 200 && !port_answers(port); ++i) usleep(25000);
    return port_answers(port) ? "" : "sshd did not start: " + read_file(dir + "/sshd.log");
  }
  ~SshServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  // The client's command line, for a pane.
  std::string client(const std::string& dir) const {
    return "ssh -tt -F /dev/null -p " + std::to_string(port) + " -i " + shell_quote(key) +
           " -o IdentitiesOnly=yes -o BatchMode=yes -o StrictHostKeyChecking=no" +
           " -o UserKnownHostsFile=" + shell_quote(dir + "/known_hosts") +
           " -o SendEnv=LANG -o SendEnv=COLORTERM " + user + "@127.0.0.1";
  }

  std::string user, key;
  int port = 0;

 private:
  pid_t pid_ = -1;
};

// Through sshd's forced command: the menu, an item opened and closed, the
// end with the program's status as ssh's own; a second reader whose
// connection drops (the client killed) ends at once, its drive removed.
TEST_F(TmuxTest, AReaderOverSshReadsAnItemAndADisconnectEndsTheRun) {
  if (shell_output("command -v ssh ssh-keygen").empty())
    GTEST_SKIP() << "the ssh client is not installed";
  const std::string drives = dir_ + "/drives";
  shell_output("mkdir -p " + shell_quote(drives));
  SshServer sshd;
  const std::string why =
      sshd.start(dir_, "env TMPDIR=" + drives + " " + std::string(VELMAR_BINARY) +
                           " --display=terminal --audio=none /NOSND");
  ASSERT_EQ(why.rfind("sshd did not start", 0), std::string::npos) << why;
  if (!why.empty()) GTEST_SKIP() << why;

  start(sshd.client(dir_));
  ASSERT_TRUE(screen_has(" ESCape to exit")) << screen() << read_file(dir_ + "/sshd.log");
  EXPECT_TRUE(screen_has("A  Introduction")) << screen();
  EXPECT_EQ(dir_entries(drives).size(), 1u) << "the reader's private drive";
  tmux("send-keys -t magazine a");
  ASSERT_TRUE(screen_has("Welcome to VELMaR")) << screen();
  tmux("send-keys -t magazine PgDn");
  tmux("send-keys -t magazine Escape");
  ASSERT_TRUE(screen_has("A  Introduction")) << screen();
  tmux("send-keys -t magazine Escape");
  ASSERT_TRUE(screen_has("velmar exited 0")) << screen();
  expect_terminal_restored();
  EXPECT_TRUE(dir_entries(drives).empty());

  restart_server();
  start(sshd.client(dir_));
  ASSERT_TRUE(screen_has(" ESCape to exit")) << screen();
  ASSERT_EQ(dir_entries(drives).size(), 1u);
  const pid_t client = program_pid();
  ASSERT_GT(client, 0);
  ASSERT_EQ(kill(client, SIGKILL), 0);
  EXPECT_TRUE(wait_for([&] { return dir_entries(drives).empty(); }, std::chrono::seconds(5)))
      << "the run went on after its reader left";
}

TEST_F(TmuxTest, SigtermPutsTheTerminalBack) {
  start_program();
  ASSERT_TRUE(screen_has(" ESCape to exit")) << screen();
  pid_t pid = program_pid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  ASSERT_TRUE(screen_has("velmar exited")) << screen();
  expect_terminal_restored();
}

}  // namespace

namespace {

// Every way the program ends puts the terminal back: the reader's fatal
// error (exit 10, the spool file named on stderr after the terminal is back),
// Ctrl-Break (255) and a heap too small (run-time error 203).
TEST_F(TmuxTest, EveryWayOutOfTheProgramPutsTheTerminalBack) {
  struct WayOut {
    const char* name;
    std::string setup;  // shell commands before the program, in its directory
    std::string args;
    const char* keys;  // tmux send-keys, once the menu shows
    int code;
    std::string says;  // on the screen once the program has ended
  };
  const WayOut ways[] = {
      {"spool file missing", "mkdir DV-MAG.TMP", "--dos-dir=. /NOSND", "a", 10,
       "velmar1: DV-MAG.TMP could not be created: a directory has that name"},
      {"Ctrl-Break in the menu", "", "/NOSND", "C-c", 255, ""},
      {"heap overflow", "", "--heap-bytes=2000 /NOSND", "f Enter", 203, ""},
  };
  for (const WayOut& w : ways) {
    SCOPED_TRACE(w.name);
    restart_server();
    const std::string work = dir_ + "/run";
    shell_output("rm -rf " + shell_quote(work) + " && mkdir -p " + shell_quote(work));
    std::string setup = "cd " + shell_quote(work) + (w.setup.empty() ? "" : " && " + w.setup);
    start(setup + " && " + shell_quote(VELMAR_BINARY) + " --display=terminal --audio=none " +
          w.args);
    ASSERT_TRUE(screen_has(" ESCape to exit")) << screen();
    tmux(std::string("send-keys -t magazine ") + w.keys);
    ASSERT_TRUE(screen_has("velmar exited " + std::to_string(w.code))) << screen();
    if (!w.says.empty()) {
      EXPECT_TRUE(screen_has(w.says)) << screen();
    }
    expect_terminal_restored();
  }
}

// With a display named that nobody answers, the default display is the
// terminal: a window nobody sees is never made.
TEST_F(TmuxTest, ADisplayNobodyAnswersLeavesTheMagazineInTheTerminal) {
  testing_support::DeadDisplay x, wayland;
  const std::string x_display = x.x11();
  const std::string wayland_display = wayland.wayland(dir_ + "/wayland-dead");
  ASSERT_FALSE(x_display.empty());
  ASSERT_FALSE(wayland_display.empty());
  for (const std::string& env :
       {"env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=" + x_display,
        "env -u DISPLAY -u SDL_VIDEODRIVER WAYLAND_DISPLAY=" + wayland_display}) {
    SCOPED_TRACE(env);
    restart_server();
    start(env + " " + shell_quote(VELMAR_BINARY) + " --audio=none /NOSND");
    ASSERT_TRUE(screen_has(" ESCape to exit")) << screen();
    EXPECT_EQ(pane_format("#{alternate_on}"), "1");
    tmux("send-keys -t magazine Escape");
    ASSERT_TRUE(screen_has("velmar exited 0")) << screen();
    expect_terminal_restored();
  }
}

}  // namespace
