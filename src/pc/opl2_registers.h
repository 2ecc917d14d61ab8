#pragma once
// The OPL2's register file: the 256 bytes as the chip holds them. It is the
// only copy of every register field; the synthesiser derives what it needs
// per sample from these accessors, once per write.

#include <array>
#include <cstdint>

namespace pc::opl2 {

// Operator i belongs to channel i / 2: even i the modulator, odd the carrier.
inline constexpr int kChannels = 9;
inline constexpr int kOperators = 18;

// Rhythm mode ($BD bit 5) turns channels 6-8 into five drums: channel 6 is
// the bass drum (both operators), channel 7's modulator the hi-hat and
// carrier the snare, channel 8's modulator the tom-tom and carrier the top
// cymbal.
inline constexpr int kRhythmChannel = 6;  // first of the three
inline constexpr int kBassDrumMod = 12, kBassDrumCar = 13;
inline constexpr int kHiHat = 14, kSnare = 15, kTomTom = 16, kCymbal = 17;
inline constexpr uint32_t kRhythmOps = 0x3Fu << kBassDrumMod;  // a bit per operator, 12-17

// The drum key bits of $BD.
inline constexpr uint8_t kBassDrumKey = 0x10, kSnareKey = 0x08, kTomTomKey = 0x04,
                         kCymbalKey = 0x02, kHiHatKey = 0x01;
// The $BD key bit of each rhythm operator, 12-17.
inline constexpr std::array<uint8_t, 6> kDrumKeyOf = {kBassDrumKey, kBassDrumKey, kHiHatKey,
                                                      kSnareKey,    kTomTomKey,   kCymbalKey};

namespace detail {
// Register offset (0-31) -> operator, -1 for the offsets that address
// nothing; and back.
inline constexpr std::array<int8_t, 32> kOffsetToOp = {0,  2,  4,  1,  3,  5,  -1, -1, 6,  8,  10,
                                                       7,  9,  11, -1, -1, 12, 14, 16, 13, 15, 17,
                                                       -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
inline constexpr std::array<uint8_t, kOperators> kOpToOffset = {0x00, 0x03, 0x01, 0x04, 0x02, 0x05,
                                                                0x08, 0x0B, 0x09, 0x0C, 0x0A, 0x0D,
                                                                0x10, 0x13, 0x11, 0x14, 0x12, 0x15};
constexpr bool offsets_agree() {
  for (int op = 0; op < kOperators; ++op) {
    if (kOffsetToOp[kOpToOffset[op]] != op) return false;
  }
  return true;
}
static_assert(offsets_agree());
}  // namespace detail

class Registers {
 public:
  // clang-format off
  //
  //   Reg     7     6     5     4     3     2     1     0      Per
  //   $01     -     -     WSE   -     -     -     -     -      chip
  //   $02     timer 1 preset, counts up in 80 us steps         chip
  //   $03     timer 2 preset, counts up in 320 us steps        chip
  //   $04     RST   MT1   MT2   -     -     -     ST2   ST1    chip (command)
  //   $08     CSM   NSEL  -     -     -     -     -     -      chip
  //   $20+o   AM    VIB   EGT   KSR   MULT------------------   operator
  //   $40+o   KSL-------  TL--------------------------------   operator
  //   $60+o   AR--------------------  DR--------------------   operator
  //   $80+o   SL--------------------  RR--------------------   operator
  //   $A0+c   FNUM bits 7-0                                    channel
  //   $B0+c   -     -     KON   BLOCK-------------  FNUM 9-8   channel
  //   $BD     DAM   DVB   RHY   BD    SD    TOM   TC    HH     chip
  //   $C0+c   -     -     -     -     FB----------------  CNT  channel
  //   $E0+o   -     -     -     -     -     -     WS--------   operator
  //
  //   WSE  waveform select enable: writes to $E0-$F5 are ignored while clear
  //   RST  resets the timer flags (the other bits are then ignored);
  //        MT1/MT2 mask a timer's flag, ST1/ST2 run a timer
  //   CSM  timer 1 overflows key every operator; NSEL picks the F-number bit
  //        for the key-scale rate (9 when clear, 8 when set)
  //   AM, VIB  tremolo, vibrato; EGT sustained envelope; KSR key-scale rate
  //   MULT frequency multiple (0 = one half); KSL key-scale level;
  //   TL   total level, 0.75 dB a step; AR, DR, SL, RR envelope rates 0-15
  //        and sustain level (3 dB a step, 15 = 93 dB)
  //   DAM, DVB  deep tremolo (4.8 dB, else 1 dB), deep vibrato (14 cents,
  //        else 7); RHY rhythm mode; BD..HH drum keys
  //   FB   feedback 0-7; CNT 1 = the operators added, 0 = FM
  //   WS   waveform: sine, half sine, absolute sine, quarter sine
  //
  // Operator registers are addressed by offsets o = $00-$05, $08-$0D,
  // $10-$15; offsets k and k+3 of each group of six are channel
  // (group * 3 + k)'s modulator and carrier. Channel registers by c = 0-8.

  // Operator fields (op 0-17).
  bool     am(int op)            const { return op_field(0x20, op, 7, 1); }
  bool     vibrato(int op)       const { return op_field(0x20, op, 6, 1); }
  bool     sustained(int op)     const { return op_field(0x20, op, 5, 1); }
  bool     ksr(int op)           const { return op_field(0x20, op, 4, 1); }
  uint8_t  multiple(int op)      const { return op_field(0x20, op, 0, 4); }
  uint8_t  ksl(int op)           const { return op_field(0x40, op, 6, 2); }
  uint8_t  total_level(int op)   const { return op_field(0x40, op, 0, 6); }
  uint8_t  attack_rate(int op)   const { return op_field(0x60, op, 4, 4); }
  uint8_t  decay_rate(int op)    const { return op_field(0x60, op, 0, 4); }
  uint8_t  sustain_level(int op) const { return op_field(0x80, op, 4, 4); }
  uint8_t  release_rate(int op)  const { return op_field(0x80, op, 0, 4); }
  uint8_t  waveform(int op)      const { return op_field(0xE0, op, 0, 2); }

  // Channel fields (ch 0-8).
  uint8_t  fnum_low(int ch)      const { return field(0xA0 + ch, 0, 8); }
  uint8_t  fnum_high(int ch)     const { return field(0xB0 + ch, 0, 2); }
  bool     key_on(int ch)        const { return field(0xB0 + ch, 5, 1); }
  uint8_t  block(int ch)         const { return field(0xB0 + ch, 2, 3); }
  uint8_t  feedback(int ch)      const { return field(0xC0 + ch, 1, 3); }
  bool     additive(int ch)      const { return field(0xC0 + ch, 0, 1); }

  // Chip fields.
  bool     wave_select()         const { return field(0x01, 5, 1); }
  uint8_t  timer_preset(int t)   const { return field(0x02 + t, 0, 8); }
  bool     csm()                 const { return field(0x08, 7, 1); }
  bool     note_select()         const { return field(0x08, 6, 1); }
  bool     deep_tremolo()        const { return field(0xBD, 7, 1); }
  bool     deep_vibrato()        const { return field(0xBD, 6, 1); }
  bool     rhythm()              const { return field(0xBD, 5, 1); }
  uint8_t  drum_keys()           const { return field(0xBD, 0, 5); }
  // clang-format on

  // The 10-bit F-number of a channel.
  uint16_t fnum(int ch) const { return static_cast<uint16_t>(fnum_high(ch) << 8 | fnum_low(ch)); }

  uint8_t byte(uint8_t index) const { return bytes_[index]; }
  // Stores a write; false when the chip ignores it (a waveform while WSE is
  // clear: the operator keeps the waveform it had).
  bool write(uint8_t index, uint8_t value) {
    if (operator_at(index) >= 0 && (index & 0xE0) == 0xE0 && !wave_select()) return false;
    bytes_[index] = value;
    return true;
  }

  // The operator (0-17) an operator register addresses, else -1.
  static int operator_at(uint8_t index) {
    uint8_t group = index & 0xE0;
    if (group < 0x20 || group == 0xA0 || group == 0xC0) return -1;
    return detail::kOffsetToOp[index & 0x1F];
  }
  // The channel (0-8) a channel register ($A0-$A8, $B0-$B8, $C0-$C8)
  // addresses, else -1.
  static int channel_at(uint8_t index) {
    uint8_t group = index & 0xF0;
    bool channel_group = group == 0xA0 || group == 0xB0 || group == 0xC0;
    return channel_group && (index & 0x0F) < kChannels ? index & 0x0F : -1;
  }

 private:
  // Bits lsb .. lsb + width - 1 of a register.
  uint8_t field(int index, int lsb, int width) const {
    return static_cast<uint8_t>((bytes_[index] >> lsb) & ((1 << width) - 1));
  }
  uint8_t op_field(int group, int op, int lsb, int width) const {
    return field(group + detail::kOpToOffset[op], lsb, width);
  }

  std::array<uint8_t, 256> bytes_{};
};

}  // namespace pc::opl2
