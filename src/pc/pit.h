#pragma once
// The 8253/8254 programmable interval timer, input clock 1,193,182 Hz, as
// far as the BIOS and the program use it.
//
//   port 40h  channel 0 count (IRQ0, the system timer)
//   port 42h  channel 2 count (the speaker's tone divisor)
//   port 43h  control word: bits 7-6 channel, 5-4 access (00 latch,
//             01 low byte, 10 high byte, 11 low then high), 3-1 mode, 0 BCD
//
// What is modelled: channel 0 raises IRQ0 once per `divisor` input ticks,
// whichever mode was programmed (the BIOS and the program use modes 2 and
// 3, whose period that is); a divisor of 0 means 65536 (18.2065 Hz, the BIOS
// rate). A new count takes effect at once when its last byte is written, and
// counting restarts from there. A count read (or latched) goes down by one
// per input tick from the divisor and wraps, in every mode. Not modelled:
// the one-shot modes' single pulse, mode 3's count by twos, BCD counting,
// the read-back command, and channel 2's gate (port 61h bit 0 only decides,
// with bit 1, whether the speaker sounds; channel 2 always counts).

#include <array>
#include <cstdint>
#include <vector>

#include "pc/clock.h"
#include "pc/port_bus.h"

namespace pc {

class Pit {
 public:
  static constexpr uint32_t kBiosDivisor = 65536;

  void attach(PortBus& bus, const Clock& clock);

  // Time of the next IRQ0 in clock ticks.
  uint64_t next_irq0() const { return next_irq0_; }
  // If IRQ0 is due at `now`, consumes one period and returns true.
  bool take_irq0(uint64_t now);

  uint32_t divisor(int channel) const { return channels_[size_t(channel)].reload; }
  uint8_t mode(int channel) const { return channels_[size_t(channel)].mode; }

 private:
  struct Channel {
    uint8_t mode = 3;
    uint8_t access = 3;
    uint32_t reload = kBiosDivisor;
    bool low_written = false;  // lo/hi access: the low byte came, the high is next
    uint8_t low = 0;
    uint64_t start = 0;
    bool latched = false;
    uint16_t latch = 0;
    bool read_high_next = false;
  };

  void write_control(uint8_t v);
  void write_count(int ch, uint8_t v);
  uint8_t read_count(int ch);
  uint16_t current_count(int ch) const;
  void load(int ch, uint32_t count);

  const Clock* clock_ = nullptr;
  std::array<Channel, 3> channels_{};
  uint64_t next_irq0_ = kBiosDivisor;
  std::vector<PortMapping> port_mappings_;  // the ports it decodes, given back when it goes
};

}  // namespace pc
