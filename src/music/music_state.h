#pragma once
// The music module's variables, all in one place: the settings, the chip
// register shadows and timer state of the register layer (adlib.h,
// radtimer.h) and the sequencer's state (radplay.h). Every position is an
// offset from the module's first byte. The module is read in place, with
// every read checked against the length it was handed with.

#include <array>
#include <cstdint>

#include "pc/far_ptr.h"
#include "rtl/module_state.h"
#include "rtl/system.h"

namespace music {

constexpr int kChannels = 9;        // melodic channels of the OPL2
constexpr int kMaxInstrument = 31;  // instrument numbers 1..31
constexpr int kMaxPattern = 31;     // pattern numbers 0..31
constexpr int kLines = 64;          // lines per pattern, 0..63

using ChannelBytes = std::array<uint8_t, kChannels>;
using ChannelSigned = std::array<int8_t, kChannels>;

struct MusicState {
  // --- settings -------------------------------------------------------------
  uint16_t AdlibPort = 0x388;  // index/status port; data at AdlibPort + 1
  bool FixTimer = true;        // 50 Hz timer, old handler chained at 18.2 Hz

  // --- register shadows (never cleared once written) ---------------------------
  ChannelBytes Old43{};  // carrier level: bits 6-7 key-scale level, 0-5 attenuation
  ChannelBytes OldA0{};  // F-number bits 0-7
  ChannelBytes OldB0{};  // bit 5 key-on, bits 2-4 block, bits 0-1 F-number bits 8-9

  // --- timer drive ------------------------------------------------------------------
  bool RADTimer = false;  // the interrupt 08h hook is installed
  pc::FarPtr OldInt{};    // interrupt 08h vector found at install
  rtl::ExitProcedure OldExitProc = nullptr;
  uint16_t TimerSteps = 0;  // PIT divisor last programmed by SetTimer
  uint16_t TimerCnt = 0;    // chaining accumulator, 16-bit wrapping

  // --- sequencer ---------------------------------------------------------------------
  bool RADPlaying = false;
  uint16_t RADSegment = 0;
  uint16_t RADOffset = 0;
  uint16_t RADLength = 0;  // bytes of the module; nothing past them is read
  std::array<uint16_t, kMaxInstrument + 1> InstPtrs{};  // [1..31]; 0 = not defined
  uint8_t Speed = 0;                                    // ticks per line (0 counts as 256)
  uint8_t SpeedCnt = 0;                                 // ticks still to wait before the next line
  uint16_t OrderSize = 0;
  uint16_t OrderList = 0;
  uint16_t OrderPos = 0;
  uint16_t PatternList = 0;
  uint16_t PatternPos = 0;  // next line record to examine; 0 = none left
  uint8_t Line = 0;
  ChannelSigned PortSlide{};       // pitch steps added per tick
  ChannelSigned VolSlide{};        // volume steps taken off per tick (<0 louder)
  ChannelBytes ToneSlide{};        // non-zero while a tone slide runs
  ChannelSigned ToneSlideSpeed{};  // pitch steps per tick of the tone slide
  ChannelBytes ToneSlideFreqL{};   // target pitch, low byte
  ChannelBytes ToneSlideFreqH{};   // target pitch, high byte
  const char* RejectReason = "";   // why the last PlayRADPtr said no
};
extern rtl::ModuleState<MusicState> MusicVars;

// One byte of the playing module at `pos`; false (and `value` untouched)
// when `pos` lies outside its RADLength bytes.
bool rad_byte(uint16_t pos, uint8_t& value);
// A little-endian word at `pos`; false unless both bytes lie inside.
bool rad_word(uint16_t pos, uint16_t& value);

}  // namespace music
