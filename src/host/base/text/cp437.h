#pragma once
// Code page 437, the character set of the PC's text display, as Unicode.
// Every one of the 256 codes has a glyph: the control range 01h-1Fh and 7Fh
// show the pictures the VGA character generator draws for them (smileys,
// card suits, arrows, the pointer triangle 10h), 00h and FFh are blank cells.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// The Unicode code point drawn for a code page 437 code.
char32_t cp437_to_unicode(uint8_t code);

// The UTF-8 bytes of a code page 437 code's glyph (precomputed, 1 to 3 bytes).
std::string_view cp437_utf8(uint8_t code);

// The code whose glyph is a code point, for text drawn in a UTF-8 editor:
// the glyphs above, U+00A0 for FFh, and the look-alikes editors put in for
// four Greek cells (beta for E1h, mu for E6h, element-of for EEh, ohm for
// EAh). Nothing for 00h or a code point the code page does not draw.
std::optional<uint8_t> cp437_from_unicode(char32_t cp);

// Every code point cp437_from_unicode takes to `code`: its glyph first (when
// the glyph leads back to it), then the look-alikes. None for 00h, whose
// blank glyph is the space's; FFh has only U+00A0.
std::vector<char32_t> cp437_unicode_forms(uint8_t code);

// Code page 437's shades, box lines and blocks (B0h-DFh) and the small
// square (FEh): cells that draw, not words.
constexpr bool cp437_is_drawing(uint8_t code) {
  return (code >= 0xB0 && code <= 0xDF) || code == 0xFE;
}

}  // namespace host
