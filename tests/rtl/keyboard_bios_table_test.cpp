// The keyboard BIOS's buffer entries for each key and shift state, as the
// enhanced functions (10h) and the plain ones (00h) return them.

#include <vector>

#include "pc/bios_data.h"
#include "pc/keyboard_controller.h"
#include "program_fixture.h"
#include "rtl/system.h"

namespace {

using testing_support::ProgramTest;

constexpr uint8_t kShift = 0x02, kCtrl = 0x04, kAlt = 0x08, kNumLock = 0x20, kCapsLock = 0x40;
constexpr uint16_t kSpace = 0x3920;  // the same entry in every state

// One key: its make code (after E0h when grey) and the entries without a
// shift key, with Shift, with Ctrl and with Alt (0: nothing is stored).
struct KeyRow {
  bool grey;
  uint8_t make;
  uint16_t entries[4];
};

// Num Lock is off in these rows; the keypad with it on is checked below.
const KeyRow kRows[] = {
    {false, 0x01, {0x011B, 0x011B, 0x011B, 0x0100}},  // Esc
    {false, 0x02, {0x0231, 0x0221, 0, 0x7800}},       // 1
    {false, 0x03, {0x0332, 0x0340, 0x0300, 0x7900}},  // 2
    {false, 0x07, {0x0736, 0x075E, 0x071E, 0x7D00}},  // 6
    {false, 0x0B, {0x0B30, 0x0B29, 0, 0x8100}},       // 0
    {false, 0x0C, {0x0C2D, 0x0C5F, 0x0C1F, 0x8200}},  // -
    {false, 0x0D, {0x0D3D, 0x0D2B, 0, 0x8300}},       // =
    {false, 0x0E, {0x0E08, 0x0E08, 0x0E7F, 0x0E00}},  // Backspace
    {false, 0x0F, {0x0F09, 0x0F00, 0x9400, 0xA500}},  // Tab
    {false, 0x10, {0x1071, 0x1051, 0x1011, 0x1000}},  // q
    {false, 0x1A, {0x1A5B, 0x1A7B, 0x1A1B, 0x1A00}},  // [
    {false, 0x1B, {0x1B5D, 0x1B7D, 0x1B1D, 0x1B00}},  // ]
    {false, 0x1C, {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00}},  // Enter
    {false, 0x1E, {0x1E61, 0x1E41, 0x1E01, 0x1E00}},  // a
    {false, 0x27, {0x273B, 0x273A, 0, 0x2700}},       // ;
    {false, 0x28, {0x2827, 0x2822, 0, 0x2800}},       // '
    {false, 0x29, {0x2960, 0x297E, 0, 0x2900}},       // `
    {false, 0x2B, {0x2B5C, 0x2B7C, 0x2B1C, 0x2B00}},  // backslash
    {false, 0x32, {0x326D, 0x324D, 0x320D, 0x3200}},  // m
    {false, 0x33, {0x332C, 0x333C, 0, 0x3300}},       // ,
    {false, 0x35, {0x352F, 0x353F, 0, 0x3500}},       // /
    {false, 0x37, {0x372A, 0x372A, 0x9600, 0x3700}},  // keypad *
    {false, 0x39, {0x3920, 0x3920, 0x3920, 0x3920}},  // space
    {false, 0x3B, {0x3B00, 0x5400, 0x5E00, 0x6800}},  // F1
    {false, 0x44, {0x4400, 0x5D00, 0x6700, 0x7100}},  // F10
    {false, 0x57, {0x8500, 0x8700, 0x8900, 0x8B00}},  // F11
    {false, 0x58, {0x8600, 0x8800, 0x8A00, 0x8C00}},  // F12
    {false, 0x47, {0x4700, 0x4737, 0x7700, 0}},       // keypad Home
    {false, 0x48, {0x4800, 0x4838, 0x8D00, 0}},       // keypad Up
    {false, 0x49, {0x4900, 0x4939, 0x8400, 0}},       // keypad PgUp
    {false, 0x4A, {0x4A2D, 0x4A2D, 0x8E00, 0x4A00}},  // keypad -
    {false, 0x4B, {0x4B00, 0x4B34, 0x7300, 0}},       // keypad Left
    {false, 0x4C, {0x4C00, 0x4C35, 0x8F00, 0}},       // keypad 5
    {false, 0x4D, {0x4D00, 0x4D36, 0x7400, 0}},       // keypad Right
    {false, 0x4E, {0x4E2B, 0x4E2B, 0x9000, 0x4E00}},  // keypad +
    {false, 0x4F, {0x4F00, 0x4F31, 0x7500, 0}},       // keypad End
    {false, 0x50, {0x5000, 0x5032, 0x9100, 0}},       // keypad Down
    {false, 0x51, {0x5100, 0x5133, 0x7600, 0}},       // keypad PgDn
    {false, 0x52, {0x5200, 0x5230, 0x9200, 0}},       // keypad Ins
    {false, 0x53, {0x5300, 0x532E, 0x9300, 0}},       // keypad Del
    {true, 0x1C, {0xE00D, 0xE00D, 0xE00A, 0xA600}},   // grey Enter
    {true, 0x35, {0xE02F, 0xE02F, 0x9500, 0xA400}},   // grey /
    {true, 0x47, {0x47E0, 0x47E0, 0x77E0, 0x9700}},   // grey Home
    {true, 0x48, {0x48E0, 0x48E0, 0x8DE0, 0x9800}},   // grey Up
    {true, 0x49, {0x49E0, 0x49E0, 0x84E0, 0x9900}},   // grey PgUp
    {true, 0x4B, {0x4BE0, 0x4BE0, 0x73E0, 0x9B00}},   // grey Left
    {true, 0x4D, {0x4DE0, 0x4DE0, 0x74E0, 0x9D00}},   // grey Right
    {true, 0x4F, {0x4FE0, 0x4FE0, 0x75E0, 0x9F00}},   // grey End
    {true, 0x50, {0x50E0, 0x50E0, 0x91E0, 0xA000}},   // grey Down
    {true, 0x51, {0x51E0, 0x51E0, 0x76E0, 0xA100}},   // grey PgDn
    {true, 0x52, {0x52E0, 0x52E0, 0x92E0, 0xA200}},   // grey Insert
    {true, 0x53, {0x53E0, 0x53E0, 0x93E0, 0xA300}},   // grey Delete
};

constexpr uint8_t kStates[4] = {0, kShift, kCtrl, kAlt};

class KeyboardBiosTable : public ProgramTest {
 protected:
  // Presses and releases the key with the shift state set to `flags`, then
  // the space bar (3920h in every state); returns what int 16h function
  // `fn` gives first, and reads on to the space.
  uint16_t press(uint8_t flags, bool grey, uint8_t make, uint8_t fn) {
    m().memory.write8(pc::bda::kKeyFlags, flags);
    const uint64_t t = m().clock.now();
    std::vector<uint8_t> codes;
    if (grey) codes.push_back(0xE0);
    codes.push_back(make);
    if (grey) codes.push_back(0xE0);
    codes.push_back(uint8_t(make | 0x80));
    codes.push_back(0x39);
    codes.push_back(0xB9);
    for (uint8_t c : codes) m().keyboard.queue(c, t);
    const uint16_t first = read(fn);
    const bool stored_nothing = first == kSpace && !(make == 0x39 && !grey);
    if (!stored_nothing) {
      EXPECT_EQ(read(fn), kSpace);
    }
    return first;
  }
  uint16_t read(uint8_t fn) {
    pc::Registers r;
    r.ax = uint16_t(fn << 8);
    rtl::Intr(0x16, r);
    return r.ax;
  }
};

// The plain functions return the character E0h of a grey key as 00h and the
// scan code E0h of the keypad's Enter and / as 1Ch and 35h, and skip scan
// codes above 84h.
uint16_t plain_entry(uint16_t entry) {
  uint8_t scan = uint8_t(entry >> 8), ch = uint8_t(entry);
  if (scan == 0xE0) return uint16_t((ch == '/' ? 0x35 : 0x1C) << 8 | ch);
  if (scan > 0x84) return kSpace;
  if (ch == 0xE0) ch = 0;
  return uint16_t(scan << 8 | ch);
}

TEST_F(KeyboardBiosTable, EveryKeyInEveryShiftState) {
  for (const KeyRow& k : kRows) {
    for (int state = 0; state < 4; ++state) {
      SCOPED_TRACE(testing::Message()
                   << (k.grey ? "E0 " : "") << std::hex << int(k.make) << " state " << state);
      const uint16_t stored = k.entries[state] != 0 ? k.entries[state] : kSpace;
      EXPECT_EQ(press(kStates[state], k.grey, k.make, 0x10), stored);
      EXPECT_EQ(press(kStates[state], k.grey, k.make, 0x00), plain_entry(stored));
    }
  }
}

TEST_F(KeyboardBiosTable, NumLockAndCapsLockSwapTheFirstTwoColumns) {
  struct Case {
    uint8_t flags, make;
    uint16_t entry;
  } cases[] = {
      {kNumLock, 0x47, 0x4737},  {kNumLock | kShift, 0x47, 0x4700},
      {kNumLock, 0x53, 0x532E},  {kNumLock, 0x4A, 0x4A2D},
      {kNumLock, 0x4E, 0x4E2B},  {kNumLock | kCtrl, 0x48, 0x8D00},
      {kCapsLock, 0x1E, 0x1E41}, {kCapsLock | kShift, 0x1E, 0x1E61},
      {kCapsLock, 0x02, 0x0231}, {kCapsLock | kShift, 0x1A, 0x1A7B},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(c.flags) << " " << int(c.make));
    EXPECT_EQ(press(c.flags, false, c.make, 0x10), c.entry);
  }
  // The grey keys ignore Num Lock.
  EXPECT_EQ(press(kNumLock, true, 0x48, 0x10), 0x48E0);
}

// Function 01h looks past the keys the plain functions skip, and leaves the
// next plain one waiting.
TEST_F(KeyboardBiosTable, PlainPeekSkipsWhatThePlainReadWouldSkip) {
  m().memory.write8(pc::bda::kKeyFlags, kCtrl);
  const uint64_t t = m().clock.now();
  for (uint8_t c : {0xE0, 0x48, 0xE0, 0xC8}) m().keyboard.queue(c, t);  // Ctrl-Up: 8DE0
  m().keyboard.queue(0x4B, t);  // Ctrl-Left on the keypad: 7300
  m().keyboard.queue(0xCB, t);
  pc::Registers r;
  r.ax = 0x0100;
  while (true) {
    rtl::Intr(0x16, r);
    if (!r.zero()) break;
    r.ax = 0x0100;
  }
  EXPECT_EQ(r.ax, 0x7300);
  EXPECT_EQ(read(0x00), 0x7300);
}

}  // namespace
