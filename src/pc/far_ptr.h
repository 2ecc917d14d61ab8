#pragma once
// A real-mode address as segment:offset, the way the program's far pointers
// hold it (offset first, as stored in memory).

#include <cstdint>

namespace pc {

struct FarPtr {
  uint16_t off = 0;
  uint16_t seg = 0;
  constexpr uint32_t linear() const { return (uint32_t(seg) << 4) + off; }
  constexpr bool is_nil() const { return seg == 0 && off == 0; }
  constexpr bool operator==(const FarPtr&) const = default;
  // seg:off advanced by n bytes with 16-bit offset arithmetic (the offset wraps).
  constexpr FarPtr plus(uint16_t n) const { return {uint16_t(off + n), seg}; }
};

}  // namespace pc
