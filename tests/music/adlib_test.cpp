// The OPL2 register layer against a recording of the port traffic: the
// write protocol, instrument byte order, the pitch scale, volume and
// silencing.
#include "music/adlib.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "music/radplay.h"
#include "music_fixture.h"
#include "pc/opl2.h"

namespace music_test {
namespace {

using music::GetFreq;
using music::SetFreq;

class AdlibTest : public MusicTest {};

TEST_F(AdlibTest, RegisterWriteIsIndexSixStatusReadsDataTwentyTwoStatusReads) {
  music::Adlib(0xB3, 0x2A);
  std::vector<std::string> seen, expected = {"out 388h B3"};
  for (int i = 0; i < 6; ++i) expected.push_back("in 388h");
  expected.push_back("out 389h 2A");
  for (int i = 0; i < 22; ++i) expected.push_back("in 388h");
  char text[32];
  for (const PortAccess& a : log()) {
    if (a.is_write)
      std::snprintf(text, sizeof text, "out %Xh %02X", a.port, a.value);
    else
      std::snprintf(text, sizeof text, "in %Xh", a.port);
    seen.push_back(text);
  }
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(m().opl2.reg(0xB3), 0x2A);
}

TEST_F(AdlibTest, AdlibPortMovesBothPorts) {
  state().AdlibPort = 0x220;
  music::Adlib(0x20, 1);
  ASSERT_EQ(log().size(), 30u);
  EXPECT_EQ(log()[0], (PortAccess{0x220, 0x20, true}));
  EXPECT_EQ(log()[7], (PortAccess{0x221, 0x01, true}));
}

// Instrument bytes 0..10 are $B0..$BA so that every write shows which byte it took.
class LoadInstTest : public AdlibTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    ModuleSpec spec;
    spec.instruments = {{7, {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA}}};
    ASSERT_FALSE(play_ticks(build_module(spec)));
    clear_log();
  }
};

TEST_P(LoadInstTest, WritesModulatorThenCarrierPerGroupThenWaveformsAndFeedback) {
  const uint8_t c = uint8_t(GetParam());
  const uint8_t op = uint8_t(music::ChannelOffs[c] - 0x20);
  music::LoadInst(c, 7);
  const std::vector<RegWrite> expected = {
      {uint8_t(0x20 + op), 0xB1}, {uint8_t(0x23 + op), 0xB0}, {uint8_t(0x40 + op), 0xB3},
      {uint8_t(0x43 + op), 0xB2}, {uint8_t(0x60 + op), 0xB5}, {uint8_t(0x63 + op), 0xB4},
      {uint8_t(0x80 + op), 0xB7}, {uint8_t(0x83 + op), 0xB6}, {uint8_t(0xE0 + op), 0xBA},
      {uint8_t(0xE3 + op), 0xB9}, {uint8_t(0xC0 + c), 0xB8}};
  EXPECT_EQ(writes_of(), expected);
  EXPECT_EQ(state().Old43[c], 0xB2);
}

INSTANTIATE_TEST_SUITE_P(Channels, LoadInstTest, ::testing::Values(0, 4, 5, 8),
                         [](const ::testing::TestParamInfo<int>& channel) {
                           return "Channel" + std::to_string(channel.param);
                         });

TEST_F(LoadInstTest, UndefinedInstrumentWritesNothing) {
  state().Old43[2] = 0x55;
  music::LoadInst(2, 8);
  music::LoadInst(2, 31);
  EXPECT_TRUE(log().empty());
  EXPECT_EQ(state().Old43[2], 0x55);
}

// An instrument defined by an earlier, longer module points past the end of
// the one now playing: nothing is read from outside it.
TEST_F(LoadInstTest, InstrumentLeftOverFromALongerModuleIsNotReadPastTheEnd) {
  state().InstPtrs[9] = 5000;
  music::LoadInst(1, 9);
  EXPECT_TRUE(writes_of().empty());
}

struct FreqCase {
  uint8_t b0, a0;          // shadows before
  uint16_t pitch;          // GetFreq
  uint8_t new_b0, new_a0;  // what SetFreq(GetFreq) writes
};

class FreqRoundTrip : public AdlibTest, public ::testing::WithParamInterface<FreqCase> {};

TEST_P(FreqRoundTrip, GetThenSetWritesB0ThenA0) {
  const FreqCase& k = GetParam();
  state().OldB0[3] = k.b0;
  state().OldA0[3] = k.a0;
  EXPECT_EQ(GetFreq(3), k.pitch);
  SetFreq(3, GetFreq(3));
  EXPECT_EQ(writes_of(), (std::vector<RegWrite>{{0xB3, k.new_b0}, {0xA3, k.new_a0}}));
  EXPECT_EQ(state().OldB0[3], k.new_b0);
  EXPECT_EQ(state().OldA0[3], k.new_a0);
}

// B0 = key-on | block << 2 | F-number >> 8.
INSTANTIATE_TEST_SUITE_P(
    Pitches, FreqRoundTrip,
    ::testing::Values(
        FreqCase{0x00 | 0 << 2 | 1, 0x56, 0, 0x01, 0x56},              // block 0, F 342
        FreqCase{0x20 | 3 << 2 | 2, 0xAD, 3 * 344 + 343, 0x2E, 0xAD},  // block 3, F 685
        FreqCase{0x20 | 4 << 2 | 2, 0x41, 4 * 344 + 235, 0x32, 0x41},  // block 4, F 577
        // F-number 686 (note 12) comes back as F 342 of the next block
        FreqCase{0x20 | 4 << 2 | 2, 0xAE, 5 * 344, 0x20 | 5 << 2 | 1, 0x56},
        FreqCase{0x00 | 0 << 2 | 2, 0xAE, 344, 1 << 2 | 1, 0x56}));

TEST_F(AdlibTest, ExactMultiplesOf344AreF342OfTheirBlock) {
  for (uint16_t block = 0; block < 8; ++block) {
    clear_log();
    SetFreq(0, uint16_t(block * 344));
    EXPECT_EQ(writes_of(), (std::vector<RegWrite>{{0xB0, uint8_t(block << 2 | 1)}, {0xA0, 0x56}}))
        << "block " << block;
    EXPECT_EQ(GetFreq(0), block * 344);
  }
}

TEST_F(AdlibTest, SetFreqCarriesKeyOnAndUpperBitsFromTheShadow) {
  state().OldB0[1] = 0x20 | 2 << 2;
  SetFreq(1, 100);
  state().OldB0[2] = 2 << 2 | 3;
  SetFreq(2, 100);
  EXPECT_EQ(writes_to(0xB1), std::vector<uint8_t>{0x21});  // keyed on: stays on
  EXPECT_EQ(writes_to(0xB2), std::vector<uint8_t>{0x01});  // keyed off: stays off
}

// 2752, the top note of octave 7, is block 7 with F-number 686 (block 8
// would land on the key-on bit); higher pitches play as it.
TEST_F(AdlibTest, TopNoteIsBlockSevenAndHigherPitchesPlayAsIt) {
  for (uint16_t pitch : {uint16_t(2752), uint16_t(2753), uint16_t(3000)}) {
    clear_log();
    SetFreq(0, pitch);
    EXPECT_EQ(writes_of(), (std::vector<RegWrite>{{0xB0, 7 << 2 | 2}, {0xA0, 0xAE}})) << pitch;
    EXPECT_EQ(GetFreq(0), 2752);
  }
  // The clamp is the pitch of the chip's top note as its registers hold it.
  state().OldA0[1] = 0xAE;
  state().OldB0[1] = 7 << 2 | 2;
  EXPECT_EQ(GetFreq(1), music::kTopPitch);
  SetFreq(0, 2751);
  EXPECT_EQ(GetFreq(0), 2751);
  SetFreq(0, 2408);  // a multiple of 344: F-number 342 of block 7
  EXPECT_EQ(state().OldB0[0] & 0x1F, 7 << 2 | 1);
  EXPECT_EQ(state().OldA0[0], 342 & 0xFF);
}

TEST_F(AdlibTest, SetVolumeWritesCarrierAttenuationKeepingKeyScaleLevel) {
  struct Case {
    uint8_t volume, attenuation;
  };
  for (const Case k : {Case{0, 63}, Case{1, 62}, Case{63, 0}, Case{64, 0}, Case{255, 0}}) {
    clear_log();
    state().Old43[6] = 0x80 | 0x15;
    music::SetVolume(6, k.volume);
    const uint8_t expected = uint8_t(0x80 | k.attenuation);
    EXPECT_EQ(writes_of(), (std::vector<RegWrite>{{0x40 + 0x10 + 3, expected}})) << int(k.volume);
    EXPECT_EQ(state().Old43[6], expected);
  }
}

TEST_F(AdlibTest, StopRADZeroesTwentyToF5AndKeepsShadowsAndSetup) {
  ModuleSpec spec;
  spec.instruments = {{1, {0x21, 0x21, 0x10, 0x10, 0xF0, 0xF0, 0x44, 0x44, 0x0E, 0, 0}}};
  spec.patterns[0] = {{0,
                       {{0, note_byte(4, 10, 1), inst_effect_byte(1, 0)},
                        {5, note_byte(3, 1, 1), inst_effect_byte(1, 0)}}}};
  ASSERT_FALSE(play_ticks(build_module(spec)));
  tick_once();
  const auto b0 = state().OldB0, a0 = state().OldA0, l43 = state().Old43;
  ASSERT_TRUE(b0[0] & 0x20);
  ASSERT_TRUE(b0[5] & 0x20);
  clear_log();
  music::StopRAD();
  std::vector<RegWrite> expected;
  for (int r = 0x20; r <= 0xF5; ++r) expected.push_back({uint8_t(r), 0});
  EXPECT_EQ(writes_of(), expected);
  EXPECT_EQ(expected.size(), 214u);
  for (int r = 0x20; r <= 0xF5; ++r) EXPECT_EQ(m().opl2.reg(uint8_t(r)), 0) << std::hex << r;
  EXPECT_EQ(m().opl2.reg(0x01), 0x20);
  EXPECT_FALSE(state().RADPlaying);
  EXPECT_EQ(state().OldB0, b0);
  EXPECT_EQ(state().OldA0, a0);
  EXPECT_EQ(state().Old43, l43);
}

}  // namespace
}  // namespace music_test
