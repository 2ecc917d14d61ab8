#include "music/adlib.h"

#include <algorithm>

#include "music/music_state.h"
#include "rtl/system.h"

namespace music {

namespace {

uint8_t modulator_offset(uint8_t channel) { return uint8_t(ChannelOffs[channel] - 0x20); }

void pacing_reads(int count) {
  const uint16_t port = MusicVars->AdlibPort;
  for (int i = 0; i < count; ++i) rtl::port_in(port);
}

}  // namespace

void Adlib(uint8_t reg, uint8_t value) {
  const uint16_t port = MusicVars->AdlibPort;
  rtl::port_out(port, reg);
  pacing_reads(kIndexPacingReads);
  rtl::port_out(uint16_t(port + 1), value);
  pacing_reads(kDataPacingReads);
}

uint16_t GetFreq(uint8_t channel) {
  const MusicState& s = *MusicVars;
  const unsigned fnum = s.OldA0[channel] + 256u * (s.OldB0[channel] & 3u);
  const unsigned block = (s.OldB0[channel] >> 2) & 7u;
  return uint16_t(block * FreqRange + fnum - FreqStart);
}

void SetFreq(uint8_t channel, uint16_t pitch) {
  MusicState& s = *MusicVars;
  if (pitch > kTopPitch) pitch = kTopPitch;
  const unsigned block = std::min(pitch / FreqRange, 7);
  const unsigned fnum = pitch - block * FreqRange + FreqStart;
  s.OldB0[channel] = uint8_t((s.OldB0[channel] & 0xE0) | block << 2 | fnum >> 8);
  Adlib(uint8_t(0xB0 + channel), s.OldB0[channel]);
  s.OldA0[channel] = uint8_t(fnum & 0xFF);
  Adlib(uint8_t(0xA0 + channel), s.OldA0[channel]);
}

void SetVolume(uint8_t channel, uint8_t volume) {
  MusicState& s = *MusicVars;
  if (volume >= 64) volume = 63;
  s.Old43[channel] = uint8_t((s.Old43[channel] & 0xC0) | (63 - volume));
  Adlib(uint8_t(0x40 + modulator_offset(channel) + 3), s.Old43[channel]);
}

void LoadInst(uint8_t channel, uint8_t instrument) {
  MusicState& s = *MusicVars;
  if (instrument == 0 || instrument > kMaxInstrument) return;
  const uint16_t at = s.InstPtrs[instrument];
  if (at == 0) return;
  std::array<uint8_t, 11> b{};
  for (uint16_t i = 0; i < b.size(); ++i) {
    if (!rad_byte(uint16_t(at + i), b[i])) return;  // outside the module: write nothing
  }
  const uint8_t op = modulator_offset(channel);
  s.Old43[channel] = b[2];
  for (uint8_t pair = 0; pair < 4; ++pair) {
    const uint8_t group = uint8_t(0x20 + 0x20 * pair);
    Adlib(uint8_t(group + op), b[2 * pair + 1]);
    Adlib(uint8_t(group + op + 3), b[2 * pair]);
  }
  Adlib(uint8_t(0xE0 + op), b[10]);
  Adlib(uint8_t(0xE0 + op + 3), b[9]);
  Adlib(uint8_t(0xC0 + channel), b[8]);
}

void StopRAD() {
  MusicVars->RADPlaying = false;
  for (unsigned reg = 0x20; reg <= 0xF5; ++reg) Adlib(uint8_t(reg), 0);
}

}  // namespace music
