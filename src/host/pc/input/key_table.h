#pragma once
// The host's one table of the PC keyboard's keys: each key once, with its
// make code of set 1, whether the keyboard sends it with the E0h prefix (the
// grey keys: the cursor block, Ins, Del, Home, End, PgUp, PgDn, keypad Enter,
// right Ctrl and Alt), the characters it types on a US layout and its name
// in each front end's terms. Every front end finds its keys through the
// lookups below, which are built from the table:
//
//   key script   <End>, <PgUp>, <F1> ...      key_by_script_name
//   browser      KeyboardEvent.code           key_by_dom_code
//   window       SDL scancode                 key_by_sdl_scancode
//   terminal     the unmodified sequence      key_by_terminal_sequence
//   characters   what the key types           key_by_char
//
// A key may have no name in a front end: the window takes the keys that type
// a character from its text input, the key script names only the keys that
// type none, the terminal sends characters and not keys for most.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace host {

struct PcKey {
  uint8_t make = 0;           // make code of set 1; the break code has bit 7 set
  bool grey = false;          // make and break are sent after E0h
  char plain = 0;             // the character it types on a US layout, 0 for none
  char shifted = 0;           // the character it types with Shift, 0 for none
  std::string_view script{};  // the key script's <name>, empty for none
  std::string_view dom{};     // the browser's KeyboardEvent.code, empty for none
  // SDL's scancode, which is the key's USB HID usage on the keyboard page
  // (the numbering SDL's scancodes follow); 0 where the window reads none.
  uint16_t sdl = 0;
  // The escape sequences a terminal sends for the key without modifiers; a
  // modified one (CSI 1;5A, CSI 5;2~) names its key by the unmodified form.
  std::array<std::string_view, 5> terminal{};
  bool magazine_reads = false;  // the web page keeps the browser from acting on it
};

// Every key, once.
std::span<const PcKey> key_table();

// The key by a front end's name for it; nullptr when no key has that name.
const PcKey* key_by_script_name(std::string_view name);
const PcKey* key_by_dom_code(std::string_view code);
const PcKey* key_by_sdl_scancode(int scancode);
const PcKey* key_by_terminal_sequence(std::string_view sequence);
// The key that types `c` (plain or with Shift); nullptr for none. 0 types
// nothing.
const PcKey* key_by_char(char32_t c);

// The bytes the keyboard sends when the key goes down and when it comes up:
// E0h first for a grey key.
std::vector<uint8_t> make_code(const PcKey& key);
std::vector<uint8_t> break_code(const PcKey& key);

}  // namespace host
