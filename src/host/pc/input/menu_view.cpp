#include "host/pc/input/menu_view.h"

#include <algorithm>

namespace host {
namespace {

constexpr uint8_t kPointer = 0x10;
constexpr int kUnitsPerCell = 8;
// The menu puts the mouse at the centre before every look and counts a
// move past its sensitivity from there (rows 1 and columns 2 beyond, with
// the centre cell's rounding that is 3 rows down or 2 up, 4 columns right
// or 3 left): these moves pass it in either direction, and a move larger
// than a step is still one step.
constexpr int kRowMove = 3 * kUnitsPerCell, kColumnMove = 4 * kUnitsPerCell;

bool blank(uint8_t ch) { return ch == ' ' || ch == 0 || ch == 0xFF; }

// Whether a plain pick of `span` cells in attribute `plain` starts at
// (col, row): a blank pointer cell, text that is not all blank, and every
// cell in the window's attribute.
bool plain_pick_at(const TextFrame& f, int col, int row, int span, uint8_t plain) {
  if (row < 0 || row >= f.rows || col < 0 || col + span > f.cols) return false;
  if (!blank(f.ch(col, row))) return false;
  bool text = false;
  for (int c = col; c < col + span; ++c) {
    if (f.attr(c, row) != plain) return false;
    if (c > col && !blank(f.ch(c, row))) text = true;
  }
  return text;
}

std::optional<PickMenu> menu_around(const TextFrame& f, int col, int row) {
  if (col < 1 || col + 1 >= f.cols) return std::nullopt;
  const uint8_t pointer = f.attr(col, row), text = f.attr(col + 1, row);
  const uint8_t plain = f.attr(col - 1, row);
  if ((pointer & 0xF0) != (text & 0xF0) || (plain & 0xF0) == (text & 0xF0)) return std::nullopt;
  int width = 0;
  while (col + 1 + width < f.cols && f.attr(col + 1 + width, row) == text) ++width;
  PickMenu m;
  m.highlight = {col, row};
  m.span = width + 1;
  m.plain = plain;
  const auto pick = [&](int k, int r) {
    return plain_pick_at(f, col + k * m.span, r, m.span, plain);
  };
  while (pick(m.last_column + 1, row)) ++m.last_column;
  while (pick(m.first_column - 1, row)) --m.first_column;
  m.top = m.bottom = row;
  while (pick(0, m.top - 1)) --m.top;
  while (pick(0, m.bottom + 1)) ++m.bottom;
  // Plain picks above and below, or beside it: a lone highlighted bar is
  // not taken for a menu.
  if (m.top == m.bottom && m.first_column == m.last_column) return std::nullopt;
  m.left = col + m.first_column * m.span;
  while (m.left > 0 && f.attr(m.left - 1, row) == plain) --m.left;
  m.right = col + (m.last_column + 1) * m.span - 1;
  while (m.right + 1 < f.cols && f.attr(m.right + 1, row) == plain) ++m.right;
  return m;
}

}  // namespace

std::optional<PickMenu> find_pick_menu(const TextFrame& frame) {
  for (int row = 0; row < frame.rows; ++row) {
    for (int col = 0; col < frame.cols; ++col) {
      if (frame.ch(col, row) != kPointer) continue;
      if (std::optional<PickMenu> m = menu_around(frame, col, row)) return m;
    }
  }
  return std::nullopt;
}

std::optional<Cell> pick_at(const TextFrame& frame, const PickMenu& menu, Cell cell) {
  if (cell.row < menu.top || cell.row > menu.bottom || cell.col < menu.left ||
      cell.col > menu.right)
    return std::nullopt;
  const int offset = cell.col - menu.highlight.col;
  // Whole columns of picks to the left or right (rounded towards minus
  // infinity), kept within the menu's columns so that its margins count.
  const int k = std::clamp(offset >= 0 ? offset / menu.span : -((-offset - 1) / menu.span) - 1,
                           menu.first_column, menu.last_column);
  const Cell at{menu.highlight.col + k * menu.span, cell.row};
  if (at == menu.highlight) return at;
  if (!plain_pick_at(frame, at.col, at.row, menu.span, menu.plain)) return std::nullopt;
  return at;
}

std::optional<MenuMove> move_towards(const PickMenu& menu, Cell target) {
  const Cell h = menu.highlight;
  if (target.row != h.row) return MenuMove{0, target.row > h.row ? kRowMove : -kRowMove};
  if (target.col != h.col) return MenuMove{target.col > h.col ? kColumnMove : -kColumnMove, 0};
  return std::nullopt;
}

}  // namespace host
