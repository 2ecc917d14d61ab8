#pragma once
// The OPL2 register layer of the music module: register writes with the
// AdLib's status-read pacing, the channels' pitch on a linear scale, the
// carrier volume, instrument loads and silencing the chip.
//
//   Port            Use
//   AdlibPort       out: register index; in: status (read only for pacing)
//   AdlibPort + 1   out: data for the register last indexed
//
//   Register    Written by       Value
//   $01         PlayRADPtr       $20 (waveform select enabled)
//   $08, $BD    PlayRADPtr       0 (no CSM, no rhythm mode)
//   $20+op      LoadInst         tremolo, vibrato, sustain, KSR, multiplier
//   $40+op      LoadInst         key-scale level, attenuation; carrier also
//                                SetVolume (shadow Old43)
//   $60+op      LoadInst         attack, decay
//   $80+op      LoadInst         sustain level, release
//   $E0+op      LoadInst         waveform
//   $C0+c       LoadInst         feedback, connection
//   $A0+c       SetFreq, notes   F-number bits 0-7 (shadow OldA0)
//   $B0+c       SetFreq, notes   key-on, block, F-number 8-9 (shadow OldB0)
//   $20-$F5     StopRAD          0, every one
//
// "op" is a channel's modulator offset, ChannelOffs[c] - $20; its carrier
// is op + 3.
//
// An instrument is 11 bytes: carrier $20, modulator $20, carrier $40,
// modulator $40, carrier $60, modulator $60, carrier $80, modulator $80,
// $C0, carrier $E0, modulator $E0.

#include <array>
#include <cstdint>

namespace music {

// The modulator's register in the $20 group for channels 0..8.
constexpr std::array<uint8_t, 9> ChannelOffs = {0x20, 0x21, 0x22, 0x28, 0x29,
                                                0x2A, 0x30, 0x31, 0x32};

// Linear pitch = block * FreqRange + F-number - FreqStart. One block spans
// F-numbers 342..685, 344 steps; pitch 0 is block 0, F-number 342.
constexpr uint16_t FreqStart = 0x156;  // 342
constexpr uint16_t FreqRange = 0x158;  // 344
constexpr uint16_t FreqEnd = 0x2AE;    // 686, the F-number of an octave's top note
// The highest pitch: the top note of the highest octave, block 7 with
// F-number 686 (block 8 does not exist: the chip has three block bits).
constexpr uint16_t kTopPitch = 7 * FreqRange + (FreqEnd - FreqStart);  // 2752
static_assert(kTopPitch == 2752);

// Status reads after an index write and after a data write: the chip needs
// 3.3 us and 23 us before its next access.
constexpr int kIndexPacingReads = 6;
constexpr int kDataPacingReads = 22;

void Adlib(uint8_t reg, uint8_t value);
// The channel's pitch from OldA0 and OldB0, 16-bit unsigned (a channel whose
// F-number lies below 342 comes out as a "negative" pitch, modulo 65536).
uint16_t GetFreq(uint8_t channel);
// Block and F-number from a linear pitch, the key-on bit kept. Pitch 2752
// is block 7, F-number 686 (the pitch rule read with the block kept to 7);
// pitches above kTopPitch play as kTopPitch.
void SetFreq(uint8_t channel, uint16_t pitch);
// Carrier attenuation 63 - volume; a volume above 63 counts as 63.
void SetVolume(uint8_t channel, uint8_t volume);
// The instrument's 11 bytes into the channel; nothing when it is not defined.
void LoadInst(uint8_t channel, uint8_t instrument);
// Stops playback and writes 0 to every register from $20 to $F5. Registers
// $01 and $08 and the shadows stay as they are.
void StopRAD();

}  // namespace music
