// The timer drive on the virtual PC: the 50 Hz divisor, chaining the old
// interrupt 08h handler at the BIOS rate, and the exit chain giving the
// vector and the PIT back, also after Ctrl-Break.
#include "music/radtimer.h"

#include <gtest/gtest.h>

#include "music/radplay.h"
#include "music_fixture.h"
#include "pc/bios_data.h"
#include "pc/opl2.h"
#include "pc/pit.h"
#include "rtl/crt.h"

namespace music_test {
namespace {

class RadTimerTest : public MusicTest {
 protected:
  pc::FarPtr vector8() { return m().cpu.vector(0x08); }
  // Puts a counting handler on interrupt 08h (it ends the interrupt itself)
  // to stand for the BIOS's, and returns its address.
  pc::FarPtr install_counter() {
    const pc::FarPtr at = rtl::install_handler("counter", [this](pc::Registers&) {
      ++old_handler_calls_;
      rtl::port_out(0x20, 0x20);
    });
    m().cpu.set_vector(0x08, at);
    return at;
  }
  // `n` timer interrupts taken as INT 08h with interrupts off, so that no
  // hardware tick joins in.
  void soft_ticks(int n) {
    rtl::disable_interrupts();
    pc::Registers r;
    for (int i = 0; i < n; ++i) rtl::Intr(0x08, r);
    m().cpu.sti();
  }
  int old_handler_calls_ = 0;
};

TEST_F(RadTimerTest, StartProgramsDivisor23861AndHooksInterrupt8) {
  const pc::FarPtr bios = vector8();
  music::StartRADTimer();
  EXPECT_EQ(m().pit.divisor(0), 23861u);
  EXPECT_EQ(m().pit.mode(0), 3);
  EXPECT_NEAR(double(pc::Clock::kTicksPerSecond) / m().pit.divisor(0), 50.006, 0.0005);
  EXPECT_EQ(m().cpu.handler_name(vector8()), "music int 08h");
  EXPECT_EQ(state().OldInt, bios);
  EXPECT_EQ(state().TimerSteps, 23861);
  EXPECT_TRUE(state().RADTimer);
  EXPECT_EQ(rtl::ExitProc, &music::NewExitProc);
}

TEST_F(RadTimerTest, MachineDeliversFiftyTicksASecondAndTheBiosClockKeepsItsRate) {
  music::StartRADTimer();
  const uint32_t bios_before = m().memory.read32(pc::bda::kTimerTicks);
  const uint64_t t0 = m().clock.now();
  clear_log();
  rtl::Delay(20000);
  // Every tick ends with one end-of-interrupt: the music handler's or the BIOS's.
  int music_ticks = 0;
  for (const PortAccess& a : log()) music_ticks += a.is_write && a.port == 0x20 && a.value == 0x20;
  EXPECT_GE(m().clock.now() - t0, 20 * pc::Clock::kTicksPerSecond);
  EXPECT_NEAR(music_ticks, 1000, 1);  // 50.0055 Hz
  const uint32_t bios_ticks = m().memory.read32(pc::bda::kTimerTicks) - bios_before;
  EXPECT_NEAR(double(bios_ticks), 20 * 18.2065, 1.5);
}

TEST_F(RadTimerTest, OldHandlerIsEntered23861TimesPer65536TicksButNotOnTheFirst) {
  install_counter();
  music::StartRADTimer();
  soft_ticks(1);
  EXPECT_EQ(old_handler_calls_, 0);
  EXPECT_EQ(state().TimerCnt, 23861);
  soft_ticks(2);
  EXPECT_EQ(old_handler_calls_, 1);  // 3 x 23861 passes 65536
  soft_ticks(65536 - 3);
  EXPECT_EQ(old_handler_calls_, 23861);
  EXPECT_EQ(state().TimerCnt, 0);
}

TEST_F(RadTimerTest, WithoutFixTimerThePitIsLeftAndEveryTickChains) {
  install_counter();
  state().FixTimer = false;
  music::StartRADTimer();
  EXPECT_EQ(m().pit.divisor(0), 65536u);
  soft_ticks(10);
  EXPECT_EQ(old_handler_calls_, 10);
}

TEST_F(RadTimerTest, TickPlaysTheSequencerBeforeChaining) {
  std::vector<int> order;
  const pc::FarPtr at = rtl::install_handler("counter", [&](pc::Registers&) {
    order.push_back(state().SpeedCnt);
    rtl::port_out(0x20, 0x20);
  });
  m().cpu.set_vector(0x08, at);
  state().FixTimer = false;
  music::StartRADTimer();
  ModuleSpec spec;
  spec.patterns[0] = {{0, {{0, note_byte(4, 1), 0}}}};
  ASSERT_FALSE(play_ticks(build_module(spec)));
  soft_ticks(1);
  EXPECT_EQ(order, std::vector<int>{5});  // the line tick had already run
}

TEST_F(RadTimerTest, ExitChainGivesBackVectorAndTimerAndGoesOn) {
  static bool earlier_ran;
  earlier_ran = false;
  rtl::ExitProc = [] { earlier_ran = true; };
  const pc::FarPtr bios = vector8();
  const auto end = run_to_end([] {
    music::start_music();
    rtl::Delay(500);
    rtl::Halt(3);
  });
  EXPECT_TRUE(end.ended);
  EXPECT_EQ(end.exit_code, 3);
  EXPECT_EQ(vector8(), bios);
  EXPECT_EQ(m().pit.divisor(0), 65536u);
  EXPECT_FALSE(state().RADTimer);
  EXPECT_FALSE(state().RADPlaying);
  EXPECT_TRUE(earlier_ran);
}

TEST_F(RadTimerTest, CtrlBreakEndsWithTheVectorAndTimerGivenBack) {
  const pc::FarPtr bios = vector8();
  keys("<wait 1> <Ctrl-Break>");
  const auto end = run_to_end([] {
    music::start_music();
    while (true) rtl::ReadKey();
  });
  EXPECT_TRUE(end.ended);
  EXPECT_EQ(end.exit_code, 255);
  EXPECT_EQ(vector8(), bios);
  EXPECT_EQ(m().pit.divisor(0), 65536u);
  EXPECT_FALSE(state().RADTimer);
  // The notes that were sounding keep sounding: the exit chain does not silence.
  bool any_key_on = false;
  for (uint8_t c = 0; c < 9; ++c) any_key_on |= (m().opl2.reg(uint8_t(0xB0 + c)) & 0x20) != 0;
  EXPECT_TRUE(any_key_on);
}

TEST_F(RadTimerTest, ExitProcedureDoesNothingWithoutTheHook) {
  const pc::FarPtr bios = vector8();
  rtl::ExitProc = nullptr;
  music::NewExitProc();
  EXPECT_EQ(vector8(), bios);
  EXPECT_TRUE(log().empty());
}

}  // namespace
}  // namespace music_test
