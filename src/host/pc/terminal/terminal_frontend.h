#pragma once
// The virtual PC's text display in an ANSI terminal, and the terminal's keys
// and mouse as PC input.
//
// open() refuses a terminal that cannot address the cursor (TERM unset or
// dumb), then puts the terminal into the state the magazine needs, pushing
// the undo of every change onto the host's undo stack (undo_stack.h): raw
// mode (no echo, no line editing, no signals from keys: Ctrl-C arrives as
// byte 03h and becomes Ctrl-Break), the alternate screen, hidden cursor, no
// auto-wrap, mouse reporting (modes 1000, 1002, 1003 with SGR coordinates
// 1006). The stack runs newest first on every way out: finish(), the
// destructor (normal end and exceptions), exit(), and every signal that ends
// the process (signals.h).
//
// Output never holds the program: it goes through a non-blocking descriptor
// of its own for the terminal (the terminal opened again, so the flags of
// the standard output the shell shares stay as they are; failing that,
// standard output itself made non-blocking until the end). A frame the
// terminal does not take at once is sent as it drains, and the next frame
// is made only when it has all gone, so a terminal that stops reading (a
// stalled ssh session, a pty nobody reads) stops the frames, never the
// program: signals are acted on and the run can end. At the end each write
// waits at most a moment for a terminal that takes nothing
// (undo::kStallMs), and the final page is left out if even that fails.
//
// The terminal's capabilities (terminal_caps.h) choose the colours and the
// characters. Start-up asks the terminal two things at once and waits at
// most kProbeTimeoutMs for the answers, reading at most kMaxProbeBytes
// meanwhile (the rest of a paste waits in the terminal, then goes to the
// program): whether it draws box characters double-width (a UTF-8 terminal
// only), and whether it tells its colour 0 (OSC 4): one that answers, with
// a well-formed reply before its cursor report, can redefine its 16
// colours, and the page is then drawn in those with the fades sent as
// palette changes; OSC 104 on the undo stack puts the terminal's colours
// back. A terminal that answers nothing, or anything else, gets the colours
// of its depth.
//
// Input is read only while the keyboard has fewer than kMaxQueuedScanCodes
// scan codes waiting: a paste larger than the program takes waits in the
// terminal instead of in memory, and nothing of it is lost.
//
// Signals come through signals.h: SIGTERM and SIGHUP ask the session to stop
// (stop_requested()), SIGWINCH redraws everything at the new size. Ctrl+Z
// (byte 1Ah) and SIGTSTP give the terminal back and stop the process; on
// SIGCONT raw mode and the screen modes are set again and the whole page is
// drawn anew.

#include <termios.h>

#include <csignal>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "host/pc/process/exit_status.h"
#include "host/pc/session/frontend.h"
#include "host/pc/terminal/terminal_caps.h"
#include "host/pc/terminal/terminal_input.h"
#include "host/pc/terminal/terminal_renderer.h"

namespace host {

// The terminal on `fd` opened again for writing, non-blocking: a descriptor
// whose flags are the caller's alone, so a terminal that takes nothing never
// holds a write. -1 when `fd` is no terminal or its device cannot be opened
// (a terminal of another user after su, say).
int open_terminal_nonblocking(int fd);

// Why TERM cannot be used ("needs a terminal that can address the cursor;
// TERM is ..."), or empty when it can.
std::string unaddressable_terminal(const char* term);

// The answers to the start-up probe in what the terminal sent: the cursor
// report's column (CSI 2 ; column R), whether a well-formed reply telling
// colour 0 (OSC 4 ; 0 ; rgb:R/G/B, 1 to 4 hex digits each, ended by BEL or
// ST) came before it, and everything else, which is input. Empty while no
// cursor report is there.
struct ProbeReply {
  int column = 0;
  bool colour_told = false;
  std::string rest;
};
std::optional<ProbeReply> find_probe_reply(std::string_view got);

class TerminalFrontend : public Frontend {
 public:
  // Frames are sent at most this often; changes in between are merged.
  static constexpr Clock::duration kFrameInterval = std::chrono::microseconds(16667);
  // How long start-up waits for the terminal's cursor position report.
  static constexpr int kProbeTimeoutMs = 250;
  // The most start-up reads while it waits for that report.
  static constexpr size_t kMaxProbeBytes = 4096;
  // Terminal input waits while the keyboard holds this many scan codes.
  static constexpr size_t kMaxQueuedScanCodes = 4096;

  // Standard input and output are both terminals.
  static bool usable();
  // Takes over the terminal; nullptr and a message in `error` when standard
  // input or output is not a terminal or the terminal cannot show the page
  // (the caller then exits with code 2).
  // `charset` kAuto takes the locale's.
  static std::unique_ptr<TerminalFrontend> open(std::string& error,
                                                Charset charset = Charset::kAuto);

  TerminalFrontend(const TerminalFrontend&) = delete;
  TerminalFrontend& operator=(const TerminalFrontend&) = delete;
  ~TerminalFrontend() override;

  void poll_input(InputSink& input) override;
  void present(const TextFrame& frame) override;
  Clock::time_point next_deadline() const override;
  void wait(Clock::time_point deadline) override;
  // Leaves the alternate screen, puts the terminal back and prints the final
  // page once, in colour, on the normal screen.
  void finish(const TextFrame& frame, int exit_code) override;

  // The terminal's own 16 colours show the page (it answered the colour
  // query), and fades go as palette changes.
  bool uses_palette() const { return renderer_.palette_in_use(); }

  // SIGTERM or SIGHUP arrived, or the terminal hung up.
  bool stop_requested() const;
  // The signal that asked to stop (SIGTERM, SIGHUP), 0 for none or a hang-up.
  int stop_signal() const;
  // 128 + the signal, as a shell reports a process ended by it.
  int stop_status() const override {
    return stop_requested() ? exit_status::stopped_by(stop_signal() ? stop_signal() : SIGHUP) : 0;
  }

 private:
  TerminalFrontend(int in_fd, const TerminalCaps& caps);
  bool open_output(std::string& error);
  bool take_over(std::string& error);
  bool enter_raw_mode(std::string& error);
  bool push_undo_bytes(std::string_view enter, std::string_view undo_bytes, std::string& error);
  void take_back();
  struct ProbeAnswers {
    bool wide = false;     // box characters take two cells
    bool palette = false;  // colour 0 was told: OSC 4 redefines colours
  };
  ProbeAnswers probe();
  void query_size();
  void restore();

  void handle_signals();
  void read_input(InputSink& input);
  void feed_with_suspend(std::span<const uint8_t> bytes, InputSink& input);
  void flush_if_due(Clock::time_point now);
  bool send_unsent();
  void write_all(std::string_view bytes);

  int in_fd_;
  int out_fd_ = -1;            // the terminal's output, non-blocking
  bool own_out_fd_ = false;    // out_fd_ is ours to close (else standard output)
  int shared_flags_ = -1;      // standard output's flags, when it is out_fd_
  std::string unsent_;         // bytes the terminal has not taken yet
  bool input_paused_ = false;  // the keyboard is full: input waits in the terminal
  TerminalCaps caps_;
  TerminalRenderer renderer_;
  TerminalInput input_;
  std::string early_input_;            // keys that arrived during the start-up probe
  std::unique_ptr<TextFrame> latest_;  // the last frame presented
  bool have_frame_ = false;
  bool dirty_ = false;  // latest_ may differ from what the terminal shows
  Clock::time_point next_frame_at_{};
  bool hung_up_ = false;
  bool restored_ = false;
  size_t undo_mark_ = 0;  // the undo stack's size before the take-over
  termios raw_modes_{};
  std::string reenter_;  // the screen modes, to set again after a stop
};

}  // namespace host
