#pragma once
// Saved-region windows: pop-up boxes drawn with the direct writes that give
// back exactly what they covered. Mkwin saves the rectangle under the new
// box (and under its drop shadow) with the cursor's position and shape, then
// frames and blanks the box; Rmwin puts the newest saved rectangle back and
// restores the cursor. At most Max_Windows nest. The module also reads and
// sets the hardware cursor and restores the video mode and cursor shape
// found at start-up.
//
// Coordinates are 1-based absolute screen positions, column first. Every
// screen access goes through ActiveScreenPtr; a cell lies at byte
// (row - 1) * 160 + (column - 1) * 2.
//
// Saved-cell buffer: (x2 - x1 + 1) * (y2 - y1 + 1) cells, row by row, each
// cell its character byte then its attribute byte; row y starts at byte
// (y - y1) * (x2 - x1 + 1) * 2.

#include <array>
#include <cstdint>

#include "pc/far_ptr.h"
#include "rtl/module_state.h"

namespace console {

constexpr uint8_t Max_Windows = 10;
// Box types Shadow to Shadow + 4 are types 0 to 4 with a drop shadow.
constexpr int16_t Shadow = 5;

// One open window, kept on the heap (12 bytes, as a real-mode record).
struct WindowImage {
  pc::FarPtr ScreenPtr;          // the saved cells (heap block)
  std::array<uint8_t, 4> Coord;  // the saved rectangle: x1, y1, x2, y2
  uint8_t CursorX, CursorY;      // cursor column and row when opened (1-based)
  uint8_t ScanTop, ScanBot;      // cursor scan lines when opened
};
static_assert(sizeof(WindowImage) == 12);

// Results in W_error.
constexpr int16_t kWinOk = 0, kWinTooMany = 2, kWinNoMemory = 3;

struct SavedWinState {
  std::array<WindowImage*, Max_Windows + 1> Win{};  // Win[1..WindowCounter], newest last
  uint8_t WindowCounter = 0;
  uint8_t Shadcolor = 8;
  uint8_t DisplayLines = 25;  // rows of the console window at start-up
  int16_t W_error = kWinOk;   // result of the last Mkwin or Rmwin
  bool W_fatal = false;       // an error ends the process with exit code 11
  uint16_t StartMode = 3;
  uint8_t StartScanTop = 0, StartScanBot = 0;
};
extern rtl::ModuleState<SavedWinState> SavedWinVars;

void Mkwin(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t foreground, uint8_t background,
           int16_t box_type);
void Rmwin();

void PartSave(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, pc::FarPtr destination);
void PartRestore(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, pc::FarPtr source);
// Copies of `count` 16-bit cells out of and into video memory; when
// SnowProne each word moves during a display retrace with interrupts off.
void MoveFromScreen(pc::FarPtr source, pc::FarPtr destination, uint16_t count);
void MoveToScreen(pc::FarPtr source, pc::FarPtr destination, uint16_t count);

// The cursor on the active display page. FindCursor gives 1-based column
// and row and the scan lines masked to 0-15 (a hidden cursor reads 0, 0).
void FindCursor(uint8_t& column, uint8_t& row, uint8_t& top, uint8_t& bottom);
void PosCursor(int16_t column, int16_t row);
// (0, 0) hides the cursor.
void SizeCursor(uint8_t top, uint8_t bottom);
void OffCursor();
void Reset_StartUp_Mode();

// Sets W_error; when W_fatal, reports the error on the console, waits 5 s
// and ends the process with exit code 11.
void Window_Error(int16_t code);

// The module's start-up step: start-up mode and cursor shape, display
// lines, an empty stack.
void init_savedwin();

}  // namespace console
