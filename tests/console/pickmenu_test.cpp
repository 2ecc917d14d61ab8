/*
 * Tests the pick-list menu in two ways: layout_menu is asked for the geometry and the finished
 * topic texts, and run_menu plays a key script, after which the outcome and the screen cells are
 * read. A test fills a Menu_record through Menu_Set or menu_of, changes a few fields, then runs
 * it. When a script ends without choosing a pick, the menu is left waiting with finished false, so
 * its drawing can be examined. Picks, rows and columns count from 1. The value-parameterised
 * suites keep their cases in tables, one row for each expected behaviour.
 */
#include "console/pickmenu.h"

#include <gtest/gtest.h>

#include <string>

#include "console/fastwrite.h"
#include "console/keyinput.h"
#include "console/savedwin.h"
#include "console_fixture.h"
#include "pc/vga.h"

namespace {

using console::Menu_record;
using console_testing::ConsoleTest;
using console_testing::menu_of;
using console_testing::MenuOutcome;

class PickMenuTest : public ConsoleTest {
 protected:
  // Column of the pointer cell (character 10h) on a row, or 0.
  int pointer_column(int row) {
    // The leftmost 10h wins, so a test that calls fill_pattern first also relies on the pattern
    // having no 10h to the left of the menu on that row.
    for (int c = 1; c <= 80; ++c) {
      if (char_at(c, row) == 0x10) return c;
    }
    return 0;
  }
};

// "Fourteen chars" is the longest topic and so sets the pick width that the layout tests count on;
// lengthening another topic past 14 characters would shift their columns.
Menu_record seven_topics() {
  return menu_of({"Introduction", "Tutorials", "Group Info", "Art Gallery", "Fourteen chars",
                  "Interview", "Disclaimer"});
}

TEST_F(PickMenuTest, MenuSetDefaultsOnAColourScreen) {
  Menu_record m;
  // The record is filled with other values first, so that a field Menu_Set fails to reset shows up
  // in the checks below.
  m.TotalPicks = 9;
  m.Heading1.assign("x");
  m.Heading2.assign("y");
  m.Topic[1].assign("first");
  m.Topic[2].assign("second");
  m.Topic[30].assign("last");
  console::Menu_Set(m);
  EXPECT_EQ(m.Heading1, "");
  EXPECT_EQ(m.Heading2, "");
  EXPECT_EQ(m.Topic[1], "");
  // Only the first topic is cleared; the rest keep what they held.
  EXPECT_EQ(m.Topic[2], "second");
  EXPECT_EQ(m.Topic[30], "last");
  EXPECT_EQ(m.TotalPicks, 0);
  EXPECT_EQ(m.PicksPerLine, 1);
  EXPECT_EQ(m.AddPrefix, 1);
  // Two zeros leave the placing to the layout. The items array counts from 0, while TopLeftXY[1]
  // is the column and TopLeftXY[2] the row.
  EXPECT_EQ(m.TopLeftXY.items, (std::array<uint8_t, 2>{0, 0}));
  EXPECT_EQ(m.Boxtype, 5);
  // The order is highlight text, highlight background, plain text, plain background, frame. An
  // attribute is background * 16 + text, so the highlight is 4 * 16 + 15 = 4Fh, a plain pick 17h
  // and the frame 1Ch, the values the screen checks below look for.
  EXPECT_EQ(m.Colors.items, (std::array<uint8_t, 5>{15, 4, 7, 1, 12}));
  EXPECT_EQ(m.Margins, 5);
  EXPECT_TRUE(m.AllowEsc);
  EXPECT_EQ(m.Hook, &console::No_Hook);
}

class MonoMenu : public ConsoleTest {
 protected:
  // Mode 7 is the monochrome text mode. It is set when the machine is built, because Menu_Set
  // picks its colours by the screen it finds.
  MonoMenu() : ConsoleTest(pc::MachineConfig{.start_mode = 7}) {}
};

TEST_F(MonoMenu, MenuSetDefaultsOnAMonochromeScreen) {
  Menu_record m;
  console::Menu_Set(m);
  // Both backgrounds are black here, so the bar differs from the other picks by brightness alone:
  // 0Fh against 07h.
  EXPECT_EQ(m.Colors.items, (std::array<uint8_t, 5>{15, 0, 7, 0, 15}));
}

// Seven topics, the longest of 14 characters, letters, one column, margins
// 3, no frame, top row 15.
TEST_F(PickMenuTest, LettersInOneColumnWithoutAFrame) {
  Menu_record m = seven_topics();
  m.AddPrefix = 2;
  m.Margins = 3;
  m.Boxtype = 0;
  // Only the row is given. The column stays 0, so the box is centred, with 27 columns free to its
  // left and 29 to its right.
  m.TopLeftXY[2] = 15;
  const console::MenuLayout l = console::layout_menu(m);
  // The 14 characters of the longest topic plus the two of a prefix such as "E ".
  EXPECT_EQ(l.W, 16);
  EXPECT_EQ(l.X1, 28);
  // From column 28: 3 of margin, 1 for the pointer, 16 of text, 1 more and 3 of margin make 24
  // columns, so the last is 28 + 23 = 51.
  EXPECT_EQ(l.X2, 51);
  EXPECT_EQ(l.Y1, 15);
  EXPECT_EQ(l.Y2, 21);
  EXPECT_EQ(l.rec.Topic[5], "E Fourteen chars");
  // Shorter topics are padded to the common width: 2 + 12 characters and two spaces make 16.
  EXPECT_EQ(l.rec.Topic[1], "A Introduction  ");

  fill_pattern();
  // The empty script leaves the menu waiting with the bar on pick 3, and the screen is read in
  // that state.
  const MenuOutcome out = run_menu(m, "", 3);
  EXPECT_FALSE(out.finished);
  for (int p = 1; p <= 7; ++p) {
    // row_text gives a string that counts from 0, so position 31 is column 32, just right of the
    // pointer cell.
    EXPECT_EQ(row_text(14 + p).substr(31, 16), l.rec.Topic[size_t(p)].str()) << p;
  }
  // Pick 3 is on row 15 + 2. With no frame the pointer is at X1 + Margins = 31; a framed box puts
  // it one column further right.
  EXPECT_EQ(pointer_column(17), 31);
  EXPECT_EQ(attr_at(32, 17), 0x4F);  // highlighted: white on red
  EXPECT_EQ(attr_at(32, 16), 0x17);  // plain: light grey on blue
  EXPECT_EQ(attr_at(28, 15), 0x17);
  EXPECT_EQ(attr_at(51, 21), 0x17);
  // The cells just outside three sides of the box must not have the menu's plain colour, which
  // would mean it was painted too wide or too tall.
  EXPECT_NE(attr_at(27, 15), 0x17);
  EXPECT_NE(attr_at(52, 21), 0x17);
  EXPECT_NE(attr_at(28, 22), 0x17);
  EXPECT_EQ(m.Topic[1], "Introduction");  // the caller's record is untouched
}

// One row asks for a prefix style with a number of topics; style_used is the style the layout
// falls back to when the count does not fit the one asked for.
struct PrefixCase {
  int total;
  uint8_t style;
  uint8_t style_used;
  const char* first;
  const char* last;
};

class Prefixes : public PickMenuTest, public ::testing::WithParamInterface<PrefixCase> {};

TEST_P(Prefixes, FollowTheStyleAndTheCount) {
  const PrefixCase& c = GetParam();
  Menu_record m;
  console::Menu_Set(m);
  m.TotalPicks = int16_t(c.total);
  // The topics are all a single "t", so whatever else appears in the result is the prefix and its
  // padding.
  for (int i = 1; i <= c.total; ++i) m.Topic[size_t(i)].assign("t");
  m.AddPrefix = c.style;
  const console::MenuLayout l = console::layout_menu(m);
  EXPECT_EQ(l.rec.AddPrefix, c.style_used);
  EXPECT_EQ(l.rec.Topic[1], c.first);
  EXPECT_EQ(l.rec.Topic[size_t(c.total)], c.last);
}

// Digits reach 9 topics, function keys 10 and letters 26. Style 1 with ten topics therefore
// becomes 3, with eleven it becomes 2, and 27 topics get no prefix. "F1  t" has two spaces because
// prefixes are padded to the length of "F10 ". Style 4 is kept but adds no text, and the unknown
// style 7 turns into 0.
INSTANTIATE_TEST_SUITE_P(
    Styles, Prefixes,
    ::testing::Values(PrefixCase{9, 1, 1, "1 t", "9 t"}, PrefixCase{10, 1, 3, "F1  t", "F10 t"},
                      PrefixCase{11, 1, 2, "A t", "K t"}, PrefixCase{5, 3, 3, "F1 t", "F5 t"},
                      PrefixCase{12, 3, 2, "A t", "L t"}, PrefixCase{26, 2, 2, "A t", "Z t"},
                      PrefixCase{27, 2, 0, "t", "t"}, PrefixCase{4, 7, 0, "t", "t"},
                      PrefixCase{4, 4, 4, "t", "t"}, PrefixCase{4, 0, 0, "t", "t"}));

// start is the pick under the bar when the menu opens, and choice the one under it when the final
// Enter is read.
struct NavCase {
  int total;
  uint8_t per_line;
  int16_t start;
  const char* keys;
  int16_t choice;
};

class Navigation : public PickMenuTest, public ::testing::WithParamInterface<NavCase> {};

// Each script ends with Enter, which picks the pick under the bar.
TEST_P(Navigation, MovesTheBar) {
  const NavCase& c = GetParam();
  Menu_record m;
  console::Menu_Set(m);
  m.TotalPicks = int16_t(c.total);
  for (int i = 1; i <= c.total; ++i) m.Topic[size_t(i)].assign("Pick " + std::to_string(i));
  m.PicksPerLine = c.per_line;
  // Without prefixes the bar can be moved only by the movement keys and the mouse, which is what
  // the scripts contain.
  m.AddPrefix = 0;
  const MenuOutcome out = run_menu(m, std::string(c.keys) + " <Enter>", c.start, true);
  ASSERT_TRUE(out.finished);
  EXPECT_EQ(out.retcode, 0);
  EXPECT_EQ(out.choice, c.choice);
}

// Seven picks in three columns stand as 1 2 3 / 4 5 6 / 7. Down past the end of a column goes to
// the top of the next one: from 5, pick 8 does not exist, so the bar lands on 3. Up from the top
// goes to the bottom of the column before, so 2 leads to 7 and 1 to 6. With the mouse, 2 to the
// left moves the bar, while to the right 3 does not and 4 does.
INSTANTIATE_TEST_SUITE_P(
    Keys, Navigation,
    ::testing::Values(
        // one column: Down wraps to the top, Up to the bottom
        NavCase{7, 1, 7, "<Down>", 1}, NavCase{7, 1, 1, "<Up>", 7},
        NavCase{7, 1, 3, "<Down> <Down>", 5},
        // three columns
        NavCase{7, 3, 5, "<Down>", 3}, NavCase{7, 3, 7, "<Down>", 2}, NavCase{7, 3, 2, "<Up>", 7},
        NavCase{7, 3, 1, "<Up>", 6}, NavCase{7, 3, 3, "<Up>", 5}, NavCase{7, 3, 4, "<Up>", 1},
        NavCase{7, 3, 1, "<Down>", 4},
        // sideways, Home, End, space
        NavCase{7, 3, 7, "<Right>", 1}, NavCase{7, 3, 1, "<Left>", 7},
        NavCase{7, 1, 4, "<Space> <Space>", 6}, NavCase{7, 3, 5, "<Home>", 1},
        NavCase{7, 3, 2, "<End>", 7},
        // fewer picks than columns: moves that would leave 1..T keep the bar
        NavCase{2, 5, 1, "<Up>", 1}, NavCase{2, 5, 2, "<Down>", 2}, NavCase{2, 5, 1, "<Down>", 2},
        // the mouse: no wrap, sideways only within a row
        NavCase{7, 3, 1, "<mouse 0 3>", 4}, NavCase{7, 3, 7, "<mouse 0 3>", 7},
        NavCase{7, 3, 4, "<mouse 0 -2>", 1}, NavCase{7, 3, 2, "<mouse 0 -2>", 2},
        NavCase{7, 3, 1, "<mouse 4 0>", 2}, NavCase{7, 3, 3, "<mouse 4 0>", 3},
        NavCase{7, 3, 5, "<mouse -2 0>", 4}, NavCase{7, 3, 4, "<mouse -2 0>", 4},
        NavCase{7, 3, 7, "<mouse 4 0>", 7},
        // the menu sets the mouse's horizontal sensitivity to 2
        NavCase{7, 3, 1, "<mouse 3 0>", 1}));

// choice is compared even if the menu is still waiting, when it must still be the starting pick;
// retcode is compared only for a menu that has ended.
struct SelectCase {
  uint8_t style;
  int total;
  int16_t start;
  const char* keys;
  bool finished;
  int16_t choice;
  int16_t retcode;
};

class Selection : public PickMenuTest, public ::testing::WithParamInterface<SelectCase> {};

// Takes at most 12 topics, the length of kTopics. "Beta" and "Bravo" share a letter, so the order
// of the search can be seen, and "gamma Ray" is reached by its capital R rather than its first
// character.
Menu_record hot_letter_menu(int total) {
  static const char* kTopics[] = {"Alpha",   "Beta", "gamma Ray", "Bravo", "delta",  "Echo",
                                  "Foxtrot", "Golf", "Hotel",     "India", "Juliet", "Kilo"};
  Menu_record m;
  console::Menu_Set(m);
  m.TotalPicks = int16_t(total);
  // Picks count from 1 and the C++ array from 0, hence i - 1.
  for (int i = 1; i <= total; ++i) m.Topic[size_t(i)].assign(kTopics[i - 1]);
  return m;
}

TEST_P(Selection, KeysOfEachStyle) {
  const SelectCase& c = GetParam();
  Menu_record m = hot_letter_menu(c.total);
  m.AddPrefix = c.style;
  const MenuOutcome out = run_menu(m, c.keys, c.start, true);
  EXPECT_EQ(out.finished, c.finished);
  EXPECT_EQ(out.choice, c.choice);
  if (c.finished) {
    EXPECT_EQ(out.retcode, c.retcode);
  }
}

// Styles 1 and 3 are not mirror images: function-key menus also answer digits, but a digit menu
// ignores F2. A menu that fell back to letters ignores digits. Esc and the right button end the
// menu with retcode 1 and report the pick under the bar, while Enter and the left button give 0.
INSTANTIATE_TEST_SUITE_P(
    Styles, Selection,
    ::testing::Values(
        // digits
        SelectCase{1, 5, 1, "3", true, 3, 0}, SelectCase{1, 5, 1, "0", false, 1, 0},
        SelectCase{1, 5, 1, "7", false, 1, 0}, SelectCase{1, 5, 2, "a", false, 2, 0},
        // ten topics answer F1-F10 and the digits 1-9
        SelectCase{1, 10, 1, "<F10>", true, 10, 0}, SelectCase{1, 10, 1, "9", true, 9, 0},
        SelectCase{1, 10, 1, "0", false, 1, 0},
        // function keys
        SelectCase{3, 5, 1, "<F4>", true, 4, 0}, SelectCase{3, 5, 1, "<F6>", false, 1, 0},
        SelectCase{3, 5, 1, "2", true, 2, 0}, SelectCase{1, 5, 1, "<F2>", false, 1, 0},
        // letters, either case; eleven topics with style 1 get letters
        SelectCase{2, 5, 1, "c", true, 3, 0}, SelectCase{2, 5, 1, "E", true, 5, 0},
        SelectCase{2, 5, 1, "f", false, 1, 0}, SelectCase{1, 11, 1, "k", true, 11, 0},
        SelectCase{1, 11, 1, "1", false, 1, 0},
        // hot letters, searched from the current pick onward
        SelectCase{4, 7, 1, "b", true, 2, 0}, SelectCase{4, 7, 3, "b", true, 4, 0},
        SelectCase{4, 7, 5, "a", true, 1, 0}, SelectCase{4, 7, 4, "B", true, 4, 0},
        SelectCase{4, 7, 1, "R", true, 3, 0}, SelectCase{4, 7, 1, "z", false, 1, 0},
        SelectCase{4, 7, 1, "3", false, 1, 0},
        // no prefix: neither digits nor letters
        SelectCase{0, 5, 1, "2 b", false, 1, 0},
        // Enter, Esc and the mouse buttons
        SelectCase{0, 5, 2, "<Enter>", true, 2, 0}, SelectCase{0, 5, 2, "<Esc>", true, 2, 1},
        SelectCase{0, 5, 3, "<click left>", true, 3, 0},
        SelectCase{0, 5, 3, "<click right>", true, 3, 1}));

TEST_F(PickMenuTest, EscWithoutAllowEscMovesToTheLastPickAndGoesOn) {
  Menu_record m = hot_letter_menu(5);
  m.AllowEsc = false;
  m.AddPrefix = 0;
  MenuOutcome out = run_menu(m, "<Esc>", 2, false);
  EXPECT_FALSE(out.finished);
  const console::MenuLayout l = console::layout_menu(m);
  // In a framed box pick p stands on row Y1 + H + p, so the fifth and last pick is at Y1 + H + 5.
  const int last_row = l.Y1 + 5 + l.H;
  EXPECT_EQ(char_at(l.X1 + m.Margins + 1, last_row), 0x10);
  // The right button is treated as Esc here: it moves the bar from 2 to 5 without ending the menu,
  // and Enter then picks 5.
  out = run_menu(m, "<click right> <Enter>", 2, false);
  EXPECT_TRUE(out.finished);
  EXPECT_EQ(out.choice, 5);
}

// Hook is a plain function pointer and carries no state of its own, so the count lives outside the
// test and has to be reset before a run.
int16_t hook_calls = 0;
// Both the key and the code are references the hook may change. While code is left alone the menu
// goes on; the value written for x ends it.
void end_on_x(uint8_t& ch, int16_t pick, int16_t& code) {
  ++hook_calls;
  if (ch == 'x') {
    ch = 0;
    code = int16_t(40 + pick);
  }
}

TEST_F(PickMenuTest, HookSeesEveryKeyAndMayEndTheMenuWithItsCode) {
  Menu_record m = hot_letter_menu(5);
  m.Hook = end_on_x;
  hook_calls = 0;
  const MenuOutcome out = run_menu(m, "<Down> <Down> x", 1, true);
  ASSERT_TRUE(out.finished);
  // Two Downs bring the bar from 1 to 3, and the hook returns 40 + 3. It was called three times,
  // once for each key.
  EXPECT_EQ(out.retcode, 43);
  EXPECT_EQ(out.choice, 3);
  EXPECT_EQ(hook_calls, 3);
}

TEST_F(PickMenuTest, WindowedMenuGivesBackTheScreenAndTheCursor) {
  fill_pattern();
  console::PosCursor(12, 20);
  console::SizeCursor(6, 7);
  const std::vector<uint8_t> before = page();
  Menu_record m = seven_topics();
  m.Heading1.assign("Main Menu");
  const MenuOutcome out = run_menu(m, "<Down> <Enter>", 1, true);
  ASSERT_TRUE(out.finished);
  EXPECT_EQ(out.choice, 2);
  EXPECT_EQ(page(), before);
  EXPECT_EQ(console::SavedWinVars->WindowCounter, 0);
  EXPECT_EQ(bios_cursor().cx, 0x0607);
  // The BIOS counts from 0 with the row in the high byte: row 20 is 13h and column 12 is 0Bh.
  EXPECT_EQ(bios_cursor().dx, 0x130B);
  // The value the menu sets for the mouse is still in force after it has closed, unlike the screen
  // and the cursor, which are given back.
  EXPECT_EQ(console::KeyInputVars->Horiz_Sensitivity, 2);
}

// Two columns of 33-character picks make a box 79 columns wide: centred, it
// starts in column 1 and ends in column 80, and closing it gives back the
// whole screen, row 1's first cell and the shadow's included.
TEST_F(PickMenuTest, CentredMenuAsWideAsTheScreenStaysOnIt) {
  const std::string wide(33, 'w');
  // A local called m would hide the fixture's m(), which the last check needs to reach the
  // machine's memory.
  Menu_record menu = menu_of({wide.c_str(), wide.c_str(), wide.c_str()});
  menu.AddPrefix = 0;
  menu.PicksPerLine = 2;
  const console::MenuLayout l = console::layout_menu(menu);
  EXPECT_EQ(l.X1, 1);
  EXPECT_EQ(l.X2, 80);
  fill_pattern();
  // The window is saved together with its shadow, which lies one column left of the box. For a box
  // at column 1 that would be column 0, two bytes before the page, where the 16-bit offset wraps
  // to FFFEh.
  const std::vector<uint8_t> before = page();
  ASSERT_TRUE(run_menu(menu, "<Enter>", 1, true).finished);
  EXPECT_EQ(page(), before);
  // Nothing was written before the page, at the top of the segment.
  EXPECT_EQ(m().memory.read16(pc::FarPtr{0xFFFE, 0xB800}), 0);
}

TEST_F(PickMenuTest, CursorIsHiddenWhileTheMenuWaitsAndComesBackAfter) {
  console::SizeCursor(6, 7);
  const Menu_record menu = seven_topics();
  EXPECT_FALSE(run_menu(menu, "<Down>").finished);
  // Bit 20h of the cursor start register switches the cursor off.
  EXPECT_EQ(m().vga.cursor_start() & 0x20, 0x20);
  // The first run never finished and so left the cursor hidden; it must be visible again before
  // the second run can show that it is restored.
  console::SizeCursor(6, 7);
  EXPECT_TRUE(run_menu(menu, "<Enter>").finished);
  EXPECT_EQ(bios_cursor().cx, 0x0607);
  EXPECT_EQ(m().vga.cursor_start() & 0x20, 0);
}

TEST_F(PickMenuTest, MenuNotWindowedStaysOnTheScreen) {
  fill_pattern();
  const std::vector<uint8_t> before = page();
  Menu_record m = seven_topics();
  const MenuOutcome out = run_menu(m, "<Enter>", 4, false);
  ASSERT_TRUE(out.finished);
  EXPECT_NE(page(), before);
  const console::MenuLayout l = console::layout_menu(m);
  // Pick 4 stands on row Y1 + H + 4, and its pointer comes after the frame column and the margin.
  EXPECT_EQ(pointer_column(l.Y1 + 4 + l.H), l.X1 + m.Margins + 1);
}

// x2 and y2 are the expected bottom-right corner, and first_row and pick_x the cell where the text
// of the first pick begins.
struct BoxCase {
  uint8_t type;
  int x2, y2;
  uint8_t top_left, bottom_right;
  int first_row, pick_x;
  bool shadow;
};

class MenuBoxTypes : public PickMenuTest, public ::testing::WithParamInterface<BoxCase> {};

// Three picks "1 Abc", "2 Def", "3 Ghi" (5 wide), margins 1, top-left
// corner (10, 5), no headings, drawn without a saved window.
TEST_P(MenuBoxTypes, CornersPicksAndShadow) {
  const BoxCase& c = GetParam();
  Menu_record m = menu_of({"Abc", "Def", "Ghi"});
  m.Margins = 1;
  m.Boxtype = c.type;
  m.TopLeftXY[1] = 10;
  m.TopLeftXY[2] = 5;
  fill_pattern();
  // A cell's character is at (row - 1) * 160 + (column - 1) * 2 and its attribute one byte later.
  // Column x2 + 1 of row 5 therefore has its attribute at 4 * 160 + x2 * 2 + 1.
  const std::vector<uint8_t> before = page();
  const MenuOutcome out = run_menu(m, "", 2, false);
  EXPECT_FALSE(out.finished);
  const console::MenuLayout l = console::layout_menu(m);
  EXPECT_EQ(l.X1, 10);
  EXPECT_EQ(l.Y1, 5);
  // Type 0 needs 1 + 1 + 5 + 1 + 1 = 9 columns, so it ends at 18. A plain frame adds two and ends
  // at 20; the shadowed frames are one column wider still.
  EXPECT_EQ(l.X2, c.x2);
  EXPECT_EQ(l.Y2, c.y2);
  EXPECT_EQ(char_at(10, 5), c.top_left);
  EXPECT_EQ(char_at(c.x2, c.y2), c.bottom_right);
  EXPECT_EQ(attr_at(10, 5), c.type == 0 || c.type > 9 ? 0x17 : 0x1C);  // frame: light red on blue
  EXPECT_EQ(row_text(c.first_row).substr(size_t(c.pick_x - 1), 5), "1 Abc");
  EXPECT_EQ(row_text(c.first_row + 2).substr(size_t(c.pick_x - 1), 5), "3 Ghi");
  EXPECT_EQ(char_at(c.pick_x - 1, c.first_row + 1), 0x10);
  // The pointer has the frame's text colour on the bar's background: 4 * 16 + 12.
  EXPECT_EQ(attr_at(c.pick_x - 1, c.first_row + 1), 0x4C);
  // Outside the box: the cell right of it and the one below its corner.
  EXPECT_EQ(attr_at(c.x2 + 1, 5), before[size_t(4 * 160 + c.x2 * 2 + 1)]);
  // The shadow falls to the left and below. It starts one row under the top of the box and stops
  // at column x2 - 2 of the row beneath it, so x2 - 1 must still hold the pattern. Without a saved
  // window it is made of blanks in 07h.
  if (c.shadow) {
    EXPECT_EQ(char_at(9, 6), ' ');
    EXPECT_EQ(attr_at(9, 6), 0x07);
    EXPECT_EQ(attr_at(9, c.y2 + 1), 0x07);
    EXPECT_EQ(attr_at(c.x2 - 2, c.y2 + 1), 0x07);
    EXPECT_EQ(attr_at(c.x2 - 1, c.y2 + 1), before[size_t(c.y2 * 160 + (c.x2 - 2) * 2 + 1)]);
  } else {
    EXPECT_EQ(attr_at(9, 6), before[size_t(5 * 160 + 8 * 2 + 1)]);
  }
}

// Types 6 to 9 repeat the frames of 1 to 4 and add the shadow. Type 12, beyond the known ones, is
// drawn like type 0, without frame or shadow.
INSTANTIATE_TEST_SUITE_P(
    AllTypes, MenuBoxTypes,
    ::testing::Values(
        BoxCase{0, 18, 7, ' ', ' ', 5, 12, false}, BoxCase{1, 20, 9, 0xDA, 0xD9, 6, 13, false},
        BoxCase{2, 20, 9, 0xC9, 0xBC, 6, 13, false}, BoxCase{3, 20, 9, 0xD6, 0xBD, 6, 13, false},
        BoxCase{4, 20, 9, 0xD5, 0xBE, 6, 13, false},
        // type 5 without headings: its rule row falls on its top row
        BoxCase{5, 19, 10, 0xC4, ' ', 7, 13, true}, BoxCase{6, 21, 9, 0xDA, 0xD9, 6, 13, true},
        BoxCase{7, 21, 9, 0xC9, 0xBC, 6, 13, true}, BoxCase{8, 21, 9, 0xD6, 0xBD, 6, 13, true},
        BoxCase{9, 21, 9, 0xD5, 0xBE, 6, 13, true}, BoxCase{12, 18, 7, ' ', ' ', 5, 12, false}));

TEST_F(PickMenuTest, WindowedShadowIsSolidAndTheFrameTakesTheMenuColours) {
  Menu_record m = menu_of({"Abc", "Def", "Ghi"});
  m.Margins = 1;
  m.Boxtype = 7;
  m.TopLeftXY[1] = 10;
  m.TopLeftXY[2] = 5;
  EXPECT_FALSE(run_menu(m, "", 1, true).finished);
  // In a saved window the shadow is solid blocks in dark grey, not the blanks of the direct
  // drawing tested above.
  EXPECT_EQ(char_at(9, 6), 0xDB);
  EXPECT_EQ(attr_at(9, 6), 0x08);
  EXPECT_EQ(char_at(10, 5), 0xC9);
  EXPECT_EQ(attr_at(10, 5), 0x1C);
  EXPECT_EQ(console::SavedWinVars->WindowCounter, 1);
}

struct HeadingCase {
  uint8_t type;
  const char* heading1;
  const char* heading2;
  // The value expected in the layout's H. In the framed types the first pick follows at row h + 1,
  // in type 0 at row h.
  int h;
  int heading1_row, heading2_row, rule_row, first_row;
};

class Headings : public PickMenuTest, public ::testing::WithParamInterface<HeadingCase> {};

// Rows are given from the box's top row (top-left corner at row 5); -1 for none.
// Type 5 with only the second heading writes it over its rule.
TEST_P(Headings, RowsOfHeadingsRuleAndPicks) {
  const HeadingCase& c = GetParam();
  Menu_record m = menu_of({"Abc", "Def", "Ghi"});
  m.Boxtype = c.type;
  m.Heading1.assign(c.heading1);
  m.Heading2.assign(c.heading2);
  m.TopLeftXY[2] = 5;
  EXPECT_FALSE(run_menu(m, "").finished);
  const console::MenuLayout l = console::layout_menu(m);
  EXPECT_EQ(l.H, c.h);
  if (c.heading1_row >= 0) {
    EXPECT_NE(row_text(5 + c.heading1_row).find("HeadOne"), std::string::npos);
  }
  if (c.heading2_row >= 0) {
    EXPECT_NE(row_text(5 + c.heading2_row).find("HeadTwo"), std::string::npos);
  }
  // The rule is checked at the box's left edge: a heading may be written over its middle.
  if (c.rule_row >= 0) {
    EXPECT_EQ(char_at(l.X1, 5 + c.rule_row), 0xC4);
  }
  // With a heading present the rule moves down and the top edge shows the upper half block DFh;
  // without headings the rule takes that row, as the type 5 box case above shows.
  if (c.type == 5 && c.rule_row > 0) {
    EXPECT_EQ(char_at(l.X1, 5), 0xDF);
  }
  EXPECT_NE(row_text(5 + c.first_row).find("1 Abc"), std::string::npos);
}

// A lone second heading moves up to row 1 in type 2 but stays on row 2 in type 5. Type 0 has no
// frame row, so its headings begin on the box's top row.
INSTANTIATE_TEST_SUITE_P(Rows, Headings,
                         ::testing::Values(HeadingCase{5, "HeadOne", "", 3, 1, -1, 2, 4},
                                           HeadingCase{5, "HeadOne", "HeadTwo", 4, 1, 2, 3, 5},
                                           HeadingCase{5, "", "HeadTwo", 3, -1, 2, 2, 4},
                                           HeadingCase{2, "HeadOne", "", 2, 1, -1, -1, 3},
                                           HeadingCase{2, "HeadOne", "HeadTwo", 3, 1, 2, -1, 4},
                                           HeadingCase{2, "", "HeadTwo", 2, -1, 1, -1, 3},
                                           HeadingCase{0, "HeadOne", "HeadTwo", 3, 0, 1, -1, 3}));

Menu_record thirty_picks(uint8_t box_type, uint8_t top_row) {
  Menu_record m;
  console::Menu_Set(m);
  m.TotalPicks = 30;
  for (int i = 1; i <= 30; ++i) m.Topic[size_t(i)].assign("Pick " + std::to_string(i));
  m.Boxtype = box_type;
  m.TopLeftXY[2] = top_row;
  return m;
}

TEST_F(PickMenuTest, PicksBeyondTheScreensHeightAreDroppedAndNeverChosen) {
  const Menu_record m = thirty_picks(2, 0);
  const console::MenuLayout l = console::layout_menu(m);
  // The frame takes two of the 25 rows, which leaves 23 of the 30 picks.
  EXPECT_EQ(l.rec.TotalPicks, 23);
  EXPECT_EQ(l.Y1, 1);
  EXPECT_EQ(l.Y2, 25);
  // A starting pick beyond those kept is brought back to the last one, 23. The runs below check
  // that End, Up, Down and Esc also treat 23 as the end of the list.
  EXPECT_EQ(run_menu(m, "<Enter>", 30).choice, 23);
  EXPECT_EQ(run_menu(m, "<End> <Enter>", 1).choice, 23);
  EXPECT_EQ(run_menu(m, "<Up> <Enter>", 1).choice, 23);
  EXPECT_EQ(run_menu(m, "<Down> <Enter>", 23).choice, 1);
  EXPECT_EQ(run_menu(m, "<Esc>", 27).choice, 23);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(row_text(row).find("Pick 24"), std::string::npos);
}

// bottom is the character expected on row 25 just left of the box, which tells whether a shadow
// reaches down there.
struct TopRowCase {
  uint8_t type;
  int y2;
  uint8_t bottom;
};

class FullHeightBox : public PickMenuTest, public ::testing::WithParamInterface<TopRowCase> {};

// A box as tall as the screen placed below row 1 by the caller is drawn
// from row 1; nothing goes above it.
TEST_P(FullHeightBox, PlacedBelowRowOneStaysOnTheScreen) {
  const TopRowCase& c = GetParam();
  const Menu_record menu = thirty_picks(c.type, 3);
  const console::MenuLayout l = console::layout_menu(menu);
  EXPECT_EQ(l.Y1, 1);
  EXPECT_EQ(l.Y2, c.y2);
  EXPECT_FALSE(run_menu(menu, "", 1, true).finished);
  EXPECT_EQ(char_at(l.X1, 1), 0xC9);
  EXPECT_EQ(char_at(l.X1, c.y2), 0xC8);
  EXPECT_EQ(char_at(l.X1 - 1, 25), c.bottom);
  // Row 0 would lie 160 bytes below B800:0000, at the top of the segment.
  for (uint16_t off = 0xFF60; off != 0; off = uint16_t(off + 1))
    ASSERT_EQ(m().memory.read8(pc::FarPtr{off, 0xB800}), 0);
}

// Type 2 uses all 25 rows. Type 7 ends on row 24, because its shadow needs the last row.
INSTANTIATE_TEST_SUITE_P(Types, FullHeightBox,
                         ::testing::Values(TopRowCase{2, 25, ' '}, TopRowCase{7, 24, 0xDB}));

}  // namespace
