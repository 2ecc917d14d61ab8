// The interval timer and the interrupt controller at their ports, against
// the 8253/8254 and 8259A data sheets, and the two together in a machine.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "pc/clock.h"
#include "pc/machine.h"
#include "pc/pic.h"
#include "pc/pit.h"
#include "pc/port_bus.h"

namespace {

class PitTest : public ::testing::Test {
 protected:
  PitTest() { pit.attach(bus, clock); }
  void at(uint64_t t) { clock.advance_to(t); }
  uint16_t read_count_lo_hi(int ch) {
    const uint8_t lo = bus.in(uint16_t(0x40 + ch));
    return uint16_t(lo | bus.in(uint16_t(0x40 + ch)) << 8);
  }

  pc::Clock clock{pc::TimeMode::kVirtual};
  pc::PortBus bus;
  pc::Pit pit;
};

TEST_F(PitTest, PowerOnIsTheBiosRate) {
  EXPECT_EQ(pit.divisor(0), 65536u);
  EXPECT_EQ(pit.mode(0), 3);
  EXPECT_EQ(pit.next_irq0(), 65536u);
}

struct Programming {
  const char* what;
  uint8_t control;
  std::vector<uint8_t> count_bytes;
  int channel;
  uint32_t divisor;
  uint8_t mode;
};

TEST_F(PitTest, ControlWordAndCountBytesSetTheDivisor) {
  const Programming cases[] = {
      {"lo/hi, mode 3, 0 means 65536", 0x36, {0x00, 0x00}, 0, 65536, 3},
      {"lo/hi, mode 2, 100 Hz", 0x34, {0x9B, 0x2E}, 0, 11931, 2},
      {"low byte only", 0x16, {0x20}, 0, 0x20, 3},
      {"high byte only", 0x26, {0x01}, 0, 0x100, 3},
      {"mode 6 is mode 2", 0x3C, {0x10, 0x00}, 0, 0x10, 2},
      {"mode 7 is mode 3", 0x3E, {0x10, 0x00}, 0, 0x10, 3},
      {"channel 2, as the speaker is set", 0xB6, {0xA9, 0x04}, 2, 1193, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bus.out(0x43, c.control);
    for (uint8_t b : c.count_bytes) bus.out(uint16_t(0x40 + c.channel), b);
    EXPECT_EQ(pit.divisor(c.channel), c.divisor);
    EXPECT_EQ(pit.mode(c.channel), c.mode);
  }
}

TEST_F(PitTest, ANewCountTakesEffectOnlyWithItsLastByte) {
  at(1000);
  bus.out(0x43, 0x36);
  bus.out(0x40, 0x00);
  EXPECT_EQ(pit.divisor(0), 65536u);  // the low byte alone changes nothing
  EXPECT_EQ(pit.next_irq0(), 65536u);
  at(2000);
  bus.out(0x40, 0x10);  // 1000h
  EXPECT_EQ(pit.divisor(0), 0x1000u);
  EXPECT_EQ(pit.next_irq0(), 2000u + 0x1000);  // counting restarts at the write
}

TEST_F(PitTest, IrqZeroComesOncePerPeriodAndALateLookDeliversEveryPeriod) {
  bus.out(0x43, 0x36);
  bus.out(0x40, 0xE8);
  bus.out(0x40, 0x03);  // 1000
  EXPECT_FALSE(pit.take_irq0(999));
  EXPECT_TRUE(pit.take_irq0(1000));
  EXPECT_FALSE(pit.take_irq0(1999));
  int late = 0;
  while (pit.take_irq0(5500)) ++late;  // periods ending at 2000 .. 5000
  EXPECT_EQ(late, 4);
  EXPECT_EQ(pit.next_irq0(), 6000u);
}

TEST_F(PitTest, ModeThreeAt1193RunsAtAKilohertz) {
  bus.out(0x43, 0x36);
  bus.out(0x40, 0xA9);
  bus.out(0x40, 0x04);
  int irqs = 0;
  for (uint64_t t = 0; t <= pc::Clock::kTicksPerSecond; t += 100) {
    while (pit.take_irq0(t)) ++irqs;
  }
  EXPECT_NEAR(irqs, 1000, 1);  // 1193182 / 1193 = 1000.15 Hz
}

TEST_F(PitTest, TheCountGoesDownByOnePerInputTickFromTheDivisor) {
  at(100);
  bus.out(0x43, 0x34);
  bus.out(0x40, 0x00);
  bus.out(0x40, 0x10);  // 1000h from t = 100
  at(100 + 0x234);
  EXPECT_EQ(read_count_lo_hi(0), 0x1000 - 0x234);
  bus.out(0x43, 0x14);  // low byte access: only the low byte is read
  at(100 + 0x235);
  EXPECT_EQ(bus.in(0x40), uint8_t(0x1000 - 0x235));
}

TEST_F(PitTest, ALatchedCountIsReadOnceThenTheCountRunsAgain) {
  bus.out(0x43, 0x34);
  bus.out(0x40, 0x00);
  bus.out(0x40, 0x10);
  at(0x100);
  bus.out(0x43, 0x00);
  at(0x300);
  EXPECT_EQ(read_count_lo_hi(0), 0x1000 - 0x100);  // what was latched
  EXPECT_EQ(read_count_lo_hi(0), 0x1000 - 0x300);  // the running count again
  at(0x1000 + 0x10);
  EXPECT_EQ(read_count_lo_hi(0), 0x1000 - 0x10);  // it wrapped at zero to the divisor
}

TEST(Pic, PriorityInServiceAndNonSpecificEoi) {
  pc::PortBus bus;
  pc::Pic pic;
  pic.attach(bus);
  EXPECT_EQ(pic.pending(), std::nullopt);

  pic.raise(1);
  pic.raise(1);  // a second request while one is pending is the same request
  ASSERT_EQ(pic.pending(), 1);
  pic.acknowledge(1);
  EXPECT_EQ(bus.in(0x20), 0x02);  // port 20h reads the in-service register
  EXPECT_EQ(pic.pending(), std::nullopt);

  pic.raise(3);  // lower priority than the IRQ in service: waits
  EXPECT_EQ(pic.pending(), std::nullopt);
  pic.raise(0);  // higher priority: may interrupt the handler of IRQ1
  ASSERT_EQ(pic.pending(), 0);
  pic.acknowledge(0);
  EXPECT_EQ(bus.in(0x20), 0x03);

  bus.out(0x20, 0x20);  // EOI ends the highest in service: IRQ0
  EXPECT_EQ(bus.in(0x20), 0x02);
  EXPECT_EQ(pic.pending(), std::nullopt);  // IRQ1 still blocks IRQ3
  bus.out(0x20, 0x20);
  EXPECT_EQ(bus.in(0x20), 0x00);
  EXPECT_EQ(pic.pending(), 3);
  pic.acknowledge(3);
  bus.out(0x20, 0x20);
  EXPECT_EQ(pic.pending(), std::nullopt);  // the double raise of IRQ1 gave one interrupt
  bus.out(0x20, 0x20);                     // an EOI with nothing in service does nothing
  EXPECT_EQ(bus.in(0x20), 0x00);
}

TEST(Pic, AMaskedRequestWaitsForItsUnmasking) {
  pc::PortBus bus;
  pc::Pic pic;
  pic.attach(bus);
  bus.out(0x21, 0x01);
  EXPECT_EQ(bus.in(0x21), 0x01);
  pic.raise(0);
  pic.raise(4);
  EXPECT_EQ(pic.pending(), 4);  // IRQ0 masked: the next one goes first
  pic.acknowledge(4);
  bus.out(0x20, 0x20);
  EXPECT_EQ(pic.pending(), std::nullopt);
  bus.out(0x21, 0x00);
  EXPECT_EQ(pic.pending(), 0);
}

// The timer's IRQ0 through the controller in a whole machine: a handler that
// never sends EOI blocks every later tick; interrupts disabled hold them.
class TimerInterrupts : public ::testing::Test {
 protected:
  TimerInterrupts() {
    m.cpu.set_vector(0x08, m.cpu.register_handler("test int 08h", [this](pc::Registers&) {
      ++ticks;
      if (send_eoi) m.out(0x20, 0x20);
    }));
  }
  void wait_ticks(int n) { m.idle(pc::IdleReason::kDelay, m.clock.now() + uint64_t(n) * 65536); }

  pc::Machine m;
  int ticks = 0;
  bool send_eoi = true;
};

TEST_F(TimerInterrupts, WithoutEndOfInterruptNoFurtherTickComes) {
  send_eoi = false;
  for (int i = 0; i < 5; ++i) wait_ticks(1);
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(m.pic.in_service() & 1, 1);
  m.out(0x20, 0x20);  // the EOI lets the next one in
  wait_ticks(1);
  EXPECT_EQ(ticks, 2);
}

TEST_F(TimerInterrupts, TicksDueWhileInterruptsAreDisabledAllComeAfterSti) {
  m.cpu.cli();
  m.clock.advance_to(m.clock.now() + 3 * 65536 + 10);
  m.service();
  EXPECT_EQ(ticks, 0);
  m.cpu.sti();
  m.service();
  EXPECT_EQ(ticks, 3);
}

// Real time with a host that wakes late on purpose (as the browser gathers
// its waits): with the clock held at each event, the ticks slept through
// still come one at a time, each at its own time; a tick that cannot be
// taken (interrupts off) never stops the clock.
class LateHost : public pc::HostLink {
 public:
  void wait_until(pc::Machine& m, uint64_t t, pc::IdleReason) override {
    ++waits;
    std::this_thread::sleep_until(m.clock.host_time_of(t) + std::chrono::milliseconds(40));
  }
  int waits = 0;
};

TEST(HeldClock, TicksSleptThroughComeEachAtItsOwnTime) {
  for (const bool held : {true, false}) {
    SCOPED_TRACE(held ? "held at events" : "not held");
    pc::Machine m(pc::MachineConfig{.time = pc::TimeMode::kReal});
    LateHost host;
    m.set_host(&host);
    if (held) m.hold_clock_at_events();
    std::vector<uint64_t> at;
    m.cpu.set_vector(0x08, m.cpu.register_handler("test int 08h", [&](pc::Registers&) {
      at.push_back(m.clock.now());
      m.out(0x20, 0x20);
    }));
    constexpr uint16_t kDivisor = 11932;  // 100 Hz
    m.out(0x43, 0x34);
    m.out(0x40, kDivisor & 0xFF);
    m.out(0x40, kDivisor >> 8);
    while (at.size() < 16) m.idle(pc::IdleReason::kInput);
    EXPECT_LT(host.waits, 8);  // the late wakes did gather ticks
    int bunched = 0;
    for (size_t i = 1; i < at.size(); ++i)
      if (at[i] - at[i - 1] < kDivisor / 2) ++bunched;
    if (held) {
      for (size_t i = 1; i < at.size(); ++i) {
        EXPECT_GE(at[i] - at[i - 1], kDivisor - 64) << i;
        EXPECT_LE(at[i] - at[i - 1], kDivisor + 64) << i;
      }
    } else {
      EXPECT_GT(bunched, 4);  // what the hold is there for
    }
  }
}

TEST(HeldClock, ATickThatCannotBeTakenDoesNotStopTheClock) {
  pc::Machine m(pc::MachineConfig{.time = pc::TimeMode::kReal});
  m.hold_clock_at_events();
  m.cpu.cli();
  const uint64_t start = m.clock.sync();
  std::this_thread::sleep_for(std::chrono::milliseconds(120));  // past two BIOS ticks
  m.service();
  // The first reading stops at the tick due; the next goes on to the host.
  EXPECT_EQ(m.clock.sync(), m.pit.next_irq0());
  EXPECT_GE(m.clock.sync(), start + pc::Clock::from_ms(120));
}

}  // namespace
