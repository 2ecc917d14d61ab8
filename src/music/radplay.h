#pragma once
// The RAD 1.0 module sequencer: checks and starts a module held in memory
// and, one timer tick at a time, plays its patterns on the nine melodic
// channels through the register layer (adlib.h).
//
// Module layout (little-endian; positions from the module's first byte):
//   0     16  signature, "RAD " in the first four bytes
//   16    1   version, $10
//   17    1   flags: bit 7 a description follows, bits 0-4 initial speed
//   18    var description up to and including a 0 byte (only with bit 7)
//   next  12n instruments: number 1..31 and 11 register bytes; a 0 ends them
//   next  1   order-list length N, then N entries: pattern 0..31, or
//             $80 + order position (a jump entry)
//   next  64  pattern table: 32 words, offset of each pattern's data, 0 = none
//   Pattern data: line records in increasing line order. Line byte: bit 7
//   last stored line, bits 0-6 line 0..63. Then channel entries: channel
//   byte (bit 7 last entry of the line, bits 0-3 channel), note byte (bit 7
//   instrument bit 4, bits 4-6 block, bits 0-3 note 1..12, 15 key off),
//   instrument/effect byte (bits 4-7 instrument bits 0-3, bits 0-3 effect),
//   and a parameter byte only when the effect is not 0.
//
// Limits of the format that a module from outside may break are checked,
// so that nothing outside the module is read and the timer interrupt never
// loops: instruments and patterns numbered above 31 are ignored, entries
// for channels 9..15 are skipped, a line record that runs off the end of the
// module ends its pattern, a jump entry leading outside the order list or
// into a loop made only of jump entries stops the tune, and slides stay
// within blocks 0 to 7.

#include <cstdint>
#include <optional>

#include "pc/far_ptr.h"

namespace music {

// Effect numbers; the others (0, 4, 6-9, 11, 14) do nothing.
constexpr uint8_t cmPortamentoUp = 1;
constexpr uint8_t cmPortamentoDwn = 2;
constexpr uint8_t cmToneSlide = 3;
constexpr uint8_t cmToneVolSlide = 5;
constexpr uint8_t cmVolSlide = 10;
constexpr uint8_t cmSetVol = 12;
constexpr uint8_t cmJumpToLine = 13;
constexpr uint8_t cmSetSpeed = 15;

// F-numbers of notes 1..12 (C# up to the next C) in one block.
constexpr uint16_t NoteFreq[12] = {363, 385, 408, 432, 458, 485, 514, 544, 577, 611, 647, 686};

// Stops any playback, silences and prepares the chip, checks and parses the
// module of `length` bytes at `RADPointer` and starts it. Returns false
// when the module plays, true when it was rejected (rejection_text() says
// why).
bool PlayRADPtr(pc::FarPtr RADPointer, uint16_t length);
// Why the last PlayRADPtr rejected its module ("" after a success).
const char* rejection_text();
// Where the sequencer is, for a player that shows it: the order position and
// the length of the order list, the entry at that position (a pattern, or a
// jump entry), and the line.
struct TunePosition {
  uint16_t order = 0;
  uint16_t orders = 0;
  uint8_t pattern = 0;
  uint8_t line = 0;
  bool operator==(const TunePosition&) const = default;
};
TunePosition tune_position();
// True while a tune plays; false before the first, after StopRAD and once a
// tune stopped itself (a jump entry that leads nowhere).
bool tune_playing();

// One tick of the sequencer (from the timer interrupt).
void PlayMusic();
// The next order-list entry: OrderPos and PatternPos move there.
void NextPattern();
// Starts one channel entry and sets up its effect; the line asked for by a
// cmJumpToLine below 64, if any.
std::optional<uint8_t> PlayNote(uint8_t channel, uint8_t note, uint8_t inst_effect, uint8_t param);
// The running slides of all nine channels, one tick.
void UpdateNotes();

// Start-up with sound on: FixTimer, the timer hook, then the stored tune
// ADLIBRAD (its result is not looked at, as the start-up code does).
void start_music();

}  // namespace music
