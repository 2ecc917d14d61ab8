#include "host/base/text/text_rows.h"

#include <algorithm>

#include "host/base/text/cp437.h"

namespace host {

int TextRow::shown_width() const {
  int n = kColumns;
  while (n > 0 && blank_on_black(n - 1)) --n;
  return n;
}

TextRows page_rows(std::span<const uint8_t> cells, int rows) {
  constexpr size_t kRowBytes = TextRow::kColumns * 2;
  TextRows out(size_t(std::max(rows, 0)));
  for (size_t r = 0; r < out.size() && (r + 1) * kRowBytes <= cells.size(); ++r) {
    std::copy_n(&cells[r * kRowBytes], kRowBytes, out[r].cells.begin());
  }
  return out;
}

std::string utf8_text(const TextRows& rows) {
  std::string out;
  for (const TextRow& row : rows) {
    for (int col = 0; col < row.width; ++col) out += cp437_utf8(row.ch(col));
    out += '\n';
  }
  return out;
}

}  // namespace host
