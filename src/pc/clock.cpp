#include "pc/clock.h"

#include <algorithm>

namespace pc {

Clock::Clock(TimeMode mode) : mode_(mode), origin_(std::chrono::steady_clock::now()) {}

uint64_t Clock::sync() {
  if (mode_ == TimeMode::kVirtual) return now_;
  since_sync_ = 0;
  const auto host_now = std::chrono::steady_clock::now();
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(host_now - origin_).count();
  uint64_t t = uint64_t(__int128(ns) * kTicksPerSecond / 1000000000);
  if (max_catch_up_ != kNever && t > now_ + max_catch_up_) {
    // Skip the stall: move the origin so that only max_catch_up_ passed.
    t = now_ + max_catch_up_;
    const auto kept = std::chrono::nanoseconds(int64_t(__int128(t) * 1000000000 / kTicksPerSecond));
    origin_ = host_now - std::chrono::duration_cast<std::chrono::steady_clock::duration>(kept);
  }
  if (next_event_) {
    const uint64_t next = next_event_();
    if (next > now_) t = std::min(t, next);
  }
  host_read_ = std::max(host_read_, t);
  now_ = std::max(now_, t);
  return now_;
}

void Clock::advance_to(uint64_t t) {
  if (mode_ == TimeMode::kVirtual && t > now_) now_ = t;
}

void Clock::charge_port_access() {
  if (mode_ == TimeMode::kVirtual) {
    now_ += kPortAccessTicks;
  } else if (now_ < host_read_ + kMaxLead) {
    now_ = std::min(now_ + kPortAccessTicks, host_read_ + kMaxLead);
  }
}

std::chrono::steady_clock::time_point Clock::host_time_of(uint64_t t) const {
  if (mode_ == TimeMode::kVirtual) return std::chrono::steady_clock::now();
  auto ns = std::chrono::nanoseconds(int64_t(__int128(t) * 1000000000 / kTicksPerSecond));
  return origin_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(ns);
}

}  // namespace pc
