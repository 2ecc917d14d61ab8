// The pager: the top line after every key on stores of 1, 24 and 100 lines,
// the status line, the attribute carried between drawings, the help window
// and the state Esc leaves.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "console/windows1.h"
#include "pc/vga.h"
#include "reader_fixture.h"
#include "rtl/crt.h"
#include "rtl/heap.h"

namespace {

using reader_testing::numbered_lines;

// Runs the reader against spool files built line by line, feeds it a key script, and compares the
// text page, attributes, cursor, window bounds and heap with the expected values. Each test goes
// through one helper that writes the file first, queues the keys and then runs the reader to its
// end or until the script is used up. What the reader leaves in video memory and in its variables
// is then read through the fixture. Key, carry and Esc behaviour are driven by tables of cases,
// the rest by single tests.
const std::string kStatus =
    " Use \x18\x19, and page up & down to scroll file, <ESC> to exit, F1 for help";

class PagerTest : public reader_testing::ReaderTest {
 protected:
  // Runs Readit on `lines` with the key script; true when it waits for a
  // key after the script (still paging).
  bool page_through(const std::vector<std::string>& lines, const std::string& script) {
    // The file and the keys must both be in place before the run, since Readit loads the one and
    // consumes the other. A false result means that Readit returned by itself, as after Esc.
    write_spool_lines(lines);
    keys(script);
    const auto ending = run_to_end([] { reader::Readit(); });
    EXPECT_FALSE(ending.ended) << "exit code " << ending.exit_code;
    return ending.script_ran_out;
  }
  // Reads the raw page that a <snap name> step of the key script saved: character and attribute
  // bytes, 80 x 25 x 2 = 4000 of them. A file that cannot be opened gives an empty vector.
  std::vector<uint8_t> snapshot(const std::string& name) {
    std::ifstream in(dir_.file(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
};

struct KeyCase {
  // Becomes the last part of the gtest name, so it must be unique within its table and hold only
  // letters, digits and underscores.
  const char* name;
  int lines;
  std::string keys;
  int top;  // the line on row 1 afterwards
};

class PagerKeyTest : public PagerTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(PagerKeyTest, TopLine) {
  const KeyCase& k = GetParam();
  ASSERT_TRUE(page_through(numbered_lines(k.lines), k.keys));
  EXPECT_EQ(reader::line_text(*reader::ReaderVars->curr), "Line " + std::to_string(k.top));
  for (int row = 1; row <= 24; ++row) {
    const int line = k.top + row - 1;
    EXPECT_EQ(row_at(row), line <= k.lines ? "Line " + std::to_string(line) : "") << "row " << row;
  }
  // The status text is 70 characters long; ten blanks fill the row to 80.
  EXPECT_EQ(row_text(25), kStatus + std::string(10, ' '));
}

INSTANTIATE_TEST_SUITE_P(
    Reader, PagerKeyTest,
    ::testing::Values(
        KeyCase{"One_Start", 1, "", 1}, KeyCase{"One_Up", 1, "<Up>", 1},
        KeyCase{"One_Down", 1, "<Down>", 1}, KeyCase{"One_PgUp", 1, "<PgUp>", 1},
        KeyCase{"One_PgDn", 1, "<PgDn>", 1}, KeyCase{"One_Home", 1, "<Home>", 1},
        KeyCase{"One_End", 1, "<End>", 1}, KeyCase{"One_Letter", 1, "x", 1},
        KeyCase{"One_Left", 1, "<Left>", 1}, KeyCase{"One_Enter", 1, "<Enter>", 1},

        KeyCase{"TwentyFour_End", 24, "<End>", 1}, KeyCase{"TwentyFour_PgDn", 24, "<PgDn>", 24},
        KeyCase{"TwentyFour_PgDnPgUp", 24, "<PgDn> <PgUp>", 1},
        KeyCase{"TwentyFour_PgDnDown", 24, "<PgDn> <Down>", 24},
        KeyCase{"TwentyFour_Down", 24, "<Down>", 2}, KeyCase{"TwentyFour_Up", 24, "<Up>", 1},
        KeyCase{"TwentyFour_PgUp", 24, "<PgUp>", 1},
        KeyCase{"TwentyFour_PgDnHome", 24, "<PgDn> <Home>", 1},
        KeyCase{"TwentyFour_DownEnd", 24, "<Down> <Down> <End>", 1},

        KeyCase{"Hundred_End", 100, "<End>", 77}, KeyCase{"Hundred_PgDn", 100, "<PgDn>", 25},
        KeyCase{"Hundred_EndPgDn", 100, "<End> <PgDn>", 100},
        KeyCase{"Hundred_EndPgDnPgUp", 100, "<End> <PgDn> <PgUp>", 76},
        KeyCase{"Hundred_Home", 100, "<End> <PgDn> <PgUp> <Home>", 1},
        KeyCase{"Hundred_UpOnFirst", 100, "<Up>", 1},
        KeyCase{"Hundred_DownOnLast", 100, "<End> <PgDn> <Down>", 100},
        KeyCase{"Hundred_Downs", 100, "<Down> <Down> <Down>", 4},
        KeyCase{"Hundred_DownUp", 100, "<Down> <Down> <Up>", 2},
        KeyCase{"Hundred_PgUpNearTop", 100, "<Down> <Down> <PgUp>", 1},
        KeyCase{"Hundred_FivePgDn", 100, "<PgDn> <PgDn> <PgDn> <PgDn> <PgDn>", 100},
        KeyCase{"Hundred_EndEnd", 100, "<End> <Up> <End>", 77},
        KeyCase{"Hundred_OtherKeys", 100, "<PgDn> x <Left> <F2> <Space> <Right>", 25}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST_F(PagerTest, StatusLineInLightCyanOnRedAndCursorHidden) {
  ASSERT_TRUE(page_through(numbered_lines(30), ""));
  for (int col = 1; col <= 80; ++col) ASSERT_EQ(attr_at(col, 25), 0x4B) << col;
  EXPECT_EQ(char_at(6, 25), 0x18);
  EXPECT_EQ(char_at(7, 25), 0x19);
  EXPECT_TRUE(cursor_hidden());
  // Bit 5 of the VGA cursor start register turns the cursor off. cursor_hidden() looks only at the
  // BIOS copy of that value, so the hardware is checked separately.
  EXPECT_EQ(m().vga.cursor_start() & 0x20, 0x20);
  for (int col = 1; col <= 80; ++col) ASSERT_EQ(attr_at(col, 10), 0x07) << col;
}

// Line 24 ends in 1Fh, line 1 starts without a code: the next drawing's
// row 1 takes 1Fh unless the help window came between.
struct CarryCase {
  const char* name;
  const char* keys;
  uint8_t row1;
};

class PagerCarryTest : public PagerTest, public ::testing::WithParamInterface<CarryCase> {};

TEST_P(PagerCarryTest, RowOneAttribute) {
  std::vector<std::string> lines = numbered_lines(30);
  // "Top" has no code before it and so shows whatever attribute is in force when the drawing
  // starts; the 07h code affects only what follows it.
  lines[0] = "Top@07 rest";
  lines[23] = "@1FBottom";
  ASSERT_TRUE(page_through(lines, GetParam().keys));
  const uint8_t a = GetParam().row1;
  EXPECT_EQ(attr_at(1, 1), a);  // "Top"
  EXPECT_EQ(attr_at(3, 1), a);
  EXPECT_EQ(attr_at(4, 1), 0x07);  // " rest"
  EXPECT_EQ(attr_at(80, 1), a);    // the blank fill before the text
  EXPECT_EQ(row_at(1), "Top rest");
}

INSTANTIATE_TEST_SUITE_P(Reader, PagerCarryTest,
                         ::testing::Values(CarryCase{"FirstDrawing", "", 0x07},
                                           CarryCase{"Letter", "x", 0x1F},
                                           CarryCase{"UpOnTheFirstLine", "<Up>", 0x1F},
                                           CarryCase{"TwoLetters", "x x", 0x1F},
                                           CarryCase{"AfterHelp", "<F1> <Esc>", 0x07},
                                           CarryCase{"LetterThenHelp", "x <F1> <Esc>", 0x07}),
                         [](const ::testing::TestParamInfo<CarryCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(PagerTest, CarriedAttributeFillsBlankRowsAfterTheLastLine) {
  std::vector<std::string> lines = numbered_lines(30);
  lines[29] = "@2Elast";
  ASSERT_TRUE(page_through(lines, "<End> <PgDn>"));  // line 30 on top, rows 2-24 blank
  EXPECT_EQ(attr_at(5, 1), 0x2E);
  for (int row = 2; row <= 24; ++row) ASSERT_EQ(attr_at(40, row), 0x2E) << row;
}

TEST_F(PagerTest, HelpWindowHoldsItsThirteenLines) {
  for (uint32_t i = 4000; i < 4096; ++i) m().memory.write8(0xB8000 + i, uint8_t(i));
  ASSERT_TRUE(page_through(numbered_lines(40), "<F1>"));
  const std::vector<std::string> help{
      " This program is pretty simple to use...  All you have to do is make",
      " sure you know how to use a computer. :)  The keys are VERY simple.",
      " They are as follows...",
      "",
      " Scroll Up         : Up Arrow,   Page Up",
      " Scroll Down       : Down Arrow, Page Down",
      " Jump to Beginning : Home",
      " Jump to End       : End",
      " Help              : F1",
      " Exit Program      : Escape <ESC>",
      "",
      " Simple huh???  Okay...  Now you know the keys you can return to the",
      " document and carry on reading it. :)  To do that just press ESCape.",
  };
  for (int i = 0; i < 13; ++i) {
    std::string inside = row_text(8 + i).substr(5, 69);
    // On a blank row find_last_not_of returns npos, and npos + 1 is 0, so the whole string is
    // erased and matches the empty help lines.
    inside.erase(inside.find_last_not_of(' ') + 1);
    EXPECT_EQ(inside, help[size_t(i)]) << "row " << 8 + i;
    for (int col = 6; col <= 74; ++col) ASSERT_EQ(attr_at(col, 8 + i), 0x4F) << col << "," << 8 + i;
  }
  EXPECT_EQ(char_at(5, 7), 0xD5);  // nothing scrolled: the frame's top is in place
  EXPECT_EQ(char_at(75, 21), 0xBE);
  EXPECT_EQ(attr_at(40, 7), 0x4E);
  EXPECT_EQ(row_at(6), "Line 6");
  EXPECT_EQ(row_text(8).substr(0, 4), "Line");
  EXPECT_EQ(row_text(25), kStatus + std::string(10, ' '));
  // WindMin and WindMax hold the row in the high byte and the column in the low byte, both from 0:
  // these are rows 8 to 20 and columns 6 to 74, just inside the frame.
  EXPECT_EQ(rtl::WindMin, (7 << 8) | 5);
  EXPECT_EQ(rtl::WindMax, (19 << 8) | 73);
  EXPECT_EQ(console::Windows1Vars->numwindows, 1);
}

TEST_F(PagerTest, HelpWindowGivesTheScreenBackAndIgnoresOtherKeys) {
  // Marks the 96 bytes after the visible 4000 with their own low offset byte, A0h up to FFh, so
  // that a save or restore running past row 25 shows up below.
  for (uint32_t i = 4000; i < 4096; ++i) m().memory.write8(0xB8000 + i, uint8_t(i));
  ASSERT_TRUE(page_through(
      numbered_lines(100),
      "<Down> <snap before> <F1> a <Down> <PgDn> <End> <F1> <Enter> <Esc> <snap after>"));
  const std::vector<uint8_t> before = snapshot("before"), after = snapshot("after");
  // Without this, two missing snapshots would both be empty and compare equal.
  ASSERT_EQ(before.size(), 4000u);
  EXPECT_EQ(after, before);
  EXPECT_EQ(row_at(1), "Line 2");
  for (uint32_t i = 4000; i < 4096; ++i) ASSERT_EQ(m().memory.read8(0xB8000 + i), uint8_t(i)) << i;
  EXPECT_EQ(rtl::WindMin, 0);
  EXPECT_EQ(rtl::WindMax, (24 << 8) | 79);
  EXPECT_EQ(rtl::TextAttr, 0x07);
  EXPECT_EQ(console::Windows1Vars->numwindows, 0);
}

struct EscCase {
  const char* name;
  std::string bottom_line;  // line 24
  uint8_t row25;            // the attribute in force at the end
};

class PagerEscTest : public PagerTest, public ::testing::WithParamInterface<EscCase> {};

TEST_P(PagerEscTest, CursorVisibleOnABlankRow25) {
  std::vector<std::string> lines = numbered_lines(50);
  lines[23] = GetParam().bottom_line;
  const uint32_t free_before = rtl::MemAvail();
  EXPECT_FALSE(page_through(lines, "<PgDn> <PgUp> <Esc>"));
  EXPECT_FALSE(cursor_hidden());
  EXPECT_EQ(m().memory.read8(pc::bda::kCursorStart), 6);
  EXPECT_EQ(m().memory.read8(pc::bda::kCursorEnd), 7);
  EXPECT_EQ(m().vga.cursor_start() & 0x20, 0);
  EXPECT_EQ(cursor_col(), 1);
  EXPECT_EQ(cursor_row(), 25);
  // Row 25 is cleared in the carried attribute, not in the status line's 4Bh.
  for (int col = 1; col <= 80; ++col) {
    ASSERT_EQ(char_at(col, 25), ' ') << col;
    ASSERT_EQ(attr_at(col, 25), GetParam().row25) << col;
  }
  EXPECT_EQ(row_at(1), "Line 1");  // the last page stays
  EXPECT_EQ(rtl::MemAvail(), free_before);
  EXPECT_EQ(reader::ReaderVars->head, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Reader, PagerEscTest,
                         ::testing::Values(EscCase{"Plain", "Line 24", 0x07},
                                           EscCase{"BottomLineLeavesBlueOnWhite", "@1Fblue", 0x1F}),
                         [](const ::testing::TestParamInfo<EscCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(PagerTest, LongLineSpillsIntoTheRowBelow) {
  std::vector<std::string> lines = numbered_lines(40);
  const std::string long_line = std::string(80, 'a') + std::string(20, 'b');
  lines[9] = long_line;   // row 10: the spill is drawn over by row 11
  lines[23] = long_line;  // row 24: the spill lands on the status row
  ASSERT_TRUE(page_through(lines, ""));
  EXPECT_EQ(row_at(10), std::string(80, 'a'));
  EXPECT_EQ(row_at(11), "Line 11");
  EXPECT_EQ(row_text(25), std::string(20, 'b') + kStatus.substr(20) + std::string(10, ' '));
  EXPECT_EQ(attr_at(1, 25), 0x07);
  EXPECT_EQ(attr_at(21, 25), 0x4B);
}

}  // namespace
