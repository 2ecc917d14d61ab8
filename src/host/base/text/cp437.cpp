#include "host/base/text/cp437.h"

#include <array>

#include "host/base/text/utf8.h"

namespace host {
namespace {

// The glyphs of the 32 control codes and of 7Fh as the PC draws them.
constexpr std::array<char32_t, 32> kControlGlyphs{
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00h-07h
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08h-0Fh
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10h-17h
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18h-1Fh
};
constexpr char32_t kHouse = 0x2302;  // 7Fh

// 80h-FFh: accented letters, box drawing, blocks and shades, Greek and maths.
// FFh (a non-breaking space in the code page) is shown as a plain blank.
constexpr std::array<char32_t, 128> kHighGlyphs{
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80h
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88h
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90h
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98h
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0h
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8h
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0h
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8h
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0h
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8h
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0h
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8h
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0h
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8h
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0h
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x0020,  // F8h
};

// Code points editors put in for cells that have a glyph of another name.
struct Alias {
  char32_t cp;
  uint8_t code;
};
constexpr Alias kAliases[] = {
    {0x00A0, 0xFF}, {0x03B2, 0xE1}, {0x03BC, 0xE6}, {0x2208, 0xEE}, {0x2126, 0xEA}};

// Each glyph's UTF-8 form, at most 3 bytes since all lie in the BMP.
struct Utf8Table {
  std::array<std::array<char, 4>, 256> bytes{};
  std::array<uint8_t, 256> length{};
};

Utf8Table make_utf8_table() {
  Utf8Table t;
  for (int code = 0; code < 256; ++code) {
    std::string s;
    append_utf8(s, cp437_to_unicode(uint8_t(code)));
    t.length[code] = uint8_t(s.size());
    for (size_t i = 0; i < s.size(); ++i) t.bytes[code][i] = s[i];
  }
  return t;
}

}  // namespace

char32_t cp437_to_unicode(uint8_t code) {
  if (code < 0x20) return kControlGlyphs[code];
  if (code == 0x7F) return kHouse;
  if (code < 0x80) return char32_t(code);
  return kHighGlyphs[code - 0x80];
}

std::string_view cp437_utf8(uint8_t code) {
  static const Utf8Table table = make_utf8_table();
  return {table.bytes[code].data(), table.length[code]};
}

std::optional<uint8_t> cp437_from_unicode(char32_t cp) {
  if (cp >= 0x20 && cp < 0x7F) return uint8_t(cp);
  for (const Alias& a : kAliases) {
    if (a.cp == cp) return a.code;
  }
  for (int code = 1; code < 256; ++code) {
    if (code != 0xFF && cp437_to_unicode(uint8_t(code)) == cp) return uint8_t(code);
  }
  return std::nullopt;
}

std::vector<char32_t> cp437_unicode_forms(uint8_t code) {
  std::vector<char32_t> forms;
  const char32_t glyph = cp437_to_unicode(code);
  if (cp437_from_unicode(glyph) == code) forms.push_back(glyph);
  for (const Alias& a : kAliases) {
    if (a.code == code) forms.push_back(a.cp);
  }
  return forms;
}

}  // namespace host
