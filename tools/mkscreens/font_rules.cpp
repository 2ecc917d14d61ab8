#include "font_rules.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace mkscreens {
namespace {

constexpr int kUpperLines = 7;  // scan lines 0-6 lean one pixel right

// Glyphs meant to be the same drawing, and why.
struct SameOnPurpose {
  std::vector<int> codes;
  const char* why;
};
const SameOnPurpose kSameOnPurpose[] = {
    {{0x00, 0x20, 0xFF}, "the null, the space and the no-break space have nothing to draw"},
};

// Pairs drawn as each other's mirror image.
constexpr std::pair<int, int> kMirrorPairs[] = {
    {'(', ')'}, {'[', ']'}, {'{', '}'}, {'<', '>'}, {0xAE, 0xAF} /* « » */, {0xA9, 0xAA} /* ⌐ ¬ */,
};

bool in_kept_range(int code) { return code < 0x20 || (code >= 0xB0 && code <= 0xDF); }

bool same_on_purpose(int a, int b) {
  for (const SameOnPurpose& same : kSameOnPurpose) {
    const auto& c = same.codes;
    if (std::find(c.begin(), c.end(), a) != c.end() && std::find(c.begin(), c.end(), b) != c.end())
      return true;
  }
  return false;
}

bool same_drawing(const GlyphTable& glyphs, int a, int b) {
  return std::equal(glyphs.begin() + a * kGlyphRows, glyphs.begin() + (a + 1) * kGlyphRows,
                    glyphs.begin() + b * kGlyphRows);
}

// The glyph's pixels as (column, scan line), the upper lines moved one pixel
// left so the glyph stands upright, turned left to right when `mirrored`,
// and shifted so the leftmost pixel is in column 0.
std::vector<std::pair<int, int>> upright_pixels(const GlyphTable& glyphs, int code, bool mirrored) {
  std::vector<std::pair<int, int>> pixels;
  for (int row = 0; row < kGlyphRows; ++row) {
    const int bits = glyphs[size_t(code * kGlyphRows + row)];
    for (int col = 0; col < 8; ++col) {
      if (!((bits >> (7 - col)) & 1)) continue;
      const int upright = col - (row < kUpperLines ? 1 : 0);
      pixels.push_back({mirrored ? -upright : upright, row});
    }
  }
  int left = 0;
  if (!pixels.empty())
    left = std::min_element(pixels.begin(), pixels.end())->first;  // pairs sort by column first
  for (auto& pixel : pixels) pixel.first -= left;
  std::sort(pixels.begin(), pixels.end());
  return pixels;
}

std::string name(int code) {
  std::string text = hex_code(code);
  if (code > 0x20 && code < 0x7F) text += std::string(" '") + char(code) + "'";
  return text;
}

}  // namespace

bool check_font_rules(const GlyphTable& glyphs, const GlyphLines& lines, const std::string& path,
                      Diagnostic& error) {
  for (int b = 0; b < kGlyphCount; ++b) {
    for (int a = 0; a < b; ++a) {
      if (!same_drawing(glyphs, a, b)) continue;
      if ((in_kept_range(a) && in_kept_range(b)) || same_on_purpose(a, b)) continue;
      error = {path, lines[size_t(b)],
               "glyph " + name(b) + " is the same drawing as " + name(a) + " (line " +
                   std::to_string(lines[size_t(a)]) + "); every glyph needs a shape of its own"};
      return false;
    }
  }
  for (auto [left, right] : kMirrorPairs) {
    if (upright_pixels(glyphs, left, true) == upright_pixels(glyphs, right, false)) continue;
    error = {path, lines[size_t(right)],
             "glyph " + name(right) + " is not the mirror image of " + name(left) + " (line " +
                 std::to_string(lines[size_t(left)]) +
                 "), upright: scan lines 0-6 moved back one pixel left"};
    return false;
  }
  return true;
}

}  // namespace mkscreens
