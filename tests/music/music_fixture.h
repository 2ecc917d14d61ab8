#pragma once
// Shared by the music tests: a fresh program whose port traffic is recorded,
// the chip's register writes picked out of it, and small RAD modules built
// in the test and placed in conventional memory.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "music/music_state.h"
#include "support/program_fixture.h"

namespace music_test {

// One port access as the bus saw it.
struct PortAccess {
  uint16_t port;
  uint8_t value;
  bool is_write;
  bool operator==(const PortAccess&) const = default;
};

// One chip register write: the index written to 388h, then the data to 389h.
struct RegWrite {
  uint8_t reg;
  uint8_t value;
  bool operator==(const RegWrite&) const = default;
};
std::ostream& operator<<(std::ostream& os, const RegWrite& w);

// A channel entry of a line: channel, note byte, instrument/effect byte,
// parameter (written only when the effect is not 0). `last` is set by the
// builder on a line's final entry.
struct Entry {
  uint8_t channel;
  uint8_t note;
  uint8_t inst_effect;
  uint8_t param = 0;
};
struct Line {
  uint8_t number;
  std::vector<Entry> entries;
};

// Builds the note byte: block 0..7, note 1..12 (15 key off), instrument 0..31.
uint8_t note_byte(int block, int note, int instrument = 0);
uint8_t inst_effect_byte(int instrument, int effect);

struct ModuleSpec {
  uint8_t speed = 6;
  bool description_flag = false;
  std::string description;  // only with the flag
  // Instruments in stored order; numbers as stored (they may exceed 31).
  std::vector<std::pair<int, std::array<uint8_t, 11>>> instruments;
  std::vector<uint8_t> order{0};
  std::map<int, std::vector<Line>> patterns;  // pattern number 0..31
};
std::vector<uint8_t> build_module(const ModuleSpec& spec);

class MusicTest : public testing_support::ProgramTest {
 protected:
  // Modules are placed at 9000:0000, above the run-time's heap.
  static constexpr pc::FarPtr kModuleAt{0x0000, 0x9000};

  MusicTest();

  // Copies the module into memory and calls PlayRADPtr on it.
  bool play_ticks(const std::vector<uint8_t>& module);
  void tick_once(int n = 1);

  void clear_log() { log_.clear(); }
  const std::vector<PortAccess>& log() const { return log_; }
  // The chip register writes in the log, in order.
  std::vector<RegWrite> writes_of() const;
  // The chip register writes in the log to one register.
  std::vector<uint8_t> writes_to(uint8_t reg) const;

  music::MusicState& state() { return *music::MusicVars; }

 private:
  std::vector<PortAccess> log_;
};

}  // namespace music_test
