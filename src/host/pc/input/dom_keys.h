#pragma once
// The browser's keyboard as a PC keyboard: KeyboardEvent.code (the key's
// place on a US layout, whatever the person's layout types) to scan codes of
// set 1, with the E0h prefix for the grey keys, and the held keys followed so
// that a page that loses focus can let go of every key it pressed. The codes
// are the browser's names in key_table.h.
//
//   KeyA..KeyZ, Digit0..9, punctuation   the US key in that place
//   Shift, Control, Alt (left and right)  their own make and break codes
//   arrows, Home, End, PgUp, PgDn, Ins, Del, NumpadEnter, right Ctrl/Alt
//                                          E0h-prefixed
//   Ctrl+Pause                             Ctrl-Break
//   Ctrl+C                                 Ctrl and C, as any other key
//
// Keys the magazine reads (letters, digits, Enter, Esc, the cursor block,
// F1, Space, Backspace) keep the browser from acting on them when no
// Ctrl, Alt or Meta is held; browser shortcuts (Ctrl+R, Ctrl+W, Ctrl+C,
// F5, F11, F12) and Tab (the page's focus) go on to the browser as well.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct DomKey {
  uint8_t make = 0;
  bool extended = false;
  bool magazine_uses = false;  // the page keeps the browser's default action off
};

// The key in KeyboardEvent.code's place; nothing for codes no PC key has.
std::optional<DomKey> dom_key(std::string_view code);

class DomKeyboard {
 public:
  struct Modifiers {
    bool ctrl = false, alt = false, meta = false;
  };
  // A key went down (again, when held: the make code repeats as typematic
  // does). Appends its scan codes to `out`; returns whether the page should
  // prevent the browser's default action.
  bool key_down(std::string_view code, Modifiers mods, std::vector<uint8_t>& out);
  // A key went up: its break code, when its make code was sent.
  void key_up(std::string_view code, std::vector<uint8_t>& out);
  // Focus lost: break codes of every key still down, newest first.
  void release_all(std::vector<uint8_t>& out);
  bool any_held() const { return !held_.empty(); }

 private:
  std::vector<std::string> held_;
};

}  // namespace host
