#include "pc/clock.h"

#include <algorithm>

namespace pc {

Clock::Clock(TimeMode mode) : mode_(mode), origin_(std::chrono::steady_clock::now()) {}

uint64_t Clock::now() const {
  if (mode_ == TimeMode::kVirtual) return virtual_now_;
  const auto host_now = std::chrono::steady_clock::now();
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(host_now - origin_).count();
  uint64_t t = uint64_t(__int128(ns) * kTicksPerSecond / 1000000000);
  if (max_catch_up_ != kNever && t > last_read_ + max_catch_up_) {
    // Skip the stall: move the origin so that only max_catch_up_ passed.
    t = last_read_ + max_catch_up_;
    const auto kept = std::chrono::nanoseconds(int64_t(__int128(t) * 1000000000 / kTicksPerSecond));
    origin_ = host_now - std::chrono::duration_cast<std::chrono::steady_clock::duration>(kept);
  }
  last_read_ = std::max(last_read_, t);
  return t;
}

void Clock::advance_to(uint64_t t) {
  if (mode_ == TimeMode::kVirtual && t > virtual_now_) virtual_now_ = t;
}

void Clock::charge_port_access() {
  // In real time the host clock moves by itself inside a polling loop.
  if (mode_ == TimeMode::kVirtual) virtual_now_ += kPortAccessTicks;
}

std::chrono::steady_clock::time_point Clock::host_time_of(uint64_t t) const {
  if (mode_ == TimeMode::kVirtual) return std::chrono::steady_clock::now();
  auto ns = std::chrono::nanoseconds(int64_t(__int128(t) * 1000000000 / kTicksPerSecond));
  return origin_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(ns);
}

}  // namespace pc
