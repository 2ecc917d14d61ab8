#include "host/pc/input/dom_keys.h"

#include <algorithm>

#include "host/pc/input/key_table.h"
#include "host/pc/input/pc_keys.h"

namespace host {
namespace {

void append(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& out) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

}  // namespace

std::optional<DomKey> dom_key(std::string_view code) {
  const PcKey* key = key_by_dom_code(code);
  if (key == nullptr) return std::nullopt;
  return DomKey{key->make, key->grey, key->magazine_reads};
}

bool DomKeyboard::key_down(std::string_view code, Modifiers mods, std::vector<uint8_t>& out) {
  // AltGr may come as Ctrl+Alt, so Ctrl counts only without Alt. Ctrl+C
  // is the program's key like any other (the page copies with it when text
  // is selected, and then does not pass it on).
  const bool ctrl = mods.ctrl && !mods.alt;
  if (ctrl && code == "Pause") {
    append(ctrl_break(), out);
    return true;
  }
  const PcKey* key = key_by_dom_code(code);
  if (key == nullptr) return false;
  append(make_code(*key), out);
  if (std::find(held_.begin(), held_.end(), code) == held_.end()) held_.emplace_back(code);
  return key->magazine_reads && !mods.ctrl && !mods.alt && !mods.meta;
}

void DomKeyboard::key_up(std::string_view code, std::vector<uint8_t>& out) {
  const auto it = std::find(held_.begin(), held_.end(), code);
  if (it == held_.end()) return;
  held_.erase(it);
  if (const PcKey* key = key_by_dom_code(code)) append(break_code(*key), out);
}

void DomKeyboard::release_all(std::vector<uint8_t>& out) {
  while (!held_.empty()) {
    const std::string code = held_.back();
    key_up(code, out);
  }
}

}  // namespace host
