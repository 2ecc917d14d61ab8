// What a hook takes is given back: handler entry points in ROM and ports on
// the bus, and each device's ports answering where it was attached.

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <vector>

#include "pc/clock.h"
#include "pc/cpu.h"
#include "pc/machine.h"
#include "pc/memory.h"
#include "pc/opl2.h"
#include "pc/port_bus.h"

namespace {

class CpuHandlers : public ::testing::Test {
 protected:
  pc::Memory memory;
  pc::Cpu cpu{memory};
  int calls = 0;
  pc::FarPtr add(const char* name) {
    return cpu.register_handler(name, [this](pc::Registers&) { ++calls; });
  }
};

TEST_F(CpuHandlers, AGivenBackEntryPointIsReusedLowestFirstAndRunsOnlyItsNewHandler) {
  const pc::FarPtr a = add("a"), b = add("b"), c = add("c");
  EXPECT_EQ(memory.read8(b.linear()), 0xFB);  // STI: an installed routine
  cpu.unregister_handler(c);
  cpu.unregister_handler(a);
  EXPECT_EQ(memory.read8(a.linear()), pc::Cpu::kIretOpcode);
  pc::Registers r;
  cpu.call_far(a, r);  // a bare IRET now
  EXPECT_EQ(calls, 0);

  int new_calls = 0;
  const pc::FarPtr again = cpu.register_handler("again", [&](pc::Registers&) { ++new_calls; });
  EXPECT_EQ(again, a);  // the lowest free one
  EXPECT_EQ(add("next"), c);
  EXPECT_EQ(add("fresh"), c.plus(pc::Cpu::kHandlerSpacing));  // then never used ones
  cpu.call_far(again, r);
  EXPECT_EQ(new_calls, 1);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(cpu.handler_name(again), "again");
  EXPECT_EQ(cpu.handler_count(), 4);
}

TEST_F(CpuHandlers, GivingBackAnUnknownAddressChangesNothing) {
  const pc::FarPtr a = add("a");
  const pc::FarPtr data{0x0100, 0x2000};
  memory.write8(data.linear(), 0x90);
  cpu.unregister_handler(data);
  cpu.unregister_handler(a);
  cpu.unregister_handler(a);  // twice: the slot is not freed twice
  EXPECT_EQ(memory.read8(data.linear()), 0x90);
  EXPECT_EQ(add("b"), a);
  EXPECT_NE(add("c"), a);
}

TEST_F(CpuHandlers, AFullRomAreaIsAClearErrorAndAFreedSlotMakesRoomAgain) {
  std::vector<pc::FarPtr> all;
  for (int i = 0; i < pc::Cpu::kMaxHandlers; ++i) all.push_back(add("h"));
  // Every entry point lies below the shared IRET and does not touch it.
  EXPECT_LT(all.back().off, pc::Cpu::kDummyIret.off);
  EXPECT_EQ(memory.read8(pc::Cpu::kDummyIret.linear()), pc::Cpu::kIretOpcode);
  EXPECT_THROW(add("one too many"), std::length_error);
  cpu.unregister_handler(all[7]);
  EXPECT_EQ(add("fits"), all[7]);
}

TEST_F(CpuHandlers, RegisteringAndGivingBackForeverNeverRunsOut) {
  for (int i = 0; i < 3 * pc::Cpu::kMaxHandlers; ++i) cpu.unregister_handler(add("short-lived"));
  EXPECT_EQ(add("last"), (pc::FarPtr{pc::Cpu::kFirstHandlerOffset, pc::Cpu::kRomSegment}));
}

TEST_F(CpuHandlers, AHandlerMayGiveItselfBackWhileItRuns) {
  pc::FarPtr self{};
  int runs = 0;
  self = cpu.register_handler("once", [&](pc::Registers&) {
    ++runs;
    cpu.unregister_handler(self);
  });
  cpu.set_vector(0x60, self);
  pc::Registers r;
  cpu.interrupt(0x60, r);
  cpu.interrupt(0x60, r);
  EXPECT_EQ(runs, 1);
}

TEST(PortBus, AnUnmappedPortIsAnEmptyBusAgain) {
  pc::PortBus bus;
  uint8_t written = 0;
  {
    const pc::PortMapping mapping = bus.map(
        0x300, [] { return uint8_t(0x42); }, [&](uint8_t v) { written = v; });
    EXPECT_EQ(bus.in(0x300), 0x42);
    bus.out(0x300, 7);
    EXPECT_EQ(written, 7);
  }  // the mapping goes: the port is given back
  EXPECT_FALSE(bus.mapped(0x300));
  EXPECT_EQ(bus.in(0x300), 0xFF);
  bus.out(0x300, 9);
  EXPECT_EQ(written, 7);
  EXPECT_EQ(bus.in(0x301), 0xFF);  // never mapped
}

TEST(PortBus, MappingAPortAgainReplacesItsHandlers) {
  pc::PortBus bus;
  std::optional<pc::PortMapping> first = bus.map(
      0x300, [] { return uint8_t(1); }, nullptr);
  const pc::PortMapping second = bus.map(
      0x300, [] { return uint8_t(2); }, nullptr);
  EXPECT_EQ(bus.in(0x300), 2);
  first.reset();  // the replaced mapping no longer holds the port
  EXPECT_EQ(bus.in(0x300), 2);
}

TEST(PortBus, AMovedMappingHoldsThePortUntilItsLastOwnerGoes) {
  pc::PortBus bus;
  std::vector<pc::PortMapping> owner;
  {
    pc::PortMapping mapping = bus.map(
        0x300, [] { return uint8_t(3); }, nullptr);
    owner.push_back(std::move(mapping));
    owner.reserve(64);  // moved again inside the vector
  }
  EXPECT_EQ(bus.in(0x300), 3);
  pc::PortMapping other = bus.map(
      0x301, [] { return uint8_t(4); }, nullptr);
  other = std::move(owner.front());  // gives back 301h, takes over 300h
  EXPECT_FALSE(bus.mapped(0x301));
  owner.clear();
  EXPECT_EQ(bus.in(0x300), 3);
  other = pc::PortMapping();
  EXPECT_FALSE(bus.mapped(0x300));
}

// A device gives its ports back when it goes, so a bus can outlive it.
TEST(PortBus, ADeviceThatGoesLeavesItsPortsUndecoded) {
  pc::Clock clock(pc::TimeMode::kVirtual);
  pc::PortBus bus;
  {
    pc::Opl2 chip;
    chip.attach(bus, clock);
    EXPECT_TRUE(bus.mapped(0x388));
    chip.reset();  // a chip reset keeps its ports
    EXPECT_TRUE(bus.mapped(0x389));
  }
  EXPECT_FALSE(bus.mapped(0x388));
  EXPECT_FALSE(bus.mapped(0x389));
  EXPECT_EQ(bus.in(0x388), 0xFF);
}

// The chip maps its own ports: the AdLib detection sequence through the bus.
TEST(Opl2Attach, TheChipAnswersTheDetectionSequenceOnItsOwnPorts) {
  pc::Clock clock(pc::TimeMode::kVirtual);
  pc::PortBus bus;
  pc::Opl2 chip;
  EXPECT_EQ(bus.in(0x388), 0xFF);  // nothing there before it is attached
  chip.attach(bus, clock);
  auto write = [&](uint8_t reg, uint8_t v) {
    bus.out(0x388, reg);
    bus.out(0x389, v);
  };
  write(0x04, 0x60);
  write(0x04, 0x80);
  EXPECT_EQ(bus.in(0x388) & 0xE0, 0x00);
  write(0x02, 0xFF);
  write(0x04, 0x21);
  clock.advance_to(clock.now() + pc::Clock::from_ms(0.1));
  EXPECT_EQ(bus.in(0x388) & 0xE0, 0xC0);
  EXPECT_EQ(bus.in(0x389), 0xFF);  // the data port is write-only
}

// Each device of a machine is on the bus at its documented ports.
TEST(MachinePorts, EveryDeviceAnswersAtItsPorts) {
  pc::Machine m;
  const struct {
    uint16_t port;
    const char* device;
  } ports[] = {{0x20, "PIC"},  {0x21, "PIC"},  {0x40, "PIT"},     {0x42, "PIT"},   {0x43, "PIT"},
               {0x60, "8042"}, {0x64, "8042"}, {0x61, "speaker"}, {0x388, "OPL2"}, {0x389, "OPL2"},
               {0x3C0, "VGA"}, {0x3C8, "VGA"}, {0x3C9, "VGA"},    {0x3D4, "VGA"},  {0x3DA, "VGA"},
               {0x3B4, "VGA"}, {0x3BA, "VGA"}};
  for (auto p : ports) EXPECT_TRUE(m.ports.mapped(p.port)) << p.device << " " << std::hex << p.port;
  EXPECT_FALSE(m.ports.mapped(0x378));  // no printer port
  EXPECT_EQ(m.in(0x378), 0xFF);
}

}  // namespace
