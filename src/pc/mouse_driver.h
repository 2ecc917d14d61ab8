#pragma once
// The mouse driver, interrupt 33h, in text mode: a virtual screen of 640x200
// units, 8 units per cell, positions rounded down to a cell.
//
//   AX=0  reset: AX = FFFFh (installed), BX = 2 buttons; pointer centred
//   AX=3  position and buttons: BX bit 0 left, bit 1 right; CX x; DX y
//   AX=4  set position CX, DX
//   AX=5  press data of button BX: AX buttons, BX presses since last call
//         (then cleared), CX, DX position of the last press
//   AX=0Ch  event handler: CX the events it wants (bit 0 moved, 1 left
//         pressed, 2 left released, 3 right pressed, 4 right released),
//         ES:DX its address (0 in CX or a reset removes it)
// 1 (show), 2 (hide), 7 and 8 (ranges) are accepted and change nothing.
//
// The handler is called far, with interrupts off, when the mouse has moved
// or a button changed since the last call (where the mouse's interrupt
// would be taken: at a service point with interrupts on): AX the events, BX
// the buttons, CX and DX the position, SI and DI how far this event moved
// the position (signed, in the same units). Moving the pointer with
// function 4 is not an event.

#include <cstdint>

#include "pc/memory.h"
#include "pc/registers.h"

namespace pc {

class Machine;

class MouseDriver {
 public:
  void install(Machine& m);
  void service(Registers& r);
  // True when an event handler is set and the mouse changed since it last
  // heard; deliver_events() then calls it.
  bool event_due() const;
  bool has_event_handler() const { return !handler_.is_nil(); }
  void deliver_events();

  int x() const { return x_; }
  int y() const { return y_; }

 private:
  // Takes the motion the mouse reported; true when there was any.
  bool absorb_motion();
  void reset(Registers& r);
  void set_position(int x, int y);
  void set_event_handler(uint16_t mask, FarPtr at);

  Machine* m_ = nullptr;
  int x_ = 320, y_ = 96;
  int last_press_x_[2] = {0, 0}, last_press_y_[2] = {0, 0};
  uint64_t seen_changes_ = 0;
  // The event handler and what it has been told so far.
  FarPtr handler_{};
  uint16_t handler_mask_ = 0;
  uint64_t told_changes_ = 0;
  uint8_t told_buttons_ = 0;
  uint64_t told_presses_[2] = {0, 0};
  bool in_handler_ = false;
};

}  // namespace pc
