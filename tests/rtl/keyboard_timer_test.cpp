// The machine as a BIOS-era program sees it: the keyboard path through
// int 09h and the int 15h intercept, the console's keys, the timer rates.

#include <vector>

#include "pc/bios_data.h"
#include "program_fixture.h"
#include "rtl/crt.h"
#include "rtl/system.h"

namespace {

using testing_support::ProgramTest;

class KeyboardPathTest : public ProgramTest {};

// Scan codes the int 15h hook saw, and which of them it dropped.
std::vector<uint8_t> seen;
// Each test sets this before its keys run; the hook compares AL with it.
uint8_t drop_code;
pc::FarPtr old_int15;

TEST_F(KeyboardPathTest, AnInterceptThatClearsTheCarryDropsTheCode) {
  seen.clear();
  drop_code = 0x1E;  // 'a'
  old_int15 = rtl::GetIntVec(0x15);
  // Functions other than 4Fh go straight to the old handler. A 4Fh code is recorded before the
  // drop test, so a dropped code still shows in seen.
  rtl::SetIntVec(0x15, rtl::install_handler("test int 15h", [](pc::Registers& r) {
                   if (r.ah() != 0x4F) return rtl::chain_to(old_int15, r);
                   seen.push_back(r.al());
                   if (r.al() == drop_code) r.set_carry(false);
                 }));
  keys("a b");
  EXPECT_EQ(rtl::ReadKey(), 'b');                             // 'a' never reached the buffer
  // 0x9E is 0x1E with the release bit 0x80 added. The list stops at 0x30 because ReadKey returns
  // on the press of 'b', before its release has come through.
  EXPECT_EQ(seen, (std::vector<uint8_t>{0x1E, 0x9E, 0x30}));  // releases reach the hook too
}

TEST_F(KeyboardPathTest, ExtendedKeysReadAsZeroThenTheScanCode) {
  keys("<Up> <F1> <PgDn> x");
  const std::vector<std::pair<char, char>> expected{{0, 0x48}, {0, 0x3B}, {0, 0x51}};
  for (auto [zero, scan] : expected) {
    EXPECT_EQ(rtl::ReadKey(), zero);
    EXPECT_EQ(rtl::ReadKey(), scan);
  }
  // Reading 'x' next proves that each extended key left exactly two reads behind.
  EXPECT_EQ(rtl::ReadKey(), 'x');
}

TEST_F(KeyboardPathTest, ShiftedCharactersAndEnterAndEsc) {
  keys("A ! <Enter> <Esc> <lt>");
  for (char c : std::string("A!\r\x1b<")) EXPECT_EQ(rtl::ReadKey(), c);
}

TEST_F(KeyboardPathTest, KeyPressedConsumesNothing) {
  keys("q");
  // The body is empty, so the key can only arrive through the KeyPressed calls themselves.
  while (!rtl::KeyPressed()) {
  }
  EXPECT_TRUE(rtl::KeyPressed());
  EXPECT_EQ(rtl::ReadKey(), 'q');
}

int exit_calls;
TEST_F(KeyboardPathTest, CtrlBreakEndsTheProgramWith255ThroughTheExitChain) {
  exit_calls = 0;
  rtl::ExitProc = [] { ++exit_calls; };
  keys("<Ctrl-Break>");
  // The loop has no exit of its own, so run_to_end returns only because the break ends the
  // program.
  const auto ending = run_to_end([] {
    for (;;) rtl::ReadKey();
  });
  EXPECT_TRUE(ending.ended);
  EXPECT_EQ(ending.exit_code, 255);
  EXPECT_EQ(exit_calls, 1);
}

TEST_F(KeyboardPathTest, TheScriptRunningOutStopsAWaitingProgram) {
  keys("z");
  // The first ReadKey takes 'z'; the second waits with nothing left in the script.
  const auto ending = run_to_end([] {
    for (;;) rtl::ReadKey();
  });
  EXPECT_TRUE(ending.script_ran_out);
}

class TimerTest : public ProgramTest {};

uint32_t irq0_count;
uint32_t accumulator;
pc::FarPtr old_int08;

// 0x36 selects channel 0 with the low byte first, so the order of the two writes matters: 23861 is
// 0x5D35 and goes out as 0x35, then 0x5D.
void program_pit(uint16_t divisor) {
  rtl::port_out(0x43, 0x36);
  rtl::port_out(0x40, uint8_t(divisor));
  rtl::port_out(0x40, uint8_t(divisor >> 8));
}

TEST_F(TimerTest, Divisor23861Raises50InterruptsASecondAndChainingKeepsTheBiosRate) {
  irq0_count = 0;
  accumulator = 0;
  old_int08 = rtl::GetIntVec(0x08);
  rtl::SetIntVec(0x08, rtl::install_handler("test int 08h", [](pc::Registers& r) {
                   ++irq0_count;
                   // Chain at the standard rate: whenever the accumulated divisors pass 65536.
                   accumulator += 23861;
                   if (accumulator >= 65536) {
                     // Subtracting keeps the remainder, where zeroing would slow the BIOS clock:
                     // the third interrupt reaches 71583, chains, and carries 6047 on.
                     accumulator -= 65536;
                     rtl::chain_to(old_int08, r);
                   } else {
                     // Without chaining, the handler must itself send the end of interrupt, or the
                     // controller holds back further timer interrupts.
                     rtl::port_out(0x20, 0x20);
                   }
                 }));
  const uint32_t ticks_before = m().memory.read32(pc::bda::kTimerTicks);
  program_pit(23861);
  rtl::Delay(10000);
  // 1193182 / 23861 = 50.006 interrupts per second.
  EXPECT_NEAR(irq0_count, 500, 1);
  const uint32_t bios_ticks = m().memory.read32(pc::bda::kTimerTicks) - ticks_before;
  EXPECT_NEAR(bios_ticks, 182, 1);  // 18.2065 per second
}

TEST_F(TimerTest, TheBiosTickCountsTheTimeOfDay) {
  const uint32_t before = m().memory.read32(pc::bda::kTimerTicks);
  // 12:00:00 in virtual time: half a day of ticks.
  EXPECT_NEAR(before, pc::bda::kTicksPerDay / 2, 1);
  rtl::Delay(5000);
  // 5 seconds at 18.2065 ticks are 91.03.
  EXPECT_NEAR(m().memory.read32(pc::bda::kTimerTicks) - before, 91, 1);
  pc::Registers r;
  // DOS function 2Ch returns the hour in CH, the minute in CL and the second in DH.
  r.ax = 0x2C00;
  rtl::MsDos(r);
  EXPECT_EQ(r.ch(), 12);
  EXPECT_EQ(r.cl(), 0);
  EXPECT_EQ(r.dh(), 5);
}

TEST_F(TimerTest, VerticalRetraceComesSeventyTimesASecond) {
  int retraces = 0;
  bool in_retrace = false;
  const uint64_t end = m().clock.now() + pc::Clock::kTicksPerSecond;
  while (m().clock.now() < end) {
    const bool v = rtl::port_in(0x3DA) & 0x08;
    // Only the change into retrace counts, so many polls within one retrace add one.
    if (v && !in_retrace) ++retraces;
    in_retrace = v;
  }
  EXPECT_NEAR(retraces, 70, 1);
}

}  // namespace
