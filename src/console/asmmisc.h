#pragma once
// AsmMisc: cells stored straight into the text page, and the hardware
// cursor hidden and shown through the video BIOS.
//
// A cell is two bytes, character then attribute; the cell at 1-based
// (column, row) starts at byte ((row - 1) * 80 + (column - 1)) * 2 of the
// page at Segment:0000.

#include <cstdint>

#include "rtl/module_state.h"

namespace console {

struct AsmMiscState {
  // Segment of the text page PutChars writes: B000h when the video mode found
  // at start-up is 7 (monochrome), else B800h. Set once by init_asmmisc.
  uint16_t Segment = 0xB800;
};
extern rtl::ModuleState<AsmMiscState> AsmMiscVars;

// The module's start-up step: chooses Segment from the console's LastMode.
void init_asmmisc();

// Stores `count` copies of the cell (character, TextAttr) into consecutive
// cells from (column, row) on, running past column 80 into the next rows
// and past row 25 into the screen memory after the page; offsets wrap at
// 64 KiB within Segment. Count 0 stores nothing; the cursor does not move.
void PutChars(uint8_t column, uint8_t row, char character, uint16_t count);

// Video BIOS function 01h with CX = FFFFh: start line FFh has bit 5 set,
// which hides the cursor.
void CursorOff();
// Video BIOS function 01h with CX = 0607h: the cursor on scan lines 6 to 7.
void CursorOn();

}  // namespace console
