#include "pc/pit.h"

namespace pc {

void Pit::attach(PortBus& bus, const Clock& clock) {
  clock_ = &clock;
  next_irq0_ = clock.now() + kBiosDivisor;
  for (int ch = 0; ch < 3; ++ch) {
    port_mappings_.push_back(bus.map(
        uint16_t(0x40 + ch), [this, ch] { return read_count(ch); },
        [this, ch](uint8_t v) { write_count(ch, v); }));
  }
  port_mappings_.push_back(bus.map(0x43, nullptr, [this](uint8_t v) { write_control(v); }));
}

bool Pit::take_irq0(uint64_t now) {
  if (now < next_irq0_) return false;
  next_irq0_ += channels_[0].reload;
  return true;
}

void Pit::write_control(uint8_t v) {
  const int ch = v >> 6;
  if (ch == 3) return;  // read-back command: not used by the system
  Channel& c = channels_[size_t(ch)];
  const uint8_t access = (v >> 4) & 3;
  if (access == 0) {  // counter latch
    c.latch = current_count(ch);
    c.latched = true;
    c.read_high_next = false;
    return;
  }
  c.access = access;
  c.mode = (v >> 1) & 7;
  if (c.mode > 5) c.mode -= 4;  // modes 6 and 7 are aliases of 2 and 3
  c.low_written = false;
  c.read_high_next = false;
}

void Pit::write_count(int ch, uint8_t v) {
  Channel& c = channels_[size_t(ch)];
  switch (c.access) {
    case 1:
      load(ch, v);
      break;
    case 2:
      load(ch, uint32_t(v) << 8);
      break;
    default:
      if (!c.low_written) {
        c.low = v;
        c.low_written = true;
      } else {
        c.low_written = false;
        load(ch, c.low | uint32_t(v) << 8);
      }
  }
}

void Pit::load(int ch, uint32_t count) {
  Channel& c = channels_[size_t(ch)];
  c.reload = count == 0 ? 65536 : count;
  c.start = clock_->now();
  if (ch == 0) next_irq0_ = c.start + c.reload;
}

uint16_t Pit::current_count(int ch) const {
  const Channel& c = channels_[size_t(ch)];
  const uint64_t elapsed = clock_->now() - c.start;
  return uint16_t(c.reload - elapsed % c.reload);
}

uint8_t Pit::read_count(int ch) {
  Channel& c = channels_[size_t(ch)];
  const uint16_t value = c.latched ? c.latch : current_count(ch);
  uint8_t out;
  if (c.access == 1) {
    out = uint8_t(value);
  } else if (c.access == 2) {
    out = uint8_t(value >> 8);
  } else {
    out = c.read_high_next ? uint8_t(value >> 8) : uint8_t(value);
    c.read_high_next = !c.read_high_next;
  }
  if (!c.read_high_next) c.latched = false;
  return out;
}

}  // namespace pc
