// How the run-time enters the platform and where hardware interrupts reach
// the program: console and DOS calls counted while they run, work put off
// to the end of the outermost one, service points and the interrupt flag;
// the machine the run-time needs, and what a program gives back at its end.

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <vector>

#include "pc/bios_data.h"
#include "pc/pit.h"
#include "program_fixture.h"
#include "rtl/crt.h"
#include "rtl/system.h"

namespace {

using testing_support::ProgramTest;

// What the test's hooks saw; hooks are plain functions, as the program's are.
struct Seen {
  std::vector<bool> in_call_at_tick;
  int work_runs = 0;
  bool work_saw_interrupts = true;
  bool work_saw_call = true;
  pc::FarPtr old_1c;
};
Seen seen;

void counting_work() {
  ++seen.work_runs;
  seen.work_saw_interrupts = rtl::machine().cpu.interrupts_enabled();
  seen.work_saw_call = rtl::in_platform_call();
}

class PlatformCallTest : public ProgramTest {
 protected:
  PlatformCallTest() { seen = Seen{}; }
  // Makes the next timer tick due now, so the next service point takes it.
  void tick_due() { m().clock.advance_to(m().pit.next_irq0()); }
  void hook_tick(void (*on_tick)()) {
    static void (*tick)() = nullptr;
    tick = on_tick;
    seen.old_1c = rtl::GetIntVec(0x1C);
    rtl::SetIntVec(0x1C, rtl::install_handler("test int 1Ch", [](pc::Registers& r) {
                     tick();
                     rtl::chain_to(seen.old_1c, r);
                   }));
  }
};

TEST_F(PlatformCallTest, ATickInsideAConsoleOrDosCallSeesTheCallAndOneOutsideDoesNot) {
  hook_tick([] { seen.in_call_at_tick.push_back(rtl::in_platform_call()); });
  tick_due();
  rtl::Write("x");  // its first BIOS call is a service point
  tick_due();
  pc::Registers r;
  r.ax = 0x3000;
  rtl::MsDos(r);
  tick_due();
  rtl::port_in(0x61);  // a port access outside any call
  EXPECT_EQ(seen.in_call_at_tick, (std::vector<bool>{true, true, false}));
  EXPECT_FALSE(rtl::in_platform_call());
}

TEST_F(PlatformCallTest,
       WorkAskedForInsideRunsOnceWhenTheOutermostCallReturnsWithInterruptsDisabled) {
  rtl::as_platform_call([] {
    rtl::after_platform_call(counting_work);
    rtl::after_platform_call(counting_work);  // asked twice: still once
    rtl::Write("inner");                      // an inner call's end is not the outermost
    EXPECT_EQ(seen.work_runs, 0);
  });
  EXPECT_EQ(seen.work_runs, 1);
  EXPECT_FALSE(seen.work_saw_interrupts);
  EXPECT_FALSE(seen.work_saw_call);
  EXPECT_TRUE(rtl::machine().cpu.interrupts_enabled());  // put back after the work
  rtl::Write("again");
  EXPECT_EQ(seen.work_runs, 1);
}

TEST_F(PlatformCallTest, WorkAskedForByAnInterruptHandlerRunsAfterTheCallItInterrupted) {
  hook_tick([] {
    if (rtl::in_platform_call()) rtl::after_platform_call(counting_work);
  });
  tick_due();
  rtl::GotoXY(1, 1);
  EXPECT_EQ(seen.work_runs, 1);
}

TEST_F(PlatformCallTest, AsPlatformCallHandsBackTheBodysResult) {
  rtl::GotoXY(7, 3);
  EXPECT_EQ(rtl::as_platform_call([] { return rtl::WhereX() * 100 + rtl::WhereY(); }), 703);
}

TEST_F(PlatformCallTest, DeferredWorkThatEndsTheProgramEndsItFromTheCall) {
  const auto ending = run_to_end([] {
    rtl::as_platform_call([] { rtl::after_platform_call([] { rtl::Halt(42); }); });
    ADD_FAILURE() << "the program went on after the call";
  });
  EXPECT_TRUE(ending.ended);
  EXPECT_EQ(ending.exit_code, 42);
}

TEST_F(PlatformCallTest, ACallLeftByAnExceptionCountsDownAndLeavesTheWorkWaiting) {
  EXPECT_THROW(rtl::as_platform_call([] {
                 rtl::after_platform_call(counting_work);
                 rtl::as_platform_call([] { throw std::runtime_error("out"); });
               }),
               std::runtime_error);
  EXPECT_FALSE(rtl::in_platform_call());
  EXPECT_EQ(seen.work_runs, 0);
  rtl::ClrEol();  // the end of the next call runs it
  EXPECT_EQ(seen.work_runs, 1);
}

TEST_F(PlatformCallTest, HardwareInterruptsWaitForTheFlagAndComeAtTheNextServicePoint) {
  static int ticks;
  ticks = 0;
  hook_tick([] { ++ticks; });
  rtl::disable_interrupts();
  tick_due();
  rtl::port_in(0x61);
  rtl::Write("held");
  EXPECT_EQ(ticks, 0);
  rtl::enable_interrupts();  // STI is itself a service point
  EXPECT_EQ(ticks, 1);
  tick_due();
  EXPECT_EQ(ticks, 1);  // time alone delivers nothing: only a service point does
  rtl::port_out(0x80, 0);
  EXPECT_EQ(ticks, 2);
}

TEST_F(PlatformCallTest, WithoutAMachineEveryEntryIsAClearError) {
  rtl::end_program();
  EXPECT_FALSE(rtl::has_machine());
  try {
    rtl::machine();
    ADD_FAILURE() << "no error";
  } catch (const rtl::NoMachine& e) {
    EXPECT_NE(std::string(e.what()).find("no machine"), std::string::npos) << e.what();
  }
  EXPECT_THROW(rtl::port_in(0x61), rtl::NoMachine);
  EXPECT_THROW(rtl::Write("x"), rtl::NoMachine);
  EXPECT_THROW(rtl::GetIntVec(0x10), rtl::NoMachine);
  EXPECT_THROW(rtl::install_handler("h", nullptr), rtl::NoMachine);
  EXPECT_FALSE(rtl::in_platform_call());  // the failed calls counted themselves out
  rtl::end_program();                     // a second end does nothing
}

// A machine of the test's own, to watch what a program takes and gives back.
class ProgramLifetime : public ProgramTest {
 protected:
  ProgramLifetime() {
    rtl::end_program();  // the fixture's program: this test runs its own
    before_1b = own.cpu.vector(0x1B);
    before_23 = own.cpu.vector(0x23);
    machine_handlers = own.cpu.handler_count();
  }
  pc::Machine own;
  pc::FarPtr before_1b, before_23;
  int machine_handlers = 0;
};

TEST_F(ProgramLifetime, TheEndGivesBackTheProgramsHandlersAndTheRunTimesVectors) {
  rtl::start_program(own, {});
  EXPECT_EQ(own.cpu.handler_name(own.cpu.vector(0x23)), "run-time int 23h");
  EXPECT_EQ(own.cpu.handler_name(own.cpu.vector(0x1B)), "console int 1Bh");
  const pc::FarPtr mine = rtl::install_handler("program's", [](pc::Registers&) {});
  rtl::SetIntVec(0x60, mine);
  const pc::FarPtr bios_video = own.cpu.vector(0x10);
  rtl::remove_handler(bios_video);  // not the program's to give back
  EXPECT_EQ(own.cpu.handler_name(bios_video), "bios int 10h");

  rtl::end_program();
  EXPECT_EQ(own.cpu.handler_count(), machine_handlers);
  EXPECT_EQ(own.cpu.vector(0x23), before_23);  // DOS's Ctrl-Break handler again
  EXPECT_EQ(own.cpu.vector(0x1B), before_1b);
  EXPECT_EQ(own.cpu.handler_name(mine), "");
  EXPECT_EQ(own.memory.read8(mine.linear()), pc::Cpu::kIretOpcode);  // what 60h still points at
  pc::Registers r;
  r.ax = 0x1234;
  own.int86(0x60, r);
  EXPECT_EQ(r.ax, 0x1234);
}

TEST_F(ProgramLifetime, ProgramAfterProgramOnOneMachineNeverRunsOutOfHandlers) {
  for (int run = 0; run < 2 * pc::Cpu::kMaxHandlers; ++run) {
    rtl::start_program(own, {});
    rtl::install_handler("one per run", [](pc::Registers&) {});
    rtl::end_program();
  }
  EXPECT_EQ(own.cpu.handler_count(), machine_handlers);
}

// A hook of the run-time's holds its vector for as long as it lives, moved
// or not, and leaves the machine as it found it when it goes.
TEST_F(ProgramLifetime, ARunTimeHookGivesItsVectorBackWhenItsLastOwnerGoes) {
  rtl::start_program(own, {});
  const pc::FarPtr before = own.cpu.vector(0x60);
  const int handlers = own.cpu.handler_count();
  std::optional<rtl::RuntimeHook> owner;
  {
    rtl::RuntimeHook hook(0x60, "test int 60h", [](pc::Registers& r) { r.ax = 0x6060; });
    owner = std::move(hook);
  }
  pc::Registers r;
  own.int86(0x60, r);
  EXPECT_EQ(r.ax, 0x6060);
  owner.reset();
  EXPECT_EQ(own.cpu.vector(0x60), before);
  EXPECT_EQ(own.cpu.handler_count(), handlers);
  rtl::end_program();
  EXPECT_EQ(own.cpu.handler_count(), machine_handlers);
}

TEST_F(ProgramLifetime, AHandlerRemovedByTheProgramIsNotGivenBackTwice) {
  rtl::start_program(own, {});
  const pc::FarPtr a = rtl::install_handler("a", [](pc::Registers&) {});
  rtl::remove_handler(a);
  const pc::FarPtr b = rtl::install_handler("b", [](pc::Registers&) {});
  EXPECT_EQ(b, a);  // the slot came back and went out again
  rtl::end_program();
  EXPECT_EQ(own.cpu.handler_count(), machine_handlers);
}

}  // namespace
