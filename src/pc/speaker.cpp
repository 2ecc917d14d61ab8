#include "pc/speaker.h"

#include "pc/clock.h"

namespace pc {

void Speaker::attach(PortBus& bus, const Pit& pit) {
  pit_ = &pit;
  // Bits 0-3 read back as written; bits 4-7 read 0 (the refresh toggle in
  // bit 4 and channel 2's output in bit 5 are not modelled).
  port_mappings_.push_back(bus.map(
      0x61, [this] { return uint8_t(port61_ & 0x0F); }, [this](uint8_t v) { port61_ = v; }));
}

double Speaker::frequency_hz() const {
  return double(Clock::kTicksPerSecond) / double(pit_->divisor(2));
}

}  // namespace pc
