// The colour-code writer: the cells each line produces and the TextAttr it
// leaves, on a screen pre-filled with a marker so stray stores show.

#include "reader/swrite.h"

#include <gtest/gtest.h>

#include "reader_fixture.h"
#include "rtl/crt.h"

namespace {

// Start of the text page in memory for the colour and the monochrome adapter.
constexpr uint32_t kColourPage = 0xB8000, kMonoPage = 0xB0000;
constexpr uint16_t kMarker = 0xAAAA;     // a cell nothing in these lines writes
constexpr uint32_t kMarkedBytes = 8192;  // the page and well past it

// A run of neighbouring cells that share one attribute.
struct Cells {
  std::string text;
  uint8_t attr;
};

struct SWriteCase {
  const char* name;
  uint8_t attr_before;
  uint8_t x, y;
  std::string line;
  std::vector<Cells> cells;  // the cells written from (x, y) on, in order
  uint8_t attr_after;
};

class SWriteTest : public reader_testing::ReaderTest,
                   public ::testing::WithParamInterface<SWriteCase> {
 protected:
  // Has to run before the write under test, since expect_cells takes each cell without the marker
  // as written.
  void mark(uint32_t base) {
    for (uint32_t i = 0; i < kMarkedBytes; i += 2) m().memory.write16(base + i, kMarker);
  }
  // Checks the cells from byte `start` on, and that nothing else was written.
  void expect_cells(uint32_t base, uint32_t start, const std::vector<Cells>& runs) {
    // `at` is a byte offset that moves two per character, one for the character and one for its
    // attribute. After the runs it marks the end of the written range.
    uint32_t at = start;
    for (const Cells& run : runs) {
      for (char c : run.text) {
        EXPECT_EQ(m().memory.read8(base + at), uint8_t(c)) << "cell " << at / 2;
        EXPECT_EQ(m().memory.read8(base + at + 1), run.attr) << "cell " << at / 2;
        at += 2;
      }
    }
    for (uint32_t i = 0; i < kMarkedBytes; i += 2) {
      // Cells in the written range were compared above; everything before and after it must still
      // hold the marker.
      if (i >= start && i < at) continue;
      ASSERT_EQ(m().memory.read16(base + i), kMarker) << "stray store at cell " << i / 2;
    }
  }
};

// A code is "@" and two characters, background then foreground. Each one that is no digit 0-9 or
// A-F leaves its half of the attribute alone: from 1Eh, "@X0" keeps the 1 and sets the 0, so the F
// after it is drawn in 10h. "@@" writes one "@", and an unfinished code at the end of the line
// writes nothing.
TEST_P(SWriteTest, CellsAndTextAttr) {
  const SWriteCase& k = GetParam();
  mark(kColourPage);
  rtl::TextAttr = k.attr_before;
  reader::SWrite(k.x, k.y, rtl::String(k.line));
  // Columns and rows count from 1 and a cell takes two bytes: (70, 10) starts at (9 x 80 + 69) x 2
  // = 1578.
  expect_cells(kColourPage, uint32_t(((k.y - 1) * 80 + k.x - 1) * 2), k.cells);
  EXPECT_EQ(rtl::TextAttr, k.attr_after);
}

// The length is given because the zero byte inside would otherwise end the string after three
// characters.
const std::string kControls("\x01\t\x1A\x00\x1B", 5);

std::string plain(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(char('a' + i % 26));
  return s;
}

// One case a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Reader, SWriteTest,
    ::testing::Values(
        SWriteCase{"Empty", 0x1E, 1, 1, "", {}, 0x1E},
        SWriteCase{"CodesAndLiteralAt", 0x07, 1, 3, "@0FHello @@ world@07", {{"Hello @ world", 0x0F}}, 0x07},
        SWriteCase{"DoubledAtThenDigits", 0x07, 1, 1, "@@X0F", {{"@X0F", 0x07}}, 0x07},
        SWriteCase{"NonDigitBackground", 0x1E, 1, 1, "@X0F", {{"F", 0x10}}, 0x10},
        SWriteCase{"LowerCaseForeground", 0x1E, 1, 1, "@0f", {}, 0x0E},
        SWriteCase{"LowerCaseHexIsNoDigit", 0x07, 1, 1, "@1eX", {{"X", 0x17}}, 0x17},
        SWriteCase{"NeitherIsADigit", 0x3C, 1, 1, "@xyZ", {{"Z", 0x3C}}, 0x3C},
        SWriteCase{"BlinkBit", 0x07, 1, 1, "@84R", {{"R", 0x84}}, 0x84},
        SWriteCase{"CodeAtTheEndStaysInForce", 0x07, 1, 1, "ab@4E", {{"ab", 0x07}}, 0x4E},
        SWriteCase{"DanglingAt", 0x07, 1, 1, "ab@", {{"ab", 0x07}}, 0x07},
        SWriteCase{"DanglingAtAndDigit", 0x07, 1, 1, "ab@1", {{"ab", 0x07}}, 0x07},
        SWriteCase{"ThreeAts", 0x07, 1, 1, "@@@", {{"@", 0x07}}, 0x07},
        SWriteCase{"ThreeAtsThenCode", 0x07, 1, 1, "@@@1Ex", {{"@", 0x07}, {"x", 0x1E}}, 0x1E},
        // "@0@" is complete before "@@" is looked for; the next "@@" is a literal.
        SWriteCase{"LengthTestBeforeAtAt", 0x1E, 1, 1, "@0@@@", {{"@", 0x0E}}, 0x0E},
        SWriteCase{"NibblesOnTheirOwn", 0x07, 1, 1, "a@1Eb@x2c@3yd",
                   {{"a", 0x07}, {"b", 0x1E}, {"c", 0x12}, {"d", 0x32}}, 0x32},
        SWriteCase{"ControlBytesAreGlyphs", 0x07, 1, 1, kControls, {{kControls, 0x07}}, 0x07},
        SWriteCase{"FromAColumn", 0x07, 70, 10, "wrap@02around", {{"wrap", 0x07}, {"around", 0x02}}, 0x02},
        SWriteCase{"HundredCharsFillARowAndAPart", 0x07, 1, 5, plain(100), {{plain(100), 0x07}}, 0x07},
        SWriteCase{"LongestLineEndsFourRowsDown", 0x07, 1, 3, plain(255), {{plain(255), 0x07}}, 0x07},
        SWriteCase{"PastRow25IntoTheMemoryAfterThePage", 0x07, 1, 25, plain(100), {{plain(100), 0x07}},
                   0x07}),
    [](const ::testing::TestParamInfo<SWriteCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(SWriteTest, LongestLineLastCellIsRowPlusThreeColumn15) {
  rtl::TextAttr = 0x07;
  reader::SWrite(1, 3, rtl::String(plain(255)));
  // 255 characters are three full rows of 80 and 15 more, so a line begun on row 3 ends at column
  // 15 of row 6.
  EXPECT_EQ(char_at(15, 6), uint8_t(plain(255).back()));
}

// The unfinished "@1" is dropped with its line. Were it kept, the E would complete 1Eh and only
// "y" would appear.
TEST_F(SWriteTest, PendingCodeDoesNotReachTheNextLine) {
  rtl::TextAttr = 0x07;
  reader::SWrite(1, 1, "x@1");
  reader::SWrite(1, 2, "Ey");
  EXPECT_EQ(row_at(2), "Ey");
  EXPECT_EQ(attr_at(1, 2), 0x07);
  EXPECT_EQ(rtl::TextAttr, 0x07);
}

TEST_F(SWriteTest, IgnoresTheConsoleWindowAndTheCursor) {
  rtl::Window(20, 10, 40, 12);
  rtl::GotoXY(3, 2);
  rtl::TextAttr = 0x07;
  reader::SWrite(1, 1, "top left");
  EXPECT_EQ(row_at(1).substr(0, 8), "top left");
  // The cursor stays where GotoXY put it: column 3, row 2 of a window starting at (20, 10) is
  // column 22, row 11 of the screen.
  EXPECT_EQ(cursor_col(), 22);
  EXPECT_EQ(cursor_row(), 11);
}

TEST_F(SWriteTest, MonochromeStartUpWritesTheMonochromePage) {
  rtl::TextMode(rtl::Mono);
  // The fixture ran this step before the mode changed, so it is repeated to make Segment point at
  // the monochrome page.
  console::init_asmmisc();
  EXPECT_EQ(console::AsmMiscVars->Segment, 0xB000);
  mark(kMonoPage);
  rtl::TextAttr = 0x07;
  reader::SWrite(2, 1, "@0Fmono");
  expect_cells(kMonoPage, 2, {{"mono", 0x0F}});
}

TEST_F(SWriteTest, PutCharsCountZeroStoresNothing) {
  mark(kColourPage);
  console::PutChars(5, 5, 'x', 0);
  // With no runs the written range is empty, so each marked cell must be untouched.
  expect_cells(kColourPage, 0, {});
}

}  // namespace
