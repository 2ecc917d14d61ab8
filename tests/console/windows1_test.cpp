// The reader's pop-up windows: frames, the saved screen and console window,
// the three-entry stack and its range checks, and the monochrome colour map.

#include "console/windows1.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "pc/bios_data.h"
#include "rtl/crt.h"
#include "support/program_fixture.h"

namespace {

using console::CloseWindow;
using console::PopNWindow;
using console::Windows1Vars;

constexpr uint32_t kScreen = 0xB8000;

class Windows1Test : public testing_support::ProgramTest {
 protected:
  // The 4096 bytes a pop-up window saves.
  std::vector<uint8_t> saved_cells() {
    std::vector<uint8_t> bytes(console::kScreenSaveBytes);
    m().memory.copy_out(kScreen, bytes);
    return bytes;
  }
  // Every byte of the 4096 different, so a misplaced copy shows.
  void fill_save_area() {
    for (uint32_t i = 0; i < uint32_t(console::kScreenSaveBytes); ++i) {
      m().memory.write8(kScreen + i, uint8_t(i * 7 + i / 256));
    }
  }
  int cursor_col() { return m().memory.read8(pc::bda::kCursorPos) + 1; }
  int cursor_row() { return m().memory.read8(pc::bda::kCursorPos + 1) + 1; }
};

TEST_F(Windows1Test, HelpFrameIsYellowOnRedWithItsInsideAsTheConsoleWindow) {
  fill_save_area();
  const std::vector<uint8_t> before = saved_cells();
  PopNWindow(5, 7, 75, 21, 14, 4);

  EXPECT_EQ(rtl::TextAttr, 0x4E);
  EXPECT_EQ(rtl::WindMin, (7 << 8) | 5);    // column 6, row 8
  EXPECT_EQ(rtl::WindMax, (19 << 8) | 73);  // column 74, row 20
  EXPECT_EQ(char_at(5, 7), 0xD5);
  EXPECT_EQ(char_at(75, 7), 0xB8);
  EXPECT_EQ(char_at(5, 21), 0xD4);
  EXPECT_EQ(char_at(75, 21), 0xBE);
  for (int x = 6; x <= 74; ++x) {
    EXPECT_EQ(char_at(x, 7), 0xCD) << x;
    EXPECT_EQ(char_at(x, 21), 0xCD) << x;
  }
  for (int y = 8; y <= 20; ++y) {
    EXPECT_EQ(char_at(5, y), 0xB3) << y;
    EXPECT_EQ(char_at(75, y), 0xB3) << y;
  }
  for (int y = 7; y <= 21; ++y) {
    for (int x = 5; x <= 75; ++x) {
      const bool frame = x == 5 || x == 75 || y == 7 || y == 21;
      const uint32_t at = uint32_t(((y - 1) * 80 + x - 1) * 2);
      if (frame) {
        EXPECT_EQ(attr_at(x, y), 0x4E) << x << "," << y;
      } else {  // the inside is not cleared
        EXPECT_EQ(char_at(x, y), before[at]) << x << "," << y;
        EXPECT_EQ(attr_at(x, y), before[at + 1]) << x << "," << y;
      }
    }
  }
  EXPECT_EQ(Windows1Vars->numwindows, 1);
}

TEST_F(Windows1Test, CloseGivesBackTheWholeSavedScreenAndTheConsoleWindow) {
  fill_save_area();
  rtl::Window(3, 4, 60, 20);
  const std::vector<uint8_t> outer = saved_cells();
  PopNWindow(5, 7, 75, 21, 14, 4);
  rtl::ClrScr();
  rtl::Write("inside the first window");
  const std::vector<uint8_t> middle = saved_cells();
  PopNWindow(10, 2, 30, 24, 15, 1);
  rtl::ClrScr();
  rtl::Write("inside the second");

  CloseWindow();
  EXPECT_EQ(saved_cells(), middle);
  EXPECT_EQ(rtl::WindMin, (7 << 8) | 5);
  EXPECT_EQ(rtl::WindMax, (19 << 8) | 73);
  EXPECT_EQ(cursor_col(), 6);
  EXPECT_EQ(cursor_row(), 8);

  CloseWindow();
  EXPECT_EQ(saved_cells(), outer);  // page and the 96 bytes after it
  EXPECT_EQ(rtl::WindMin, (3 << 8) | 2);
  EXPECT_EQ(rtl::WindMax, (19 << 8) | 59);
  EXPECT_EQ(cursor_col(), 3);
  EXPECT_EQ(cursor_row(), 4);
  EXPECT_EQ(rtl::TextAttr, 0x1F);  // left as the last output set it
  EXPECT_EQ(Windows1Vars->numwindows, 0);
}

TEST_F(Windows1Test, ThinFrameLeavesTheWholeScreenAsTheConsoleWindow) {
  PopNWindow(10, 5, 11, 9, 14, 4);  // two columns across: empty inside
  EXPECT_EQ(rtl::WindMin, 0);
  EXPECT_EQ(rtl::WindMax, (24 << 8) | 79);
  EXPECT_EQ(char_at(10, 5), 0xD5);
  EXPECT_EQ(char_at(11, 5), 0xB8);
  EXPECT_EQ(char_at(10, 7), 0xB3);
  EXPECT_EQ(char_at(11, 7), 0xB3);
  CloseWindow();
  PopNWindow(10, 5, 20, 6, 14, 4);  // two rows across
  EXPECT_EQ(rtl::WindMax, (24 << 8) | 79);
  EXPECT_EQ(char_at(15, 5), 0xCD);
  EXPECT_EQ(char_at(15, 6), 0xCD);
}

TEST_F(Windows1Test, FrameOnTheBottomRightCellScrollsTheScreen) {
  PopNWindow(1, 1, 80, 25, 14, 4);
  // The last corner sends the cursor past the last row: everything moved up one.
  EXPECT_EQ(char_at(1, 1), 0xB3);
  EXPECT_EQ(char_at(1, 24), 0xD4);
  EXPECT_EQ(char_at(80, 24), 0xBE);
  EXPECT_EQ(row_text(25), std::string(80, ' '));
}

TEST_F(Windows1Test, DrawboxUsesTheConsoleWindowsCoordinates) {
  fill_save_area();
  const std::vector<uint8_t> before = saved_cells();
  rtl::Window(11, 6, 40, 20);
  console::Drawbox(2, 3, 6, 5, 10, 1);
  EXPECT_EQ(char_at(12, 8), 0xD5);
  EXPECT_EQ(char_at(16, 8), 0xB8);
  EXPECT_EQ(char_at(12, 10), 0xD4);
  EXPECT_EQ(char_at(16, 10), 0xBE);
  EXPECT_EQ(char_at(12, 9), 0xB3);
  EXPECT_EQ(char_at(13, 9), before[(8 * 80 + 12) * 2]);  // the inside is not touched
  EXPECT_EQ(attr_at(14, 8), 0x1A);
  EXPECT_EQ(rtl::TextAttr, 0x1A);
}

// Over- and underrun end the program with 201. The run-time's message goes
// on the cursor's row; every other byte of the screen is as it was.
class Windows1RangeTest : public Windows1Test {
 protected:
  void expect_range_error_leaves_screen(const std::function<void()>& body) {
    fill_save_area();
    const std::vector<uint8_t> before = saved_cells();
    const int message_row = cursor_row();
    const uint8_t open = Windows1Vars->numwindows;
    const auto ending = run_to_end(body);
    EXPECT_TRUE(ending.ended);
    EXPECT_EQ(ending.exit_code, 201);
    EXPECT_EQ(Windows1Vars->numwindows, open);
    const std::vector<uint8_t> after = saved_cells();
    for (size_t i = 0; i < after.size(); ++i) {
      if (int(i / 160) + 1 == message_row) continue;
      ASSERT_EQ(after[i], before[i]) << "byte " << i;
    }
    EXPECT_NE(row_text(message_row).find("Runtime error 201"), std::string::npos);
  }
};

TEST_F(Windows1RangeTest, FourthWindow) {
  PopNWindow(2, 2, 20, 10, 14, 4);
  PopNWindow(22, 2, 40, 10, 14, 4);
  PopNWindow(42, 2, 60, 10, 14, 4);
  expect_range_error_leaves_screen([] { PopNWindow(2, 12, 70, 20, 15, 1); });
}

TEST_F(Windows1RangeTest, CloseWithNoneOpen) {
  expect_range_error_leaves_screen([] { CloseWindow(); });
}

TEST_F(Windows1RangeTest, CloseOnceTooOften) {
  PopNWindow(2, 2, 20, 10, 14, 4);
  CloseWindow();
  expect_range_error_leaves_screen([] { CloseWindow(); });
}

struct ColourCase {
  bool color;
  bool foreground;  // textcolor, else textbackground
  uint8_t c;
  uint8_t before, after;
};

class ColourMapTest : public Windows1Test, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(ColourMapTest, SetsTextAttr) {
  const ColourCase& k = GetParam();
  Windows1Vars->color = k.color;
  rtl::TextAttr = k.before;
  if (k.foreground) {
    console::textcolor(k.c);
  } else {
    console::textbackground(k.c);
  }
  EXPECT_EQ(rtl::TextAttr, k.after);
}

INSTANTIATE_TEST_SUITE_P(
    Windows1, ColourMapTest,
    ::testing::Values(
        // Colour display: straight to the console (above 15 sets blink).
        ColourCase{true, true, 14, 0x12, 0x1E}, ColourCase{true, true, 20, 0x12, 0x94},
        ColourCase{true, false, 4, 0x9E, 0xCE},
        // Monochrome: foreground 0 and 7 kept, 11-15 bright white, others ignored.
        ColourCase{false, true, 0, 0x17, 0x10}, ColourCase{false, true, 7, 0x10, 0x17},
        ColourCase{false, true, 11, 0x10, 0x1F}, ColourCase{false, true, 14, 0x10, 0x1F},
        ColourCase{false, true, 15, 0x10, 0x1F}, ColourCase{false, true, 4, 0x17, 0x17},
        ColourCase{false, true, 10, 0x17, 0x17}, ColourCase{false, true, 16, 0x17, 0x17},
        // Monochrome background: 0-6 black, 7 light grey, others ignored.
        ColourCase{false, false, 4, 0x47, 0x07}, ColourCase{false, false, 0, 0x47, 0x07},
        ColourCase{false, false, 6, 0x17, 0x07}, ColourCase{false, false, 7, 0x0F, 0x7F},
        ColourCase{false, false, 8, 0x1F, 0x1F}));

}  // namespace
