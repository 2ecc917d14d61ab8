#pragma once
// The pick menu: a box of topics in one or more columns, a highlight bar
// moved with the cursor keys, prefix keys, hot letters or the mouse, and
// the chosen pick with a result code. Keys come from GetKey.
//
// Colors roles:
//   [1] foreground of headings, highlighted pick and hot letters
//   [2] background of the highlighted pick and its pointer
//   [3] foreground of plain picks and of the blank interior
//   [4] background of box, frame, headings and plain picks
//   [5] foreground of the frame and of the pointer (10h) left of the bar
//
// Selection-key styles (AddPrefix): 0 none, 1 digits, 2 letters, 3 function
// keys, 4 the topic's first capital letter.
//
// Coordinates are 1-based absolute screen positions, column first.

#include <array>
#include <cstdint>

#include "rtl/pstring.h"

namespace console {

constexpr int MenuStrLength = 40;
constexpr int Max_Choices = 30;
using MenuStr = rtl::PString<MenuStrLength>;

// An array indexed from 1, as the menu's fields are numbered.
template <class T, size_t N>
struct Array1 {
  std::array<T, N> items{};
  T& operator[](size_t i) { return items[i - 1]; }
  const T& operator[](size_t i) const { return items[i - 1]; }
};

// Called after every key with the key (which it may change), the current
// pick and a code; a key changed to character 0 ends the menu with that code.
using Menu_Hook = void (*)(uint8_t& ch, int16_t pick, int16_t& hook_code);
void No_Hook(uint8_t& ch, int16_t pick, int16_t& hook_code);

struct Menu_record {
  MenuStr Heading1;  // empty for none
  MenuStr Heading2;
  Array1<MenuStr, Max_Choices> Topic;
  int16_t TotalPicks = 0;
  uint8_t PicksPerLine = 1;
  uint8_t AddPrefix = 1;
  Array1<uint8_t, 2> TopLeftXY;  // 0 centres on that axis
  uint8_t Boxtype = 5;           // box types 0-9; 5 to 9 carry a shadow
  Array1<uint8_t, 5> Colors;
  uint8_t Margins = 5;  // blank columns between the frame and the picks
  bool AllowEsc = true;
  Menu_Hook Hook = No_Hook;
};

// Retcode values besides a hook's own code.
constexpr int16_t kPicked = 0, kEscaped = 1;

// The box DisplayMenu works out from a record: the record's copy with its
// prefixes, widths and corrected settings, and the box's corners.
struct MenuLayout {
  Menu_record rec;  // the working copy (TotalPicks may be fewer than asked)
  int W = 0;        // pick width
  int H = 0;        // heading lines
  int X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
};
MenuLayout layout_menu(const Menu_record& menu);

void Menu_Set(Menu_record& menu);
// Runs the menu. Choice: in, the pick highlighted first; out, the pick
// highlighted last. Retcode: kPicked, kEscaped, or the hook's code.
void DisplayMenu(const Menu_record& menu, bool Windowed, int16_t& Choice, int16_t& Retcode);
// Draws pick P plain or highlighted.
void Draw_Pick(const MenuLayout& layout, int16_t P, bool highlighted);

}  // namespace console
