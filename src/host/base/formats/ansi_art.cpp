#include "host/base/formats/ansi_art.h"

#include <array>

namespace host {

namespace {

// VGA colour bits (blue 1, green 2, red 4) to the ANSI colour number (red
// 1, green 2, blue 4).
constexpr std::array<char, 8> kAnsiColour{'0', '4', '2', '6', '1', '5', '3', '7'};
constexpr uint8_t kResetAttribute = 0x07;

bool acted_on(uint8_t byte) { return byte == 0x0A || byte == 0x0D || byte == 0x1A || byte == 0x1B; }

}  // namespace

std::string sgr(uint8_t attribute) {
  const int fg = attribute & 7, bg = (attribute >> 4) & 7;
  std::string s = "\x1b[0";
  if (attribute & 0x08) s += ";1";
  if (attribute & 0x80) s += ";5";
  if (fg != (kResetAttribute & 7)) s += std::string(";3") + kAnsiColour[size_t(fg)];
  if (bg != 0) s += std::string(";4") + kAnsiColour[size_t(bg)];
  return s + "m";
}

std::string ansi_art(const TextRows& rows) {
  std::string out;
  int current = -1;         // the attribute in force, none yet
  bool after_full = false;  // the row before filled all 80 columns
  for (const TextRow& row : rows) {
    const int shown = row.shown_width();
    if (shown == 0 && after_full) {
      // An empty row after a full one: a blank on black (in the row's own
      // first attribute, written whole from the reset) moves a terminal
      // that holds its cursor at column 80 (deferred wrap) on to this row,
      // where a viewer that wrapped at once already is.
      current = row.attr(0);
      out += sgr(uint8_t(current)) + " ";
    }
    after_full = shown == TextRow::kColumns;
    for (int col = 0; col < shown; ++col) {
      if (row.attr(col) != current) {
        current = row.attr(col);
        out += sgr(uint8_t(current));
      }
      const uint8_t ch = row.ch(col);
      out += char(acted_on(ch) ? ' ' : ch);
    }
    if (shown < TextRow::kColumns) out += "\r\n";
  }
  return out + "\x1b[0m";
}

}  // namespace host
