#include "host/pc/input/pc_keys.h"

#include <array>
#include <utility>

namespace host {
namespace {

// Row by row the US layout: unshifted and shifted character of each key.
struct KeyChars {
  uint8_t scan;
  char plain;
  char shifted;
};
constexpr std::array<KeyChars, 47> kUsLayout{{
    {0x02, '1', '!'}, {0x03, '2', '@'},  {0x04, '3', '#'}, {0x05, '4', '$'}, {0x06, '5', '%'},
    {0x07, '6', '^'}, {0x08, '7', '&'},  {0x09, '8', '*'}, {0x0A, '9', '('}, {0x0B, '0', ')'},
    {0x0C, '-', '_'}, {0x0D, '=', '+'},  {0x10, 'q', 'Q'}, {0x11, 'w', 'W'}, {0x12, 'e', 'E'},
    {0x13, 'r', 'R'}, {0x14, 't', 'T'},  {0x15, 'y', 'Y'}, {0x16, 'u', 'U'}, {0x17, 'i', 'I'},
    {0x18, 'o', 'O'}, {0x19, 'p', 'P'},  {0x1A, '[', '{'}, {0x1B, ']', '}'}, {0x1E, 'a', 'A'},
    {0x1F, 's', 'S'}, {0x20, 'd', 'D'},  {0x21, 'f', 'F'}, {0x22, 'g', 'G'}, {0x23, 'h', 'H'},
    {0x24, 'j', 'J'}, {0x25, 'k', 'K'},  {0x26, 'l', 'L'}, {0x27, ';', ':'}, {0x28, '\'', '"'},
    {0x29, '`', '~'}, {0x2B, '\\', '|'}, {0x2C, 'z', 'Z'}, {0x2D, 'x', 'X'}, {0x2E, 'c', 'C'},
    {0x2F, 'v', 'V'}, {0x30, 'b', 'B'},  {0x31, 'n', 'N'}, {0x32, 'm', 'M'}, {0x33, ',', '<'},
    {0x34, '.', '>'}, {0x35, '/', '?'},
}};

struct Named {
  std::string_view name;
  NamedKey key;
};
constexpr std::array<Named, 27> kNamedKeys{{
    {"Esc", {scan::kEsc, false}},
    {"Enter", {scan::kEnter, false}},
    {"Space", {scan::kSpace, false}},
    {"Tab", {scan::kTab, false}},
    {"Backspace", {scan::kBackspace, false}},
    {"Up", {scan::kUp, true}},
    {"Down", {scan::kDown, true}},
    {"Left", {scan::kLeft, true}},
    {"Right", {scan::kRight, true}},
    {"PgUp", {scan::kPgUp, true}},
    {"PgDn", {scan::kPgDn, true}},
    {"Home", {scan::kHome, true}},
    {"End", {scan::kEnd, true}},
    {"Ins", {scan::kIns, true}},
    {"Del", {scan::kDel, true}},
    {"F1", {0x3B, false}},
    {"F2", {0x3C, false}},
    {"F3", {0x3D, false}},
    {"F4", {0x3E, false}},
    {"F5", {0x3F, false}},
    {"F6", {0x40, false}},
    {"F7", {0x41, false}},
    {"F8", {0x42, false}},
    {"F9", {0x43, false}},
    {"F10", {0x44, false}},
    {"F11", {scan::kF11, false}},
    {"F12", {scan::kF12, false}},
}};

}  // namespace

std::optional<KeyOnUs> key_for_char(char32_t c) {
  switch (c) {
    case ' ':
      return KeyOnUs{scan::kSpace, false};
    case '\r':
    case '\n':
      return KeyOnUs{scan::kEnter, false};
    case '\t':
      return KeyOnUs{scan::kTab, false};
    case '\b':
    case 0x7F:
      return KeyOnUs{scan::kBackspace, false};
    case 0x1B:
      return KeyOnUs{scan::kEsc, false};
    default:
      break;
  }
  for (const KeyChars& k : kUsLayout) {
    if (c == char32_t(k.plain)) return KeyOnUs{k.scan, false};
    if (c == char32_t(k.shifted)) return KeyOnUs{k.scan, true};
  }
  return std::nullopt;
}

std::vector<uint8_t> KeyStroke::both() const {
  std::vector<uint8_t> out = press;
  out.insert(out.end(), release.begin(), release.end());
  return out;
}

KeyStroke stroke(uint8_t make, bool extended, unsigned modifiers) {
  struct Modifier {
    unsigned bit;
    uint8_t scan;
  };
  static constexpr Modifier kOrder[] = {
      {held::kCtrl, scan::kCtrl}, {held::kAlt, scan::kAlt}, {held::kShift, scan::kLeftShift}};
  KeyStroke k;
  for (const Modifier& m : kOrder) {
    if (modifiers & m.bit) k.press.push_back(m.scan);
  }
  if (extended) k.press.push_back(scan::kExtendedPrefix);
  k.press.push_back(make);
  if (extended) k.release.push_back(scan::kExtendedPrefix);
  k.release.push_back(uint8_t(make | scan::kBreakBit));
  for (auto m = std::rbegin(kOrder); m != std::rend(kOrder); ++m) {
    if (modifiers & m->bit) k.release.push_back(uint8_t(m->scan | scan::kBreakBit));
  }
  return k;
}

std::vector<uint8_t> tap(uint8_t make, bool extended) { return stroke(make, extended).both(); }

std::vector<uint8_t> tap_char(const KeyOnUs& key) {
  return stroke(key.scan, false, key.shift ? held::kShift : 0).both();
}

std::vector<uint8_t> ctrl_break() { return stroke(scan::kScrollLock, true, held::kCtrl).both(); }

std::optional<NamedKey> named_key(std::string_view name) {
  for (const Named& n : kNamedKeys) {
    if (n.name == name) return n.key;
  }
  return std::nullopt;
}

}  // namespace host
