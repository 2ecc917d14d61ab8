// The RAD sequencer on small modules built here: parsing, line timing, the
// order list with its jumps and wrap, every effect tick by tick, and the
// limits a module from outside may break.
#include "music/radplay.h"

#include <gtest/gtest.h>

#include <string>

#include "music/adlib.h"
#include "music/adlibrad_data.h"
#include "music_fixture.h"

namespace music_test {
namespace {

using music::GetFreq;

// Instrument 1: carrier level 0 (full volume), key-scale bits 0.
const std::array<uint8_t, 11> kInst1 = {0x01, 0x02, 0x00, 0x3F, 0xF1, 0xF2, 0x11, 0x12, 0x0C, 0, 0};
// Instrument 2: distinct bytes, carrier level $14 (volume 43).
const std::array<uint8_t, 11> kInst2 = {0x21, 0x22, 0x14, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 1, 2};

uint16_t Pitch(int block, int note) {
  return uint16_t(block * 344 + music::NoteFreq[note - 1] - 342);
}

class RadPlayTest : public MusicTest {
 protected:
  ModuleSpec Spec(uint8_t speed, std::vector<Line> pattern0) {
    ModuleSpec spec;
    spec.speed = speed;
    spec.instruments = {{1, kInst1}, {2, kInst2}};
    spec.patterns[0] = std::move(pattern0);
    return spec;
  }
  void Start(const ModuleSpec& spec) {
    ASSERT_FALSE(Play(BuildModule(spec))) << music::RejectionText();
    ClearLog();
  }
  // The channel's pitch after each of `ticks` ticks.
  std::vector<uint16_t> PitchPerTick(uint8_t channel, int ticks) {
    std::vector<uint16_t> out;
    for (int i = 0; i < ticks; ++i) {
      Tick();
      out.push_back(GetFreq(channel));
    }
    return out;
  }
  // The carrier attenuation of the channel after each of `ticks` ticks.
  std::vector<int> AttenuationPerTick(uint8_t channel, int ticks) {
    std::vector<int> out;
    for (int i = 0; i < ticks; ++i) {
      Tick();
      out.push_back(S().Old43[channel] & 63);
    }
    return out;
  }
  bool KeyedOn(uint8_t channel) { return S().OldB0[channel] & 0x20; }
  // Ticks until the channel is keyed on (1-based), or 0 within `limit`.
  int TicksUntilKeyOn(uint8_t channel, int limit) {
    for (int i = 1; i <= limit; ++i) {
      Tick();
      if (KeyedOn(channel)) return i;
    }
    return 0;
  }
};

Entry Note(uint8_t channel, int block, int note, int instrument = 0, int effect = 0,
           uint8_t param = 0) {
  return {channel, NoteByte(block, note, instrument), InstEffect(instrument, effect), param};
}
Entry Effect(uint8_t channel, int effect, uint8_t param) {
  return {channel, 0, InstEffect(0, effect), param};
}

// --- starting a module -----------------------------------------------------------

struct RejectCase {
  std::string name;
  std::vector<uint8_t> module;
  std::string reason;  // part of RejectionText()
};

std::vector<uint8_t> Valid() {
  ModuleSpec spec;
  spec.instruments = {{3, kInst1}};
  spec.patterns[0] = {{0, {Note(0, 4, 1, 3)}}};
  return BuildModule(spec);
}
std::vector<uint8_t> With(std::vector<uint8_t> m, size_t at, uint8_t v) {
  m[at] = v;
  return m;
}
std::vector<uint8_t> Header(uint8_t flags, std::vector<uint8_t> rest) {
  std::vector<uint8_t> m = {'R', 'A', 'D', ' ', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, flags};
  for (uint8_t b : rest) m.push_back(b);
  return m;
}
std::vector<uint8_t> Order(std::vector<uint8_t> entries) {
  ModuleSpec spec;
  spec.order = std::move(entries);
  return BuildModule(spec);
}

class RejectTest : public RadPlayTest, public ::testing::WithParamInterface<RejectCase> {};

TEST_P(RejectTest, ReturnsTrueStaysStoppedAndLeavesTheChipSilencedAndSetUp) {
  S().InstPtrs[3] = 1234;
  EXPECT_TRUE(Play(GetParam().module));
  EXPECT_NE(std::string(music::RejectionText()).find(GetParam().reason), std::string::npos)
      << music::RejectionText();
  EXPECT_FALSE(S().RADPlaying);
  EXPECT_EQ(S().InstPtrs[3], 1234);
  EXPECT_EQ(m().opl2.reg(0x01), 0x20);
  EXPECT_EQ(WritesTo(0x08), std::vector<uint8_t>{0});
  EXPECT_EQ(WritesTo(0xBD), (std::vector<uint8_t>{0, 0}));  // StopRAD, then the set-up
  ClearLog();
  Tick(20);
  EXPECT_TRUE(Writes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Modules, RejectTest,
    ::testing::Values(RejectCase{"Signature", With(Valid(), 3, '!'), "signature"},
                      RejectCase{"Version", With(Valid(), 16, 0x11), "version"},
                      RejectCase{"Empty", {}, "signature"},
                      RejectCase{"OnlySignature", {'R', 'A', 'D', ' '}, "cut off: the module ends before its version byte (byte 16)"},
                      RejectCase{"CutBeforeTheVersion", {'R', 'A', 'D', ' ', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                                 "cut off: the module ends before its version byte (byte 16)"},
                      RejectCase{"CutBeforeTheFlags", {'R', 'A', 'D', ' ', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10},
                                 "cut off: the module ends before its flags byte (byte 17)"},
                      RejectCase{"DescriptionWithoutEnd", Header(0x86, {'a', 'b'}), "description"},
                      RejectCase{"InstrumentCutShort", Header(6, {1, 2, 3, 4}), "instrument"},
                      RejectCase{"NoEndOfInstruments", Header(6, {}), "instrument list"},
                      RejectCase{"EmptyOrderList", Header(6, {0, 0}), "order list is empty"},
                      RejectCase{"NoPatternTable", Header(6, {0, 1, 0, 0, 0}), "pattern table"},
                      RejectCase{"FirstEntryJumpsToItself", Order({0x80, 0}), "jump"},
                      RejectCase{"JumpLoop", Order({0x81, 0x80}), "jump"},
                      RejectCase{"JumpOutside", Order({0x85, 0}), "jump"},
                      // Loops and jumps out that order 0 never leads to are refused
                      // all the same: play reaches them after the first pattern.
                      RejectCase{"LaterEntryJumpsToItself", Order({0, 0x81}), "jump"},
                      RejectCase{"LaterJumpOutside", Order({0, 0x89}), "jump"},
                      RejectCase{"LaterJumpLoop", Order({0, 1, 0x83, 0x82}), "jump"}),
    [](const auto& info) { return info.param.name; });

TEST_F(RadPlayTest, InstrumentListFollowsTheDescription) {
  struct Case {
    bool flag;
    std::string text;
    uint16_t first_instrument;  // position of instrument 1's bytes
  };
  for (const Case& k : {Case{false, "", 19}, Case{true, "", 20}, Case{true, "Hi\x01there", 28}}) {
    ModuleSpec spec = Spec(6, {});
    spec.description_flag = k.flag;
    spec.description = k.text;
    Start(spec);
    EXPECT_EQ(S().InstPtrs[1], k.first_instrument) << k.text;
    EXPECT_EQ(S().InstPtrs[2], k.first_instrument + 12);
    EXPECT_EQ(S().Speed, 6);
  }
}

TEST_F(RadPlayTest, InstrumentsNumberedAbove31AreSkipped) {
  ModuleSpec spec = Spec(6, {});
  spec.instruments = {{40, kInst2}, {255, kInst2}, {5, kInst1}};
  Start(spec);
  EXPECT_EQ(S().InstPtrs[5], 18 + 12 + 12 + 1);
  for (int i = 1; i <= 31; ++i) {
    if (i != 5) {
      EXPECT_EQ(S().InstPtrs[size_t(i)], 0) << i;
    }
  }
}

TEST_F(RadPlayTest, RestartKeepsInstrumentsTheNewModuleDoesNotDefine) {
  Start(Spec(6, {}));
  const uint16_t second = S().InstPtrs[2];
  ModuleSpec only_one = Spec(6, {});
  only_one.instruments = {{1, kInst2}};
  Start(only_one);
  EXPECT_EQ(S().InstPtrs[1], 19);
  EXPECT_EQ(S().InstPtrs[2], second);
}

// --- lines and the order list ------------------------------------------------------

TEST_F(RadPlayTest, FirstTickPlaysLineZeroAndLinesLastSpeedTicks) {
  Start(Spec(3, {{0, {Note(0, 4, 10, 1)}}, {1, {Note(1, 4, 1, 1)}}}));
  Tick();
  EXPECT_EQ(Writes().back(), (RegWrite{0xB0, 0x20 | 4 << 2 | 611 >> 8}));
  EXPECT_EQ(GetFreq(0), Pitch(4, 10));
  EXPECT_EQ(TicksUntilKeyOn(1, 10), 3);
}

TEST_F(RadPlayTest, NoteStartIsKeyOffInstrumentThenA0ThenB0) {
  Start(Spec(6, {{0, {Note(2, 3, 12, 2)}}}));
  Tick();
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
  EXPECT_EQ(Writes(), expected);
}

TEST_F(RadPlayTest, InstrumentBitFourComesFromTheNoteByte) {
  ModuleSpec spec = Spec(6, {{0, {Note(0, 4, 1, 17)}}});
  spec.instruments.push_back({17, kInst2});
  Start(spec);
  Tick();
  EXPECT_EQ(S().Old43[0], kInst2[2]);
}

TEST_F(RadPlayTest, OrderListWrapsToTheStart) {
  ModuleSpec spec = Spec(1, {{0, {Note(0, 4, 1)}}});
  spec.order = {0, 1};
  spec.patterns[1] = {{0, {Note(1, 4, 1)}}};
  Start(spec);
  std::vector<uint16_t> orders;
  for (int i = 0; i < 3 * 64; ++i) {
    Tick();
    if (S().Line == 0) orders.push_back(S().OrderPos);
  }
  EXPECT_EQ(orders, (std::vector<uint16_t>{1, 0, 1}));
}

TEST_F(RadPlayTest, OneEntryRepeatsItsPattern) {
  Start(Spec(1, {{0, {Note(0, 4, 1)}}, {1, {{0, NoteByte(0, 15), 0}}}}));
  EXPECT_EQ(TicksUntilKeyOn(0, 1), 1);
  Tick();
  EXPECT_FALSE(KeyedOn(0));
  EXPECT_EQ(TicksUntilKeyOn(0, 100), 63);
  EXPECT_EQ(S().OrderPos, 0);
}

TEST_F(RadPlayTest, JumpEntriesAreFollowedFirstAndChained) {
  ModuleSpec spec = Spec(1, {});
  spec.order = {0x82, 0, 0x83, 1, 0x80};
  spec.patterns[1] = {{0, {Note(3, 4, 1)}}};
  Start(spec);
  EXPECT_EQ(S().OrderPos, 3);
  EXPECT_EQ(TicksUntilKeyOn(3, 1), 1);
  Tick(63);  // entry 4 jumps to 0, which jumps to 2, which jumps to 3
  EXPECT_EQ(S().OrderPos, 3);
  EXPECT_EQ(S().Line, 0);
  EXPECT_TRUE(S().RADPlaying);
}

// A jump entry anywhere in the list that reaches a pattern is accepted,
// also one that order 0 does not lead to.
TEST_F(RadPlayTest, JumpsFromEveryPositionThatReachAPatternAreAccepted) {
  ModuleSpec spec = Spec(1, {{0, {Note(0, 4, 1, 1)}}});
  spec.order = {0, 0x83, 0x80, 1};
  Start(spec);
  EXPECT_TRUE(S().RADPlaying);
  EXPECT_EQ(S().OrderPos, 0);
}

TEST_F(RadPlayTest, MissingPatternsAndNumbersAbove31PlayAsSilence) {
  ModuleSpec spec = Spec(1, {{0, {Note(0, 4, 1)}}});
  spec.order = {40, 7, 0};
  Start(spec);
  EXPECT_EQ(S().PatternPos, 0);
  ClearLog();
  Tick(128);
  EXPECT_TRUE(Writes().empty());
  EXPECT_EQ(S().OrderPos, 2);
  EXPECT_EQ(TicksUntilKeyOn(0, 1), 1);
}

TEST_F(RadPlayTest, PatternEndingBelowLine63IsSilentToTheEnd) {
  ModuleSpec spec = Spec(1, {{0, {Note(0, 4, 1)}}, {10, {Note(1, 4, 1)}}});
  spec.order = {0, 1};
  spec.patterns[1] = {{0, {Note(2, 4, 1)}}};
  Start(spec);
  Tick(11);
  EXPECT_EQ(S().PatternPos, 0);
  ClearLog();
  Tick(53);
  EXPECT_TRUE(Writes().empty());
  EXPECT_EQ(S().OrderPos, 1);
  EXPECT_EQ(TicksUntilKeyOn(2, 1), 1);
}

TEST_F(RadPlayTest, ChannelsAbove8AreSkipped) {
  Start(Spec(1, {{0, {Note(12, 4, 1, 1), Note(1, 4, 1)}}}));
  Tick();
  for (const RegWrite& w : Writes()) EXPECT_NE(w.reg, 0xBC);
  EXPECT_TRUE(KeyedOn(1));
}

TEST_F(RadPlayTest, LineRecordCutOffByTheModuleEndEndsThePattern) {
  std::vector<uint8_t> module =
      BuildModule(Spec(1, {{0, {Note(0, 4, 1), Note(1, 4, 1, 1, 12, 40)}}}));
  module.resize(module.size() - 2);  // the second entry loses its last bytes
  ASSERT_FALSE(Play(module));
  Tick();
  EXPECT_TRUE(KeyedOn(0));
  EXPECT_FALSE(KeyedOn(1));
  EXPECT_EQ(S().PatternPos, 0);
  Tick(200);
  EXPECT_TRUE(S().RADPlaying);
}

// --- cmJumpToLine -------------------------------------------------------------------

class JumpToLineTest : public RadPlayTest {
 protected:
  // Pattern 0 jumps on line 0 (channel 0), pattern 1 has lines 2 and 5.
  void Start(uint8_t speed, uint8_t line) {
    ModuleSpec spec = Spec(
        speed, {{0, {Effect(0, music::cmJumpToLine, line), Note(4, 4, 1)}}, {1, {Note(1, 4, 1)}}});
    spec.order = {0, 1};
    spec.patterns[1] = {{2, {Note(2, 4, 1)}}, {5, {Note(3, 4, 1)}}};
    RadPlayTest::Start(spec);
  }
};

TEST_F(JumpToLineTest, JumpsToTheNextEntrysLineAndItsLineLastsOneTickLonger) {
  Start(2, 5);
  Tick();
  EXPECT_EQ(S().OrderPos, 1);
  EXPECT_EQ(S().Line, 5);
  EXPECT_FALSE(KeyedOn(4));  // entries after the jump are not played
  EXPECT_EQ(TicksUntilKeyOn(3, 10), 3);
  EXPECT_FALSE(KeyedOn(2));
}

TEST_F(JumpToLineTest, LineNotStoredPlaysFromTheNextStoredLine) {
  Start(1, 3);
  Tick();
  EXPECT_EQ(S().Line, 3);
  EXPECT_EQ(TicksUntilKeyOn(3, 10), 4);  // one extra tick, then lines 3, 4, 5
  EXPECT_FALSE(KeyedOn(2));
}

TEST_F(JumpToLineTest, JumpPastEveryStoredLineLeavesThePatternSilent) {
  Start(1, 9);
  Tick();
  EXPECT_EQ(S().PatternPos, 0);
  EXPECT_EQ(TicksUntilKeyOn(3, 60), 0);
}

TEST_F(JumpToLineTest, Parameter64OrMoreIsIgnored) {
  Start(1, 64);
  Tick();
  EXPECT_EQ(S().OrderPos, 0);
  EXPECT_EQ(S().Line, 1);
  EXPECT_TRUE(KeyedOn(4));
  EXPECT_EQ(TicksUntilKeyOn(1, 1), 1);  // line 1 of the same pattern follows
}

// --- effects -------------------------------------------------------------------

TEST_F(RadPlayTest, PortamentoMovesSpeedMinusOneStepsPerLine) {
  const uint16_t p = Pitch(4, 10);
  Start(Spec(4, {{0,
                  {Note(0, 4, 10, 1, music::cmPortamentoUp, 10),
                   Note(1, 4, 10, 1, music::cmPortamentoDwn, 7)}}}));
  std::vector<uint16_t> down;
  std::vector<uint16_t> up;
  for (int i = 0; i < 6; ++i) {
    Tick();
    up.push_back(GetFreq(0));
    down.push_back(GetFreq(1));
  }
  EXPECT_EQ(up, (std::vector<uint16_t>{p, uint16_t(p + 10), uint16_t(p + 20), uint16_t(p + 30),
                                       uint16_t(p + 30), uint16_t(p + 30)}));
  EXPECT_EQ(down, (std::vector<uint16_t>{p, uint16_t(p - 7), uint16_t(p - 14), uint16_t(p - 21),
                                         uint16_t(p - 21), uint16_t(p - 21)}));
  EXPECT_TRUE(KeyedOn(0));
}

TEST_F(RadPlayTest, PortamentoStopsAtTheEndsOfTheScale) {
  Start(Spec(5, {{0,
                  {Note(0, 7, 11, 1, music::cmPortamentoUp, 20),
                   Note(1, 0, 1, 1, music::cmPortamentoDwn, 10)}}}));
  EXPECT_EQ(PitchPerTick(0, 5), (std::vector<uint16_t>{2713, 2733, 2752, 2752, 2752}));
  EXPECT_EQ(S().OldB0[0] & 0x1F, 7 << 2 | 686 >> 8);  // block 7, F-number 686
  EXPECT_EQ(S().OldA0[0], 686 & 0xFF);
  Start(Spec(5, {{0, {Note(1, 0, 1, 1, music::cmPortamentoDwn, 10)}}}));
  EXPECT_EQ(PitchPerTick(1, 5), (std::vector<uint16_t>{21, 11, 1, 0, 0}));
  EXPECT_EQ(S().OldB0[1] & 0x1C, 0);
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
  Start(Spec(4, {{0, {Note(0, 4, 1, 1, music::cmSetVol, k.start_volume)}},
                 {1, {Effect(0, music::cmVolSlide, k.param)}}}));
  Tick(4);
  ClearLog();
  EXPECT_EQ(AttenuationPerTick(0, 4), k.attenuation);
  if (k.param == 50) {
    EXPECT_TRUE(Writes().empty());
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
  Start(Spec(1,
             {{0, {Note(0, 4, 1, 1, music::cmSetVol, 64), Note(1, 4, 1, 1, music::cmSetVol, 0)}}}));
  Tick();
  EXPECT_EQ(S().Old43[0] & 63, 0);
  EXPECT_EQ(S().Old43[1] & 63, 63);
  EXPECT_EQ(m().opl2.reg(0x43 + 1), 63);
}

class ToneSlideTest : public RadPlayTest {
 protected:
  // Line 0 starts block 4 note 1 on channel 0; line 1 holds `target`.
  void Start(Entry target, uint8_t speed = 5) {
    RadPlayTest::Start(Spec(speed, {{0, {Note(0, 4, 1, 1)}}, {1, {target}}}));
    Tick(speed);
    ClearLog();
  }
};

TEST_F(ToneSlideTest, OvershootingStepEndsExactlyOnTheTarget) {
  const uint16_t from = Pitch(4, 1), to = Pitch(4, 2);  // 22 apart
  Start(Note(0, 4, 2, 0, music::cmToneSlide, 8));
  EXPECT_EQ(PitchPerTick(0, 5),
            (std::vector<uint16_t>{from, uint16_t(from + 8), uint16_t(from + 16), to, to}));
  EXPECT_EQ(S().ToneSlide[0], 0);
  EXPECT_TRUE(KeyedOn(0));
  EXPECT_EQ(WritesTo(0xB0).size(), 3u);  // no key-off, no new note
}

// The lowest and the highest note of every octave as a slide's target: the
// slide ends on the note's pitch, octave * 344 + F-number - 342, the top
// note of octave 7 (2752) included.
TEST_F(ToneSlideTest, EndsOnTheLowestAndHighestNoteOfEveryOctave) {
  for (int block = 0; block <= 7; ++block) {
    for (int note : {1, 12}) {
      SCOPED_TRACE(testing::Message() << "block " << block << " note " << note);
      Start(Note(0, block, note, 0, music::cmToneSlide, 127), 20);
      Tick();  // the line holding the target
      const uint16_t target = Pitch(block, note);
      EXPECT_EQ(S().ToneSlideFreqL[0] | S().ToneSlideFreqH[0] << 8, target);
      Tick(19);
      EXPECT_EQ(GetFreq(0), target);
      EXPECT_EQ(S().ToneSlide[0], 0);
    }
  }
  EXPECT_EQ(Pitch(7, 12), 2752);
}

TEST_F(ToneSlideTest, SlidesDownAndContinuesOnLinesWithoutNote) {
  RadPlayTest::Start(Spec(3, {{0, {Note(0, 4, 9, 1)}},
                              {1, {Note(0, 4, 1, 0, music::cmToneSlide, 100)}},
                              {2, {Effect(0, music::cmToneSlide, 0)}}}));
  const uint16_t from = Pitch(4, 9), to = Pitch(4, 1);  // 181 apart
  EXPECT_EQ(PitchPerTick(0, 9),
            (std::vector<uint16_t>{from, from, from, from, uint16_t(from - 100),
                                   uint16_t(from - 200), uint16_t(from - 200), to, to}));
}

TEST_F(ToneSlideTest, NoteOutside1To12ChangesNothing) {
  for (int note : {0, 13, 14, 15}) {
    Start(Note(0, 5, note, 2, music::cmToneSlide, 9));
    Tick(4);
    EXPECT_TRUE(Writes().empty()) << note;
    EXPECT_EQ(S().ToneSlide[0], 0);
    EXPECT_EQ(S().ToneSlideSpeed[0], 0);
  }
}

TEST_F(ToneSlideTest, ToneVolSlideWithANoteStartsItThenSlidesToTheEarlierTarget) {
  RadPlayTest::Start(Spec(3, {{0, {Note(0, 4, 1, 1)}},
                              {1, {Note(0, 4, 5, 0, music::cmToneSlide, 10)}},
                              {2, {Note(0, 4, 3, 0, music::cmToneVolSlide, 2)}}}));
  const uint16_t target = Pitch(4, 5), start = Pitch(4, 3);
  Tick(6);
  EXPECT_EQ(PitchPerTick(0, 3),
            (std::vector<uint16_t>{start, uint16_t(start + 10), uint16_t(start + 20)}));
  EXPECT_LT(start + 20, target);
  EXPECT_EQ(S().Old43[0] & 63, 4);
}

TEST_F(RadPlayTest, SetSpeedZeroMakesLinesLast256Ticks) {
  Start(Spec(6,
             {{0, {Effect(0, music::cmSetSpeed, 0)}}, {1, {Note(1, 4, 1)}}, {2, {Note(2, 4, 1)}}}));
  EXPECT_EQ(TicksUntilKeyOn(1, 1000), 257);
  EXPECT_EQ(TicksUntilKeyOn(2, 1000), 256);
}

TEST_F(RadPlayTest, SetSpeedRulesTheLineThatHoldsIt) {
  Start(Spec(6, {{0, {Effect(0, music::cmSetSpeed, 2)}}, {1, {Note(1, 4, 1)}}}));
  EXPECT_EQ(TicksUntilKeyOn(1, 10), 3);
}

TEST_F(RadPlayTest, SlidesLastUntilTheNextLineTick) {
  Start(Spec(3, {{0, {Note(0, 4, 1, 1, music::cmPortamentoUp, 5)}}, {1, {Note(1, 4, 1)}}}));
  const std::vector<uint16_t> p = PitchPerTick(0, 6);
  EXPECT_EQ(p[5], p[2]);
  EXPECT_EQ(S().PortSlide[0], 0);
}

TEST_F(RadPlayTest, KeyOffWithInstrumentLoadsItAndStaysOff) {
  Start(Spec(1, {{0, {Note(0, 4, 1, 1)}}, {1, {{0, NoteByte(0, 15), InstEffect(2, 0)}}}}));
  Tick();
  ClearLog();
  Tick();
  EXPECT_FALSE(KeyedOn(0));
  EXPECT_EQ(Writes().front(), (RegWrite{0xB0, uint8_t(S().OldB0[0])}));
  EXPECT_EQ(WritesTo(0x20), std::vector<uint8_t>{kInst2[1]});
  EXPECT_TRUE(WritesTo(0xA0).empty());
  EXPECT_EQ(WritesTo(0xB0).size(), 1u);
}

TEST_F(RadPlayTest, NoteFields0And13And14KeyOffLoadTheInstrumentAndStartNoPitch) {
  for (int note : {0, 13, 14}) {
    Start(Spec(1, {{0, {Note(0, 4, 1, 1)}}, {1, {{0, NoteByte(5, note), InstEffect(2, 0)}}}}));
    Tick();
    const uint16_t pitch = GetFreq(0);
    ClearLog();
    Tick();
    EXPECT_FALSE(KeyedOn(0)) << note;
    EXPECT_EQ(WritesTo(0x20), std::vector<uint8_t>{kInst2[1]}) << note;
    EXPECT_TRUE(WritesTo(0xA0).empty()) << note;
    EXPECT_EQ(GetFreq(0), pitch);
  }
}

TEST_F(RadPlayTest, EmptyNoteIgnoresTheInstrumentField) {
  Start(Spec(1, {{0, {{0, 0, InstEffect(2, music::cmSetVol), 20}}}}));
  Tick();
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{0x43, 63 - 20}}));
}

// --- the stored tune ------------------------------------------------------------------

TEST_F(RadPlayTest, StoredTunePlaysItsOrderListAndWraps) {
  ASSERT_FALSE(Play(std::vector<uint8_t>(music::ADLIBRAD.begin(), music::ADLIBRAD.end())));
  EXPECT_EQ(S().Speed, 6);
  EXPECT_EQ(S().OrderSize, 5);
  std::vector<uint16_t> orders = {S().OrderPos};
  for (int tick = 0; tick < 5 * 64 * 6; ++tick) {
    Tick();
    if (S().OrderPos != orders.back()) orders.push_back(S().OrderPos);
    for (uint8_t c = 0; c < 9; ++c) ASSERT_LE((S().OldB0[c] >> 2) & 7, 7);
  }
  EXPECT_EQ(orders, (std::vector<uint16_t>{0, 1, 2, 3, 4, 0}));
  EXPECT_TRUE(S().RADPlaying);
}

}  // namespace
}  // namespace music_test
