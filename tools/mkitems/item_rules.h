// The layout rules an item text must keep, checked on its code page 437 lines.
//
// Colour codes: "@" and two upper-case hexadecimal digits (background nibble,
// foreground nibble) change the attribute and take no column; "@@" shows one
// "@". Any other "@" is refused, so a text never relies on the reader's
// handling of malformed codes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue.h"

namespace mkitems {

struct ColourCode {
  std::size_t offset;  // byte offset of the "@"
  std::uint8_t attribute;
};

// One line taken apart into what it shows and the codes it holds.
struct LineScan {
  std::string shown;            // visible bytes, "@@" as one "@"
  std::vector<int> foreground;  // per shown byte: foreground nibble, -1 unknown
  std::vector<int> background;  // per shown byte: background nibble, -1 unknown
  std::vector<ColourCode> codes;
  std::string error;  // empty when every "@" is well formed
  std::size_t error_offset = 0;
  int width() const { return static_cast<int>(shown.size()); }
};

LineScan scan_line(std::string_view line);

// "@0F" style text of an attribute.
std::string code_text(std::uint8_t attribute);

Figures measure(const std::vector<std::string>& lines);

struct Problem {
  int line;  // 1-based; 0 for the item as a whole
  std::string rule;
};

// Every broken figure and rule of one item, in line order.
std::vector<Problem> check_item(const CatalogueEntry& entry, const std::vector<std::string>& lines);

struct ItemLines {
  const CatalogueEntry* entry;
  const std::vector<std::string>* lines;  // code page 437
};

// Rules that look at several items at once: every information sheet greets
// three to six of the issue's other groups, and no two sheets greet the same
// ones. The greetings are the sheet's last paragraph naming three or more
// groups. Returns the problems of each item, in the order given.
std::vector<std::vector<Problem>> check_issue(const std::vector<ItemLines>& items);

}  // namespace mkitems
