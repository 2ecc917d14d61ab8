#pragma once
// Key and mouse input for the pick menu: GetKey merges the keyboard and an
// optional mouse into one stream of one-byte codes, calling replaceable
// hooks while it waits and after each key.
//
// Codes GetKey returns:
//   1-255      an ordinary key's character
//   s + 128    an extended key with scan code s in 0Fh, 10h-19h, 1Eh-26h,
//              2Ch-32h, 3Bh-44h, 47h-49h, 4Bh, 4Dh, 4Fh-7Fh (F1-F10 BBh-C4h,
//              Home C7h, Up C8h, PgUp C9h, Left CBh, Right CDh, End CFh,
//              Down D0h, PgDn D1h)
//   s + 6      an extended key with scan code 80h-8Ch (86h-92h)
//   80h-85h    the mouse: moved up, down, left, right; right button, left button
// Any other extended key is swallowed.
//
// Mouse driver calls (interrupt 33h), in the driver's 640x200 text-mode
// units of 8 per cell: function 0 reset, 3 position and buttons, 4 set
// position, 5 press count of a button.

#include <cstdint>

#include "rtl/module_state.h"

namespace console {

enum Button : uint8_t { NoB = 0, LeftB = 1, RightB = 2, BothB = 3 };

constexpr uint8_t kMouseUp = 0x80, kMouseDown = 0x81, kMouseLeft = 0x82, kMouseRight = 0x83,
                  kMouseRightButton = 0x84, kMouseLeftButton = 0x85;

void No_Idle_Hook();
void No_Pressed_Hook(uint8_t& ch);

struct Key_Hooks {
  void (*Idle_Hook)() = No_Idle_Hook;                   // every pass of the wait loop
  void (*Pressed_Hook)(uint8_t& ch) = No_Pressed_Hook;  // each code before it is returned
  bool Click = false;                                   // a click sound on each keyboard key
};

struct KeyInputState {
  Key_Hooks KQVX;
  bool Moused = false;            // a mouse driver answered at start-up
  int16_t Vert_Sensitivity = 0;   // rows from the centre that are not yet a move
  int16_t Horiz_Sensitivity = 0;  // columns from the centre that are not yet a move
  bool Extended = false;          // the last code came from an extended key or the mouse
};
extern rtl::ModuleState<KeyInputState> KeyInputVars;

uint8_t GetKey();
void Default_Settings();
bool Mouse_Installed();
// Column and row are 0-based cells.
void Get_Mouse_Action(Button& button, int16_t& column, int16_t& row);
void Move_Mouse(int16_t column, int16_t row);

// The module's start-up step: mouse detection and sensitivity, default hooks.
void init_keyinput();

}  // namespace console
