#include "console/keyinput.h"

#include "pc/registers.h"
#include "rtl/crt.h"
#include "rtl/system.h"

namespace console {

rtl::ModuleState<KeyInputState> KeyInputVars;

namespace {

constexpr int16_t kCentreColumn = 40, kCentreRow = 13;
constexpr uint32_t kButtonSettleMs = 200;
constexpr uint8_t kIretOpcode = 0xCF;

pc::Registers mouse_call(uint16_t function, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  pc::Registers r = pc::Registers::with(function, bx, cx, dx);
  rtl::Intr(0x33, r);
  return r;
}

// After a click: let the button settle, then drain its press count so the
// same press is not seen again.
void drain_presses(uint16_t button) {
  rtl::Delay(kButtonSettleMs);
  while (mouse_call(5, button).bx != 0) {
  }
}

// The mouse's code for this pass of the wait loop, or 0. A movement beyond
// the sensitivity from the centre replaces a button code.
uint8_t mouse_code() {
  const KeyInputState& s = *KeyInputVars;
  Button b;
  int16_t x, y;
  Get_Mouse_Action(b, x, y);
  uint8_t code = 0;
  if (b == LeftB) {
    code = kMouseLeftButton;
    drain_presses(0);
  } else if (b == RightB) {
    code = kMouseRightButton;
    drain_presses(1);
  }
  if (y - kCentreRow > s.Vert_Sensitivity) {
    code = kMouseDown;
  } else if (kCentreRow - y > s.Vert_Sensitivity) {
    code = kMouseUp;
  } else if (x - kCentreColumn > s.Horiz_Sensitivity) {
    code = kMouseRight;
  } else if (kCentreColumn - x > s.Horiz_Sensitivity) {
    code = kMouseLeft;
  }
  return code;
}

// The code of an extended key's scan code, or 0 for one that is swallowed.
uint8_t extended_code(uint8_t s) {
  const bool high_half = s == 0x0F || (s >= 0x10 && s <= 0x19) || (s >= 0x1E && s <= 0x26) ||
                         (s >= 0x2C && s <= 0x32) || (s >= 0x3B && s <= 0x44) ||
                         (s >= 0x47 && s <= 0x49) || s == 0x4B || s == 0x4D ||
                         (s >= 0x4F && s <= 0x7F);
  if (high_half) return uint8_t(s + 128);
  if (s >= 0x80 && s <= 0x8C) return uint8_t(s + 6);
  return 0;
}

void click() {
  if (!KeyInputVars->KQVX.Click) return;
  rtl::Sound(1000);
  rtl::Sound(50);
  rtl::Delay(5);
  rtl::NoSound();
}

// Reads keys until one gives a code: an ordinary character, or an extended
// key that is not swallowed.
uint8_t keyboard_code() {
  for (;;) {
    const uint8_t ch = uint8_t(rtl::ReadKey());
    click();
    if (ch != 0) {
      KeyInputVars->Extended = false;
      return ch;
    }
    KeyInputVars->Extended = true;
    if (const uint8_t code = extended_code(uint8_t(rtl::ReadKey()))) return code;
  }
}

// Waits for the mouse or the keyboard; a mouse code, or 0 when a key waits.
uint8_t wait_for_input() {
  for (;;) {
    KeyInputVars->KQVX.Idle_Hook();
    if (KeyInputVars->Moused) {
      if (const uint8_t code = mouse_code()) {
        KeyInputVars->Extended = true;
        return code;
      }
    }
    if (rtl::KeyPressed()) return 0;
  }
}

}  // namespace

void No_Idle_Hook() {}
void No_Pressed_Hook(uint8_t&) {}

uint8_t GetKey() {
  if (KeyInputVars->Moused) Move_Mouse(kCentreColumn, kCentreRow);
  uint8_t code = wait_for_input();
  if (code == 0) code = keyboard_code();
  KeyInputVars->KQVX.Pressed_Hook(code);
  return code;
}

void Default_Settings() { KeyInputVars->KQVX = Key_Hooks{}; }

bool Mouse_Installed() {
  const pc::FarPtr vector = rtl::GetIntVec(0x33);
  if (vector.is_nil() || rtl::Mem(vector.seg, vector.off) == kIretOpcode) return false;
  return mouse_call(0).ax != 0;
}

void Get_Mouse_Action(Button& button, int16_t& column, int16_t& row) {
  const pc::Registers r = mouse_call(3);
  column = int16_t(r.cx / 8);
  row = int16_t(r.dx / 8);
  const bool left = r.bx & 1, right = r.bx & 2;
  button = left && right ? BothB : left ? LeftB : right ? RightB : NoB;
}

void Move_Mouse(int16_t column, int16_t row) {
  mouse_call(4, 0, uint16_t(column * 8 - 1), uint16_t(row * 8 - 1));
}

void init_keyinput() {
  KeyInputState& s = *KeyInputVars;
  s.Moused = Mouse_Installed();
  if (s.Moused) {
    s.Horiz_Sensitivity = 1;
    s.Vert_Sensitivity = 1;
  }
  Default_Settings();
}

}  // namespace console
