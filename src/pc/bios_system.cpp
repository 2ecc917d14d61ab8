// The system part of the ROM BIOS: equipment list (11h) and system services
// (15h); Ctrl-Break (1Bh) and the user tick (1Ch) keep their default IRET.

#include "pc/bios.h"
#include "pc/bios_data.h"
#include "pc/machine.h"

namespace pc {

namespace {

// Equipment of a colour VGA system: a diskette drive (bit 0), a maths
// coprocessor (bit 1), a pointing device (bit 2), 80x25 colour (bits 4-5 =
// 10b; 11b for monochrome).
constexpr uint16_t kColourEquipment = 0x0027;

// Interrupt 15h: function 4Fh (keyboard intercept) returns with the carry
// as it came, so the BIOS keeps the scan code; everything else is "not
// supported" (carry set, AH = 86h).
void system_services(Registers& r) {
  if (r.ah() == 0x4F) return;
  r.set_ah(0x86);
  r.set_carry(true);
}

}  // namespace

void install_bios_system(Machine& m) {
  m.memory.write16(bda::kEquipment, kColourEquipment);
  m.cpu.set_vector(0x11, m.cpu.register_handler("bios int 11h", [&m](Registers& r) {
    r.ax = m.memory.read16(bda::kEquipment);
  }));
  m.cpu.set_vector(0x15, m.cpu.register_handler("bios int 15h", system_services));
  // 1Bh and 1Ch keep the dummy IRET until a program hooks them.
}

}  // namespace pc
