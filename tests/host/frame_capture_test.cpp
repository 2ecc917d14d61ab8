// The display state the host reads out of the virtual PC: the cursor's
// visibility as the VGA decides it, in the frame and in the <info> snapshot;
// and frames captured again only when the picture can have changed.

#include "host/pc/session/frame_capture.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <ostream>
#include <string>

#include "host/base/picture/frame_change.h"
#include "pc/machine.h"
#include "pc/vga.h"

namespace {

// The VGA shows no cursor when bit 5 of the cursor start register is set,
// when the start scan line lies after the end scan line (the EGA drew a
// split block there; the VGA draws nothing), or when the cursor location is
// not on the displayed page.
struct CursorCase {
  const char* name;
  uint8_t start, end;  // CRTC registers 0Ah and 0Bh
  uint16_t location;   // CRTC registers 0Eh/0Fh, a cell of the page
  bool visible;
};

void PrintTo(const CursorCase& c, std::ostream* os) { *os << c.name; }

class CursorVisibility : public ::testing::TestWithParam<CursorCase> {};

TEST_P(CursorVisibility, FollowsTheVgaRules) {
  const CursorCase& c = GetParam();
  pc::Machine m;
  m.vga.set_crtc(0x0A, c.start);
  m.vga.set_crtc(0x0B, c.end);
  m.vga.set_crtc(0x0E, uint8_t(c.location >> 8));
  m.vga.set_crtc(0x0F, uint8_t(c.location));
  EXPECT_EQ(host::capture_frame(m).cursor.visible, c.visible);
  const std::string json = host::info_json(m);
  EXPECT_NE(json.find(c.visible ? "\"visible\": true" : "\"visible\": false"), std::string::npos)
      << json;
}

INSTANTIATE_TEST_SUITE_P(
    Registers, CursorVisibility,
    ::testing::Values(CursorCase{"Underline", 0x0D, 0x0E, 0, true},
                      CursorCase{"OneLineStartEqualToEnd", 0x0E, 0x0E, 0, true},
                      CursorCase{"FullBlock", 0x00, 0x0F, 79, true},
                      CursorCase{"StartAfterEnd", 0x0F, 0x0E, 0, false},
                      CursorCase{"StartJustAfterEndAtTheTop", 0x01, 0x00, 0, false},
                      CursorCase{"HiddenByBit5", 0x2D, 0x0E, 0, false},
                      CursorCase{"LastCellOfThePage", 0x0D, 0x0E, 80 * 25 - 1, true},
                      CursorCase{"PastThePage", 0x0D, 0x0E, 80 * 25, false}),
    [](const ::testing::TestParamInfo<CursorCase>& info) { return std::string(info.param.name); });

// One way the program changes what the display shows, through memory or the
// VGA's ports as it does.
struct PictureChange {
  const char* name;
  std::function<void(pc::Machine&)> apply;
};

void PrintTo(const PictureChange& c, std::ostream* os) { *os << c.name; }

void crtc(pc::Machine& m, uint8_t index, uint8_t value) {
  m.out(0x3D4, index);
  m.out(0x3D5, value);
}
void attribute(pc::Machine& m, uint8_t index, uint8_t value) {
  m.in(0x3DA);
  m.out(0x3C0, index);
  m.out(0x3C0, value);
}

class FrameCapturerTest : public ::testing::TestWithParam<PictureChange> {};

// The capturer's frame is the one captured afresh, after a change as
// before it.
TEST_P(FrameCapturerTest, FollowsTheChange) {
  pc::Machine m;
  host::FrameCapturer capturer;
  const host::TextFrame before = capturer.capture(m);
  ASSERT_TRUE(host::same_picture(before, host::capture_frame(m)));
  GetParam().apply(m);
  const host::TextFrame fresh = host::capture_frame(m);
  ASSERT_FALSE(host::same_picture(fresh, before)) << "the change shows nothing";
  EXPECT_TRUE(host::same_picture(capturer.capture(m), fresh));
}

const std::array<uint8_t, 16> kGlyph = {0xFF, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81,
                                        0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0xFF};

INSTANTIATE_TEST_SUITE_P(
    Picture, FrameCapturerTest,
    ::testing::Values(
        PictureChange{"Character", [](pc::Machine& m) { m.memory.write8(0xB8000 + 162, 'X'); }},
        PictureChange{"Attribute", [](pc::Machine& m) { m.memory.write8(0xB8000 + 163, 0x4E); }},
        PictureChange{"BlockMoveIntoThePage",
                      [](pc::Machine& m) {
                        m.memory.write8(0x20000, 'Y');
                        m.memory.move(0xB8000 + 3998, 0x20000, 1);
                      }},
        PictureChange{"Fill", [](pc::Machine& m) { m.memory.fill(0xB8000, 160, 0xB1); }},
        PictureChange{"DacColour",
                      [](pc::Machine& m) {
                        m.out(0x3C8, 1);
                        for (int i = 0; i < 3; ++i) m.out(0x3C9, 0x3F);
                      }},
        PictureChange{"AttributePalette", [](pc::Machine& m) { attribute(m, 1, 0x3F); }},
        PictureChange{"BlinkOff", [](pc::Machine& m) { attribute(m, 0x10, 0x00); }},
        PictureChange{"CursorLocation", [](pc::Machine& m) { crtc(m, 0x0F, 81); }},
        PictureChange{"CursorShape", [](pc::Machine& m) { crtc(m, 0x0A, 0x00); }},
        PictureChange{"StartAddress", [](pc::Machine& m) { crtc(m, 0x0D, 80); }},
        PictureChange{"CharacterHeight", [](pc::Machine& m) { crtc(m, 0x09, 0x07); }},
        PictureChange{"FontLoad",
                      [](pc::Machine& m) { m.vga.load_font(kGlyph.data(), 1, 'A', 16); }},
        PictureChange{"ModeSet", [](pc::Machine& m) { m.vga.set_text_mode(7); }}),
    [](const ::testing::TestParamInfo<PictureChange>& info) {
      return std::string(info.param.name);
    });

// Nothing changed: the frame is not read again, but its display frame count,
// which the blink phases follow, moves with the clock.
TEST(FrameCapturer, AnUnchangedPictureKeepsItsFrameAndFollowsTheClock) {
  pc::Machine m;
  host::FrameCapturer capturer;
  const host::TextFrame first = capturer.capture(m);
  const uint64_t changes = m.vga.changes();
  m.memory.write8(0xB8000, m.memory.read8(0xB8000));  // the same byte again
  m.memory.write8(0x20000, 0x55);                     // not display memory
  EXPECT_EQ(m.vga.changes(), changes);
  m.clock.advance_to(pc::Clock::from_ms(1000));
  // A write the count does not see (through a host pointer, which only the
  // heap uses) shows that the page was not read again.
  *m.memory.host(0xB8000) = 'Z';
  const host::TextFrame& again = capturer.capture(m);
  EXPECT_EQ(again.ch(0, 0), first.ch(0, 0));
  EXPECT_NE(again.ch(0, 0), 'Z');
  EXPECT_EQ(again.display_frame, m.vga.frame_number());
  EXPECT_GT(again.display_frame, 60u);
}

}  // namespace
