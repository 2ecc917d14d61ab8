#pragma once
// A Glyph Bitmap Distribution Format font (BDF 2.1), the X Window System's
// text font format (bdftopcf compiles it; terminal emulators and X use it),
// encoded by Unicode (ISO10646-1): one character for every code point that
// code page 437 maps to a glyph (the one table, cp437.h), so a glyph with
// look-alikes appears more than once, and glyph 00h, which stands for no
// character, unencoded (ENCODING -1). Cells are 8 dots wide and `height`
// high, the baseline a quarter of the height from the bottom.

#include <cstdint>
#include <span>
#include <string>

namespace host {

struct BdfFontName {
  std::string foundry;  // "VELMaR"
  std::string family;   // "Scribble"
};

// The font file of 256 glyphs of `height` bytes each (8 dots wide, bit 7
// leftmost), code 0 first. `glyphs` must hold 256 * height bytes.
std::string bdf_font(std::span<const uint8_t> glyphs, int height, const BdfFontName& name);

}  // namespace host
