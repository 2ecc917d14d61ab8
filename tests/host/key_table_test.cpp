// The host's table of keys against the PC keyboard: every key of the table
// is a key of set 1 with the names each front end knows it by, and every
// front end's decoding (the browser's codes, the window's scancodes, the
// terminal's input, the key script) sends that key's make and break, E0h
// first where the key is grey.
//
// The keys expected here are written out on their own, from the keyboard's
// scan codes of set 1, the browser's KeyboardEvent.code names, the USB HID
// usages SDL's scancodes follow and what terminals send, so that a wrong
// entry in the table shows as a difference and not as the same mistake on
// both sides.

#include "host/pc/input/key_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "host/pc/input/dom_keys.h"
#include "host/pc/input/key_script.h"
#include "host/pc/terminal/terminal_input.h"

namespace host {
namespace {

using Bytes = std::vector<uint8_t>;

struct Expected {
  uint8_t make;
  bool grey;
  char plain;
  std::string script;
  std::string dom;
  int sdl;
  std::set<std::string> terminal;
  char shifted = 0;  // the character it types with Shift
};

// The keys that type characters: the US layout row by row, then the
// punctuation keys one by one.
void add_typing_keys(std::vector<Expected>& keys) {
  const auto row = [&](uint8_t first, std::string_view letters) {
    for (size_t i = 0; i < letters.size(); ++i) {
      const char c = letters[i];
      keys.push_back(
          {uint8_t(first + i), false, c, "", std::string("Key") + char(c - 'a' + 'A'), 0, {}});
    }
  };
  row(0x10, "qwertyuiop");
  row(0x1E, "asdfghjkl");
  row(0x2C, "zxcvbnm");
  const std::string_view digits = "1234567890";
  for (size_t i = 0; i < digits.size(); ++i)
    keys.push_back(
        {uint8_t(0x02 + i), false, digits[i], "", std::string("Digit") + digits[i], 0, {}});
  const Expected punctuation[] = {
      {0x0C, false, '-', "", "Minus", 0, {}},       {0x0D, false, '=', "", "Equal", 0, {}},
      {0x1A, false, '[', "", "BracketLeft", 0, {}}, {0x1B, false, ']', "", "BracketRight", 0, {}},
      {0x27, false, ';', "", "Semicolon", 0, {}},   {0x28, false, '\'', "", "Quote", 0, {}},
      {0x29, false, '`', "", "Backquote", 0, {}},   {0x2B, false, '\\', "", "Backslash", 0, {}},
      {0x33, false, ',', "", "Comma", 0, {}},       {0x34, false, '.', "", "Period", 0, {}},
      {0x35, false, '/', "", "Slash", 0, {}},       {0x39, false, ' ', "Space", "Space", 0, {}},
  };
  keys.insert(keys.end(), std::begin(punctuation), std::end(punctuation));
  // What Shift makes of them: capitals, and the shifted symbols by the
  // unshifted ones.
  const std::string_view plain = "1234567890-=[];'`\\,./", shifted = "!@#$%^&*()_+{}:\"~|<>?";
  for (Expected& k : keys) {
    if (k.plain >= 'a' && k.plain <= 'z') k.shifted = char(k.plain - 'a' + 'A');
    const size_t i = plain.find(k.plain);
    if (i != std::string_view::npos) k.shifted = shifted[i];
  }
}

const std::vector<Expected>& expected_keys() {
  static const std::vector<Expected> keys = [] {
    std::vector<Expected> k;
    add_typing_keys(k);
    const Expected others[] = {
        {0x01, false, '\x1b', "Esc", "Escape", 41, {}},
        {0x0E, false, '\b', "Backspace", "Backspace", 42, {}},
        {0x0F, false, '\t', "Tab", "Tab", 43, {}},
        {0x1C, false, '\r', "Enter", "Enter", 40, {"\x1bOM"}},
        {0x1C, true, 0, "", "NumpadEnter", 88, {}},
        {0x1D, false, 0, "", "ControlLeft", 0, {}},
        {0x1D, true, 0, "", "ControlRight", 0, {}},
        {0x2A, false, 0, "", "ShiftLeft", 0, {}},
        {0x36, false, 0, "", "ShiftRight", 0, {}},
        {0x38, false, 0, "", "AltLeft", 0, {}},
        {0x38, true, 0, "", "AltRight", 0, {}},
        {0x3A, false, 0, "", "CapsLock", 0, {}},
        {0x45, false, 0, "", "NumLock", 0, {}},
        {0x46, false, 0, "", "ScrollLock", 0, {}},
        {0x56, false, 0, "", "IntlBackslash", 0, {}},
        {0x3B, false, 0, "F1", "F1", 58, {"\x1bOP", "\x1b[11~", "\x1b[[A"}},
        {0x3C, false, 0, "F2", "F2", 59, {"\x1bOQ", "\x1b[12~", "\x1b[[B"}},
        {0x3D, false, 0, "F3", "F3", 60, {"\x1bOR", "\x1b[13~", "\x1b[[C"}},
        {0x3E, false, 0, "F4", "F4", 61, {"\x1bOS", "\x1b[14~", "\x1b[[D"}},
        {0x3F, false, 0, "F5", "F5", 62, {"\x1b[15~", "\x1b[[E"}},
        {0x40, false, 0, "F6", "F6", 63, {"\x1b[17~"}},
        {0x41, false, 0, "F7", "F7", 64, {"\x1b[18~"}},
        {0x42, false, 0, "F8", "F8", 65, {"\x1b[19~"}},
        {0x43, false, 0, "F9", "F9", 66, {"\x1b[20~"}},
        {0x44, false, 0, "F10", "F10", 67, {"\x1b[21~"}},
        {0x57, false, 0, "F11", "F11", 68, {"\x1b[23~"}},
        {0x58, false, 0, "F12", "F12", 69, {"\x1b[24~"}},
        // The grey block; a terminal's keypad in application mode (SS3 p-y,
        // n) is read as these.
        {0x47, true, 0, "Home", "Home", 74, {"\x1b[H", "\x1bOH", "\x1b[1~", "\x1b[7~", "\x1bOw"}},
        {0x48, true, 0, "Up", "ArrowUp", 82, {"\x1b[A", "\x1bOA", "\x1bOx"}},
        {0x49, true, 0, "PgUp", "PageUp", 75, {"\x1b[5~", "\x1bOy"}},
        {0x4B, true, 0, "Left", "ArrowLeft", 80, {"\x1b[D", "\x1bOD", "\x1bOt"}},
        {0x4D, true, 0, "Right", "ArrowRight", 79, {"\x1b[C", "\x1bOC", "\x1bOv"}},
        {0x4F, true, 0, "End", "End", 77, {"\x1b[F", "\x1bOF", "\x1b[4~", "\x1b[8~", "\x1bOq"}},
        {0x50, true, 0, "Down", "ArrowDown", 81, {"\x1b[B", "\x1bOB", "\x1bOr"}},
        {0x51, true, 0, "PgDn", "PageDown", 78, {"\x1b[6~", "\x1bOs"}},
        {0x52, true, 0, "Ins", "Insert", 73, {"\x1b[2~", "\x1bOp"}},
        {0x53, true, 0, "Del", "Delete", 76, {"\x1b[3~", "\x1bOn"}},
        // The keypad: its own codes, without E0h.
        {0x47, false, 0, "", "Numpad7", 95, {}},
        {0x48, false, 0, "", "Numpad8", 96, {}},
        {0x49, false, 0, "", "Numpad9", 97, {}},
        {0x4B, false, 0, "", "Numpad4", 92, {}},
        {0x4C, false, 0, "", "", 0, {"\x1b[E", "\x1bOE", "\x1b[G", "\x1bOG", "\x1bOu"}},
        {0x4D, false, 0, "", "Numpad6", 94, {}},
        {0x4F, false, 0, "", "Numpad1", 89, {}},
        {0x50, false, 0, "", "Numpad2", 90, {}},
        {0x51, false, 0, "", "Numpad3", 91, {}},
        {0x52, false, 0, "", "Numpad0", 98, {}},
        {0x53, false, 0, "", "NumpadDecimal", 99, {}},
    };
    k.insert(k.end(), std::begin(others), std::end(others));
    return k;
  }();
  return keys;
}

std::string label(const Expected& k) {
  char code[8];
  std::snprintf(code, sizeof code, "%s%02X", k.grey ? "E0 " : "", k.make);
  return std::string(code) + " (" + (k.dom.empty() ? k.script : k.dom) + ")";
}

// Make and break as the keyboard sends them.
Bytes tap_of(const Expected& k) {
  if (k.grey) return {0xE0, k.make, 0xE0, uint8_t(k.make | 0x80)};
  return {k.make, uint8_t(k.make | 0x80)};
}

class RecordingSink : public InputSink {
 public:
  void scan_codes(std::span<const uint8_t> bytes) override {
    codes.insert(codes.end(), bytes.begin(), bytes.end());
  }
  void mouse_motion(int, int) override {}
  void mouse_button(int, bool) override {}
  void request_break() override {}
  Bytes codes;
};

// What the terminal decoder sends for `bytes`, a held Esc timed out.
Bytes from_terminal(std::string_view bytes) {
  TerminalInput input;
  RecordingSink sink;
  const TerminalInput::Clock::time_point now{};
  input.feed({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, now, sink);
  input.expire(now + TerminalInput::kEscTimeout, sink);
  return sink.codes;
}

Bytes from_script(const std::string& script) {
  const ParsedScript parsed = parse_key_script(script);
  if (!parsed.error.empty() || parsed.actions.size() != 1) return {};
  const KeyStroke* stroke = std::get_if<KeyStroke>(&parsed.actions[0]);
  return stroke ? stroke->both() : Bytes{};
}

TEST(KeyTable, EveryKeyIsOneKeyOfSetOneUnderItsFrontEndsNames) {
  std::set<const Expected*> seen;
  for (const PcKey& key : key_table()) {
    const Expected* match = nullptr;
    for (const Expected& e : expected_keys()) {
      if (e.make == key.make && e.grey == key.grey) match = &e;
    }
    char code[16];
    std::snprintf(code, sizeof code, "%s%02X", key.grey ? "E0 " : "", key.make);
    ASSERT_NE(match, nullptr) << code << " is no key of set 1 here";
    EXPECT_TRUE(seen.insert(match).second) << code << " is in the table twice";
    EXPECT_EQ(key.script, match->script) << label(*match);
    EXPECT_EQ(key.dom, match->dom) << label(*match);
    EXPECT_EQ(int(key.sdl), match->sdl) << label(*match);
    EXPECT_EQ(key.plain, match->plain) << label(*match);
    EXPECT_EQ(key.shifted, match->shifted) << label(*match);
    std::set<std::string> terminal;
    for (std::string_view s : key.terminal) {
      if (!s.empty()) terminal.emplace(s);
    }
    EXPECT_EQ(terminal, match->terminal) << label(*match);
  }
  for (const Expected& e : expected_keys())
    EXPECT_TRUE(seen.count(&e)) << label(e) << " is missing from the table";
}

TEST(KeyTable, EveryFrontEndSendsEachKeysMakeAndBreak) {
  for (const Expected& k : expected_keys()) {
    const Bytes tap = tap_of(k);
    if (!k.dom.empty()) {
      DomKeyboard browser;
      Bytes out;
      browser.key_down(k.dom, {}, out);
      browser.key_up(k.dom, out);
      EXPECT_EQ(out, tap) << label(k) << " from the browser";
    }
    if (k.sdl != 0) {
      const PcKey* key = key_by_sdl_scancode(k.sdl);
      ASSERT_NE(key, nullptr) << label(k) << " from the window";
      Bytes out = make_code(*key);
      const Bytes brk = break_code(*key);
      out.insert(out.end(), brk.begin(), brk.end());
      EXPECT_EQ(out, tap) << label(k) << " from the window";
    }
    for (const std::string& sequence : k.terminal) {
      EXPECT_EQ(from_terminal(sequence), tap) << label(k) << " from the terminal";
    }
    if (!k.script.empty()) {
      EXPECT_EQ(from_script("<" + k.script + ">"), tap) << label(k) << " in a key script";
    }
    if (k.plain != 0) {
      EXPECT_EQ(from_terminal(std::string(1, k.plain)), tap) << label(k) << " typed in a terminal";
      // The key script types the printable ones.
      if (uint8_t(k.plain) > 0x20) {
        EXPECT_EQ(from_script(std::string(1, k.plain)), tap)
            << label(k) << " typed in a key script";
      }
    }
    if (k.shifted != 0) {
      Bytes shifted{0x2A};
      shifted.insert(shifted.end(), tap.begin(), tap.end());
      shifted.push_back(0xAA);
      const std::string c(1, k.shifted);
      EXPECT_EQ(from_terminal(c), shifted) << label(k) << " typing " << c << " in a terminal";
      // The key script writes < as <lt>.
      EXPECT_EQ(from_script(c == "<" ? "<lt>" : c), shifted)
          << label(k) << " typing " << c << " in a key script";
    }
  }
}

}  // namespace
}  // namespace host
