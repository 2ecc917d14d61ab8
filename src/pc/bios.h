#pragma once
// The ROM BIOS services, installed into the vector table at power-on.
//
//   08h  timer tick (IRQ0): time-of-day count, int 1Ch, end of interrupt
//   09h  keyboard (IRQ1): port 60h, int 15h/4Fh intercept, shift states,
//        buffer, Ctrl-Break through int 1Bh
//   10h  video: 00h, 01h, 02h, 03h, 05h, 0Fh, 1110h, 12h (BL 10h, 32h), 1Ch
//   11h  equipment list          15h  system services (4Fh passes codes on)
//   16h  keyboard: 00h, 01h, 02h, 10h, 11h, 12h
//   1Bh  Ctrl-Break (IRET)       1Ch  user timer tick (IRET)

namespace pc {

class Machine;

// Installs every part below, in order, and sets the start-up video mode.
void install_bios(Machine& m);
void install_bios_system(Machine& m);  // 11h, 15h and the equipment word
void install_bios_video(Machine& m);
void install_bios_keyboard(Machine& m);
void install_bios_timer(Machine& m);

// The video BIOS mode set, also used at power-on.
void bios_set_video_mode(Machine& m, int mode, bool clear = true);

}  // namespace pc
