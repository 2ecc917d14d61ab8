// The idle screen saver on a fresh machine in virtual time: when it blanks,
// how the message moves and what it shows, the restore on a key, the exit
// and Ctrl-Break paths, and the guard against console and DOS calls in
// progress.

#include "saver/scrnsavr.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "pc/bios_data.h"
#include "pc/keyboard_controller.h"
#include "pc/vga.h"
#include "rtl/crt.h"
#include "rtl/system.h"
#include "support/program_fixture.h"

namespace {

using testing_support::ProgramTest;

// Two idle minutes after 09:03:00 the clock shows 9:05, which the message
// writes as "9:5".
constexpr uint32_t kStartOfDay = 9 * 3600 + 3 * 60;
constexpr uint16_t kCursorPosition = 0x0409;  // row 4, column 9 (0-based)
constexpr uint16_t kCursorShape = 0x0B0C;     // scan lines 11 to 12
constexpr uint32_t kSeed = 0x2468ACE1;
constexpr int kTicksToBlank = 2185;  // TimeOut 2184: the first tick past it
constexpr int kTicksPerMove = 19;    // Delay 18: every Delay + 1 ticks
constexpr uint8_t kPressA = 0x1E, kReleaseA = 0x9E;

pc::MachineConfig nine_oh_three() {
  pc::MachineConfig c;
  c.virtual_start_seconds = kStartOfDay;
  return c;
}

struct Cursor {
  uint16_t position;  // from the BIOS data area, row high byte
  uint16_t shape;
  uint16_t crtc_location;  // as the CRT controller has it
  bool operator==(const Cursor&) const = default;
};

// One DispMsg seen from the tick after it: the page it left, the seed it
// drew from and the time of day it read.
struct Redraw {
  int tick;
  std::vector<uint8_t> page;
  uint32_t seed_before;
  uint32_t centiseconds;
  uint8_t cursor_start;
};

using Vectors = std::array<pc::FarPtr, 3>;  // 15h, 1Ch, 23h

bool previous_exit_ran = false;
Vectors vectors_at_previous_exit{};

class ScrnsavrTest : public ProgramTest {
 protected:
  ScrnsavrTest() : ProgramTest(nine_oh_three()) {}

  // Probes go in before the saver so that they are the handlers it passes
  // on to: the tick probe sees every tick after the saver has acted on it.
  void SetUp() override {
    draw_pattern();
    set_cursor(kCursorPosition, kCursorShape);
    original_ = page();
    original_cursor_ = read_cursor();
    rtl::RandSeed = seed_ = kSeed;
    rtl::SetIntVec(0x1C,
                   rtl::install_handler("test tick probe", [this](pc::Registers&) { on_tick(); }));
    const pc::FarPtr runtime_break = rtl::GetIntVec(0x23);
    rtl::SetIntVec(
        0x23, rtl::install_handler("test break probe", [this, runtime_break](pc::Registers& r) {
          vectors_at_break_ = current_vectors();
          rtl::chain_to(runtime_break, r);
        }));
    previous_exit_ran = false;
    rtl::ExitProc = [] {
      previous_exit_ran = true;
      vectors_at_previous_exit = {rtl::machine().cpu.vector(0x15), rtl::machine().cpu.vector(0x1C),
                                  rtl::machine().cpu.vector(0x23)};
    };
    vectors_before_ = current_vectors();
    saver::init_scrnsavr();
    saver::SetTimeOut(120);
    saver::SetDelay(1);
  }

  void on_tick() {
    ++ticks_;
    if (page() == original_) last_untouched_tick_ = ticks_;
    if (rtl::RandSeed != seed_) {
      redraws_.push_back(
          {ticks_, page(), seed_, m().time_of_day_centiseconds(), m().vga.cursor_start()});
      seed_ = rtl::RandSeed;
    }
    if (auto it = inject_.find(ticks_); it != inject_.end()) {
      for (uint8_t code : it->second) m().keyboard.queue(code, m().clock.now());
    }
  }

  void draw_pattern() {
    for (uint32_t i = 0; i < 2000; ++i) {
      m().memory.write16(0xB8000 + i * 2, uint16_t(uint8_t(i * 7 + 1) << 8 | ('A' + i % 26)));
    }
  }

  void set_cursor(uint16_t position, uint16_t shape) {
    pc::Registers r;
    r.ax = 0x0200;
    r.dx = position;
    rtl::Intr(0x10, r);
    r.ax = 0x0100;
    r.cx = shape;
    rtl::Intr(0x10, r);
  }

  Cursor read_cursor() {
    const pc::Memory& mem = m().memory;
    return {uint16_t(mem.read8(pc::bda::kCursorPos + 1) << 8 | mem.read8(pc::bda::kCursorPos)),
            uint16_t(mem.read8(pc::bda::kCursorStart) << 8 | mem.read8(pc::bda::kCursorEnd)),
            m().vga.cursor_location()};
  }

  Vectors current_vectors() {
    return {m().cpu.vector(0x15), m().cpu.vector(0x1C), m().cpu.vector(0x23)};
  }

  // The main line idles in a KeyPressed/ReadKey loop, as a menu does,
  // until `ticks` user ticks have passed; the key script only waits.
  void run_ticks(int ticks) {
    // The longest wait a script may have; the loop ends long before it.
    keys("<wait 86400>");
    const auto e = run_to_end([&] {
      while (ticks_ < ticks) {
        if (rtl::KeyPressed()) rtl::ReadKey();
      }
    });
    ASSERT_FALSE(e.ended);
    ASSERT_FALSE(e.script_ran_out);
  }

  int first_blank_tick() const { return redraws_.empty() ? 0 : redraws_.front().tick; }

  std::vector<uint8_t> original_;
  Cursor original_cursor_{};
  Vectors vectors_before_{};
  Vectors vectors_at_break_{};
  uint32_t seed_ = 0;
  int ticks_ = 0;
  int last_untouched_tick_ = 0;
  std::vector<Redraw> redraws_;
  std::map<int, std::vector<uint8_t>> inject_;  // tick -> scan codes arriving right after it
};

std::string text_at(const std::vector<uint8_t>& page, int col, int row, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i)
    s.push_back(char(page[size_t((row - 1) * 160 + (col - 1 + int(i)) * 2)]));
  return s;
}

// --- when it blanks ----------------------------------------------------------------

struct BlankCase {
  const char* name;
  std::map<int, std::vector<uint8_t>> codes;  // tick -> scan codes after it
  int blank_tick;
};

void PrintTo(const BlankCase& c, std::ostream* os) { *os << c.name; }

class BlankTiming : public ScrnsavrTest, public ::testing::WithParamInterface<BlankCase> {};

TEST_P(BlankTiming, BlanksOnTheFirstTickPastTheTimeOutAfterTheLastScanCode) {
  inject_ = GetParam().codes;
  run_ticks(GetParam().blank_tick + 1);
  EXPECT_EQ(last_untouched_tick_, GetParam().blank_tick - 1);
  EXPECT_EQ(first_blank_tick(), GetParam().blank_tick);
}

INSTANTIATE_TEST_SUITE_P(
    Scrnsavr, BlankTiming,
    ::testing::Values(
        BlankCase{"NoKey", {}, kTicksToBlank},
        BlankCase{"PressAlone", {{1000, {kPressA}}}, 1000 + kTicksToBlank},
        BlankCase{
            "PressThenRelease", {{1000, {kPressA}}, {1500, {kReleaseA}}}, 1500 + kTicksToBlank},
        BlankCase{"PressOnTheLastIdleTick", {{2184, {kPressA}}}, 2184 + kTicksToBlank}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScrnsavrTiming, SecondsRoundToTheNearestTick) {
  struct Case {
    int16_t seconds, ticks;
  };
  // 18.2 ticks a second; 7 s is 127.4 and 3 s is 54.6.
  for (const Case c :
       {Case{120, 2184}, Case{1, 18}, Case{15, 273}, Case{7, 127}, Case{3, 55}, Case{0, 0}}) {
    saver::SetTimeOut(c.seconds);
    saver::SetDelay(c.seconds);
    EXPECT_EQ(saver::ScrnsavrVars->TimeOut, c.ticks) << c.seconds << " s";
    EXPECT_EQ(saver::ScrnsavrVars->Delay, c.ticks) << c.seconds << " s";
  }
}

// The start-up step alone, on a fresh run-time.
class ScrnsavrStartUp : public ProgramTest {};

TEST_F(ScrnsavrStartUp, TimingIsTwoMinutesAndFifteenSeconds) {
  saver::init_scrnsavr();
  EXPECT_EQ(saver::ScrnsavrVars->TimeOut, 2184);
  EXPECT_EQ(saver::ScrnsavrVars->Delay, 273);
}

// --- the message ---------------------------------------------------------------------

// Every move: the name at the place the generator gives (x first, 1..62;
// then y, 1..22) in light red, the time line under it in dark grey with the
// hour and minute the clock had, everything else blank on black.
void expect_message(const Redraw& r) {
  const uint32_t saved = rtl::RandSeed;
  rtl::RandSeed = r.seed_before;
  const int x = rtl::Random(62) + 1;
  const int y = rtl::Random(22) + 1;
  rtl::RandSeed = saved;
  const std::string time = "Time : " + std::to_string(r.centiseconds / 360000) + ":" +
                           std::to_string(r.centiseconds / 6000 % 60);
  SCOPED_TRACE("redraw at tick " + std::to_string(r.tick));
  ASSERT_LE(x + 11, 73);
  ASSERT_LE(y + 1, 23);
  EXPECT_EQ(text_at(r.page, x, y, 12), "VELMaR 'ZiNE");
  EXPECT_EQ(text_at(r.page, x, y + 1, time.size()), time);
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      const size_t at = size_t((row - 1) * 160 + (col - 1) * 2);
      const bool name = row == y && col >= x && col < x + 12;
      const bool clock = row == y + 1 && col >= x && col < x + int(time.size());
      if (name) {
        EXPECT_EQ(r.page[at + 1], 0x0C) << col << "," << row;
      } else if (clock) {
        EXPECT_EQ(r.page[at + 1], 0x08) << col << "," << row;
      } else {
        EXPECT_EQ(r.page[at], ' ') << col << "," << row;
        EXPECT_EQ(r.page[at + 1] & 0x70, 0) << col << "," << row;
      }
    }
  }
  EXPECT_TRUE(r.cursor_start & 0x20) << "cursor hidden";
}

TEST_F(ScrnsavrTest, MessageMovesEveryNineteenTicksWithTheTimeUnderTheName) {
  constexpr int kMoves = 40;
  run_ticks(kTicksToBlank + kMoves * kTicksPerMove + kTicksPerMove - 1);
  ASSERT_EQ(redraws_.size(), size_t(kMoves + 1));
  for (int k = 0; k <= kMoves; ++k) {
    EXPECT_EQ(redraws_[size_t(k)].tick, kTicksToBlank + k * kTicksPerMove);
    expect_message(redraws_[size_t(k)]);
  }
  const Redraw& first = redraws_.front();
  bool found = false;
  for (int y = 1; y <= 24 && !found; ++y)
    found = text_at(first.page, 1, y, 80).find("Time : 9:5") != std::string::npos;
  EXPECT_TRUE(found) << "09:05 written without padding";
}

TEST_F(ScrnsavrTest, InASmallWindowTheMessageStaysInsideAndTheWholePageComesBack) {
  rtl::Window(21, 6, 60, 15);
  keys("<wait 125> a <wait 1>");
  const auto e = run_to_end([] {
    while (true) rtl::ReadKey();
  });
  EXPECT_TRUE(e.script_ran_out);
  ASSERT_FALSE(redraws_.empty());
  const std::vector<uint8_t>& shown = redraws_.front().page;
  int name_cells = 0;
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      const size_t at = size_t((row - 1) * 160 + (col - 1) * 2);
      const bool inside = col >= 21 && col <= 60 && row >= 6 && row <= 15;
      if (inside) name_cells += shown[at + 1] == 0x0C;
      if (!inside) {
        EXPECT_TRUE(shown[at] == original_[at] && shown[at + 1] == original_[at + 1])
            << col << "," << row;
      }
    }
  }
  EXPECT_EQ(name_cells, 12) << "the whole name inside the window";
  EXPECT_EQ(page(), original_);
}

// --- waking up -------------------------------------------------------------------------

TEST_F(ScrnsavrTest, KeyRestoresPageAndCursorAndIsNotTyped) {
  keys("<wait 125> a b <wait 1>");
  std::string typed;
  const auto e = run_to_end([&] {
    while (true) typed += rtl::ReadKey();
  });
  EXPECT_TRUE(e.script_ran_out);
  ASSERT_FALSE(redraws_.empty()) << "the saver never showed";
  EXPECT_EQ(typed, "b");
  EXPECT_EQ(page(), original_);
  EXPECT_EQ(read_cursor(), original_cursor_);
  EXPECT_EQ(rtl::TextAttr, 0x08);
  EXPECT_FALSE(saver::ScrnsavrVars->Waiting);
}

TEST_F(ScrnsavrTest, AfterARestoreTheCountStartsAgain) {
  inject_ = {{kTicksToBlank + 5, {kPressA}}};
  run_ticks(2 * kTicksToBlank + 10);
  ASSERT_EQ(first_blank_tick(), kTicksToBlank);
  int second_blank = 0;
  for (const Redraw& r : redraws_) {
    if (r.tick > kTicksToBlank + 5) {
      second_blank = r.tick;
      break;
    }
  }
  EXPECT_EQ(second_blank, kTicksToBlank + 5 + kTicksToBlank);
}

// A Delay longer than the time-out does not blank a second time over the
// message: the page a key brings back is still the real one.
TEST_F(ScrnsavrTest, DelayPastTheTimeOutNeverSavesTheMessageOverThePage) {
  saver::SetTimeOut(1);  // 18 ticks
  saver::SetDelay(2);    // 36 ticks
  inject_ = {{19 + 40, {kPressA}}};
  run_ticks(19 + 41);
  ASSERT_EQ(first_blank_tick(), 19);
  EXPECT_EQ(page(), original_);
  EXPECT_EQ(read_cursor(), original_cursor_);
}

// --- the end of the run --------------------------------------------------------------

TEST_F(ScrnsavrTest, CtrlBreakWhileIdleEndsWith255AndGivesTheVectorsBack) {
  keys("<wait 5> <Ctrl-Break>");
  const auto e = run_to_end([] {
    while (true) rtl::ReadKey();
  });
  EXPECT_TRUE(e.ended);
  EXPECT_EQ(e.exit_code, 255);
  EXPECT_EQ(vectors_at_break_, vectors_before_) << "back before the old handler runs";
  EXPECT_EQ(current_vectors(), vectors_before_);
  EXPECT_TRUE(previous_exit_ran);
}

TEST_F(ScrnsavrTest, ExitChainGivesTheVectorsBackThenGoesOn) {
  ASSERT_NE(current_vectors(), vectors_before_);
  const auto e = run_to_end([] { rtl::Halt(0); });
  EXPECT_TRUE(e.ended);
  EXPECT_EQ(e.exit_code, 0);
  EXPECT_TRUE(previous_exit_ran);
  EXPECT_EQ(vectors_at_previous_exit, vectors_before_);
}

TEST_F(ScrnsavrStartUp, VideoMemoryFollowsTheEquipmentWord) {
  struct Case {
    uint16_t equipment;
    uint16_t segment;
  };
  for (const Case c :
       {Case{0x0020, 0xB800}, Case{0x0030, 0xB000}, Case{0x0000, 0xB800}, Case{0x0010, 0xB000}}) {
    m().memory.write16(pc::bda::kEquipment, c.equipment);
    saver::init_scrnsavr();
    EXPECT_EQ(saver::ScrnsavrVars->VideoMem, (pc::FarPtr{0, c.segment})) << std::hex << c.equipment;
  }
}

// --- the guard against calls in progress ----------------------------------------------

// Ticks that fall due while the main line is inside a console or DOS call
// are counted, but the saver blanks only at the first tick outside it. A
// port access is no such call: there it blanks at once.
struct GuardCase {
  const char* name;
  std::function<void()> call;
  bool deferred;
};

void PrintTo(const GuardCase& c, std::ostream* os) { *os << c.name; }

class GuardedCalls : public ScrnsavrTest, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(GuardedCalls, TimeOutInsideACallBlanksAtTheFirstTickAfterIt) {
  saver::SetTimeOut(1);  // 18 ticks
  // Time passes with no service point, so every tick falls due at the
  // call's first one.
  m().clock.advance_to(m().clock.now() + pc::Clock::from_ms(1500));
  const auto e = run_to_end(GetParam().call);
  ASSERT_FALSE(e.ended);
  const int ticks_in_call = ticks_;
  ASSERT_GT(ticks_in_call, 19);
  if (!GetParam().deferred) {
    EXPECT_EQ(first_blank_tick(), 19);
    return;
  }
  EXPECT_EQ(first_blank_tick(), 0);
  run_ticks(ticks_in_call + 1);
  EXPECT_EQ(first_blank_tick(), ticks_in_call + 1);
}

INSTANTIATE_TEST_SUITE_P(Scrnsavr, GuardedCalls,
                         ::testing::Values(GuardCase{"Write", [] { rtl::Write("x"); }, true},
                                           GuardCase{"ClrEol", [] { rtl::ClrEol(); }, true},
                                           GuardCase{"GotoXY", [] { rtl::GotoXY(5, 5); }, true},
                                           GuardCase{"WhereX", [] { rtl::WhereX(); }, true},
                                           GuardCase{"DosTime",
                                                     [] {
                                                       pc::Registers r;
                                                       r.ax = 0x2C00;
                                                       rtl::MsDos(r);
                                                     },
                                                     true},
                                           GuardCase{"PortRead", [] { rtl::port_in(0x61); },
                                                     false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A Write that waits inside (the bell sounds for 200 ms) keeps its output
// and its cursor: the blank comes after it, and the restore brings back the
// page with the whole text and the cursor where the Write left it.
TEST_F(ScrnsavrTest, WriteThatWaitsInsideKeepsItsOutputAndCursor) {
  saver::SetTimeOut(1);
  keys("<wait 3> a");
  int blanks_during_write = -1;
  std::vector<uint8_t> after_write;
  const auto e = run_to_end([&] {
    rtl::GotoXY(1, 1);
    rtl::Write("x\a\a\a\a\a\a\a\a\a\ay");  // two seconds of bells: 36 ticks
    blanks_during_write = int(redraws_.size());
    after_write = page();
    while (true) rtl::ReadKey();
  });
  EXPECT_TRUE(e.script_ran_out);
  EXPECT_EQ(blanks_during_write, 0);
  EXPECT_EQ(text_at(after_write, 1, 1, 3), "xyC");
  ASSERT_FALSE(redraws_.empty()) << "the saver never showed";
  EXPECT_EQ(text_at(page(), 1, 1, 3), "xyC");
  EXPECT_EQ(read_cursor().position, 0x0002);
}

// A key that wakes the saver while the main line is inside a console call
// is dropped at once, but the page and cursor go back as that call returns,
// not in the middle of it: the call's own cursor update cannot undo them.
TEST_F(ScrnsavrTest, KeyInsideACallRestoresWhenTheCallReturns) {
  saver::SetTimeOut(1);
  run_ticks(20);
  ASSERT_TRUE(saver::ScrnsavrVars->Waiting);
  int ticks_inside = 0;
  bool waiting_after_key = true;
  const auto e = run_to_end([&] {
    m().keyboard.queue(kPressA, m().clock.now() + pc::Clock::from_ms(100));
    const int before = ticks_;
    rtl::Write("\a\a\a\a");  // 800 ms inside the call
    waiting_after_key = saver::ScrnsavrVars->Waiting;
    ticks_inside = ticks_ - before;
  });
  ASSERT_FALSE(e.ended);
  EXPECT_GT(ticks_inside, 5) << "ticks passed inside the call";
  EXPECT_FALSE(waiting_after_key);
  EXPECT_EQ(page(), original_);
  EXPECT_EQ(read_cursor(), original_cursor_);
  EXPECT_EQ(m().memory.read16(pc::bda::kKeyHead), m().memory.read16(pc::bda::kKeyTail))
      << "the waking press was typed";
}

}  // namespace
