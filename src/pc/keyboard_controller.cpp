#include "pc/keyboard_controller.h"

#include "pc/clock.h"

namespace pc {

void KeyboardController::attach(PortBus& bus) {
  port_mappings_.push_back(bus.map(
      0x60,
      [this] {
        full_ = false;
        return data_;
      },
      nullptr));
  port_mappings_.push_back(bus.map(
      0x64, [this] { return uint8_t(full_ ? 0x1D : 0x1C); }, nullptr));
}

void KeyboardController::queue(uint8_t scan_code, uint64_t at_time) {
  // Codes keep their order: one never overtakes another queued before it.
  if (!pending_.empty() && at_time < pending_.back().at) at_time = pending_.back().at;
  pending_.push_back({scan_code, at_time});
}

bool KeyboardController::update(uint64_t now) {
  if (full_ || pending_.empty() || pending_.front().at > now) return false;
  data_ = pending_.front().code;
  pending_.pop_front();
  full_ = true;
  return true;
}

uint64_t KeyboardController::next_due() const {
  if (full_ || pending_.empty()) return Clock::kNever;
  return pending_.front().at;
}

}  // namespace pc
