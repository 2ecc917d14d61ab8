#pragma once
// A PC Screen Font, version 2, the Linux console's font format (setfont
// loads it): 256 glyphs 8 dots wide with a Unicode table, so the console
// shows each code page 437 glyph for the characters it stands for.
//
//   Offset  Size  Field (32-bit little-endian)
//   0       4     magic 72h B5h 4Ah 86h
//   4       4     version 0
//   8       4     header size 32
//   12      4     flags: 1, a Unicode table follows the glyphs
//   16      4     number of glyphs 256
//   20      4     bytes per glyph (height x 1)
//   24      4     height in scan lines
//   28      4     width in dots, 8
//   32            the glyphs, one byte per scan line, bit 7 leftmost
//   then          for each glyph its characters in UTF-8, then FFh
//
// The characters of a glyph are those code page 437 maps to it (the one
// table, cp437.h); 00h has none.

#include <cstdint>
#include <span>
#include <vector>

namespace host {

struct Psf2 {
  static constexpr uint32_t kMagic = 0x864AB572;
  static constexpr uint32_t kHeaderBytes = 32;
  static constexpr uint32_t kHasUnicodeTable = 1;
  static constexpr uint8_t kEndOfGlyph = 0xFF;
};

// The font file of 256 glyphs of `height` bytes each (8 dots wide), code 0
// first. `glyphs` must hold 256 * height bytes.
std::vector<uint8_t> psf2_font(std::span<const uint8_t> glyphs, int height);

}  // namespace host
