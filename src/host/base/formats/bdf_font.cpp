/*
 * Turns a bitmap font of 256 glyphs, eight pixels wide, into the text of a BDF font. The code page
 * 437 codes are first expanded into a list of characters, one for each Unicode form; the header is
 * then written with that list's length, and each character copies its rows from the shared glyph
 * bytes.
 */
#include "host/base/formats/bdf_font.h"

#include <cstdio>
#include <vector>

#include "host/base/text/cp437.h"

namespace host {

namespace {

struct Character {
  uint8_t code;
  long encoding;  // a Unicode code point, or -1
};

std::vector<Character> characters() {
  std::vector<Character> out;
  for (int code = 0; code < 256; ++code) {
    const std::vector<char32_t> forms = cp437_unicode_forms(uint8_t(code));
    // A code without a Unicode form still gets one entry, so its glyph is kept; a code with
    // several forms repeats its glyph under each.
    if (forms.empty()) out.push_back({uint8_t(code), -1});
    for (char32_t cp : forms) out.push_back({uint8_t(code), long(cp)});
  }
  return out;
}

std::string hex_byte(uint8_t b) {
  char s[3];
  std::snprintf(s, sizeof s, "%02X", b);
  return s;
}

std::string character_entry(const Character& c, std::span<const uint8_t> glyphs, int height,
                            int descent) {
  char head[160];
  if (c.encoding >= 0) {
    std::snprintf(head, sizeof head, "STARTCHAR U+%04lX\nENCODING %ld\n", c.encoding, c.encoding);
  } else {
    std::snprintf(head, sizeof head, "STARTCHAR cp437-%02X\nENCODING -1\n", c.code);
  }
  std::string s = head;
  s += "SWIDTH 500 0\nDWIDTH 8 0\nBBX 8 " + std::to_string(height) + " 0 " +
       std::to_string(-descent) + "\nBITMAP\n";
  for (int line = 0; line < height; ++line) {
    // Glyphs lie in code order, one byte per row: at height 16, code 41h starts at byte 1040. The
    // index is unchecked, so the span must hold 256 * height bytes.
    s += hex_byte(glyphs[size_t(c.code) * size_t(height) + size_t(line)]) + "\n";
  }
  return s + "ENDCHAR\n";
}

}  // namespace

std::string bdf_font(std::span<const uint8_t> glyphs, int height, const BdfFontName& name) {
  // Integer division: height 16 gives descent 4 and ascent 12, height 14 gives 3 and 11.
  const int descent = height / 4;
  const int ascent = height - descent;
  const std::vector<Character> chars = characters();
  const std::string h = std::to_string(height);
  std::string out = "STARTFONT 2.1\n";
  out += "FONT -" + name.foundry + "-" + name.family + "-Medium-R-Normal--" + h + "-" +
         std::to_string(height * 10) + "-75-75-C-80-ISO10646-1\n";
  out += "SIZE " + h + " 75 75\n";
  out += "FONTBOUNDINGBOX 8 " + h + " 0 " + std::to_string(-descent) + "\n";
  // The number must match the property lines up to ENDPROPERTIES; change both together.
  out += "STARTPROPERTIES 13\n";
  out += "FOUNDRY \"" + name.foundry + "\"\nFAMILY_NAME \"" + name.family + "\"\n";
  out += "WEIGHT_NAME \"Medium\"\nSLANT \"R\"\nSETWIDTH_NAME \"Normal\"\n";
  out += "PIXEL_SIZE " + h + "\nSPACING \"C\"\nAVERAGE_WIDTH 80\n";
  out += "CHARSET_REGISTRY \"ISO10646\"\nCHARSET_ENCODING \"1\"\n";
  out += "FONT_ASCENT " + std::to_string(ascent) + "\nFONT_DESCENT " + std::to_string(descent) +
         "\nDEFAULT_CHAR 32\n";
  out += "ENDPROPERTIES\n";
  out += "CHARS " + std::to_string(chars.size()) + "\n";
  for (const Character& c : chars) out += character_entry(c, glyphs, height, descent);
  return out + "ENDFONT\n";
}

}  // namespace host
