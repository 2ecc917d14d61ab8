#include "content/screens.h"

#include "content/stored_screens.h"
#include "rtl/system.h"

namespace content {

namespace {

constexpr pc::FarPtr kColourPage{0x0000, 0xB800};

void copy_page(pc::FarPtr block) {
  rtl::Move(block.plus(uint16_t(kPageCellsOffset)), kColourPage, uint32_t(kPageShownBytes));
}

}  // namespace

pc::FarPtr scribble_addr() { return rtl::stored_block(SCRIBBLE.data(), SCRIBBLE.size()); }
pc::FarPtr velttle_addr() { return rtl::stored_block(VELTTLE_BLOCK.data(), VELTTLE_BLOCK.size()); }
pc::FarPtr endit_addr() { return rtl::stored_block(ENDIT_BLOCK.data(), ENDIT_BLOCK.size()); }

void Loadfont(pc::FarPtr FontAddr) {
  pc::Registers r;
  r.ax = 0x0500;  // display page 0
  rtl::Intr(0x10, r);
  r = {};
  r.ax = 0x0F00;
  rtl::Intr(0x10, r);
  const uint8_t font_mode = rtl::Mem(FontAddr.seg, uint16_t(FontAddr.off + kFontModeOffset));
  if (r.al() != font_mode) {
    r = {};
    r.ax = font_mode;
    rtl::Intr(0x10, r);
  }
  const pc::FarPtr glyphs = FontAddr.plus(uint16_t(kFontGlyphsOffset));
  r = {};
  r.ax = 0x1110;
  r.es = glyphs.seg;
  r.bp = glyphs.off;
  r.cx = 256;
  r.dx = 0;
  r.bx = uint16_t(rtl::Mem(FontAddr.seg, uint16_t(FontAddr.off + kFontHeightOffset)) << 8);
  rtl::Intr(0x10, r);
}

void endit1() { copy_page(endit_addr()); }
void show_title() { copy_page(velttle_addr()); }

}  // namespace content
