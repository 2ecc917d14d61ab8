// The ROM BIOS's power-on install: each part puts its vectors and BIOS data
// in place, then the video mode the machine boots into is set.

#include "pc/bios.h"

#include "pc/machine.h"

namespace pc {

void install_bios(Machine& m) {
  install_bios_system(m);  // first: the video mode set updates its equipment word
  install_bios_video(m);
  install_bios_keyboard(m);
  install_bios_timer(m);
  bios_set_video_mode(m, m.config().start_mode);
}

}  // namespace pc
