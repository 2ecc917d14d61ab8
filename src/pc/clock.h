#pragma once
// The machine's clock, counted in PIT input ticks (1,193,182 per second,
// the 14.31818 MHz crystal divided by 12). In virtual time it moves only
// when the program waits, plus a small fixed cost per port access so that
// pacing loops (retrace waits, OPL status reads) come to an end.
//
// In real time it follows the host's monotonic clock, but asking the host
// is not free (in a browser each reading is a call out of the WebAssembly),
// and the music player reads the OPL status port dozens of times per
// register write. So the clock is read from the host at every wait and at
// every kSyncEvery-th service point; in between a port access moves it by
// the fixed cost, never more than kMaxLead ahead of the last host reading,
// so that a polling loop still sees time pass at the host's pace.

#include <chrono>
#include <cstdint>
#include <functional>

namespace pc {

enum class TimeMode { kReal, kVirtual };

class Clock {
 public:
  static constexpr uint64_t kTicksPerSecond = 1193182;
  static constexpr uint64_t kNever = UINT64_MAX;
  // An ISA bus I/O cycle takes about a microsecond.
  static constexpr uint64_t kPortAccessTicks = 1;
  // Real time: service points between two host readings, and how far port
  // accesses may carry the clock past the last reading (about 27 us; past
  // it the clock stands until the next reading).
  static constexpr unsigned kSyncEvery = 256;
  static constexpr uint64_t kMaxLead = 32 * kPortAccessTicks;

  explicit Clock(TimeMode mode);

  TimeMode mode() const { return mode_; }
  // The clock as last read or advanced; never goes backwards.
  uint64_t now() const { return now_; }
  // Real time: reads the host's clock now (a wait begins or ends); the new
  // time. Virtual time: the same as now().
  uint64_t sync();
  // Virtual time: moves the clock forward to `t` (never backwards).
  void advance_to(uint64_t t);
  void charge_port_access();
  // Every service point: in real time every kSyncEvery-th reads the host.
  void service_point() {
    if (mode_ == TimeMode::kReal && ++since_sync_ >= kSyncEvery) sync();
  }

  // Conversions between ticks and host durations.
  static uint64_t from_ms(double ms) { return uint64_t(ms * kTicksPerSecond / 1000.0 + 0.5); }
  static double to_seconds(uint64_t ticks) { return double(ticks) / kTicksPerSecond; }
  std::chrono::steady_clock::time_point host_time_of(uint64_t t) const;

  // Real time: the most the clock moves between two readings. A host that
  // was stopped for longer (a browser tab in the background, a suspended
  // process) then carries on from where it was plus this much, instead of
  // replaying every timer tick it missed in a burst. kNever: no limit.
  void set_max_catch_up(uint64_t ticks) { max_catch_up_ = ticks; }

  // Real time, for a host that may wake late on purpose (the browser
  // gathers its waits): `next_event` gives the time of the machine's next
  // event, and a reading of the host's clock does not carry the clock past
  // it while it is still ahead. What the machine slept through then happens
  // at its own times, one event after the other and as fast as it can be
  // done, instead of all at once at the time of waking.
  void hold_at_events(std::function<uint64_t()> next_event) { next_event_ = std::move(next_event); }

 private:
  TimeMode mode_;
  std::chrono::steady_clock::time_point origin_;
  uint64_t now_ = 0;
  uint64_t max_catch_up_ = kNever;
  uint64_t host_read_ = 0;  // real time: the last reading of the host's clock
  std::function<uint64_t()> next_event_;
  unsigned since_sync_ = 0;
};

}  // namespace pc
