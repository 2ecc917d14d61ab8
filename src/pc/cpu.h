#pragma once
// The processor as the program's handlers see it: the interrupt flag, the
// interrupt vector table at 0000:0000 and far calls into code at an address.
// Code is C++: a handler is registered at a far address in the BIOS ROM
// area, and calling that address runs it. An address with no handler runs
// nothing, as if it held a bare IRET (CFh), which is what unused vectors
// point at.

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "pc/memory.h"
#include "pc/registers.h"

namespace pc {

using Handler = std::function<void(Registers&)>;

class Cpu {
 public:
  // Handler entry points are laid out from F000:1000 upwards, 16 bytes apart,
  // below F000:FF00 and so clear of the shared IRET at F000:FF53.
  static constexpr uint16_t kRomSegment = 0xF000;
  static constexpr uint16_t kFirstHandlerOffset = 0x1000;
  static constexpr uint16_t kHandlerSpacing = 16;
  static constexpr uint16_t kHandlerAreaEnd = 0xFF00;
  static constexpr int kMaxHandlers = (kHandlerAreaEnd - kFirstHandlerOffset) / kHandlerSpacing;
  // The shared IRET every unused vector points at.
  static constexpr FarPtr kDummyIret{0xFF53, kRomSegment};
  static constexpr uint8_t kIretOpcode = 0xCF;

  explicit Cpu(Memory& memory);

  // Registers a handler and returns the far address where it lives. The byte
  // at that address is FBh (STI), so code that peeks at a vector sees an
  // installed routine rather than a bare IRET. The lowest address given
  // back by unregister_handler is used again first. Throws
  // std::length_error when all kMaxHandlers entry points are taken.
  FarPtr register_handler(std::string name, Handler handler);
  // Removes a handler; its address then behaves as a bare IRET and may be
  // handed out again. An address with no handler is left as it is.
  void unregister_handler(FarPtr at) noexcept;
  int handler_count() const { return int(handlers_.size()); }

  FarPtr vector(uint8_t n) const { return memory_.read_far(uint32_t(n) * 4); }
  void set_vector(uint8_t n, FarPtr p) { memory_.write_far(uint32_t(n) * 4, p); }

  // INT n: pushes the flags, clears IF, runs the vector's code, and restores
  // IF on return (IRET). The handler returns results in the registers and
  // may change CF and ZF, as BIOS services do through the stacked flags.
  void interrupt(uint8_t n, Registers& regs);
  // A far call to code at an address, with the interrupt frame of the
  // caller (how a hook chains to the vector it replaced).
  void call_far(FarPtr at, Registers& regs);

  bool interrupts_enabled() const { return if_; }
  void cli() { if_ = false; }
  void sti() { if_ = true; }

  // The name a handler was registered under, or empty (for diagnostics).
  std::string handler_name(FarPtr at) const;

 private:
  struct Entry {
    std::string name;
    Handler handler;
  };
  Memory& memory_;
  std::unordered_map<uint32_t, Entry> handlers_;
  uint16_t next_offset_ = kFirstHandlerOffset;  // first never used entry point
  // Entry points given back, a min-heap with room for every entry point, so
  // that giving one back never allocates (it runs when a program ends).
  std::vector<uint16_t> free_offsets_;
  bool if_ = true;
};

}  // namespace pc
