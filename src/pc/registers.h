#pragma once
// The register set a handler sees: the 8086's general, index and segment
// registers that interrupt services pass values in, and the flags.

#include <cstdint>

namespace pc {

namespace flag {
constexpr uint16_t kCarry = 0x0001;
constexpr uint16_t kZero = 0x0040;
constexpr uint16_t kInterrupt = 0x0200;
}  // namespace flag

struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0, ds = 0, es = 0;
  uint16_t flags = 0x0002;  // bit 1 always reads as 1 on the 8086

  // The registers a service call takes its values in; the rest are 0.
  static Registers with(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    Registers r;
    r.ax = ax, r.bx = bx, r.cx = cx, r.dx = dx;
    return r;
  }

  uint8_t al() const { return uint8_t(ax); }
  uint8_t ah() const { return uint8_t(ax >> 8); }
  uint8_t bl() const { return uint8_t(bx); }
  uint8_t bh() const { return uint8_t(bx >> 8); }
  uint8_t cl() const { return uint8_t(cx); }
  uint8_t ch() const { return uint8_t(cx >> 8); }
  uint8_t dl() const { return uint8_t(dx); }
  uint8_t dh() const { return uint8_t(dx >> 8); }
  void set_al(uint8_t v) { ax = uint16_t((ax & 0xFF00) | v); }
  void set_ah(uint8_t v) { ax = uint16_t((ax & 0x00FF) | v << 8); }
  void set_bl(uint8_t v) { bx = uint16_t((bx & 0xFF00) | v); }
  void set_bh(uint8_t v) { bx = uint16_t((bx & 0x00FF) | v << 8); }
  void set_cl(uint8_t v) { cx = uint16_t((cx & 0xFF00) | v); }
  void set_ch(uint8_t v) { cx = uint16_t((cx & 0x00FF) | v << 8); }
  void set_dl(uint8_t v) { dx = uint16_t((dx & 0xFF00) | v); }
  void set_dh(uint8_t v) { dx = uint16_t((dx & 0x00FF) | v << 8); }

  bool carry() const { return flags & flag::kCarry; }
  bool zero() const { return flags & flag::kZero; }
  void set_carry(bool on) {
    flags = on ? uint16_t(flags | flag::kCarry) : uint16_t(flags & ~flag::kCarry);
  }
  void set_zero(bool on) {
    flags = on ? uint16_t(flags | flag::kZero) : uint16_t(flags & ~flag::kZero);
  }
};

}  // namespace pc
