#include "pc/cpu.h"

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace pc {

namespace {
constexpr uint8_t kStiOpcode = 0xFB;
}  // namespace

Cpu::Cpu(Memory& memory) : memory_(memory) {
  free_offsets_.reserve(kMaxHandlers);
  memory_.write8(kDummyIret.linear(), kIretOpcode);
  for (int n = 0; n < 256; ++n) set_vector(uint8_t(n), kDummyIret);
}

FarPtr Cpu::register_handler(std::string name, Handler handler) {
  FarPtr at{next_offset_, kRomSegment};
  if (!free_offsets_.empty()) {
    std::pop_heap(free_offsets_.begin(), free_offsets_.end(), std::greater<>());
    at.off = free_offsets_.back();
    free_offsets_.pop_back();
  } else if (next_offset_ < kHandlerAreaEnd) {
    next_offset_ = uint16_t(next_offset_ + kHandlerSpacing);
  } else {
    throw std::length_error("no room for handler \"" + name + "\": all " +
                            std::to_string(kMaxHandlers) + " entry points in ROM are taken");
  }
  memory_.write8(at.linear(), kStiOpcode);
  handlers_[at.linear()] = Entry{std::move(name), std::move(handler)};
  return at;
}

void Cpu::unregister_handler(FarPtr at) noexcept {
  if (handlers_.erase(at.linear()) == 0) return;
  memory_.write8(at.linear(), kIretOpcode);
  free_offsets_.push_back(uint16_t(at.linear() - uint32_t(kRomSegment) * 16));
  std::push_heap(free_offsets_.begin(), free_offsets_.end(), std::greater<>());
}

void Cpu::interrupt(uint8_t n, Registers& regs) {
  const bool saved_if = if_;
  if_ = false;
  call_far(vector(n), regs);
  if_ = saved_if;
}

void Cpu::call_far(FarPtr at, Registers& regs) {
  auto it = handlers_.find(at.linear());
  if (it == handlers_.end()) return;  // a bare IRET or code we do not run
  // Copy the handler: it may unregister itself while it runs.
  Handler h = it->second.handler;
  h(regs);
}

std::string Cpu::handler_name(FarPtr at) const {
  auto it = handlers_.find(at.linear());
  return it == handlers_.end() ? std::string() : it->second.name;
}

}  // namespace pc
