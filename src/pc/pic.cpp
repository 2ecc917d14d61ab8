#include "pc/pic.h"

namespace pc {

void Pic::attach(PortBus& bus) {
  port_mappings_.push_back(bus.map(
      0x20, [this] { return in_service_; },
      [this](uint8_t v) {
        if (v == 0x20) end_of_interrupt();
      }));
  port_mappings_.push_back(bus.map(
      0x21, [this] { return mask_; }, [this](uint8_t v) { mask_ = v; }));
}

std::optional<int> Pic::pending() const {
  for (int irq = 0; irq < 8; ++irq) {
    const uint8_t bit = uint8_t(1u << irq);
    if (in_service_ & bit) return std::nullopt;  // it and lower priorities wait
    if ((request_ & bit) && !(mask_ & bit)) return irq;
  }
  return std::nullopt;
}

void Pic::acknowledge(int irq) {
  const uint8_t bit = uint8_t(1u << irq);
  request_ &= uint8_t(~bit);
  in_service_ |= bit;
}

void Pic::end_of_interrupt() {
  for (int irq = 0; irq < 8; ++irq) {
    const uint8_t bit = uint8_t(1u << irq);
    if (in_service_ & bit) {
      in_service_ &= uint8_t(~bit);
      return;
    }
  }
}

}  // namespace pc
