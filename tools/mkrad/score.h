// The tune score: a text description of one RAD 1.0 module.
//
// A score holds the module's speed, its description text, its FM instruments
// (register values given field by field), its order list and its patterns
// (64 lines by 9 channels). parse_score() reads the text form documented in
// assets/tune/README.md and refuses anything the module format cannot hold,
// naming the score line and the rule that was broken.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mkrad {

constexpr int kChannels = 9;
constexpr int kLines = 64;          // lines per pattern, 0 to 63
constexpr int kMaxInstrument = 31;  // instrument numbers 1 to 31
constexpr int kMaxPattern = 31;     // pattern numbers 0 to 31
constexpr int kNoteOff = 15;        // note field value that keys a channel off

// One channel entry as the module stores it. note: 0 none, 1..12 C# to C,
// 15 key off; block: octave 0..7; instrument: 0 none or 1..31; effect: 0..15
// with param stored only when effect is not 0.
struct Cell {
  bool used = false;
  uint8_t note = 0;
  uint8_t block = 0;
  uint8_t instrument = 0;
  uint8_t effect = 0;
  uint8_t param = 0;
};

struct Row {
  int line = 0;  // 0..63
  std::array<Cell, kChannels> cells{};
};

struct Pattern {
  int number = 0;
  std::string name;
  std::vector<Row> rows;  // rows with at least one used cell, by line
};

// The 11 instrument bytes in module order: carrier $20, modulator $20,
// carrier $40, modulator $40, carrier $60, modulator $60, carrier $80,
// modulator $80, $C0, carrier $E0, modulator $E0.
using InstrumentBytes = std::array<uint8_t, 11>;

struct Instrument {
  int number = 0;
  std::string name;
  InstrumentBytes bytes{};
};

struct Score {
  int speed = 6;
  std::optional<std::string> description;  // lines joined by $01
  std::optional<size_t> size;              // required module size in bytes
  int size_line = 0;                       // score line of the size statement
  std::vector<Instrument> instruments;     // ascending by number
  std::vector<uint8_t> order;              // pattern numbers or $80 + position
  std::vector<Pattern> patterns;           // ascending by number
};

struct ScoreError {
  int line = 0;  // 1-based line of the score, 0 for the score as a whole
  std::string rule;
};

struct ParseResult {
  std::optional<Score> score;
  ScoreError error;
};

ParseResult parse_score(const std::string& text);

}  // namespace mkrad
