#include "console/keyinput.h"

#include <gtest/gtest.h>

#include <cmath>

#include "console_fixture.h"
#include "pc/keyboard_controller.h"
#include "pc/mouse.h"
#include "pc/speaker.h"
#include "rtl/system.h"

namespace {

using console::KeyInputVars;
using console_testing::ConsoleTest;

class KeyInputTest : public ConsoleTest {};

TEST_F(KeyInputTest, StartUpFindsTheMouseAndSetsDefaults) {
  EXPECT_TRUE(KeyInputVars->Moused);
  EXPECT_EQ(KeyInputVars->Horiz_Sensitivity, 1);
  EXPECT_EQ(KeyInputVars->Vert_Sensitivity, 1);
  EXPECT_EQ(KeyInputVars->KQVX.Idle_Hook, &console::No_Idle_Hook);
  EXPECT_EQ(KeyInputVars->KQVX.Pressed_Hook, &console::No_Pressed_Hook);
  EXPECT_FALSE(KeyInputVars->KQVX.Click);
}

struct KeyCase {
  const char* script;
  uint8_t code;
  bool extended;
};

class TypedKeys : public KeyInputTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(TypedKeys, GiveOneCode) {
  const auto codes = get_keys(GetParam().script, 1);
  ASSERT_EQ(codes.size(), 1u);
  EXPECT_EQ(codes[0], GetParam().code);
  EXPECT_EQ(KeyInputVars->Extended, GetParam().extended);
}

INSTANTIATE_TEST_SUITE_P(
    Keyboard, TypedKeys,
    ::testing::Values(KeyCase{"<Enter>", 13, false}, KeyCase{"<Esc>", 27, false},
                      KeyCase{"a", 'a', false}, KeyCase{"G", 'G', false},
                      KeyCase{"<Space>", ' ', false}, KeyCase{"<Up>", 0xC8, true},
                      KeyCase{"<Down>", 0xD0, true}, KeyCase{"<Left>", 0xCB, true},
                      KeyCase{"<Right>", 0xCD, true}, KeyCase{"<Home>", 0xC7, true},
                      KeyCase{"<End>", 0xCF, true}, KeyCase{"<PgUp>", 0xC9, true},
                      KeyCase{"<PgDn>", 0xD1, true}, KeyCase{"<F1>", 0xBB, true},
                      KeyCase{"<F10>", 0xC4, true}, KeyCase{"<Ins>", 0xD2, true},
                      // The BIOS's plain read leaves out F11 and F12 (scan codes
                      // 85h, 86h), which older keyboards did not have.
                      KeyCase{"<F11> x", 'x', false}, KeyCase{"<F12> x", 'x', false}));

struct ScanCase {
  uint8_t scan;
  int code;  // -1: swallowed
};

class ExtendedScanCodes : public KeyInputTest, public ::testing::WithParamInterface<ScanCase> {};

// Each extended key is followed by "x": a swallowed one leaves "x" as the
// first code.
TEST_P(ExtendedScanCodes, MapIntoTheUpperHalfOrAreSwallowed) {
  type_entry(uint16_t(GetParam().scan << 8));
  type_entry('x');
  const auto codes = get_keys("", 1);
  ASSERT_EQ(codes.size(), 1u);
  EXPECT_EQ(codes[0], GetParam().code < 0 ? 'x' : GetParam().code);
}

// The edges of every mapped range, and codes just outside them.
INSTANTIATE_TEST_SUITE_P(
    RangeEdges, ExtendedScanCodes,
    ::testing::Values(ScanCase{0x0E, -1}, ScanCase{0x0F, 0x8F}, ScanCase{0x10, 0x90},
                      ScanCase{0x19, 0x99}, ScanCase{0x1A, -1}, ScanCase{0x1D, -1},
                      ScanCase{0x1E, 0x9E}, ScanCase{0x26, 0xA6}, ScanCase{0x27, -1},
                      ScanCase{0x2B, -1}, ScanCase{0x2C, 0xAC}, ScanCase{0x32, 0xB2},
                      ScanCase{0x33, -1}, ScanCase{0x36, -1}, ScanCase{0x3A, -1},
                      ScanCase{0x3B, 0xBB}, ScanCase{0x44, 0xC4}, ScanCase{0x45, -1},
                      ScanCase{0x46, -1}, ScanCase{0x47, 0xC7}, ScanCase{0x49, 0xC9},
                      ScanCase{0x4A, -1}, ScanCase{0x4B, 0xCB}, ScanCase{0x4C, -1},
                      ScanCase{0x4D, 0xCD}, ScanCase{0x4E, -1}, ScanCase{0x4F, 0xCF},
                      ScanCase{0x7F, 0xFF}, ScanCase{0x80, 0x86}, ScanCase{0x84, 0x8A},
                      // Above 84h the BIOS's plain read skips the entry before GetKey sees it.
                      ScanCase{0x8C, -1}, ScanCase{0x8D, -1}, ScanCase{0xFF, -1}));

// Alt-comma, typed on the keyboard, arrives as scan code 33h: swallowed,
// and GetKey goes on to the next key.
TEST_F(KeyInputTest, AltCommaIsSwallowedAndGetKeyWaitsOn) {
  const uint64_t now = m().clock.now();
  for (uint8_t b : {0x38, 0x33, 0xB3, 0xB8}) m().keyboard.queue(b, now);
  const auto codes = get_keys("<Down>", 1);
  ASSERT_EQ(codes.size(), 1u);
  EXPECT_EQ(codes[0], 0xD0);
}

TEST_F(KeyInputTest, CentredMouseAtRestReadsColumn39Row12AndGivesNothing) {
  keys("<wait 1>");  // the driver waits for a change when there is none
  console::Button b = console::BothB;
  int16_t x = 0, y = 0;
  run_to_end([&] {
    console::Move_Mouse(40, 13);
    console::Get_Mouse_Action(b, x, y);
  });
  EXPECT_EQ(b, console::NoB);
  EXPECT_EQ(x, 39);
  EXPECT_EQ(y, 12);
  // A second of the mouse at rest, then a key: the key is the first code.
  const auto codes = get_keys("<wait 1> q", 2);
  EXPECT_EQ(codes, std::vector<uint8_t>{'q'});
}

struct MouseCase {
  const char* script;
  uint8_t code;
};

class MouseActions : public KeyInputTest, public ::testing::WithParamInterface<MouseCase> {};

// After centring the pointer sits at column 39, row 12; with sensitivity 1
// a move counts from two cells beyond the centre (40, 13).
TEST_P(MouseActions, GiveTheirCodes) {
  const auto codes = get_keys(GetParam().script, 1);
  ASSERT_EQ(codes.size(), 1u);
  EXPECT_EQ(codes[0], GetParam().code);
  EXPECT_TRUE(KeyInputVars->Extended);
}

INSTANTIATE_TEST_SUITE_P(
    Mouse, MouseActions,
    ::testing::Values(MouseCase{"<click left>", 0x85}, MouseCase{"<click right>", 0x84},
                      MouseCase{"<mouse 0 3>", 0x81}, MouseCase{"<mouse 0 -1>", 0x80},
                      MouseCase{"<mouse 3 0>", 0x83}, MouseCase{"<mouse -1 0>", 0x82},
                      MouseCase{"<mouse 2 -4>", 0x80},
                      MouseCase{"<mouse 0 2> <mouse 2 0> <mouse 1 0>", 0x83}));

TEST_F(KeyInputTest, SmallMovesGiveNothing) {
  const auto codes = get_keys("<mouse 0 2> <mouse 2 0> <mouse -2 0> <mouse 0 -2> <mouse 0 2> k", 2);
  EXPECT_EQ(codes, std::vector<uint8_t>{'k'});
}

// A click's press is drained: the next call waits for new input.
TEST_F(KeyInputTest, ClickIsCountedOnce) {
  EXPECT_EQ(get_keys("<click left> <wait 0.5> z", 2), (std::vector<uint8_t>{0x85, 'z'}));
  EXPECT_EQ(get_keys("<click right> <wait 0.5> z", 2), (std::vector<uint8_t>{0x84, 'z'}));
}

TEST_F(KeyInputTest, MovementWithAClickReplacesTheButtonCode) {
  m().mouse.set_button(0, true);
  m().mouse.move(0, 3 * 8);
  EXPECT_EQ(get_keys("", 1), std::vector<uint8_t>{0x81});
  m().mouse.set_button(0, false);
  m().mouse.set_button(1, true);
  m().mouse.move(-2 * 8, 0);
  EXPECT_EQ(get_keys("", 1), std::vector<uint8_t>{0x82});
}

TEST_F(KeyInputTest, BothButtonsGiveNoButtonCode) {
  m().mouse.set_button(0, true);
  m().mouse.set_button(1, true);
  EXPECT_EQ(get_keys("<wait 0.3> j", 1), std::vector<uint8_t>{'j'});
}

// A key that waits while the mouse gives a code stays for the next call.
TEST_F(KeyInputTest, KeyWaitingBehindAMouseCodeComesNext) {
  type_entry(0x1E61);  // "a"
  m().mouse.move(0, 3 * 8);
  EXPECT_EQ(get_keys("", 2), (std::vector<uint8_t>{0x81, 'a'}));
}

int idle_calls = 0;
void count_idle() { ++idle_calls; }
void swap_to_b(uint8_t& ch) {
  if (ch == 'a') ch = 'b';
}

TEST_F(KeyInputTest, HooksRunWhileWaitingAndMayChangeTheKey) {
  idle_calls = 0;
  KeyInputVars->KQVX.Idle_Hook = count_idle;
  KeyInputVars->KQVX.Pressed_Hook = swap_to_b;
  EXPECT_EQ(get_keys("<wait 0.2> a c", 2), (std::vector<uint8_t>{'b', 'c'}));
  EXPECT_GT(idle_calls, 1);
  console::Default_Settings();
  EXPECT_EQ(get_keys("a", 1), std::vector<uint8_t>{'a'});
}

TEST_F(KeyInputTest, ClickSoundsAfterEachKeyboardKey) {
  KeyInputVars->KQVX.Click = true;
  EXPECT_EQ(get_keys("a", 1), std::vector<uint8_t>{'a'});
  // Sound(1000), Sound(50), 5 ms, NoSound: the speaker is left off at 50 Hz.
  EXPECT_FALSE(m().speaker.sounding());
  EXPECT_NEAR(m().speaker.frequency_hz(), 50.0, 0.5);
}

TEST_F(KeyInputTest, NoClickWithoutTheSetting) {
  EXPECT_EQ(get_keys("a", 1), std::vector<uint8_t>{'a'});
  EXPECT_GT(std::abs(m().speaker.frequency_hz() - 50.0), 0.5);
}

class NoMouse : public ConsoleTest {
 protected:
  NoMouse() : ConsoleTest(pc::MachineConfig{.mouse = false}) {}
};

TEST_F(NoMouse, OnlyTheKeyboardIsRead) {
  EXPECT_FALSE(KeyInputVars->Moused);
  EXPECT_FALSE(console::Mouse_Installed());
  EXPECT_EQ(KeyInputVars->Horiz_Sensitivity, 0);
  EXPECT_EQ(KeyInputVars->Vert_Sensitivity, 0);
  EXPECT_EQ(get_keys("<mouse 0 5> <click left> <wait 0.3> <Up>", 1), std::vector<uint8_t>{0xC8});
}

}  // namespace
