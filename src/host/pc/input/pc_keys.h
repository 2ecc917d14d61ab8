#pragma once
// The US PC keyboard as scan codes of set 1: which key types a character
// (and whether Shift is needed), the keys the key script names, and the
// key strokes every front end and the key script send. The keys themselves
// are in key_table.h.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace host {

namespace scan {
constexpr uint8_t kEsc = 0x01, kBackspace = 0x0E, kTab = 0x0F, kEnter = 0x1C, kCtrl = 0x1D,
                  kLeftShift = 0x2A, kAlt = 0x38, kSpace = 0x39, kF1 = 0x3B, kF10 = 0x44,
                  kF11 = 0x57, kF12 = 0x58, kHome = 0x47, kUp = 0x48, kPgUp = 0x49, kLeft = 0x4B,
                  kRight = 0x4D, kEnd = 0x4F, kDown = 0x50, kPgDn = 0x51, kIns = 0x52, kDel = 0x53,
                  kScrollLock = 0x46, kBreakBit = 0x80, kExtendedPrefix = 0xE0;
}  // namespace scan

struct KeyOnUs {
  uint8_t scan = 0;    // make code of the key
  bool shift = false;  // Shift held to type it
};

// The key that types a printable ASCII character (20h-7Eh) or one of
// CR, Tab, Backspace, Esc on a US keyboard; nothing for other characters.
std::optional<KeyOnUs> key_for_char(char32_t c);

// Modifier keys held around a stroke (bits, as terminals number them).
namespace held {
constexpr unsigned kShift = 1, kAlt = 2, kCtrl = 4;
}  // namespace held

// A key stroke as the keyboard sends it. `press`: the makes of the held
// modifiers (Ctrl, Alt, left Shift), then the key's make; `release`: the
// key's break, then the modifiers' breaks in reverse order. An extended key
// (the grey cursor block, Ins, Del, Home, End, PgUp, PgDn) carries E0h
// before its make and its break. Every stroke a front end or the key script
// sends is made here.
struct KeyStroke {
  std::vector<uint8_t> press;
  std::vector<uint8_t> release;
  std::vector<uint8_t> both() const;  // press, then release
};
KeyStroke stroke(uint8_t scan, bool extended = false, unsigned modifiers = 0);

// Press and release of a key with nothing held, as one sequence.
std::vector<uint8_t> tap(uint8_t scan, bool extended = false);
// The key that types a character, with Shift when it needs it.
std::vector<uint8_t> tap_char(const KeyOnUs& key);
// Ctrl-Break as a PC keyboard sends it: Ctrl down, E0 46 E0 C6, Ctrl up.
std::vector<uint8_t> ctrl_break();

// A named key as the key script and the front ends spell it ("Esc",
// "Enter", "Up", "F1", ...): its make code and whether it is E0h-prefixed.
struct NamedKey {
  uint8_t scan = 0;
  bool extended = false;
};
std::optional<NamedKey> named_key(std::string_view name);

}  // namespace host
