/*
 * Lays out a console font in one byte vector in file order: header, glyph bytes, then a UTF-8
 * entry for each glyph.
 */
#include "host/base/formats/psf2_font.h"

#include <string>

#include "host/base/text/cp437.h"
#include "host/base/text/utf8.h"

namespace host {

namespace {

void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> psf2_font(std::span<const uint8_t> glyphs, int height) {
  const auto glyph_bytes = uint32_t(height);
  std::vector<uint8_t> out;
  // Eight fields of four bytes make the 32 of kHeaderBytes, so a new field must change both.
  put32(out, Psf2::kMagic);
  put32(out, 0);
  put32(out, Psf2::kHeaderBytes);
  put32(out, Psf2::kHasUnicodeTable);
  put32(out, 256);
  put32(out, glyph_bytes);
  put32(out, glyph_bytes);
  put32(out, 8);
  out.insert(out.end(), glyphs.begin(), glyphs.begin() + 256 * glyph_bytes);
  for (int code = 0; code < 256; ++code) {
    std::string forms;
    for (char32_t cp : cp437_unicode_forms(uint8_t(code))) append_utf8(forms, cp);
    out.insert(out.end(), forms.begin(), forms.end());
    // Written even after an empty entry, since entries are matched to glyphs by counting these
    // marks.
    out.push_back(Psf2::kEndOfGlyph);
  }
  return out;
}

}  // namespace host
