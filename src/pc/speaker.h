#pragma once
// The PC speaker as port 61h shows it: bits 0 (PIT channel 2's gate) and 1
// (its output to the speaker) both set make it sound, at the PIT input clock
// divided by channel 2's divisor. The tone itself is not synthesised; the
// state is kept for tests to look at.

#include <cstdint>
#include <vector>

#include "pc/pit.h"
#include "pc/port_bus.h"

namespace pc {

class Speaker {
 public:
  void attach(PortBus& bus, const Pit& pit);
  bool sounding() const { return (port61_ & 3) == 3; }
  double frequency_hz() const;

 private:
  const Pit* pit_ = nullptr;
  uint8_t port61_ = 0;
  std::vector<PortMapping> port_mappings_;  // the ports it decodes, given back when it goes
};

}  // namespace pc
