#pragma once
// The machine's clock, counted in PIT input ticks (1,193,182 per second,
// the 14.31818 MHz crystal divided by 12). In real time it follows the
// host's monotonic clock; in virtual time it moves only when the program
// waits, plus a small fixed cost per port access so that pacing loops
// (retrace waits, OPL status reads) come to an end.

#include <chrono>
#include <cstdint>

namespace pc {

enum class TimeMode { kReal, kVirtual };

class Clock {
 public:
  static constexpr uint64_t kTicksPerSecond = 1193182;
  static constexpr uint64_t kNever = UINT64_MAX;
  // An ISA bus I/O cycle takes about a microsecond.
  static constexpr uint64_t kPortAccessTicks = 1;

  explicit Clock(TimeMode mode);

  TimeMode mode() const { return mode_; }
  uint64_t now() const;
  // Virtual time: moves the clock forward to `t` (never backwards).
  void advance_to(uint64_t t);
  void charge_port_access();

  // Conversions between ticks and host durations.
  static uint64_t from_ms(double ms) { return uint64_t(ms * kTicksPerSecond / 1000.0 + 0.5); }
  static double to_seconds(uint64_t ticks) { return double(ticks) / kTicksPerSecond; }
  std::chrono::steady_clock::time_point host_time_of(uint64_t t) const;

  // Real time: the most the clock moves between two readings. A host that
  // was stopped for longer (a browser tab in the background, a suspended
  // process) then carries on from where it was plus this much, instead of
  // replaying every timer tick it missed in a burst. kNever: no limit.
  void set_max_catch_up(uint64_t ticks) { max_catch_up_ = ticks; }

 private:
  TimeMode mode_;
  mutable std::chrono::steady_clock::time_point origin_;
  uint64_t virtual_now_ = 0;
  uint64_t max_catch_up_ = kNever;
  mutable uint64_t last_read_ = 0;
};

}  // namespace pc
