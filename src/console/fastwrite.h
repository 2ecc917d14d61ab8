#pragma once
// Direct screen writes and boxes: strings stored as cells straight into the
// text page, in an attribute made of a foreground and a background colour.
// Coordinates are 1-based absolute screen positions, column first; nothing
// here moves the cursor or looks at the console window. A cell's offset
// from ActiveScreenPtr is ((row - 1) * 80 + (column - 1)) * 2 whatever the
// mode, and a string that passes column 80 runs on into the next row.

#include <cstdint>
#include <string_view>

#include "pc/far_ptr.h"
#include "rtl/module_state.h"
#include "rtl/pstring.h"

namespace console {

constexpr int MaxScreenStr = 80;
using StrScreen = rtl::PString<MaxScreenStr>;

struct FastWriteState {
  pc::FarPtr BaseOfScreen{0, 0xB800};
  pc::FarPtr ActiveScreenPtr{0, 0xB800};
  bool SnowProne = false;  // every store waits for the display retrace
  bool ColorScreen = true;
};
extern rtl::ModuleState<FastWriteState> FastWriteVars;

// With interrupts already off: returns once the display is in a retrace
// (port 3DAh: bit 3 vertical, bit 0 horizontal), at once during a vertical
// one, else after the horizontal retrace under way has passed and the next
// one has begun.
void await_retrace();

// Stores one cell (character in the low byte, attribute in the high byte)
// at a byte offset from ActiveScreenPtr, waiting for the retrace when
// SnowProne.
void store_cell(uint16_t offset, uint16_t cell);

void FastWrite(uint8_t column, uint8_t row, uint8_t attribute, const StrScreen& text);
uint8_t Attr(uint8_t foreground, uint8_t background);
StrScreen Replicate(uint8_t count, char c);
void ClearText(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t foreground,
               uint8_t background);
void Box(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t foreground, uint8_t background,
         int16_t box_type);
void FBox(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t foreground, uint8_t background,
          int16_t box_type);
void WriteAT(uint8_t column, uint8_t row, uint8_t foreground, uint8_t background,
             const StrScreen& text);
void WriteCenter(uint8_t row, uint8_t foreground, uint8_t background, const StrScreen& text);
void WriteBetween(uint8_t x1, uint8_t x2, uint8_t row, uint8_t foreground, uint8_t background,
                  const StrScreen& text);
bool EGAVGASystem();
void InitFastQVX();

}  // namespace console
