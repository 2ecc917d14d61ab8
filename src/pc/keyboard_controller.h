#pragma once
// The keyboard controller (8042) as the BIOS sees it.
//
//   port 60h  read: the scan code in the output buffer (clears "full")
//   port 64h  read: status, bit 0 = output buffer full
//
// Front ends queue scan codes (set 1) with the clock time they arrive at.
// A code moves into the output buffer when it is due and the buffer is
// empty, and raises IRQ1; the next one waits until port 60h has been read.

#include <cstdint>
#include <deque>
#include <vector>

#include "pc/port_bus.h"

namespace pc {

class KeyboardController {
 public:
  void attach(PortBus& bus);

  void queue(uint8_t scan_code, uint64_t at_time);
  // Moves the next due code into the output buffer; true when that happened
  // (the caller raises IRQ1).
  bool update(uint64_t now);
  // Time the next queued code is due, or Clock::kNever.
  uint64_t next_due() const;
  bool idle() const { return pending_.empty() && !full_; }
  // Codes queued and not yet in the output buffer.
  size_t queued() const { return pending_.size(); }

 private:
  struct Timed {
    uint8_t code;
    uint64_t at;
  };
  std::deque<Timed> pending_;
  uint8_t data_ = 0;
  bool full_ = false;
  std::vector<PortMapping> port_mappings_;  // the ports it decodes, given back when it goes
};

}  // namespace pc
