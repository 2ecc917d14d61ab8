#include "music/music_state.h"

namespace music {

rtl::ModuleState<MusicState> MusicVars;

bool rad_byte(uint16_t pos, uint8_t& value) {
  const MusicState& s = *MusicVars;
  if (pos >= s.RADLength) return false;
  value = rtl::Mem(s.RADSegment, uint16_t(s.RADOffset + pos));
  return true;
}

bool rad_word(uint16_t pos, uint16_t& value) {
  uint8_t lo = 0, hi = 0;
  if (pos == 0xFFFF || !rad_byte(pos, lo) || !rad_byte(uint16_t(pos + 1), hi)) return false;
  value = uint16_t(lo | hi << 8);
  return true;
}

}  // namespace music
