#pragma once
// The 8259A interrupt controller (master only; IRQ0-7 -> INT 08h-0Fh).
//
//   port 20h  write 20h: non-specific end of interrupt (clears the highest
//             in-service IRQ); read: the in-service register
//   port 21h  interrupt mask register (bit set = IRQ masked)
//
// An IRQ raised while its request is already pending is latched once. An
// IRQ in service blocks itself and every lower-priority IRQ until its EOI.

#include <cstdint>
#include <optional>
#include <vector>

#include "pc/port_bus.h"

namespace pc {

class Pic {
 public:
  static constexpr uint8_t kVectorBase = 0x08;

  void attach(PortBus& bus);
  void raise(int irq) { request_ |= uint8_t(1u << irq); }
  // The highest-priority IRQ that may be dispatched now, if any.
  std::optional<int> pending() const;
  // The CPU took the IRQ: it moves from requested to in service.
  void acknowledge(int irq);
  void end_of_interrupt();

  uint8_t in_service() const { return in_service_; }
  uint8_t mask() const { return mask_; }

 private:
  uint8_t request_ = 0;
  uint8_t in_service_ = 0;
  uint8_t mask_ = 0;
  std::vector<PortMapping> port_mappings_;  // the ports it decodes, given back when it goes
};

}  // namespace pc
