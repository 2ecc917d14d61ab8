#pragma once
// A picture of the virtual PC's text display at one moment, as the front ends
// need it: the visible cells, the 16 text colours already resolved through the
// attribute palette and the DAC, the character generator, the cursor and the
// display frame count that blink phases follow. Front ends never touch the
// machine's devices directly; they render one of these.

#include <array>
#include <cstddef>
#include <cstdint>

namespace host {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// A 6-bit DAC value widened to 8 bits the way a VGA-to-RGB converter does:
// (v shl 2) or (v shr 4), so 0 -> 0 and 63 -> 255.
constexpr uint8_t widen_dac(uint8_t v) { return uint8_t((v << 2) | (v >> 4)); }

struct TextCursor {
  int col = 0, row = 0;      // 0-based cell
  int start = 14, end = 15;  // scan lines within the cell, as programmed
  bool visible = true;       // false when bit 5 of the start line hides it
  bool operator==(const TextCursor&) const = default;
};

struct TextFrame {
  static constexpr int kMaxCols = 80;
  static constexpr int kMaxRows = 50;
  static constexpr int kGlyphBytes = 32;  // the character generator's slot per glyph

  int mode = 3;  // BIOS video mode: 3 colour text, 7 monochrome text
  int cols = 80;
  int rows = 25;
  std::array<uint8_t, kMaxCols * kMaxRows * 2> cells{};  // character, attribute, row-major
  std::array<Rgb, 16> colours{};  // text colour index -> RGB through palette and DAC
  bool blink_enabled = true;      // attribute bit 7 blinks (else it selects bright backgrounds)
  int font_height = 16;           // scan lines per character cell
  std::array<uint8_t, 256 * kGlyphBytes>
      glyphs{};  // font_height bytes used per glyph, bit 7 leftmost
  TextCursor cursor;
  uint64_t display_frame = 0;  // vertical retraces (about 70 per second) since power-on

  uint8_t ch(int col, int row) const { return cells[size_t(row * cols + col) * 2]; }
  uint8_t attr(int col, int row) const { return cells[size_t(row * cols + col) * 2 + 1]; }

  // VGA blink phases: the cursor is on for 8 frames and off for 8; blinking
  // characters are shown for 16 frames and blanked for 16.
  bool cursor_phase_on() const { return (display_frame / 8) % 2 == 0; }
  bool blink_phase_on() const { return (display_frame / 16) % 2 == 0; }
};

}  // namespace host
