/*
 * Turns characters and key names into set 1 scan codes and builds the byte sequences of key
 * strokes. The two lookups reduce a key table entry to its make code and a Shift or E0h flag;
 * stroke() makes the bytes, and the tap functions and ctrl_break() join its halves with both(). No
 * state is kept between calls.
 */
#include "host/pc/input/pc_keys.h"

#include <iterator>

#include "host/pc/input/key_table.h"

namespace host {

std::optional<KeyOnUs> key_for_char(char32_t c) {
  // Line feed is Enter too, and DEL the Backspace key (what most terminals
  // send for it).
  if (c == '\n') c = '\r';
  if (c == 0x7F) c = '\b';
  const PcKey* key = key_by_char(c);
  if (key == nullptr) return std::nullopt;
  // The key types c one way or the other, so a mismatch with plain means Shift: 'A' on the key
  // whose plain is 'a' gives true.
  return KeyOnUs{key->make, c != char32_t(uint8_t(key->plain))};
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
  // Last down, first up: Ctrl with Shift goes down as 1D 2A and comes up as AA 9D.
  for (auto m = std::rbegin(kOrder); m != std::rend(kOrder); ++m) {
    if (modifiers & m->bit) k.release.push_back(uint8_t(m->scan | scan::kBreakBit));
  }
  return k;
}

std::vector<uint8_t> tap(uint8_t make, bool extended) { return stroke(make, extended).both(); }

std::vector<uint8_t> tap_char(const KeyOnUs& key) {
  return stroke(key.scan, false, key.shift ? held::kShift : 0).both();
}

// Gives 1D E0 46 E0 C6 9D.
std::vector<uint8_t> ctrl_break() { return stroke(scan::kScrollLock, true, held::kCtrl).both(); }

std::optional<NamedKey> named_key(std::string_view name) {
  const PcKey* key = key_by_script_name(name);
  if (key == nullptr) return std::nullopt;
  return NamedKey{key->make, key->grey};
}

}  // namespace host
