#include "host/pc/input/dom_keys.h"

#include <algorithm>
#include <array>

#include "host/pc/input/pc_keys.h"

namespace host {
namespace {

struct CodeKey {
  std::string_view code;
  DomKey key;
};

// Keys that type no character, by KeyboardEvent.code.
constexpr std::array<CodeKey, 48> kCodeKeys{{
    {"Escape", {scan::kEsc, false, true}},
    {"Enter", {scan::kEnter, false, true}},
    {"NumpadEnter", {scan::kEnter, true, true}},
    {"Backspace", {scan::kBackspace, false, true}},
    {"Tab", {scan::kTab, false, false}},  // unused by the magazine: it moves the page's focus
    {"Space", {scan::kSpace, false, true}},
    {"ArrowUp", {scan::kUp, true, true}},
    {"ArrowDown", {scan::kDown, true, true}},
    {"ArrowLeft", {scan::kLeft, true, true}},
    {"ArrowRight", {scan::kRight, true, true}},
    {"Home", {scan::kHome, true, true}},
    {"End", {scan::kEnd, true, true}},
    {"PageUp", {scan::kPgUp, true, true}},
    {"PageDown", {scan::kPgDn, true, true}},
    {"Insert", {scan::kIns, true, false}},
    {"Delete", {scan::kDel, true, false}},
    {"ShiftLeft", {scan::kLeftShift, false, false}},
    {"ShiftRight", {0x36, false, false}},
    {"ControlLeft", {scan::kCtrl, false, false}},
    {"ControlRight", {scan::kCtrl, true, false}},
    {"AltLeft", {scan::kAlt, false, false}},
    {"AltRight", {scan::kAlt, true, false}},
    {"CapsLock", {0x3A, false, false}},
    {"NumLock", {0x45, false, false}},
    {"ScrollLock", {scan::kScrollLock, false, false}},
    {"F1", {scan::kF1, false, true}},
    {"F2", {0x3C, false, false}},
    {"F3", {0x3D, false, false}},
    {"F4", {0x3E, false, false}},
    {"F5", {0x3F, false, false}},
    {"F6", {0x40, false, false}},
    {"F7", {0x41, false, false}},
    {"F8", {0x42, false, false}},
    {"F9", {0x43, false, false}},
    {"F10", {scan::kF10, false, false}},
    {"F11", {scan::kF11, false, false}},
    {"F12", {scan::kF12, false, false}},
    // The keypad sends its own codes; the virtual PC keeps its own Num Lock.
    {"Numpad8", {scan::kUp, false, true}},
    {"Numpad2", {scan::kDown, false, true}},
    {"Numpad4", {scan::kLeft, false, true}},
    {"Numpad6", {scan::kRight, false, true}},
    {"Numpad7", {scan::kHome, false, true}},
    {"Numpad1", {scan::kEnd, false, true}},
    {"Numpad9", {scan::kPgUp, false, true}},
    {"Numpad3", {scan::kPgDn, false, true}},
    {"Numpad0", {scan::kIns, false, false}},
    {"NumpadDecimal", {scan::kDel, false, false}},
    {"IntlBackslash", {0x56, false, false}},
}};

// Keys that type a character on a US layout, by the character they type.
struct CodeChar {
  std::string_view code;
  char c;
};
constexpr std::array<CodeChar, 11> kPunctuation{{
    {"Minus", '-'},
    {"Equal", '='},
    {"BracketLeft", '['},
    {"BracketRight", ']'},
    {"Semicolon", ';'},
    {"Quote", '\''},
    {"Backquote", '`'},
    {"Backslash", '\\'},
    {"Comma", ','},
    {"Period", '.'},
    {"Slash", '/'},
}};

std::optional<char> typed_char(std::string_view code) {
  if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z')
    return char(code[3] - 'A' + 'a');
  if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9')
    return code[5];
  for (const CodeChar& p : kPunctuation) {
    if (p.code == code) return p.c;
  }
  return std::nullopt;
}

void append_code(const DomKey& key, bool release, std::vector<uint8_t>& out) {
  if (key.extended) out.push_back(scan::kExtendedPrefix);
  out.push_back(release ? uint8_t(key.make | scan::kBreakBit) : key.make);
}

}  // namespace

std::optional<DomKey> dom_key(std::string_view code) {
  if (const std::optional<char> c = typed_char(code)) {
    if (const std::optional<KeyOnUs> k = key_for_char(char32_t(*c))) {
      const bool letter_or_digit = (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9');
      return DomKey{k->scan, false, letter_or_digit};
    }
  }
  for (const CodeKey& k : kCodeKeys) {
    if (k.code == code) return k.key;
  }
  return std::nullopt;
}

bool DomKeyboard::key_down(std::string_view code, Modifiers mods, std::vector<uint8_t>& out) {
  // AltGr may come as Ctrl+Alt, so Ctrl counts only without Alt. Ctrl+C
  // is the program's key like any other (the page copies with it when text
  // is selected, and then does not pass it on).
  const bool ctrl = mods.ctrl && !mods.alt;
  if (ctrl && code == "Pause") {
    const std::vector<uint8_t> brk = ctrl_break();
    out.insert(out.end(), brk.begin(), brk.end());
    return true;
  }
  const std::optional<DomKey> key = dom_key(code);
  if (!key) return false;
  append_code(*key, false, out);
  if (std::find(held_.begin(), held_.end(), code) == held_.end()) held_.emplace_back(code);
  return key->magazine_uses && !mods.ctrl && !mods.alt && !mods.meta;
}

void DomKeyboard::key_up(std::string_view code, std::vector<uint8_t>& out) {
  const auto it = std::find(held_.begin(), held_.end(), code);
  if (it == held_.end()) return;
  held_.erase(it);
  if (const std::optional<DomKey> key = dom_key(code)) append_code(*key, true, out);
}

void DomKeyboard::release_all(std::vector<uint8_t>& out) {
  while (!held_.empty()) {
    const std::string code = held_.back();
    key_up(code, out);
  }
}

}  // namespace host
