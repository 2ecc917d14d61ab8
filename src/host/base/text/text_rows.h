#pragma once
// Text as the program drew it, in 80-column screen rows and as many of them
// as it takes: a whole item drawn line after line by the reader, or a page.
// Each row holds the row's 80 cells (character byte in code page 437, then
// attribute byte, as in the text page) and how many of them, from column 1
// on, the line itself wrote; the cells after those are the row as it was
// cleared before the line was written.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace host {

struct TextRow {
  static constexpr int kColumns = 80;
  std::array<uint8_t, kColumns * 2> cells{};
  int width = kColumns;  // cells the line wrote, 0 to kColumns

  uint8_t ch(int col) const { return cells[size_t(col) * 2]; }
  uint8_t attr(int col) const { return cells[size_t(col) * 2 + 1]; }
  // A blank on black: a space whose background is colour 0 (blink or not).
  bool blank_on_black(int col) const { return ch(col) == ' ' && (attr(col) & 0x70) == 0; }
  // Columns up to the last one that shows anything but blank on black.
  int shown_width() const;
};

using TextRows = std::vector<TextRow>;

// The rows of a text page: `rows` rows of 80 cells, row-major, each row
// counted as written whole.
TextRows page_rows(std::span<const uint8_t> cells, int rows);

// The rows as UTF-8 text: the written cells of each row through code page
// 437's glyphs (the one table, cp437.h), each row ended by "\n".
std::string utf8_text(const TextRows& rows);

}  // namespace host
