#pragma once
// Scrnsavr: the idle screen saver. It runs entirely from interrupt hooks,
// armed by init_scrnsavr for the whole run:
//
//   int 1Ch  NewInt1C  counts idle ticks (18.2 a second); past TimeOut it
//                      saves the page and cursor and shows the message,
//                      then moves the message every Delay + 1 ticks
//   int 15h  NewInt15  every call is activity: the count starts again; while
//                      the message shows it restores the page and drops the
//                      scan code (carry clear) so the waking key is not typed
//   int 23h  NewInt23  Ctrl-Break: the three vectors go back, then the
//                      previous handler (the run-time's) ends the program
//
// With a mouse driver, the mouse counts as activity as a key does: an event
// handler (int 33h function 0Ch) restarts the count on every movement or
// button, and while the message shows it restores the page and takes the
// event away from the program: the pointer goes back where it was, the
// press is not counted, and a hook on int 33h (new_int33) hides the waking
// button until it is released. Both are given back with the vectors.
//
// The message, "VELMaR 'ZiNE" over "Time : H:M", is light red and dark grey
// on black at a random place, columns 1 to 73 and rows 1 to 23 of the
// console window. After a restore TextAttr stays as the message left it, 08h.
//
// The saver draws through the console and reads the clock through DOS, so
// it never does either while the main line is inside a console or DOS call
// (rtl::in_platform_call): blanking and moving wait for the first tick outside
// one, and a restore asked for inside one runs as that call returns.

#include <array>
#include <cstdint>

#include "pc/far_ptr.h"
#include "rtl/module_state.h"
#include "rtl/system.h"

namespace saver {

// One saved text page: 2000 cells of character and attribute, 4000 bytes.
using VideoArray = std::array<uint16_t, 2000>;

struct ScrnsavrState {
  uint16_t Timer = 0;              // idle ticks since the last activity or the last redraw
  bool Waiting = false;            // the message shows; the real page is in VideoSave
  int16_t TimeOut = 0;             // idle ticks before blanking
  int16_t Delay = 0;               // the message moves every Delay + 1 ticks
  pc::FarPtr VideoMem{0, 0xB800};  // the page saved: B800:0000 colour, B000:0000 mono
  VideoArray VideoSave{};
  uint16_t Position = 0;  // saved cursor position: row high byte, column low, 0-based
  uint16_t Cursor = 0;    // saved cursor shape: top scan line high byte, bottom low
  pc::FarPtr OldInt15, OldInt1C, OldInt23;
  pc::FarPtr OldInt33;       // nil when no mouse driver answered at start-up
  uint16_t HeldButtons = 0;  // buttons that woke the saver, hidden until released
  rtl::ExitProcedure ExitSave = nullptr;
  // A key woke the saver inside a console or DOS call: the page goes back
  // when that call returns.
  bool RestorePending = false;
  bool SwallowAfterPrefix = false;  // the waking code was E0h: drop the make code after it
};
extern rtl::ModuleState<ScrnsavrState> ScrnsavrVars;

// TimeOut := seconds * 18.2 rounded to the nearest tick (120 s: 2184).
void SetTimeOut(int16_t seconds);
// Delay := seconds * 18.2 rounded to the nearest tick (1 s: 18, 15 s: 273).
void SetDelay(int16_t seconds);

// The module's start-up step: exit procedure, hooks on 15h, 1Ch and 23h (in
// that order), time-out 120 s and delay 15 s.
void init_scrnsavr();

}  // namespace saver
