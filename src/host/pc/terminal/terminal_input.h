#pragma once
// Decodes the bytes a terminal sends in raw mode into PC keyboard scan codes
// (set 1, make and break) and mouse-driver motion and buttons.
//
// Understood: printable ASCII through the US layout (Shift held where the
// character needs it), Enter, Tab, Backspace (08h and 7Fh), Esc, Ctrl-letter,
// Alt-key as Esc prefix, Ctrl-C (03h) as Ctrl-Break, and the key sequences of
// xterm, tmux, screen, the Linux console and rxvt:
//   CSI A-D, SS3 A-D          cursor keys (normal and application mode)
//   CSI H/F, SS3 H/F          Home, End (xterm)
//   CSI 1~ 4~ / 7~ 8~         Home, End (Linux console, screen, tmux / rxvt)
//   CSI 2~ 3~ 5~ 6~           Ins, Del, PgUp, PgDn
//   SS3 P-S, CSI 11~-14~      F1-F4 (xterm / rxvt); CSI [A-[E: F1-F5 (Linux console)
//   CSI 15~ 17~-21~ 23~ 24~   F5-F12
//   CSI 1;m X, CSI n;m ~      xterm modifiers m = 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta)
//   CSI n$ n^ n@, CSI a-d,    rxvt Shift / Ctrl / Ctrl-Shift keys, Shift and
//   SS3 a-d                   Ctrl cursor keys
//   SS3 p-y n M j k l m o X   keypad in application mode; its cursor keys
//                             (4 6 8 2 7 1 9 3 0 .) work like the grey ones
//   CSI Z                     Shift-Tab
//   CSI < b;x;y M/m           SGR mouse report (1006), CSI M b x y legacy report
// Other complete sequences (focus, paste marks, position reports) are dropped.
// Which key each unmodified sequence is comes from key_table.h.
//
// A sequence split across reads is held until the rest arrives. An Esc with
// nothing after it within kEscTimeout is the Esc key; so is any unfinished
// sequence at its time-out (its Esc is the key, the rest is read as typed).
//
// Mouse: a move of the pointer by n cells is a motion of 8*n mouse-driver
// units (the 640x200 text-mode scale); the first report only fixes where the
// pointer is. Left and right buttons; the wheel is ignored.

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/pc/input/input_sink.h"
#include "pc/mouse.h"

namespace host {

struct PcKey;

class TerminalInput {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kEscTimeout = std::chrono::milliseconds(100);

  // Decodes what can be decoded; an unfinished tail waits for more bytes or
  // its time-out.
  void feed(std::span<const uint8_t> bytes, Clock::time_point now, InputSink& sink);
  // Delivers a held tail whose time-out has passed by `now`.
  void expire(Clock::time_point now, InputSink& sink);
  // When the held tail times out; Clock::time_point::max() when nothing is held.
  Clock::time_point next_deadline() const;

 private:
  // Modifier bits, as in xterm's parameter minus one.
  static constexpr int kShift = 1, kAlt = 2, kCtrl = 4, kMeta = 8;

  void decode(InputSink& sink, bool flush);
  // Decodes one key or report at the front of pending_; returns the bytes it
  // used, 0 when the front is an unfinished sequence.
  size_t decode_one(InputSink& sink);
  size_t decode_escape(InputSink& sink);
  size_t skip_osc() const;
  size_t decode_csi(InputSink& sink);
  size_t decode_ss3(InputSink& sink);
  size_t decode_utf8() const;
  void csi_key(char final, const std::vector<int>& params, InputSink& sink);
  void tilde_key(int number, int mods, InputSink& sink);
  void ss3_key(char final, int mods, InputSink& sink);
  void mouse_report(int b, int col, int row, bool press, InputSink& sink);

  void byte_key(uint8_t b, int mods, InputSink& sink);
  bool sequence_key(std::string_view sequence, int mods, InputSink& sink);
  void key(const PcKey& k, int mods, InputSink& sink);
  void key(uint8_t scan, bool extended, int mods, InputSink& sink);

  std::string pending_;
  Clock::time_point held_since_{};
  bool holding_ = false;
  bool have_pointer_ = false;
  int pointer_col_ = 0, pointer_row_ = 0;
  bool button_down_[2] = {false, false};
};

}  // namespace host
