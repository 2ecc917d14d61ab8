// Video BIOS, interrupt 10h, for the VGA's text modes 3 and 7.

#include "pc/bios.h"
#include "pc/bios_data.h"
#include "pc/machine.h"
#include "pc/vga.h"

#include <vector>

namespace pc {

namespace {

constexpr uint16_t kBlankCell = 0x0720;  // space in light grey on black

// The CRTC scan lines of a BIOS cursor shape. Shapes given for an 8-line
// cell (the CGA values programs use, such as 0607h) are scaled to the
// loaded font, as the VGA BIOS's cursor emulation does.
void program_cursor_shape(Machine& m, uint8_t start, uint8_t end) {
  const int height = m.vga.font_height();
  uint8_t s = start, e = end;
  if (height > 8 && (start & 0x1F) < 8 && (end & 0x1F) < 8) {
    s = uint8_t((start & 0xE0) | ((start & 0x1F) * height / 8));
    e = uint8_t(((end & 0x1F) + 1) * height / 8 - 1);
  }
  m.vga.set_crtc(0x0A, s);
  m.vga.set_crtc(0x0B, e);
}

void program_cursor_location(Machine& m) {
  const uint8_t page = m.memory.read8(bda::kActivePage);
  const uint32_t pos = bda::kCursorPos + page * 2u;
  const uint16_t cell = uint16_t(m.memory.read8(pos + 1) * 80 + m.memory.read8(pos));
  const uint16_t location = uint16_t(cell + m.memory.read16(bda::kPageOffset) / 2);
  m.vga.set_crtc(0x0E, uint8_t(location >> 8));
  m.vga.set_crtc(0x0F, uint8_t(location));
}

void set_cursor_shape(Machine& m, Registers& r) {
  m.memory.write8(bda::kCursorStart, r.ch());
  m.memory.write8(bda::kCursorEnd, r.cl());
  program_cursor_shape(m, r.ch(), r.cl());
}

void set_cursor_position(Machine& m, Registers& r) {
  const uint8_t page = r.bh() & 7;
  m.memory.write8(bda::kCursorPos + page * 2u, r.dl());
  m.memory.write8(bda::kCursorPos + page * 2u + 1, r.dh());
  if (page == m.memory.read8(bda::kActivePage)) program_cursor_location(m);
}

void read_cursor(Machine& m, Registers& r) {
  const uint8_t page = r.bh() & 7;
  r.set_dl(m.memory.read8(bda::kCursorPos + page * 2u));
  r.set_dh(m.memory.read8(bda::kCursorPos + page * 2u + 1));
  r.set_ch(m.memory.read8(bda::kCursorStart));
  r.set_cl(m.memory.read8(bda::kCursorEnd));
  r.ax = 0;
}

void select_page(Machine& m, Registers& r) {
  const uint8_t page = r.al() & 7;
  const uint16_t page_size = m.memory.read16(bda::kPageSize);
  m.memory.write8(bda::kActivePage, page);
  m.memory.write16(bda::kPageOffset, uint16_t(page * page_size));
  const uint16_t start = uint16_t(page * page_size / 2);
  m.vga.set_crtc(0x0C, uint8_t(start >> 8));
  m.vga.set_crtc(0x0D, uint8_t(start));
  program_cursor_location(m);
}

void get_mode(Machine& m, Registers& r) {
  r.set_al(bda::video_mode(m.memory));
  r.set_ah(uint8_t(m.memory.read16(bda::kColumns)));
  r.set_bh(m.memory.read8(bda::kActivePage));
}

// AX = 1110h: ES:BP glyphs, CX count, DX first code, BL block, BH height.
// The rows on screen and the character height follow the font.
void load_user_font(Machine& m, Registers& r) {
  const int height = r.bh();
  if (height == 0 || height > 32 || (r.bl() & 7) != 0) return;
  std::vector<uint8_t> glyphs(size_t(r.cx) * size_t(height));
  m.memory.copy_out(FarPtr{r.bp, r.es}.linear(), glyphs);
  m.vga.load_font(glyphs.data(), r.cx, r.dx, height);
  m.memory.write16(bda::kCharHeight, uint16_t(height));
  m.memory.write8(bda::kRowsMinusOne, uint8_t(400 / height - 1));
  m.memory.write16(bda::kPageSize, uint16_t(80 * (400 / height) * 2));
  program_cursor_shape(m, m.memory.read8(bda::kCursorStart), m.memory.read8(bda::kCursorEnd));
}

// Function 12h: BL = 10h returns EGA information (colour, 256 KiB, switch
// settings in CX); BL = 32h enables video addressing and answers AL = 12h.
void alternate_select(Machine& m, Registers& r) {
  if (r.bl() == 0x10) {
    r.set_bh(m.vga.mode() == 7 ? 1 : 0);
    r.set_bl(3);
    r.cx = 0x0009;
  } else if (r.bl() == 0x32) {
    r.set_al(0x12);
  }
}

// Function 1Ch, subfunction 0: size of the video state buffer in 64-byte blocks.
void video_state(Registers& r) {
  if (r.al() != 0) return;
  r.set_al(0x1C);
  r.bx = 0x000D;
}

void video_service(Machine& m, Registers& r) {
  m.cpu.sti();
  switch (r.ah()) {
    case 0x00:
      bios_set_video_mode(m, r.al() & 0x7F, !(r.al() & 0x80));
      break;
    case 0x01:
      set_cursor_shape(m, r);
      break;
    case 0x02:
      set_cursor_position(m, r);
      break;
    case 0x03:
      read_cursor(m, r);
      break;
    case 0x05:
      select_page(m, r);
      break;
    case 0x0F:
      get_mode(m, r);
      break;
    case 0x11:
      if (r.al() == 0x10) load_user_font(m, r);
      break;
    case 0x12:
      alternate_select(m, r);
      break;
    case 0x1C:
      video_state(r);
      break;
    default:
      break;  // not provided: registers come back unchanged
  }
}

}  // namespace

void bios_set_video_mode(Machine& m, int mode, bool clear) {
  const int text_mode = mode == 7 ? 7 : 3;
  m.vga.set_text_mode(text_mode);
  if (clear) {
    const uint32_t base = m.vga.text_base();
    for (uint32_t i = 0; i < 0x8000; i += 2) m.memory.write16(base + i, kBlankCell);
  }
  m.memory.write8(bda::kVideoMode, uint8_t(text_mode));
  m.memory.write16(bda::kColumns, 80);
  m.memory.write16(bda::kPageSize, 4096);
  m.memory.write16(bda::kPageOffset, 0);
  m.memory.fill(bda::kCursorPos, 16, 0);
  m.memory.write8(bda::kActivePage, 0);
  m.memory.write16(bda::kCrtcPort, text_mode == 7 ? 0x3B4 : 0x3D4);
  m.memory.write8(bda::kRowsMinusOne, 24);
  m.memory.write16(bda::kCharHeight, 16);
  m.memory.write8(bda::kCursorStart, 0x06);
  m.memory.write8(bda::kCursorEnd, 0x07);
  program_cursor_shape(m, 0x06, 0x07);
  program_cursor_location(m);
  uint16_t equipment = m.memory.read16(bda::kEquipment) & ~0x0030;
  m.memory.write16(bda::kEquipment, uint16_t(equipment | (text_mode == 7 ? 0x30 : 0x20)));
}

void install_bios_video(Machine& m) {
  m.cpu.set_vector(
      0x10, m.cpu.register_handler("bios int 10h", [&m](Registers& r) { video_service(m, r); }));
}

}  // namespace pc
