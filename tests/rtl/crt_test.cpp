// The console unit on its own: windows and the cursor, output with wrapping
// and scrolling inside the window, clearing, colours, text modes, the
// speaker, Delay and Ctrl-Break.

#include "rtl/crt.h"

#include <gtest/gtest.h>

#include <string>

#include "pc/bios_data.h"
#include "pc/pit.h"
#include "pc/speaker.h"
#include "pc/vga.h"
#include "program_fixture.h"
#include "rtl/system.h"

namespace {

using testing_support::ProgramTest;

class CrtTest : public ProgramTest {
 protected:
  // The BIOS cursor, 1-based column and row of the screen.
  std::pair<int, int> bios_cursor() {
    return {m().memory.read8(pc::bda::kCursorPos) + 1,
            m().memory.read8(pc::bda::kCursorPos + 1) + 1};
  }
  // Every cell of the page holds `c` in attribute 70h.
  void fill_page(char c) {
    for (uint32_t i = 0; i < 2000; ++i)
      m().memory.write16(0xB8000 + i * 2, uint16_t(0x7000 | uint8_t(c)));
  }
};

TEST_F(CrtTest, StartUpTakesTheWholeScreenAndTheAttributeAtTheCursor) {
  EXPECT_EQ(rtl::WindMin, 0);
  EXPECT_EQ(rtl::WindMax, 0x184F);
  EXPECT_EQ(rtl::TextAttr, 0x07);
  EXPECT_EQ(rtl::LastMode, 3);
}

TEST_F(CrtTest, WindowCoordinatesAreRelativeAndOutOfRangeCallsAreIgnored) {
  rtl::Window(10, 5, 20, 8);
  EXPECT_EQ(rtl::WindMin, 0x0409);
  EXPECT_EQ(rtl::WindMax, 0x0713);
  EXPECT_EQ(bios_cursor(), std::make_pair(10, 5));  // homed in the window
  rtl::GotoXY(3, 2);
  EXPECT_EQ(rtl::WhereX(), 3);
  EXPECT_EQ(rtl::WhereY(), 2);
  EXPECT_EQ(bios_cursor(), std::make_pair(12, 6));
  const std::pair<int, int> outside[] = {{0, 1}, {1, 0}, {12, 1}, {1, 5}};
  for (auto [x, y] : outside) {
    rtl::GotoXY(x, y);
    EXPECT_EQ(bios_cursor(), std::make_pair(12, 6)) << x << "," << y;
  }
  const int bad_windows[][4] = {
      {0, 1, 10, 10}, {5, 1, 4, 10}, {1, 1, 81, 10}, {1, 3, 10, 2}, {1, 1, 10, 26}};
  for (auto& w : bad_windows) {
    rtl::Window(w[0], w[1], w[2], w[3]);
    EXPECT_EQ(rtl::WindMin, 0x0409);
    EXPECT_EQ(rtl::WindMax, 0x0713);
  }
}

TEST_F(CrtTest, WritingWrapsAtTheWindowsEdgeAndScrollsOnlyTheWindow) {
  fill_page('.');
  rtl::TextAttr = 0x1F;
  rtl::Window(11, 3, 15, 4);  // five columns, two rows
  rtl::Write("abcdefghijklmno");
  // Three rows' worth into two: the first scrolled away; the last character
  // filled the window's last cell, so the cursor went on to a fresh row.
  EXPECT_EQ(row_text(3).substr(8, 9), "..klmno..");
  EXPECT_EQ(row_text(4).substr(8, 9), "..     ..");
  EXPECT_EQ(attr_at(11, 3), 0x1F);
  EXPECT_EQ(attr_at(11, 4), 0x1F);  // the new row in TextAttr
  EXPECT_EQ(attr_at(10, 3), 0x70);  // outside: untouched
  EXPECT_EQ(row_text(2), std::string(80, '.'));
  EXPECT_EQ(row_text(5), std::string(80, '.'));
  EXPECT_EQ(rtl::WhereX(), 1);
  EXPECT_EQ(rtl::WhereY(), 2);
}

TEST_F(CrtTest, ControlCharactersMoveTheCursor) {
  rtl::GotoXY(5, 5);
  rtl::Write("ab\bc");  // back space steps back over b
  EXPECT_EQ(row_text(5).substr(4, 3), "ac ");
  rtl::Writeln("!");
  EXPECT_EQ(rtl::WhereX(), 1);
  EXPECT_EQ(rtl::WhereY(), 6);
  rtl::Write("xyz\r");
  EXPECT_EQ(rtl::WhereX(), 1);  // carriage return: the window's left edge
  rtl::Write(int64_t(-42));
  rtl::Write(' ');
  rtl::Writeln(int64_t(7));
  EXPECT_EQ(row_text(6).substr(0, 5), "-42 7");
}

TEST_F(CrtTest, ClearingUsesTextAttrInsideTheWindow) {
  fill_page('#');
  rtl::Window(3, 2, 6, 3);
  rtl::TextAttr = 0x4E;
  rtl::GotoXY(2, 2);
  rtl::ClrEol();  // from the cursor to the window's right edge
  EXPECT_EQ(row_text(3).substr(0, 8), "###   ##");
  EXPECT_EQ(attr_at(4, 3), 0x4E);
  EXPECT_EQ(rtl::WhereX(), 2);  // the cursor stays
  rtl::ClrScr();
  EXPECT_EQ(row_text(2).substr(0, 8), "##    ##");
  EXPECT_EQ(row_text(3).substr(0, 8), "##    ##");
  EXPECT_EQ(row_text(4).substr(0, 8), "########");
  EXPECT_EQ(attr_at(3, 2), 0x4E);
  EXPECT_EQ(bios_cursor(), std::make_pair(3, 2));
}

TEST_F(CrtTest, TextColorAndTextBackgroundBuildTheAttribute) {
  const struct {
    const char* what;
    uint8_t before;
    bool foreground;
    uint8_t colour;
    uint8_t after;
  } cases[] = {
      {"foreground keeps the background", 0x17, true, rtl::Yellow, 0x1E},
      {"foreground drops an old blink", 0x9F, true, rtl::Red, 0x14},
      {"a colour with Blink sets bit 7", 0x10, true, rtl::Red + rtl::Blink, 0x94},
      {"background keeps foreground and blink", 0x8E, false, rtl::Cyan, 0xBE},
      {"background takes three bits", 0x07, false, rtl::LightBlue, 0x17},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.what);
    rtl::TextAttr = c.before;
    if (c.foreground)
      rtl::TextColor(c.colour);
    else
      rtl::TextBackground(c.colour);
    EXPECT_EQ(rtl::TextAttr, c.after);
  }
}

TEST_F(CrtTest, TextModeSetsTheModeAndResetsWindowAndAttribute) {
  rtl::Window(2, 2, 10, 10);
  rtl::TextAttr = 0x4F;
  rtl::TextMode(rtl::Mono);
  EXPECT_EQ(m().vga.mode(), 7);
  EXPECT_EQ(rtl::LastMode, rtl::Mono);
  EXPECT_EQ(rtl::WindMin, 0);
  EXPECT_EQ(rtl::WindMax, 0x184F);
  EXPECT_EQ(rtl::TextAttr, 0x07);
  rtl::Write("m");
  EXPECT_EQ(m().memory.read8(0xB0000), 'm');  // output follows the mode's page
  rtl::TextMode(rtl::CO80);
  EXPECT_EQ(m().vga.mode(), 3);
}

TEST_F(CrtTest, SoundProgramsTheTimersChannelTwoAndTheSpeakerGate) {
  rtl::Sound(440);
  EXPECT_EQ(m().pit.divisor(2), 1193182u / 440);
  EXPECT_EQ(m().pit.mode(2), 3);  // square wave
  EXPECT_TRUE(m().speaker.sounding());
  rtl::NoSound();
  EXPECT_FALSE(m().speaker.sounding());
  EXPECT_EQ(m().pit.divisor(2), 1193182u / 440);  // only the gate changed
  rtl::Sound(18);                                 // below what the divisor can reach: nothing
  EXPECT_FALSE(m().speaker.sounding());
  // The divisor comes from the timer's own input clock: at 121 Hz it is
  // 9861, where a rounded 1193180 Hz would give 9860.
  rtl::Sound(121);
  EXPECT_EQ(m().pit.divisor(2), 9861u);
}

TEST_F(CrtTest, TheBellSoundsForAFifthOfASecond) {
  const uint64_t before = m().clock.now();
  rtl::Write("\a");
  EXPECT_GE(m().clock.now() - before, pc::Clock::from_ms(200));
  EXPECT_LT(m().clock.now() - before, pc::Clock::from_ms(260));
  EXPECT_FALSE(m().speaker.sounding());
  EXPECT_EQ(m().pit.divisor(2), 1193182u / 800);
  EXPECT_EQ(row_text(1).substr(0, 1), " ");  // nothing written
}

TEST_F(CrtTest, DelayLetsVirtualTimeAndTheTimerTicksPass) {
  const uint64_t before = m().clock.now();
  const uint32_t ticks = m().memory.read32(pc::bda::kTimerTicks);
  rtl::Delay(1000);
  EXPECT_GE(m().clock.now() - before, pc::Clock::from_ms(1000));
  EXPECT_LT(m().clock.now() - before, pc::Clock::from_ms(1001));
  EXPECT_NEAR(m().memory.read32(pc::bda::kTimerTicks) - ticks, 18, 1);
  rtl::Delay(0);
  EXPECT_LT(m().clock.now() - before, pc::Clock::from_ms(1001));
}

TEST_F(CrtTest, CtrlBreakShowsCaretCAtTheNextConsoleCallAndEndsThroughInt23h) {
  rtl::GotoXY(1, 3);
  keys("<Ctrl-Break>");
  const auto ending = run_to_end([] {
    for (;;) rtl::KeyPressed();
  });
  EXPECT_TRUE(ending.ended);
  EXPECT_EQ(ending.exit_code, 255);
  EXPECT_EQ(row_text(3).substr(0, 3), "^C ");
  EXPECT_EQ(bios_cursor(), std::make_pair(1, 4));  // then a new line
}

TEST_F(CrtTest, WithCheckBreakOffCtrlBreakIsNotActedOn) {
  rtl::CheckBreak = false;
  keys("<Ctrl-Break> q");
  const auto ending = run_to_end([] {
    while (rtl::ReadKey() != 'q') {
    }
    rtl::Write("goes on");
  });
  EXPECT_FALSE(ending.ended);
  EXPECT_EQ(row_text(1).substr(0, 7), "goes on");
}

}  // namespace
