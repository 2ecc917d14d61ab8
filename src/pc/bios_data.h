#pragma once
// The BIOS data area at 0040:0000, as linear addresses of its fields, and
// the questions asked of it from outside the BIOS.

#include <cstdint>

#include "pc/memory.h"

namespace pc::bda {

constexpr uint32_t kBase = 0x400;
constexpr uint32_t kEquipment = kBase + 0x10;  // word, as int 11h returns it
constexpr uint32_t kKeyFlags = kBase + 0x17;   // shift, ctrl, alt, lock states
constexpr uint32_t kKeyFlags2 = kBase + 0x18;  // keys held (left ctrl/alt, locks)
constexpr uint32_t kKeyHead = kBase + 0x1A;    // word: offset in segment 40h of the next entry
constexpr uint32_t kKeyTail = kBase + 0x1C;    // word: offset where the next key goes
constexpr uint16_t kKeyBufferStart = 0x1E;     // 16 words of (scan << 8 | character)
constexpr uint16_t kKeyBufferEnd = 0x3E;
constexpr uint32_t kVideoMode = kBase + 0x49;
constexpr uint32_t kColumns = kBase + 0x4A;     // word
constexpr uint32_t kPageSize = kBase + 0x4C;    // word, bytes
constexpr uint32_t kPageOffset = kBase + 0x4E;  // word
constexpr uint32_t kCursorPos = kBase + 0x50;   // 8 words: column, row per page
constexpr uint32_t kCursorEnd = kBase + 0x60;   // cursor shape: end line, then start line
constexpr uint32_t kCursorStart = kBase + 0x61;
constexpr uint32_t kActivePage = kBase + 0x62;
constexpr uint32_t kCrtcPort = kBase + 0x63;    // word: 3D4h colour, 3B4h mono
constexpr uint32_t kTimerTicks = kBase + 0x6C;  // dword, ticks since midnight
constexpr uint32_t kMidnight = kBase + 0x70;    // set when the count passed midnight
constexpr uint32_t kBreakFlag = kBase + 0x71;   // bit 7: Ctrl-Break was pressed
constexpr uint32_t kRowsMinusOne = kBase + 0x84;
constexpr uint32_t kCharHeight = kBase + 0x85;      // word
constexpr uint32_t kKeyFlags3 = kBase + 0x96;       // bit 1: last code was E0h
constexpr uint32_t kBufferStartPtr = kBase + 0x80;  // word
constexpr uint32_t kBufferEndPtr = kBase + 0x82;    // word

// Ticks in a day at 18.2065 Hz: the count wraps to 0 here.
constexpr uint32_t kTicksPerDay = 0x1800B0;

// The video mode the BIOS last set (what int 10h function 0Fh reports).
inline uint8_t video_mode(const Memory& mem) { return mem.read8(kVideoMode); }
// No key waits in the BIOS keyboard buffer.
inline bool key_buffer_empty(const Memory& mem) {
  return mem.read16(kKeyHead) == mem.read16(kKeyTail);
}
// Keys the BIOS keyboard buffer can still take: its ring of words holds one
// entry fewer than it has room for, so that full and empty differ.
inline int key_buffer_room(const Memory& mem) {
  const int size = mem.read16(kBufferEndPtr) - mem.read16(kBufferStartPtr);
  if (size < 4) return 0;
  const int used = ((mem.read16(kKeyTail) - mem.read16(kKeyHead)) % size + size) % size;
  const int room = size / 2 - 1 - used / 2;
  return room > 0 ? room : 0;
}

}  // namespace pc::bda
