#include "console/fastwrite.h"

#include <array>

#include "pc/registers.h"
#include "rtl/system.h"

namespace console {

rtl::ModuleState<FastWriteState> FastWriteVars;

namespace {

constexpr uint16_t kStatusPort = 0x3DA;
constexpr uint8_t kHorizontalRetrace = 0x01, kVerticalRetrace = 0x08;

struct Frame {
  char top_left, top_right, bottom_left, bottom_right, horizontal, vertical;
};

// Frame characters (code page 437) of box types 0 to 4; any other type t
// draws every frame cell as chr(t).
constexpr std::array<Frame, 5> kFrames{{
    {'\x20', '\x20', '\x20', '\x20', '\x20', '\x20'},
    {'\xDA', '\xBF', '\xC0', '\xD9', '\xC4', '\xB3'},
    {'\xC9', '\xBB', '\xC8', '\xBC', '\xCD', '\xBA'},
    {'\xD6', '\xB7', '\xD3', '\xBD', '\xC4', '\xBA'},
    {'\xD5', '\xB8', '\xD4', '\xBE', '\xCD', '\xB3'},
}};

Frame frame_of(int16_t type) {
  if (type >= 0 && type < int16_t(kFrames.size())) return kFrames[size_t(type)];
  const char c = char(type);
  return {c, c, c, c, c, c};
}

uint16_t cell_offset(int column, int row) { return uint16_t(((row - 1) * 80 + (column - 1)) * 2); }

void write_char(int column, int row, uint8_t attribute, char c) {
  FastWrite(uint8_t(column), uint8_t(row), attribute, StrScreen(std::string_view(&c, 1)));
}

// The retrace-safe store: interrupts off from the first status read to the
// store.
void store_in_retrace(uint16_t offset, uint16_t cell) {
  rtl::disable_interrupts();
  await_retrace();
  const pc::FarPtr at = FastWriteVars->ActiveScreenPtr.plus(offset);
  rtl::SetMemW(at.seg, at.off, cell);
  rtl::enable_interrupts();
}

bool probe_video_state() {
  pc::Registers r;
  r.ax = 0x1C00;
  r.cx = 7;
  rtl::Intr(0x10, r);
  return r.al() == 0x1C;
}

bool probe_enable_addressing() {
  pc::Registers r;
  r.ax = 0x1200;
  r.bx = 0x32;
  rtl::Intr(0x10, r);
  return r.al() == 0x12;
}

bool probe_ega_information() {
  pc::Registers r;
  r.ax = 0x1200;
  r.bx = 0x10;
  r.cx = 0xFFFF;
  rtl::Intr(0x10, r);
  return r.cx != 0xFFFF;
}

}  // namespace

// Every read while a horizontal retrace passes looks for a vertical one
// first, which lets the store go at once; once the horizontal retrace is
// over, the next one is awaited.
void await_retrace() {
  while (true) {
    const uint8_t status = rtl::port_in(kStatusPort);
    if (status & kVerticalRetrace) return;
    if (!(status & kHorizontalRetrace)) break;
  }
  while (!(rtl::port_in(kStatusPort) & kHorizontalRetrace)) {
  }
}

void store_cell(uint16_t offset, uint16_t cell) {
  if (FastWriteVars->SnowProne) return store_in_retrace(offset, cell);
  const pc::FarPtr at = FastWriteVars->ActiveScreenPtr.plus(offset);
  rtl::SetMemW(at.seg, at.off, cell);
}

void FastWrite(uint8_t column, uint8_t row, uint8_t attribute, const StrScreen& text) {
  uint16_t offset = cell_offset(column, row);
  for (char c : text.view()) {
    store_cell(offset, uint16_t(attribute << 8 | uint8_t(c)));
    offset = uint16_t(offset + 2);
  }
}

uint8_t Attr(uint8_t foreground, uint8_t background) {
  return uint8_t(((background * 16) | foreground) & 255);
}

StrScreen Replicate(uint8_t count, char c) {
  if (count > MaxScreenStr) count = 1;
  return StrScreen(std::string(count, c));
}

void ClearText(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t foreground,
               uint8_t background) {
  if (x2 > 80) x2 = 80;
  const uint8_t a = Attr(foreground, background);
  for (int16_t row = y1; row <= y2; ++row) {
    FastWrite(uint8_t(x1), uint8_t(row), a, Replicate(uint8_t(x2 - x1 + 1), ' '));
  }
}

void Box(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t foreground, uint8_t background,
         int16_t box_type) {
  const Frame f = frame_of(box_type);
  const uint8_t a = Attr(foreground, background);
  write_char(x1, y1, a, f.top_left);
  FastWrite(uint8_t(x1 + 1), uint8_t(y1), a, Replicate(uint8_t(x2 - x1 - 1), f.horizontal));
  write_char(x2, y1, a, f.top_right);
  for (int16_t y = int16_t(y1 + 1); y <= y2 - 1; ++y) {
    write_char(x1, y, a, f.vertical);
    write_char(x2, y, a, f.vertical);
  }
  write_char(x1, y2, a, f.bottom_left);
  FastWrite(uint8_t(x1 + 1), uint8_t(y2), a, Replicate(uint8_t(x2 - x1 - 1), f.horizontal));
  write_char(x2, y2, a, f.bottom_right);
}

void FBox(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t foreground, uint8_t background,
          int16_t box_type) {
  Box(x1, y1, x2, y2, foreground, background, box_type);
  ClearText(int16_t(x1 + 1), int16_t(y1 + 1), int16_t(x2 - 1), int16_t(y2 - 1), foreground,
            background);
}

void WriteAT(uint8_t column, uint8_t row, uint8_t foreground, uint8_t background,
             const StrScreen& text) {
  FastWrite(column, row, Attr(foreground, background), text);
}

void WriteCenter(uint8_t row, uint8_t foreground, uint8_t background, const StrScreen& text) {
  const int length = int(text.length());
  WriteAT(uint8_t(40 - length / 2), row, foreground, background, text);
}

void WriteBetween(uint8_t x1, uint8_t x2, uint8_t row, uint8_t foreground, uint8_t background,
                  const StrScreen& text) {
  const int width = x2 - x1 + 1;
  const int length = int(text.length());
  const int start = length >= width ? x1 : x1 + (width - length) / 2;
  WriteAT(uint8_t(start), row, foreground, background, text);
}

bool EGAVGASystem() {
  return probe_video_state() || probe_enable_addressing() || probe_ega_information();
}

void InitFastQVX() {
  pc::Registers r;
  r.ax = 0x0F00;
  rtl::Intr(0x10, r);
  FastWriteState& s = *FastWriteVars;
  if (r.al() == 7) {
    s.BaseOfScreen = {0, 0xB000};
    s.SnowProne = false;
    s.ColorScreen = false;
  } else {
    s.BaseOfScreen = {0, 0xB800};
    s.SnowProne = !EGAVGASystem();
    s.ColorScreen = true;
  }
  s.ActiveScreenPtr = s.BaseOfScreen;
}

}  // namespace console
