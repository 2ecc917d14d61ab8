#pragma once
// The VGA in text mode: the registers the BIOS and the program use, the
// character generator, the DAC and the attribute palette. Video RAM itself is
// ordinary memory at B800:0000 (colour) or B000:0000 (mode 7).
//
//   3C0h  attribute controller: index, then data (flip-flop reset by reading
//         3DAh); 00h-0Fh palette (text colour -> DAC index), 10h mode control
//         (bit 3: attribute bit 7 blinks)
//   3C6h  DAC pixel mask
//   3C7h  DAC read index (write)       3C8h  DAC write index
//   3C9h  DAC data: red, green, blue (6 bits each), then the index advances
//   3D4h/3D5h (3B4h/3B5h in mode 7) CRTC index and data: 09h maximum scan
//         line, 0Ah cursor start (bit 5 hides it), 0Bh cursor end,
//         0Ch/0Dh start address, 0Eh/0Fh cursor location
//   3DAh (3BAh) input status 1: bit 0 display disabled (horizontal or
//         vertical blanking), bit 3 vertical retrace
//
// Timing of the status bits follows the 400-line text mode: 449 lines of
// 31.469 kHz per frame (70.09 Hz); the display is enabled for 80% of each of
// the first 400 lines; vertical retrace lasts lines 412 and 413.

#include <array>
#include <cstdint>
#include <vector>

#include "pc/clock.h"
#include "pc/memory.h"
#include "pc/port_bus.h"

namespace pc {

class Vga {
 public:
  static constexpr int kGlyphBytes = 32;  // bytes per glyph slot in plane 2
  static constexpr double kLineTicks = 1193182.0 / 31469.0;
  static constexpr int kLinesPerFrame = 449;

  // `memory` holds the display memory the picture is read from.
  void attach(PortBus& bus, const Clock& clock, const Memory& memory);

  // Called by the video BIOS mode set: mode 3 (80x25 colour) or 7 (80x25
  // monochrome); loads the default palette, attribute palette and font.
  void set_text_mode(int mode);
  // int 10h function 1110h: glyphs into block 0 and the character height.
  void load_font(const uint8_t* glyphs, int count, int first, int height);

  int mode() const { return mode_; }
  int columns() const { return 80; }
  int rows() const { return 400 / font_height(); }
  int font_height() const { return (crtc_[0x09] & 0x1F) + 1; }
  uint32_t text_base() const { return mode_ == 7 ? 0xB0000 : 0xB8000; }
  uint16_t start_address() const { return uint16_t(crtc_[0x0C] << 8 | crtc_[0x0D]); }
  bool blink_enabled() const { return attr_regs_[0x10] & 0x08; }

  uint16_t cursor_location() const { return uint16_t(crtc_[0x0E] << 8 | crtc_[0x0F]); }
  uint8_t cursor_start() const { return crtc_[0x0A]; }
  uint8_t cursor_end() const { return crtc_[0x0B]; }
  void set_crtc(uint8_t index, uint8_t value) {
    crtc_[index % crtc_.size()] = value;
    ++changes_;
  }
  uint8_t crtc(uint8_t index) const { return crtc_[index % crtc_.size()]; }

  uint8_t palette(int colour) const { return attr_regs_[size_t(colour & 15)]; }
  // 6-bit red, green, blue of a DAC register.
  std::array<uint8_t, 3> dac(int index) const;
  const std::array<uint8_t, 768>& dac_table() const { return dac_; }
  const std::array<uint8_t, 256 * kGlyphBytes>& glyphs() const { return glyphs_; }

  // Grows with every change that can alter the picture: a changed byte of
  // display memory, a DAC or attribute palette write, a CRTC register (the
  // cursor, the start address, the character height), a mode set, a font
  // load. The same count means the same picture, but for the blink phases,
  // which follow frame_number().
  uint64_t changes() const { return changes_ + (memory_ ? memory_->display_writes() : 0); }

  // Display frames (vertical retraces) since power-on, at the clock's time.
  uint64_t frame_number() const;
  uint8_t status() const;

 private:
  void write_attr(uint8_t v);
  void write_dac_data(uint8_t v);
  uint8_t read_dac_data();
  void load_default_dac();

  const Clock* clock_ = nullptr;
  const Memory* memory_ = nullptr;
  uint64_t changes_ = 0;  // of the registers, the DAC and the font
  int mode_ = 3;
  std::array<uint8_t, 25> crtc_{};
  uint8_t crtc_index_ = 0;
  std::array<uint8_t, 21> attr_regs_{};
  uint8_t attr_index_ = 0;
  mutable bool attr_expect_index_ = true;
  std::array<uint8_t, 768> dac_{};
  uint8_t dac_write_ = 0, dac_read_ = 0, dac_component_ = 0, dac_read_component_ = 0;
  uint8_t pel_mask_ = 0xFF;
  std::array<uint8_t, 256 * kGlyphBytes> glyphs_{};
  std::vector<PortMapping> port_mappings_;  // the ports it decodes, given back when it goes
};

}  // namespace pc
