#pragma once
// The program's pick menus as the text page shows them, for a host that
// has to work them the way a hand on the mouse would (a tap on a touch
// screen has no motion to follow). The menu code is the program's and is
// not asked: the page is read.
//
// A pick menu on the page: the highlighted pick is the pointer cell (10h)
// followed by the pick's W cells, all on one background; every plain pick
// is W + 1 cells in the window's own attribute (a blank pointer cell, then
// its text), and the window around them (its margins) is that attribute
// too. Picks stand in rows one under another, and in columns W + 1 cells
// apart. What the page shows is enough to find the pick under a cell and
// the moves that bring the highlight there: one step per move, as the
// menu's mouse rule takes them (motion past a threshold from the centre,
// one step per look at the mouse).

#include <optional>

#include "host/base/picture/text_frame.h"

namespace host {

struct Cell {
  int col = 0, row = 0;  // 0-based
  bool operator==(const Cell&) const = default;
};

struct PickMenu {
  Cell highlight;                         // the highlighted pick's pointer cell
  int span = 0;                           // pointer cell and text: W + 1
  int top = 0, bottom = 0;                // first and last row with picks
  int left = 0, right = 0;                // the window's columns on the highlighted row
  int first_column = 0, last_column = 0;  // pick columns, 0 the highlight's
  uint8_t plain = 0;                      // the attribute of plain picks and the window
};

// The pick menu on the page, or nothing when none shows.
std::optional<PickMenu> find_pick_menu(const TextFrame& frame);

// The pointer cell of the pick under a cell of the page: the pick whose
// row it is, in the column nearest to it within the window; nothing when
// the cell is outside the window's rows and columns or no pick is there.
std::optional<Cell> pick_at(const TextFrame& frame, const PickMenu& menu, Cell cell);

// One mouse move, in driver units (8 a cell), that takes the highlight one
// pick towards `target`: down or up a row first, then left or right; none
// when the highlight is there (the click is next).
struct MenuMove {
  int dx = 0, dy = 0;
};
std::optional<MenuMove> move_towards(const PickMenu& menu, Cell target);

}  // namespace host
