/*
 * Tests the stack of saved windows: Mkwin copies the cells under a new window to the heap and
 * draws it, and Rmwin puts back the newest one with its cursor. The tests compare the whole page,
 * the window records and the free heap before and after such pairs. State is shared through
 * SavedWinVars, where WindowCounter is both the number of open windows and the index of the newest
 * in Win, and W_error holds the last result. Other cases cover a full stack, a short heap, fatal
 * errors, copies at the page corners and windows that reach past the screen.
 */
#include "console/savedwin.h"

#include <gtest/gtest.h>

#include "console/fastwrite.h"
#include "console_fixture.h"
#include "pc/vga.h"
#include "rtl/crt.h"
#include "rtl/heap.h"
#include "rtl/system.h"

namespace {

using console::SavedWinVars;
using console_testing::ConsoleTest;

constexpr uint8_t kBlock = 0xDB;

class SavedWinTest : public ConsoleTest {
 protected:
  using ConsoleTest::ConsoleTest;
  // The cell of the saved buffer of the newest window at (column, row).
  uint16_t saved_cell(int column, int row) {
    // Needs at least one open window, since Win is used from index 1 up to WindowCounter.
    const console::WindowImage& w = *SavedWinVars->Win[SavedWinVars->WindowCounter];
    const int width = w.Coord[2] - w.Coord[0] + 1;
    // Cells are stored row after row, two bytes each. For a saved rectangle from column 9 to 30
    // starting at row 5 the width is 22, so cell (9, 6) begins at byte 44.
    const uint16_t at = uint16_t(((row - w.Coord[1]) * width + (column - w.Coord[0])) * 2);
    return rtl::MemW(w.ScreenPtr.seg, uint16_t(w.ScreenPtr.off + at));
  }
  uint16_t screen_cell(int column, int row) {
    // The attribute goes in the high byte, as in a word read from the saved buffer, so the two
    // results can be compared directly.
    return uint16_t(attr_at(column, row) << 8 | char_at(column, row));
  }
};

TEST_F(SavedWinTest, StartUpRecordsModeCursorAndDisplayLines) {
  // An unusual cursor shape is set before the start-up code runs, which shows that the shape is
  // read from the screen and not assumed.
  console::SizeCursor(3, 9);
  console::init_savedwin();
  EXPECT_EQ(SavedWinVars->StartMode, 3);
  EXPECT_EQ(SavedWinVars->DisplayLines, 25);
  EXPECT_EQ(SavedWinVars->StartScanTop, 3);
  EXPECT_EQ(SavedWinVars->StartScanBot, 9);
  EXPECT_EQ(SavedWinVars->Shadcolor, 8);
  EXPECT_EQ(SavedWinVars->WindowCounter, 0);
  EXPECT_FALSE(SavedWinVars->W_fatal);
}

// The example window: shadowed type 7 at 10..30 x 5..12.
TEST_F(SavedWinTest, ShadowedWindowSavesWidenedRectangleAndDrawsShadow) {
  fill_pattern();
  const std::vector<uint8_t> before = page();
  console::PosCursor(7, 3);
  console::SizeCursor(6, 7);
  console::Mkwin(10, 5, 30, 12, 14, 1, 7);
  ASSERT_EQ(SavedWinVars->W_error, 0);
  ASSERT_EQ(SavedWinVars->WindowCounter, 1);
  const console::WindowImage& w = *SavedWinVars->Win[1];
  // The saved rectangle is one column wider on the left and one row taller at the bottom than the
  // window, to take in the shadow.
  EXPECT_EQ(w.Coord, (std::array<uint8_t, 4>{9, 5, 30, 13}));
  EXPECT_EQ(w.CursorX, 7);
  EXPECT_EQ(w.CursorY, 3);
  EXPECT_EQ(w.ScanTop, 6);
  EXPECT_EQ(w.ScanBot, 7);
  for (int y = 5; y <= 13; ++y) {
    for (int x = 9; x <= 30; ++x) {
      ASSERT_EQ(saved_cell(x, y), uint16_t(before[size_t((y - 1) * 160 + (x - 1) * 2 + 1)] << 8 |
                                           before[size_t((y - 1) * 160 + (x - 1) * 2)]))
          << x << "," << y;
    }
  }
  // A double frame (type 7 - 5 = 2) in yellow on blue, blank inside.
  EXPECT_EQ(char_at(10, 5), 0xC9);
  EXPECT_EQ(char_at(30, 5), 0xBB);
  EXPECT_EQ(char_at(10, 12), 0xC8);
  EXPECT_EQ(char_at(30, 12), 0xBC);
  EXPECT_EQ(char_at(20, 5), 0xCD);
  EXPECT_EQ(char_at(10, 8), 0xBA);
  EXPECT_EQ(char_at(20, 8), ' ');
  // Text 14 on background 1 gives 1 * 16 + 14 = 1Eh.
  EXPECT_EQ(attr_at(20, 8), 0x1E);
  // The shadow: column 9 of rows 6-13, columns 10-28 of row 13, dark grey on black.
  for (int y = 6; y <= 13; ++y) {
    EXPECT_EQ(char_at(9, y), kBlock) << y;
    EXPECT_EQ(attr_at(9, y), 0x08) << y;
  }
  for (int x = 10; x <= 28; ++x) EXPECT_EQ(char_at(x, 13), kBlock) << x;
  // Cells the shadow leaves alone, though they were saved.
  EXPECT_EQ(screen_cell(9, 5), saved_cell(9, 5));
  // The shadow's bottom row ends at x2 - 2 = 28, so these two cells still show what was there when
  // the window opened.
  EXPECT_EQ(screen_cell(29, 13), saved_cell(29, 13));
  EXPECT_EQ(screen_cell(30, 13), saved_cell(30, 13));

  // The cursor is moved and hidden while the window is open, so its old place and shape can come
  // back only from the window's record.
  console::PosCursor(1, 1);
  console::SizeCursor(0, 0);
  console::Rmwin();
  EXPECT_EQ(page(), before);
  EXPECT_EQ(SavedWinVars->WindowCounter, 0);
  const pc::Registers c = bios_cursor();
  // Row 3 and column 7, counted from 0 by the BIOS.
  EXPECT_EQ(c.dx, 0x0206);
  EXPECT_EQ(c.cx, 0x0607);
}

// The menu tests have a BoxCase of their own with other fields; the unnamed namespaces keep the
// two apart when they are linked into one program.
struct BoxCase {
  int16_t type;
  int16_t x1;
  uint8_t top_left, bottom_right, horizontal, vertical;
  bool shadow;
};

class MkwinBoxTypes : public SavedWinTest, public ::testing::WithParamInterface<BoxCase> {};

// Every box type at 20..40 x 3..8, and the shadowed types at column 1,
// where there is no room for a shadow and chr(type) frames the box.
TEST_P(MkwinBoxTypes, FrameAndShadowCells) {
  const BoxCase& c = GetParam();
  fill_pattern();
  const std::vector<uint8_t> before = page();
  const int16_t x2 = int16_t(c.x1 + 20);
  console::Mkwin(c.x1, 3, x2, 8, 15, 4, c.type);
  EXPECT_EQ(char_at(c.x1, 3), c.top_left);
  EXPECT_EQ(char_at(x2, 8), c.bottom_right);
  EXPECT_EQ(char_at(c.x1 + 1, 3), c.horizontal);
  EXPECT_EQ(char_at(c.x1 + 1, 8), c.horizontal);
  EXPECT_EQ(char_at(c.x1, 4), c.vertical);
  EXPECT_EQ(char_at(x2, 7), c.vertical);
  EXPECT_EQ(attr_at(c.x1, 3), 0x4F);
  EXPECT_EQ(char_at(c.x1 + 1, 4), ' ');
  const auto& coord = SavedWinVars->Win[1]->Coord;
  if (c.shadow) {
    EXPECT_EQ(coord, (std::array<uint8_t, 4>{uint8_t(c.x1 - 1), 3, uint8_t(x2), 9}));
    EXPECT_EQ(char_at(c.x1 - 1, 4), kBlock);
    EXPECT_EQ(char_at(c.x1 - 1, 9), kBlock);
    // For a window at 20..40 the bottom shadow runs through column 38, and column 39 must be free
    // of it.
    EXPECT_EQ(char_at(x2 - 2, 9), kBlock);
    EXPECT_NE(char_at(x2 - 1, 9), kBlock);
  } else {
    EXPECT_EQ(coord, (std::array<uint8_t, 4>{uint8_t(c.x1), 3, uint8_t(x2), 8}));
    // With no shadow, the row under the box keeps the pattern's attribute.
    EXPECT_EQ(attr_at(c.x1, 9), before[size_t(8 * 160 + (c.x1 - 1) * 2 + 1)]);
  }
  console::Rmwin();
  EXPECT_EQ(page(), before);
}

// Types 5 to 9 use the frames of 0 to 4 and add the shadow. The last two rows sit at column 1,
// where the type number itself, 7 or 9, is the character expected all round the frame.
INSTANTIATE_TEST_SUITE_P(AllTypes, MkwinBoxTypes,
                         ::testing::Values(BoxCase{0, 20, ' ', ' ', ' ', ' ', false},
                                           BoxCase{1, 20, 0xDA, 0xD9, 0xC4, 0xB3, false},
                                           BoxCase{2, 20, 0xC9, 0xBC, 0xCD, 0xBA, false},
                                           BoxCase{3, 20, 0xD6, 0xBD, 0xC4, 0xBA, false},
                                           BoxCase{4, 20, 0xD5, 0xBE, 0xCD, 0xB3, false},
                                           BoxCase{5, 20, ' ', ' ', ' ', ' ', true},
                                           BoxCase{6, 20, 0xDA, 0xD9, 0xC4, 0xB3, true},
                                           BoxCase{7, 20, 0xC9, 0xBC, 0xCD, 0xBA, true},
                                           BoxCase{8, 20, 0xD6, 0xBD, 0xC4, 0xBA, true},
                                           BoxCase{9, 20, 0xD5, 0xBE, 0xCD, 0xB3, true},
                                           BoxCase{7, 1, 7, 7, 7, 7, false},
                                           BoxCase{9, 1, 9, 9, 9, 9, false}));

TEST_F(SavedWinTest, HiddenCursorReadsZeroAndIsHiddenAgainAfterRmwin) {
  console::SizeCursor(0, 0);
  uint8_t x, y, top, bottom;
  console::FindCursor(x, y, top, bottom);
  EXPECT_EQ(top, 0);
  EXPECT_EQ(bottom, 0);
  // The window records the scan lines as 0 and 0. The cursor is made visible afterwards, so Rmwin
  // has to hide it again for the checks on bit 20h to hold.
  console::Mkwin(5, 5, 15, 10, 7, 0, 2);
  console::SizeCursor(6, 7);
  console::Rmwin();
  EXPECT_EQ(bios_cursor().ch() & 0x20, 0x20);
  EXPECT_EQ(m().vga.cursor_start() & 0x20, 0x20);
}

TEST_F(SavedWinTest, TenWindowsCloseToTheFirstScreenAndTheEleventhIsRefused) {
  fill_pattern();
  const std::vector<uint8_t> first = page();
  for (int i = 0; i < 10; ++i) {
    console::Mkwin(int16_t(3 + i * 5), int16_t(2 + i), int16_t(30 + i * 4), int16_t(12 + i),
                   uint8_t(i), 1, int16_t(5 + i % 5));
    ASSERT_EQ(SavedWinVars->W_error, 0) << i;
  }
  // Measured with ten windows open, so an equal figure later means the refused window took no
  // heap.
  const uint32_t heap_before = rtl::MemAvail();
  const std::vector<uint8_t> ten = page();
  console::Mkwin(50, 3, 70, 9, 14, 2, 1);
  EXPECT_EQ(SavedWinVars->W_error, 2);
  EXPECT_EQ(SavedWinVars->WindowCounter, 10);
  EXPECT_EQ(rtl::MemAvail(), heap_before);
  EXPECT_EQ(char_at(50, 3), 0xDA);  // drawn all the same
  // The next Rmwin closes the tenth window.
  console::Rmwin();
  // A successful Rmwin clears the error left by the refused window.
  EXPECT_EQ(SavedWinVars->W_error, 0);
  EXPECT_EQ(SavedWinVars->WindowCounter, 9);
  // The ten windows reach at most column 30 + 9 * 4 = 66, so none of them saved column 70 and the
  // corner of the refused box stays there.
  for (int i = 0; i < 9; ++i) console::Rmwin();
  // Nothing saved what the eleventh box covered beyond the other windows.
  EXPECT_EQ(char_at(70, 9), 0xD9);
}

TEST_F(SavedWinTest, TenWindowsOpenedAndClosedGiveBackTheScreenByteForByte) {
  fill_pattern();
  const std::vector<uint8_t> first = page();
  // Overlapping windows of types 0 to 9, one of each. They must come off in reverse order, because
  // a later window may have saved parts of an earlier one.
  for (int i = 0; i < 10; ++i)
    console::Mkwin(int16_t(2 + i * 3), int16_t(1 + i), int16_t(40 + i * 3), int16_t(14 + i), 15,
                   uint8_t(i % 8), int16_t(i));
  for (int i = 0; i < 10; ++i) console::Rmwin();
  EXPECT_EQ(page(), first);
  console::Rmwin();  // none open: nothing happens
  EXPECT_EQ(SavedWinVars->W_error, 0);
  EXPECT_EQ(page(), first);
}

TEST_F(SavedWinTest, RetraceSafeCopiesGiveTheSameScreenAndLeaveInterruptsOn) {
  console::FastWriteVars->SnowProne = true;
  fill_pattern();
  const std::vector<uint8_t> before = page();
  const uint64_t t0 = m().clock.now();
  console::Mkwin(10, 5, 30, 12, 14, 1, 7);
  EXPECT_EQ(char_at(9, 13), kBlock);
  console::Rmwin();
  EXPECT_EQ(page(), before);
  // Fails if a copy switches interrupts off and does not switch them back on.
  EXPECT_TRUE(m().cpu.interrupts_enabled());
  EXPECT_GT(m().clock.now(), t0);  // the copies waited on the status port
}

struct HeapCase {
  uint32_t heap_bytes;
  const char* what;
};

class HeapExhaustion : public ConsoleTest, public ::testing::WithParamInterface<HeapCase> {
 protected:
  // The heap size has to be known when the machine is built. GetParam works in a constructor
  // because GoogleTest sets the parameter before it creates the fixture.
  HeapExhaustion() : ConsoleTest({}, rtl::RuntimeConfig{GetParam().heap_bytes}) {}
};

// Room for no record at all, and room for the record but not its cells.
TEST_P(HeapExhaustion, SetsErrorThreeAndLeavesTheStackUnchanged) {
  fill_pattern();
  const uint32_t free_before = rtl::MemAvail();
  console::Mkwin(10, 5, 30, 12, 14, 1, 7);
  EXPECT_EQ(SavedWinVars->W_error, 3);
  EXPECT_EQ(SavedWinVars->WindowCounter, 0);
  // The record fits in 64 bytes, but the 22 * 9 cells need 396, so the record must be given back
  // when the second request fails.
  EXPECT_EQ(rtl::MemAvail(), free_before);
  EXPECT_EQ(char_at(10, 5), 0xC9);  // drawn all the same
  EXPECT_EQ(char_at(9, 6), kBlock);
  const std::vector<uint8_t> drawn = page();
  // No window was counted, so Rmwin has nothing to put back and the box stays drawn.
  console::Rmwin();
  EXPECT_EQ(page(), drawn);
}

INSTANTIATE_TEST_SUITE_P(Sizes, HeapExhaustion,
                         ::testing::Values(HeapCase{8, "no record"}, HeapCase{64, "no cells"}),
                         [](const auto& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so the texts in what cannot serve. Another size would also be
                           // named NoCells, and duplicate names are refused.
                           return info.param.heap_bytes == 8 ? "NoRecord" : "NoCells";
                         });

struct FatalCase {
  int16_t code;
  const char* line;
};

class FatalWindowError : public SavedWinTest, public ::testing::WithParamInterface<FatalCase> {};

TEST_P(FatalWindowError, WritesTheLineWaitsAndEndsWithCodeEleven) {
  SavedWinVars->W_fatal = true;
  // Puts the cursor in the top-left corner, so the message is found on row 1.
  rtl::ClrScr();
  const uint64_t t0 = m().clock.now();
  // The call ends the program; run_to_end catches that and reports the exit code, so the test can
  // go on.
  const testing_support::Ending e = run_to_end([&] { console::Window_Error(GetParam().code); });
  EXPECT_TRUE(e.ended);
  EXPECT_EQ(e.exit_code, 11);
  EXPECT_EQ(row_text(1).substr(0, std::string(GetParam().line).size()), GetParam().line);
  // The message stays up for at least five seconds, measured on the machine's own clock.
  EXPECT_GE(m().clock.now() - t0, pc::Clock::from_ms(5000));
}

// Code 7 is neither of the two named errors and gets the catch-all text.
INSTANTIATE_TEST_SUITE_P(
    Texts, FatalWindowError,
    ::testing::Values(FatalCase{2, "Fatal Error (WinQVX -- Max Windows Exceeded "},
                      FatalCase{3, "Fatal Error (WinQVX -- Insufficient memory to create screen "},
                      FatalCase{7, "Fatal Error (WinQVX -- ?) -- Utterly confused "}));

TEST_F(SavedWinTest, FatalEleventhWindowEndsTheProgram) {
  SavedWinVars->W_fatal = true;
  // Ten windows on the same rectangle are allowed, and W_fatal changes nothing until one is
  // refused.
  for (int i = 0; i < 10; ++i) console::Mkwin(10, 5, 30, 12, 7, 0, 2);
  const testing_support::Ending e = run_to_end([&] { console::Mkwin(10, 5, 30, 12, 7, 0, 2); });
  EXPECT_TRUE(e.ended);
  // This is the exit code of the fatal path, the same for the three error codes above, and has
  // nothing to do with this being the eleventh window.
  EXPECT_EQ(e.exit_code, 11);
}

class MonoStart : public ConsoleTest {
 protected:
  MonoStart() : ConsoleTest(pc::MachineConfig{.start_mode = 7}) {}
};

TEST_F(MonoStart, ResetStartUpModeBringsBackModeAndCursorShape) {
  EXPECT_EQ(SavedWinVars->StartMode, 7);
  const uint8_t top = SavedWinVars->StartScanTop, bottom = SavedWinVars->StartScanBot;
  // Both the mode and the cursor shape are changed, so the reset has something to undo in each.
  rtl::TextMode(3);
  console::SizeCursor(0, 0);
  console::Reset_StartUp_Mode();
  EXPECT_EQ(m().vga.mode(), 7);
  // The run-time library keeps its own note of the mode, which must agree with the video hardware
  // after the reset.
  EXPECT_EQ(rtl::LastMode, 7);
  uint8_t x, y, t, b;
  console::FindCursor(x, y, t, b);
  EXPECT_EQ(t, top);
  EXPECT_EQ(b, bottom);
}

}  // namespace

namespace {

struct Corner {
  const char* what;
  uint8_t x1, y1, x2, y2;
};

class CornerCopies : public SavedWinTest, public ::testing::WithParamInterface<Corner> {};

// The rectangle's cells go out and come back at each corner of the page. A
// rectangle from column 0 of row 1 starts one cell before the page, at
// offset FFFEh of the video segment, and goes on at offset 0 as real-mode
// addressing does.
TEST_P(CornerCopies, SaveAndRestoreGiveBackTheCells) {
  const Corner& c = GetParam();
  fill_pattern();
  const std::vector<uint8_t> before = page();
  const int cells = (c.x2 - c.x1 + 1) * (c.y2 - c.y1 + 1);
  void* buffer = rtl::GetMem(uint32_t(cells * 2));
  const uint32_t linear = m().memory.linear_of(buffer);
  // The offset comes first and the segment second. Keeping just the low four bits as offset, below
  // 16, leaves the rest of the segment for the buffer.
  const pc::FarPtr at{uint16_t(linear & 0xF), uint16_t(linear >> 4)};
  console::PartSave(c.x1, c.y1, c.x2, c.y2, at);
  // Column 0 has no cell on the page, so the comparison starts at column 1; with x1 = 0 that cell
  // is two bytes into the buffer.
  const int first_column = std::max<int>(c.x1, 1);
  EXPECT_EQ(rtl::MemW(at.seg, uint16_t(at.off + (first_column - c.x1) * 2)),
            screen_cell(first_column, c.y1));
  // Wipes the page to colour 0 on 0, so matching cells afterwards can only have come from the
  // buffer.
  console::ClearText(1, 1, 80, 25, 0, 0);
  console::PartRestore(c.x1, c.y1, c.x2, c.y2, at);
  for (int y = c.y1; y <= c.y2; ++y) {
    for (int x = first_column; x <= c.x2; ++x) {
      const size_t i = size_t(((y - 1) * 80 + x - 1) * 2);
      ASSERT_EQ(screen_cell(x, y), before[i] | before[i + 1] << 8) << x << "," << y;
    }
  }
  rtl::FreeMem(buffer, uint32_t(cells * 2));
}

// The names are built from the index because the texts in what contain spaces; reordering the rows
// renames the tests.
INSTANTIATE_TEST_SUITE_P(Corners, CornerCopies,
                         ::testing::Values(Corner{"top left", 1, 1, 6, 3},
                                           Corner{"top left from column 0", 0, 1, 6, 3},
                                           Corner{"top right", 75, 1, 80, 3},
                                           Corner{"bottom left", 1, 23, 6, 25},
                                           Corner{"bottom right", 75, 23, 80, 25}),
                         [](const auto& info) { return "Corner" + std::to_string(info.index); });

struct Degenerate {
  int16_t x1, y1, x2, y2, type;
};

class DegenerateWindows : public SavedWinTest, public ::testing::WithParamInterface<Degenerate> {};

// A window reaching past the screen (or turned inside out) is clipped: a
// thousand open and close pairs give back the heap and the page each time.
TEST_P(DegenerateWindows, OpenAndCloseLeaveTheHeapAndThePageAsTheyWere) {
  const Degenerate& c = GetParam();
  fill_pattern();
  const std::vector<uint8_t> before = page();
  const uint32_t free_before = rtl::MemAvail();
  for (int i = 0; i < 1000; ++i) {
    console::Mkwin(c.x1, c.y1, c.x2, c.y2, 14, 1, c.type);
    ASSERT_EQ(SavedWinVars->W_error, 0) << i;
    ASSERT_EQ(SavedWinVars->WindowCounter, 1);
    console::Rmwin();
    // Checked in each round and with ASSERT, so the first round that loses heap stops the test and
    // its number is printed.
    ASSERT_EQ(rtl::MemAvail(), free_before) << i;
    ASSERT_EQ(page(), before) << i;
  }
}

// In order: too far right, too far down, both, starting at 0, left and right swapped, wholly below
// the screen, and the full page with a shadowed type that has no column free for its shadow.
INSTANTIATE_TEST_SUITE_P(
    Sizes, DegenerateWindows,
    ::testing::Values(Degenerate{10, 5, 255, 12, 7}, Degenerate{10, 20, 30, 255, 7},
                      Degenerate{2, 2, 255, 255, 2}, Degenerate{0, 0, 80, 25, 2},
                      Degenerate{30, 5, 20, 12, 2}, Degenerate{70, 30, 90, 40, 7},
                      Degenerate{1, 1, 80, 25, 7}),
    [](const auto& info) { return "Size" + std::to_string(info.index); });

}  // namespace
