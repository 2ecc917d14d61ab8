// The video BIOS (interrupt 10h) on a bare machine: what each function the
// program uses leaves in the registers, the BIOS data area and the VGA.

#include <gtest/gtest.h>

#include <vector>

#include "pc/bios_data.h"
#include "pc/machine.h"
#include "pc/vga.h"

namespace {

class BiosVideo : public ::testing::Test {
 protected:
  pc::Registers int10(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    pc::Registers r = pc::Registers::with(ax, bx, cx, dx);
    m.int86(0x10, r);
    return r;
  }
  uint8_t bda8(uint32_t at) const { return m.memory.read8(at); }
  uint16_t bda16(uint32_t at) const { return m.memory.read16(at); }

  pc::Machine m;
};

TEST_F(BiosVideo, SetModeClearsThePageUnlessBitSevenAndSetsTheDataArea) {
  m.memory.write16(0xB8000 + 2 * 81, 0x1E41);
  int10(0x0083);  // mode 3, keep the page
  EXPECT_EQ(m.memory.read16(0xB8000 + 2 * 81), 0x1E41);
  int10(0x0003);
  EXPECT_EQ(m.memory.read16(0xB8000 + 2 * 81), 0x0720);
  EXPECT_EQ(m.memory.read16(0xB8000 + 0x7FFE), 0x0720);  // all eight pages
  EXPECT_EQ(bda8(pc::bda::kVideoMode), 3);
  EXPECT_EQ(bda16(pc::bda::kColumns), 80);
  EXPECT_EQ(bda16(pc::bda::kPageSize), 4096);
  EXPECT_EQ(bda8(pc::bda::kRowsMinusOne), 24);
  EXPECT_EQ(bda16(pc::bda::kCharHeight), 16);
  EXPECT_EQ(bda16(pc::bda::kCrtcPort), 0x3D4);
  EXPECT_EQ(bda16(pc::bda::kEquipment) & 0x30, 0x20);
}

TEST_F(BiosVideo, ModeSevenIsMonochromeAtB000) {
  int10(0x0007);
  EXPECT_EQ(m.vga.mode(), 7);
  EXPECT_EQ(m.vga.text_base(), 0xB0000u);
  EXPECT_EQ(m.memory.read16(0xB0000), 0x0720);
  EXPECT_EQ(bda16(pc::bda::kCrtcPort), 0x3B4);
  EXPECT_EQ(bda16(pc::bda::kEquipment) & 0x30, 0x30);
  EXPECT_EQ(int10(0x0F00).al(), 7);
}

TEST_F(BiosVideo, CursorShapesForAnEightLineCellAreScaledToTheFont) {
  const struct {
    uint16_t cx;
    uint8_t crtc_start, crtc_end;
  } cases[] = {
      {0x0607, 12, 15},      // the CGA underline: the last two of 16 lines
      {0x0007, 0, 15},       // a full block
      {0x2607, 0x2C, 15},    // bit 5 (hidden) is kept
      {0x0D0E, 0x0D, 0x0E},  // already in 16-line terms: as given
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.cx);
    int10(0x0100, 0, c.cx);
    EXPECT_EQ(m.vga.cursor_start(), c.crtc_start);
    EXPECT_EQ(m.vga.cursor_end(), c.crtc_end);
    EXPECT_EQ(bda8(pc::bda::kCursorStart), c.cx >> 8);  // the data area keeps what was asked
    EXPECT_EQ(bda8(pc::bda::kCursorEnd), c.cx & 0xFF);
    const pc::Registers r = int10(0x0300);
    EXPECT_EQ(r.cx, c.cx);
  }
}

TEST_F(BiosVideo, SetAndReadTheCursorPositionPerPage) {
  int10(0x0200, 0x0000, 0, 0x050A);  // row 5, column 10 on page 0
  EXPECT_EQ(m.vga.cursor_location(), 5 * 80 + 10);
  int10(0x0200, 0x0100, 0, 0x0102);  // page 1 is not shown: the CRTC stays
  EXPECT_EQ(m.vga.cursor_location(), 5 * 80 + 10);
  EXPECT_EQ(int10(0x0300, 0x0000).dx, 0x050A);
  const pc::Registers r = int10(0x0300, 0x0100);
  EXPECT_EQ(r.dx, 0x0102);
  EXPECT_EQ(r.cx, 0x0607);  // the shape of the mode set
}

TEST_F(BiosVideo, SelectingAPageMovesTheStartAddressAndTheCursor) {
  int10(0x0200, 0x0100, 0, 0x0203);
  int10(0x0501);
  EXPECT_EQ(bda8(pc::bda::kActivePage), 1);
  EXPECT_EQ(bda16(pc::bda::kPageOffset), 4096);
  EXPECT_EQ(m.vga.start_address(), 2048);  // in words
  EXPECT_EQ(m.vga.cursor_location(), 2048 + 2 * 80 + 3);
  const pc::Registers r = int10(0x0F00);
  EXPECT_EQ(r.al(), 3);
  EXPECT_EQ(r.ah(), 80);
  EXPECT_EQ(r.bh(), 1);
}

TEST_F(BiosVideo, LoadingAnEightLineFontGivesFiftyRows) {
  std::vector<uint8_t> font(256 * 8);
  for (size_t i = 0; i < font.size(); ++i) font[i] = uint8_t(i);
  const pc::FarPtr at{0x0000, 0x2000};
  m.memory.copy_in(at.linear(), font);
  pc::Registers r;
  r.ax = 0x1110;
  r.bx = 0x0800;  // 8 lines, block 0
  r.cx = 256;
  r.dx = 0;
  r.es = at.seg;
  r.bp = at.off;
  m.int86(0x10, r);
  EXPECT_EQ(m.vga.font_height(), 8);
  EXPECT_EQ(m.vga.rows(), 50);
  EXPECT_EQ(bda8(pc::bda::kRowsMinusOne), 49);
  EXPECT_EQ(bda16(pc::bda::kCharHeight), 8);
  EXPECT_EQ(bda16(pc::bda::kPageSize), 8000);
  EXPECT_EQ(m.vga.glyphs()[size_t(1) * pc::Vga::kGlyphBytes + 7], 15);  // glyph 1, line 7
  EXPECT_EQ(m.vga.cursor_start(), 6);  // the 0607h shape, now in 8-line terms
  EXPECT_EQ(m.vga.cursor_end(), 7);
}

TEST_F(BiosVideo, AFontForAnotherBlockOrOfNoHeightIsIgnored) {
  for (uint16_t bx : {uint16_t(0x0801), uint16_t(0x0000)}) {
    pc::Registers r;
    r.ax = 0x1110;
    r.bx = bx;
    r.cx = 1;
    m.int86(0x10, r);
    EXPECT_EQ(m.vga.font_height(), 16) << bx;
  }
}

TEST_F(BiosVideo, TheProbesAProgramMakesGetVgaAnswers) {
  const struct {
    const char* what;
    uint16_t ax, bx;
    uint16_t want_ax, want_bx, want_cx;
  } cases[] = {
      {"12h/10h EGA information: colour, 256 KiB", 0x1200, 0x0010, 0x1200, 0x0003, 0x0009},
      {"12h/32h video addressing: supported", 0x1200, 0x0032, 0x1212, 0x0032, 0x0000},
      {"1Ch/0 state buffer size", 0x1C00, 0x0000, 0x1C1C, 0x000D, 0x0000},
      {"1Ch/1 not a size query: unchanged", 0x1C01, 0x0000, 0x1C01, 0x0000, 0x0000},
      {"an unprovided function: unchanged", 0x0B00, 0x1234, 0x0B00, 0x1234, 0x0000},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.what);
    const pc::Registers r = int10(c.ax, c.bx);
    EXPECT_EQ(r.ax, c.want_ax);
    EXPECT_EQ(r.bx, c.want_bx);
    EXPECT_EQ(r.cx, c.want_cx);
  }
}

TEST_F(BiosVideo, TheServiceRunsWithInterruptsEnabled) {
  bool enabled_inside = false;
  const pc::FarPtr bios = m.cpu.vector(0x10);
  m.cpu.set_vector(0x10, m.cpu.register_handler("probe", [&](pc::Registers& r) {
    m.cpu.call_far(bios, r);
    enabled_inside = m.cpu.interrupts_enabled();
  }));
  int10(0x0F00);
  EXPECT_TRUE(enabled_inside);  // the BIOS's STI
  EXPECT_TRUE(m.cpu.interrupts_enabled());
}

}  // namespace
