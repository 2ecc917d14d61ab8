// The RAD sequencer on small modules built here: parsing, line timing, the
// order list with its jumps and wrap, every effect tick by tick, and the
// limits a module from outside may break.
#include "music/radplay.h"

#include <gtest/gtest.h>

#include <string>

#include "music/adlib.h"
#include "music/adlibrad_data.h"
#include "music_fixture.h"
#include "pc/opl2.h"

namespace music_test {
namespace {

using music::GetFreq;

// Instrument 1: carrier level 0 (full volume), key-scale bits 0.
const std::array<uint8_t, 11> kInst1 = {0x01, 0x02, 0x00, 0x3F, 0xF1, 0xF2, 0x11, 0x12, 0x0C, 0, 0};
// Instrument 2: distinct bytes, carrier level $14 (volume 43).
const std::array<uint8_t, 11> kInst2 = {0x21, 0x22, 0x14, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 1, 2};

uint16_t pitch_of(int block, int note) {
  return uint16_t(block * 344 + music::NoteFreq[note - 1] - 342);
}

class RadPlayTest : public MusicTest {
 protected:
  ModuleSpec one_pattern(uint8_t speed, std::vector<Line> pattern0) {
    ModuleSpec spec;
    spec.speed = speed;
    spec.instruments = {{1, kInst1}, {2, kInst2}};
    spec.patterns[0] = std::move(pattern0);
    return spec;
  }
  void start_tune(const ModuleSpec& spec) {
    ASSERT_FALSE(play_ticks(build_module(spec))) << music::rejection_text();
    clear_log();
  }
  // The channel's pitch after each of `ticks` ticks.
  std::vector<uint16_t> pitch_per_tick(uint8_t channel, int ticks) {
    std::vector<uint16_t> out;
    for (int i = 0; i < ticks; ++i) {
      tick_once();
      out.push_back(GetFreq(channel));
    }
    return out;
  }
  // The carrier attenuation of the channel after each of `ticks` ticks.
  std::vector<int> attenuation_per_tick(uint8_t channel, int ticks) {
    std::vector<int> out;
    for (int i = 0; i < ticks; ++i) {
      tick_once();
      out.push_back(state().Old43[channel] & 63);
    }
    return out;
  }
  bool keyed_on(uint8_t channel) { return state().OldB0[channel] & 0x20; }
  // Ticks until the channel is keyed on (1-based), or 0 within `limit`.
  int ticks_until_key_on(uint8_t channel, int limit) {
    for (int i = 1; i <= limit; ++i) {
      tick_once();
      if (keyed_on(channel)) return i;
    }
    return 0;
  }
};

Entry note_cell(uint8_t channel, int block, int note, int instrument = 0, int effect = 0,
                uint8_t param = 0) {
  return {channel, note_byte(block, note, instrument), inst_effect_byte(instrument, effect), param};
}
Entry effect_cell(uint8_t channel, int effect, uint8_t param) {
  return {channel, 0, inst_effect_byte(0, effect), param};
}

// --- starting a module -----------------------------------------------------------

struct RejectCase {
  std::string name;
  std::vector<uint8_t> module;
  std::string reason;  // part of rejection_text()
};

std::vector<uint8_t> valid_module() {
  ModuleSpec spec;
  spec.instruments = {{3, kInst1}};
  spec.patterns[0] = {{0, {note_cell(0, 4, 1, 3)}}};
  return build_module(spec);
}
std::vector<uint8_t> with_byte(std::vector<uint8_t> m, size_t at, uint8_t v) {
  m[at] = v;
  return m;
}
std::vector<uint8_t> header_bytes(uint8_t flags, std::vector<uint8_t> rest) {
  std::vector<uint8_t> m = {'R', 'A', 'D', ' ', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, flags};
  for (uint8_t b : rest) m.push_back(b);
  return m;
}
std::vector<uint8_t> order_bytes(std::vector<uint8_t> entries) {
  ModuleSpec spec;
  spec.order = std::move(entries);
  return build_module(spec);
}

class RejectTest : public RadPlayTest, public ::testing::WithParamInterface<RejectCase> {};

TEST_P(RejectTest, ReturnsTrueStaysStoppedAndLeavesTheChipSilencedAndSetUp) {
  state().InstPtrs[3] = 1234;
  EXPECT_TRUE(play_ticks(GetParam().module));
  EXPECT_NE(std::string(music::rejection_text()).find(GetParam().reason), std::string::npos)
      << music::rejection_text();
  EXPECT_FALSE(state().RADPlaying);
  EXPECT_EQ(state().InstPtrs[3], 1234);
  EXPECT_EQ(m().opl2.reg(0x01), 0x20);
  EXPECT_EQ(writes_to(0x08), std::vector<uint8_t>{0});
  EXPECT_EQ(writes_to(0xBD), (std::vector<uint8_t>{0, 0}));  // StopRAD, then the set-up
  clear_log();
  tick_once(20);
  EXPECT_TRUE(writes_of().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Modules, RejectTest,
    ::testing::Values(
        RejectCase{"Signature", with_byte(valid_module(), 3, '!'), "signature"},
        RejectCase{"Version", with_byte(valid_module(), 16, 0x11), "version"},
        RejectCase{"Empty", {}, "signature"},
        RejectCase{"OnlySignature",
                   {'R', 'A', 'D', ' '},
                   "cut off: the module ends before its version byte (byte 16)"},
        RejectCase{"CutBeforeTheVersion",
                   {'R', 'A', 'D', ' ', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                   "cut off: the module ends before its version byte (byte 16)"},
        RejectCase{"CutBeforeTheFlags",
                   {'R', 'A', 'D', ' ', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10},
                   "cut off: the module ends before its flags byte (byte 17)"},
        RejectCase{"DescriptionWithoutEnd", header_bytes(0x86, {'a', 'b'}), "description"},
        RejectCase{"InstrumentCutShort", header_bytes(6, {1, 2, 3, 4}), "instrument"},
        RejectCase{"NoEndOfInstruments", header_bytes(6, {}), "instrument list"},
        RejectCase{"EmptyOrderList", header_bytes(6, {0, 0}), "order list is empty"},
        RejectCase{"NoPatternTable", header_bytes(6, {0, 1, 0, 0, 0}), "pattern table"},
        RejectCase{"FirstEntryJumpsToItself", order_bytes({0x80, 0}), "jump"},
        RejectCase{"JumpLoop", order_bytes({0x81, 0x80}), "jump"},
        RejectCase{"JumpOutside", order_bytes({0x85, 0}), "jump"},
        // Loops and jumps out that order 0 never leads to are refused
        // all the same: play reaches them after the first pattern.
        RejectCase{"LaterEntryJumpsToItself", order_bytes({0, 0x81}), "jump"},
        RejectCase{"LaterJumpOutside", order_bytes({0, 0x89}), "jump"},
        RejectCase{"LaterJumpLoop", order_bytes({0, 1, 0x83, 0x82}), "jump"}),
    [](const auto& info) { return info.param.name; });

TEST_F(RadPlayTest, InstrumentListFollowsTheDescription) {
  struct Case {
    bool flag;
    std::string text;
    uint16_t first_instrument;  // position of instrument 1's bytes
  };
  for (const Case& k : {Case{false, "", 19}, Case{true, "", 20}, Case{true, "Hi\x01there", 28}}) {
    ModuleSpec spec = one_pattern(6, {});
    spec.description_flag = k.flag;
    spec.description = k.text;
    start_tune(spec);
    EXPECT_EQ(state().InstPtrs[1], k.first_instrument) << k.text;
    EXPECT_EQ(state().InstPtrs[2], k.first_instrument + 12);
    EXPECT_EQ(state().Speed, 6);
  }
}

TEST_F(RadPlayTest, InstrumentsNumberedAbove31AreSkipped) {
  ModuleSpec spec = one_pattern(6, {});
  spec.instruments = {{40, kInst2}, {255, kInst2}, {5, kInst1}};
  start_tune(spec);
  EXPECT_EQ(state().InstPtrs[5], 18 + 12 + 12 + 1);
  for (int i = 1; i <= 31; ++i) {
    if (i != 5) {
      EXPECT_EQ(state().InstPtrs[size_t(i)], 0) << i;
    }
  }
}

TEST_F(RadPlayTest, RestartKeepsInstrumentsTheNewModuleDoesNotDefine) {
  start_tune(one_pattern(6, {}));
  const uint16_t second = state().InstPtrs[2];
  ModuleSpec only_one = one_pattern(6, {});
  only_one.instruments = {{1, kInst2}};
  start_tune(only_one);
  EXPECT_EQ(state().InstPtrs[1], 19);
  EXPECT_EQ(state().InstPtrs[2], second);
}

// --- lines and the order list ------------------------------------------------------

TEST_F(RadPlayTest, FirstTickPlaysLineZeroAndLinesLastSpeedTicks) {
  start_tune(one_pattern(3, {{0, {note_cell(0, 4, 10, 1)}}, {1, {note_cell(1, 4, 1, 1)}}}));
  tick_once();
  EXPECT_EQ(writes_of().back(), (RegWrite{0xB0, 0x20 | 4 << 2 | 611 >> 8}));
  EXPECT_EQ(GetFreq(0), pitch_of(4, 10));
  EXPECT_EQ(ticks_until_key_on(1, 10), 3);
}

TEST_F(RadPlayTest, NoteStartIsKeyOffInstrumentThenA0ThenB0) {
  start_tune(one_pattern(6, {{0, {note_cell(2, 3, 12, 2)}}}));
  tick_once();
  const uint8_t op = 2;
  const std::vector<RegWrite> expected = {{0xB2, 0x00},
                                          {uint8_t(0x20 + op), 0x22},
                                          {uint8_t(0x23 + op), 0x21},
                                          {uint8_t(0x40 + op), 0x24},
                                          {uint8_t(0x43 + op), 0x14},
                                          {uint8_t(0x60 + op), 0x26},
                                          {uint8_t(0x63 + op), 0x25},
                                          {uint8_t(0x80 + op), 0x28},
                                          {uint8_t(0x83 + op), 0x27},
                                          {uint8_t(0xE0 + op), 0x02},
                                          {uint8_t(0xE3 + op), 0x01},
                                          {0xC2, 0x29},
                                          {0xA2, 0xAE},
                                          {0xB2, 0x20 | 3 << 2 | 2}};
  EXPECT_EQ(writes_of(), expected);
}

TEST_F(RadPlayTest, InstrumentBitFourComesFromTheNoteByte) {
  ModuleSpec spec = one_pattern(6, {{0, {note_cell(0, 4, 1, 17)}}});
  spec.instruments.push_back({17, kInst2});
  start_tune(spec);
  tick_once();
  EXPECT_EQ(state().Old43[0], kInst2[2]);
}

TEST_F(RadPlayTest, OrderListWrapsToTheStart) {
  ModuleSpec spec = one_pattern(1, {{0, {note_cell(0, 4, 1)}}});
  spec.order = {0, 1};
  spec.patterns[1] = {{0, {note_cell(1, 4, 1)}}};
  start_tune(spec);
  std::vector<uint16_t> orders;
  for (int i = 0; i < 3 * 64; ++i) {
    tick_once();
    if (state().Line == 0) orders.push_back(state().OrderPos);
  }
  EXPECT_EQ(orders, (std::vector<uint16_t>{1, 0, 1}));
}

TEST_F(RadPlayTest, OneEntryRepeatsItsPattern) {
  start_tune(one_pattern(1, {{0, {note_cell(0, 4, 1)}}, {1, {{0, note_byte(0, 15), 0}}}}));
  EXPECT_EQ(ticks_until_key_on(0, 1), 1);
  tick_once();
  EXPECT_FALSE(keyed_on(0));
  EXPECT_EQ(ticks_until_key_on(0, 100), 63);
  EXPECT_EQ(state().OrderPos, 0);
}

TEST_F(RadPlayTest, JumpEntriesAreFollowedFirstAndChained) {
  ModuleSpec spec = one_pattern(1, {});
  spec.order = {0x82, 0, 0x83, 1, 0x80};
  spec.patterns[1] = {{0, {note_cell(3, 4, 1)}}};
  start_tune(spec);
  EXPECT_EQ(state().OrderPos, 3);
  EXPECT_EQ(ticks_until_key_on(3, 1), 1);
  tick_once(63);  // entry 4 jumps to 0, which jumps to 2, which jumps to 3
  EXPECT_EQ(state().OrderPos, 3);
  EXPECT_EQ(state().Line, 0);
  EXPECT_TRUE(state().RADPlaying);
}

// A jump entry anywhere in the list that reaches a pattern is accepted,
// also one that order 0 does not lead to.
TEST_F(RadPlayTest, JumpsFromEveryPositionThatReachAPatternAreAccepted) {
  ModuleSpec spec = one_pattern(1, {{0, {note_cell(0, 4, 1, 1)}}});
  spec.order = {0, 0x83, 0x80, 1};
  start_tune(spec);
  EXPECT_TRUE(state().RADPlaying);
  EXPECT_EQ(state().OrderPos, 0);
}

TEST_F(RadPlayTest, MissingPatternsAndNumbersAbove31PlayAsSilence) {
  ModuleSpec spec = one_pattern(1, {{0, {note_cell(0, 4, 1)}}});
  spec.order = {40, 7, 0};
  start_tune(spec);
  EXPECT_EQ(state().PatternPos, 0);
  clear_log();
  tick_once(128);
  EXPECT_TRUE(writes_of().empty());
  EXPECT_EQ(state().OrderPos, 2);
  EXPECT_EQ(ticks_until_key_on(0, 1), 1);
}

TEST_F(RadPlayTest, PatternEndingBelowLine63IsSilentToTheEnd) {
  ModuleSpec spec = one_pattern(1, {{0, {note_cell(0, 4, 1)}}, {10, {note_cell(1, 4, 1)}}});
  spec.order = {0, 1};
  spec.patterns[1] = {{0, {note_cell(2, 4, 1)}}};
  start_tune(spec);
  tick_once(11);
  EXPECT_EQ(state().PatternPos, 0);
  clear_log();
  tick_once(53);
  EXPECT_TRUE(writes_of().empty());
  EXPECT_EQ(state().OrderPos, 1);
  EXPECT_EQ(ticks_until_key_on(2, 1), 1);
}

TEST_F(RadPlayTest, ChannelsAbove8AreSkipped) {
  start_tune(one_pattern(1, {{0, {note_cell(12, 4, 1, 1), note_cell(1, 4, 1)}}}));
  tick_once();
  for (const RegWrite& w : writes_of()) EXPECT_NE(w.reg, 0xBC);
  EXPECT_TRUE(keyed_on(1));
}

TEST_F(RadPlayTest, LineRecordCutOffByTheModuleEndEndsThePattern) {
  std::vector<uint8_t> module =
      build_module(one_pattern(1, {{0, {note_cell(0, 4, 1), note_cell(1, 4, 1, 1, 12, 40)}}}));
  module.resize(module.size() - 2);  // the second entry loses its last bytes
  ASSERT_FALSE(play_ticks(module));
  tick_once();
  EXPECT_TRUE(keyed_on(0));
  EXPECT_FALSE(keyed_on(1));
  EXPECT_EQ(state().PatternPos, 0);
  tick_once(200);
  EXPECT_TRUE(state().RADPlaying);
}

// --- cmJumpToLine -------------------------------------------------------------------

class JumpToLineTest : public RadPlayTest {
 protected:
  // Pattern 0 jumps on line 0 (channel 0), pattern 1 has lines 2 and 5.
  void start_tune(uint8_t speed, uint8_t line) {
    ModuleSpec spec =
        one_pattern(speed, {{0, {effect_cell(0, music::cmJumpToLine, line), note_cell(4, 4, 1)}},
                            {1, {note_cell(1, 4, 1)}}});
    spec.order = {0, 1};
    spec.patterns[1] = {{2, {note_cell(2, 4, 1)}}, {5, {note_cell(3, 4, 1)}}};
    RadPlayTest::start_tune(spec);
  }
};

TEST_F(JumpToLineTest, JumpsToTheNextEntrysLineAndItsLineLastsOneTickLonger) {
  start_tune(2, 5);
  tick_once();
  EXPECT_EQ(state().OrderPos, 1);
  EXPECT_EQ(state().Line, 5);
  EXPECT_FALSE(keyed_on(4));  // entries after the jump are not played
  EXPECT_EQ(ticks_until_key_on(3, 10), 3);
  EXPECT_FALSE(keyed_on(2));
}

TEST_F(JumpToLineTest, LineNotStoredPlaysFromTheNextStoredLine) {
  start_tune(1, 3);
  tick_once();
  EXPECT_EQ(state().Line, 3);
  EXPECT_EQ(ticks_until_key_on(3, 10), 4);  // one extra tick, then lines 3, 4, 5
  EXPECT_FALSE(keyed_on(2));
}

TEST_F(JumpToLineTest, JumpPastEveryStoredLineLeavesThePatternSilent) {
  start_tune(1, 9);
  tick_once();
  EXPECT_EQ(state().PatternPos, 0);
  EXPECT_EQ(ticks_until_key_on(3, 60), 0);
}

TEST_F(JumpToLineTest, Parameter64OrMoreIsIgnored) {
  start_tune(1, 64);
  tick_once();
  EXPECT_EQ(state().OrderPos, 0);
  EXPECT_EQ(state().Line, 1);
  EXPECT_TRUE(keyed_on(4));
  EXPECT_EQ(ticks_until_key_on(1, 1), 1);  // line 1 of the same pattern follows
}

// --- effects -------------------------------------------------------------------

TEST_F(RadPlayTest, PortamentoMovesSpeedMinusOneStepsPerLine) {
  const uint16_t p = pitch_of(4, 10);
  start_tune(one_pattern(4, {{0,
                              {note_cell(0, 4, 10, 1, music::cmPortamentoUp, 10),
                               note_cell(1, 4, 10, 1, music::cmPortamentoDwn, 7)}}}));
  std::vector<uint16_t> down;
  std::vector<uint16_t> up;
  for (int i = 0; i < 6; ++i) {
    tick_once();
    up.push_back(GetFreq(0));
    down.push_back(GetFreq(1));
  }
  EXPECT_EQ(up, (std::vector<uint16_t>{p, uint16_t(p + 10), uint16_t(p + 20), uint16_t(p + 30),
                                       uint16_t(p + 30), uint16_t(p + 30)}));
  EXPECT_EQ(down, (std::vector<uint16_t>{p, uint16_t(p - 7), uint16_t(p - 14), uint16_t(p - 21),
                                         uint16_t(p - 21), uint16_t(p - 21)}));
  EXPECT_TRUE(keyed_on(0));
}

TEST_F(RadPlayTest, PortamentoStopsAtTheEndsOfTheScale) {
  start_tune(one_pattern(5, {{0,
                              {note_cell(0, 7, 11, 1, music::cmPortamentoUp, 20),
                               note_cell(1, 0, 1, 1, music::cmPortamentoDwn, 10)}}}));
  EXPECT_EQ(pitch_per_tick(0, 5), (std::vector<uint16_t>{2713, 2733, 2752, 2752, 2752}));
  EXPECT_EQ(state().OldB0[0] & 0x1F, 7 << 2 | 686 >> 8);  // block 7, F-number 686
  EXPECT_EQ(state().OldA0[0], 686 & 0xFF);
  start_tune(one_pattern(5, {{0, {note_cell(1, 0, 1, 1, music::cmPortamentoDwn, 10)}}}));
  EXPECT_EQ(pitch_per_tick(1, 5), (std::vector<uint16_t>{21, 11, 1, 0, 0}));
  EXPECT_EQ(state().OldB0[1] & 0x1C, 0);
}

struct VolSlideCase {
  const char* name;
  uint8_t start_volume;  // set on the line before
  uint8_t param;
  std::vector<int> attenuation;  // after each of the 4 ticks of the sliding line
};

class VolSlideTest : public RadPlayTest, public ::testing::WithParamInterface<VolSlideCase> {};

TEST_P(VolSlideTest, SlidesPerTickAndStopsAtTheEnds) {
  const VolSlideCase& k = GetParam();
  start_tune(one_pattern(4, {{0, {note_cell(0, 4, 1, 1, music::cmSetVol, k.start_volume)}},
                             {1, {effect_cell(0, music::cmVolSlide, k.param)}}}));
  tick_once(4);
  clear_log();
  EXPECT_EQ(attenuation_per_tick(0, 4), k.attenuation);
  if (k.param == 50) {
    EXPECT_TRUE(writes_of().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Params, VolSlideTest,
                         ::testing::Values(VolSlideCase{"Softer", 50, 5, {13, 18, 23, 28}},
                                           VolSlideCase{"SofterStopsAt0", 30, 20, {33, 53, 63, 63}},
                                           VolSlideCase{"Louder", 30, 53, {33, 30, 27, 24}},
                                           VolSlideCase{"LouderStopsAt63", 60, 99, {3, 0, 0, 0}},
                                           VolSlideCase{"FiftyIsNone", 30, 50, {33, 33, 33, 33}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RadPlayTest, SetVolumeCountsAbove63As63AndZeroAsSilent) {
  start_tune(one_pattern(1, {{0,
                              {note_cell(0, 4, 1, 1, music::cmSetVol, 64),
                               note_cell(1, 4, 1, 1, music::cmSetVol, 0)}}}));
  tick_once();
  EXPECT_EQ(state().Old43[0] & 63, 0);
  EXPECT_EQ(state().Old43[1] & 63, 63);
  EXPECT_EQ(m().opl2.reg(0x43 + 1), 63);
}

class ToneSlideTest : public RadPlayTest {
 protected:
  // Line 0 starts block 4 note 1 on channel 0; line 1 holds `target`.
  void start_tune(Entry target, uint8_t speed = 5) {
    RadPlayTest::start_tune(one_pattern(speed, {{0, {note_cell(0, 4, 1, 1)}}, {1, {target}}}));
    tick_once(speed);
    clear_log();
  }
};

TEST_F(ToneSlideTest, OvershootingStepEndsExactlyOnTheTarget) {
  const uint16_t from = pitch_of(4, 1), to = pitch_of(4, 2);  // 22 apart
  start_tune(note_cell(0, 4, 2, 0, music::cmToneSlide, 8));
  EXPECT_EQ(pitch_per_tick(0, 5),
            (std::vector<uint16_t>{from, uint16_t(from + 8), uint16_t(from + 16), to, to}));
  EXPECT_EQ(state().ToneSlide[0], 0);
  EXPECT_TRUE(keyed_on(0));
  EXPECT_EQ(writes_to(0xB0).size(), 3u);  // no key-off, no new note
}

// The lowest and the highest note of every octave as a slide's target: the
// slide ends on the note's pitch, octave * 344 + F-number - 342, the top
// note of octave 7 (2752) included.
TEST_F(ToneSlideTest, EndsOnTheLowestAndHighestNoteOfEveryOctave) {
  for (int block = 0; block <= 7; ++block) {
    for (int note : {1, 12}) {
      SCOPED_TRACE(testing::Message() << "block " << block << " note " << note);
      start_tune(note_cell(0, block, note, 0, music::cmToneSlide, 127), 20);
      tick_once();  // the line holding the target
      const uint16_t target = pitch_of(block, note);
      EXPECT_EQ(state().ToneSlideFreqL[0] | state().ToneSlideFreqH[0] << 8, target);
      tick_once(19);
      EXPECT_EQ(GetFreq(0), target);
      EXPECT_EQ(state().ToneSlide[0], 0);
    }
  }
  EXPECT_EQ(pitch_of(7, 12), 2752);
}

TEST_F(ToneSlideTest, SlidesDownAndContinuesOnLinesWithoutNote) {
  RadPlayTest::start_tune(one_pattern(3, {{0, {note_cell(0, 4, 9, 1)}},
                                          {1, {note_cell(0, 4, 1, 0, music::cmToneSlide, 100)}},
                                          {2, {effect_cell(0, music::cmToneSlide, 0)}}}));
  const uint16_t from = pitch_of(4, 9), to = pitch_of(4, 1);  // 181 apart
  EXPECT_EQ(pitch_per_tick(0, 9),
            (std::vector<uint16_t>{from, from, from, from, uint16_t(from - 100),
                                   uint16_t(from - 200), uint16_t(from - 200), to, to}));
}

TEST_F(ToneSlideTest, NoteOutside1To12ChangesNothing) {
  for (int note : {0, 13, 14, 15}) {
    start_tune(note_cell(0, 5, note, 2, music::cmToneSlide, 9));
    tick_once(4);
    EXPECT_TRUE(writes_of().empty()) << note;
    EXPECT_EQ(state().ToneSlide[0], 0);
    EXPECT_EQ(state().ToneSlideSpeed[0], 0);
  }
}

TEST_F(ToneSlideTest, ToneVolSlideWithANoteStartsItThenSlidesToTheEarlierTarget) {
  RadPlayTest::start_tune(one_pattern(3, {{0, {note_cell(0, 4, 1, 1)}},
                                          {1, {note_cell(0, 4, 5, 0, music::cmToneSlide, 10)}},
                                          {2, {note_cell(0, 4, 3, 0, music::cmToneVolSlide, 2)}}}));
  const uint16_t target = pitch_of(4, 5), start = pitch_of(4, 3);
  tick_once(6);
  EXPECT_EQ(pitch_per_tick(0, 3),
            (std::vector<uint16_t>{start, uint16_t(start + 10), uint16_t(start + 20)}));
  EXPECT_LT(start + 20, target);
  EXPECT_EQ(state().Old43[0] & 63, 4);
}

TEST_F(RadPlayTest, SetSpeedZeroMakesLinesLast256Ticks) {
  start_tune(one_pattern(6, {{0, {effect_cell(0, music::cmSetSpeed, 0)}},
                             {1, {note_cell(1, 4, 1)}},
                             {2, {note_cell(2, 4, 1)}}}));
  EXPECT_EQ(ticks_until_key_on(1, 1000), 257);
  EXPECT_EQ(ticks_until_key_on(2, 1000), 256);
}

TEST_F(RadPlayTest, SetSpeedRulesTheLineThatHoldsIt) {
  start_tune(
      one_pattern(6, {{0, {effect_cell(0, music::cmSetSpeed, 2)}}, {1, {note_cell(1, 4, 1)}}}));
  EXPECT_EQ(ticks_until_key_on(1, 10), 3);
}

TEST_F(RadPlayTest, SlidesLastUntilTheNextLineTick) {
  start_tune(one_pattern(
      3, {{0, {note_cell(0, 4, 1, 1, music::cmPortamentoUp, 5)}}, {1, {note_cell(1, 4, 1)}}}));
  const std::vector<uint16_t> p = pitch_per_tick(0, 6);
  EXPECT_EQ(p[5], p[2]);
  EXPECT_EQ(state().PortSlide[0], 0);
}

TEST_F(RadPlayTest, KeyOffWithInstrumentLoadsItAndStaysOff) {
  start_tune(one_pattern(
      1, {{0, {note_cell(0, 4, 1, 1)}}, {1, {{0, note_byte(0, 15), inst_effect_byte(2, 0)}}}}));
  tick_once();
  clear_log();
  tick_once();
  EXPECT_FALSE(keyed_on(0));
  EXPECT_EQ(writes_of().front(), (RegWrite{0xB0, uint8_t(state().OldB0[0])}));
  EXPECT_EQ(writes_to(0x20), std::vector<uint8_t>{kInst2[1]});
  EXPECT_TRUE(writes_to(0xA0).empty());
  EXPECT_EQ(writes_to(0xB0).size(), 1u);
}

TEST_F(RadPlayTest, NoteFields0And13And14KeyOffLoadTheInstrumentAndStartNoPitch) {
  for (int note : {0, 13, 14}) {
    start_tune(one_pattern(
        1, {{0, {note_cell(0, 4, 1, 1)}}, {1, {{0, note_byte(5, note), inst_effect_byte(2, 0)}}}}));
    tick_once();
    const uint16_t pitch = GetFreq(0);
    clear_log();
    tick_once();
    EXPECT_FALSE(keyed_on(0)) << note;
    EXPECT_EQ(writes_to(0x20), std::vector<uint8_t>{kInst2[1]}) << note;
    EXPECT_TRUE(writes_to(0xA0).empty()) << note;
    EXPECT_EQ(GetFreq(0), pitch);
  }
}

TEST_F(RadPlayTest, EmptyNoteIgnoresTheInstrumentField) {
  start_tune(one_pattern(1, {{0, {{0, 0, inst_effect_byte(2, music::cmSetVol), 20}}}}));
  tick_once();
  EXPECT_EQ(writes_of(), (std::vector<RegWrite>{{0x43, 63 - 20}}));
}

// --- the stored tune ------------------------------------------------------------------

TEST_F(RadPlayTest, StoredTunePlaysItsOrderListAndWraps) {
  ASSERT_FALSE(play_ticks(std::vector<uint8_t>(music::ADLIBRAD.begin(), music::ADLIBRAD.end())));
  EXPECT_EQ(state().Speed, 6);
  EXPECT_EQ(state().OrderSize, 5);
  std::vector<uint16_t> orders = {state().OrderPos};
  for (int tick = 0; tick < 5 * 64 * 6; ++tick) {
    tick_once();
    if (state().OrderPos != orders.back()) orders.push_back(state().OrderPos);
    for (uint8_t c = 0; c < 9; ++c) ASSERT_LE((state().OldB0[c] >> 2) & 7, 7);
  }
  EXPECT_EQ(orders, (std::vector<uint16_t>{0, 1, 2, 3, 4, 0}));
  EXPECT_TRUE(state().RADPlaying);
}

}  // namespace
}  // namespace music_test
