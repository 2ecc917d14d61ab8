#include "pc/vga.h"

#include "hardware/vga_palette.h"
#include "pc/rom_font.h"

namespace pc {

void Vga::attach(PortBus& bus, const Clock& clock, const Memory& memory) {
  clock_ = &clock;
  memory_ = &memory;
  port_mappings_.push_back(bus.map(0x3C0, nullptr, [this](uint8_t v) { write_attr(v); }));
  port_mappings_.push_back(bus.map(
      0x3C1, [this] { return attr_regs_[attr_index_ % attr_regs_.size()]; }, nullptr));
  port_mappings_.push_back(bus.map(
      0x3C6, [this] { return pel_mask_; }, [this](uint8_t v) { pel_mask_ = v; }));
  port_mappings_.push_back(bus.map(0x3C7, nullptr, [this](uint8_t v) {
    dac_read_ = v;
    dac_read_component_ = 0;
  }));
  port_mappings_.push_back(bus.map(
      0x3C8, [this] { return dac_write_; },
      [this](uint8_t v) {
        dac_write_ = v;
        dac_component_ = 0;
      }));
  port_mappings_.push_back(bus.map(
      0x3C9, [this] { return read_dac_data(); }, [this](uint8_t v) { write_dac_data(v); }));
  for (uint16_t base : {uint16_t(0x3D4), uint16_t(0x3B4)}) {
    port_mappings_.push_back(bus.map(
        base, [this] { return crtc_index_; }, [this](uint8_t v) { crtc_index_ = v; }));
    port_mappings_.push_back(bus.map(
        uint16_t(base + 1), [this] { return crtc(crtc_index_); },
        [this](uint8_t v) { set_crtc(crtc_index_, v); }));
  }
  for (uint16_t port : {uint16_t(0x3DA), uint16_t(0x3BA)}) {
    port_mappings_.push_back(bus.map(
        port, [this] { return status(); }, nullptr));
  }
  set_text_mode(3);
}

void Vga::set_text_mode(int mode) {
  ++changes_;
  mode_ = mode == 7 ? 7 : 3;
  crtc_.fill(0);
  crtc_[0x09] = 0x0F;  // 16 scan lines per character row
  crtc_[0x0A] = 0x0D;
  crtc_[0x0B] = 0x0E;
  for (size_t i = 0; i < 16; ++i)
    attr_regs_[i] = mode_ == 7 ? (i ? 0x08 : 0x00) : hardware::kTextAttributePalette[i];
  if (mode_ == 7) attr_regs_[7] = 0x07, attr_regs_[15] = 0x3F;
  attr_regs_[0x10] = 0x08;  // blink on
  load_default_dac();
  load_font(kRomFont8x16.data(), 256, 0, 16);
}

void Vga::load_font(const uint8_t* glyphs, int count, int first, int height) {
  if (height < 1 || height > kGlyphBytes) return;
  ++changes_;
  for (int i = 0; i < count && first + i < 256; ++i) {
    uint8_t* slot = &glyphs_[size_t(first + i) * kGlyphBytes];
    for (int row = 0; row < kGlyphBytes; ++row)
      slot[row] = row < height ? glyphs[i * height + row] : 0;
  }
  crtc_[0x09] = uint8_t((crtc_[0x09] & 0xE0) | (height - 1));
}

void Vga::load_default_dac() {
  for (int i = 0; i < 256; ++i) {
    const hardware::DacColour c = hardware::ega_colour(i % 64);
    dac_[size_t(i * 3)] = c.r;
    dac_[size_t(i * 3 + 1)] = c.g;
    dac_[size_t(i * 3 + 2)] = c.b;
  }
  dac_write_ = dac_read_ = dac_component_ = dac_read_component_ = 0;
}

std::array<uint8_t, 3> Vga::dac(int index) const {
  const size_t i = size_t(index & 0xFF) * 3;
  return {dac_[i], dac_[i + 1], dac_[i + 2]};
}

void Vga::write_attr(uint8_t v) {
  if (attr_expect_index_) {
    attr_index_ = v & 0x1F;
  } else if (attr_index_ < attr_regs_.size()) {
    attr_regs_[attr_index_] = v;
    ++changes_;
  }
  attr_expect_index_ = !attr_expect_index_;
}

void Vga::write_dac_data(uint8_t v) {
  dac_[size_t(dac_write_) * 3 + dac_component_] = v & 0x3F;
  ++changes_;
  if (++dac_component_ == 3) {
    dac_component_ = 0;
    ++dac_write_;
  }
}

uint8_t Vga::read_dac_data() {
  const uint8_t v = dac_[size_t(dac_read_) * 3 + dac_read_component_];
  if (++dac_read_component_ == 3) {
    dac_read_component_ = 0;
    ++dac_read_;
  }
  return v;
}

uint64_t Vga::frame_number() const {
  return uint64_t(double(clock_->now()) / (kLineTicks * kLinesPerFrame));
}

uint8_t Vga::status() const {
  attr_expect_index_ = true;  // reading the status resets the attribute flip-flop
  const double lines = double(clock_->now()) / kLineTicks;
  const uint64_t line = uint64_t(lines) % kLinesPerFrame;
  const double in_line = lines - double(uint64_t(lines));
  uint8_t s = 0;
  if (line >= 400 || in_line >= 0.8) s |= 0x01;
  if (line == 412 || line == 413) s |= 0x08;
  return s;
}

}  // namespace pc
