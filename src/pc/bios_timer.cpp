// Timer BIOS: interrupt 08h (IRQ0) counts the time of day in the BIOS data
// area, calls the user tick (interrupt 1Ch) and ends the interrupt.

#include "pc/bios.h"
#include "pc/bios_data.h"
#include "pc/machine.h"

namespace pc {

namespace {

void timer_tick(Machine& m) {
  uint32_t ticks = m.memory.read32(bda::kTimerTicks) + 1;
  if (ticks >= bda::kTicksPerDay) {
    ticks = 0;
    m.memory.write8(bda::kMidnight, 1);
  }
  m.memory.write32(bda::kTimerTicks, ticks);
  Registers r;
  m.cpu.interrupt(0x1C, r);
  m.out(0x20, 0x20);
}

}  // namespace

void install_bios_timer(Machine& m) {
  m.cpu.set_vector(0x08,
                   m.cpu.register_handler("bios int 08h", [&m](Registers&) { timer_tick(m); }));
  // The time-of-day count starts at the machine's time of day.
  const uint64_t ticks = uint64_t(m.time_of_day_centiseconds()) * bda::kTicksPerDay / 8640000;
  m.memory.write32(bda::kTimerTicks, uint32_t(ticks));
}

}  // namespace pc
