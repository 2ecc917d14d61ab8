#include "host/pc/input/key_table.h"

#include <unordered_map>

#include "host/pc/input/pc_keys.h"

namespace host {
namespace {

// A key that types a character, by its place on the US layout.
constexpr PcKey typing(uint8_t make, char plain, char shifted, std::string_view dom) {
  const bool letter_or_digit = (plain >= 'a' && plain <= 'z') || (plain >= '0' && plain <= '9');
  return PcKey{.make = make,
               .plain = plain,
               .shifted = shifted,
               .dom = dom,
               .magazine_reads = letter_or_digit};
}

// The keypad keys that move the cursor send their own (not grey) codes, so
// the virtual PC's Num Lock decides what they do, not the host's. A
// terminal's keypad in application mode (SS3 p-y) is read as the grey keys
// instead, as the cursor functions of its digits.
constexpr PcKey kKeys[] = {
    // The typing keys, row by row.
    typing(0x29, '`', '~', "Backquote"),
    typing(0x02, '1', '!', "Digit1"),
    typing(0x03, '2', '@', "Digit2"),
    typing(0x04, '3', '#', "Digit3"),
    typing(0x05, '4', '$', "Digit4"),
    typing(0x06, '5', '%', "Digit5"),
    typing(0x07, '6', '^', "Digit6"),
    typing(0x08, '7', '&', "Digit7"),
    typing(0x09, '8', '*', "Digit8"),
    typing(0x0A, '9', '(', "Digit9"),
    typing(0x0B, '0', ')', "Digit0"),
    typing(0x0C, '-', '_', "Minus"),
    typing(0x0D, '=', '+', "Equal"),
    typing(0x10, 'q', 'Q', "KeyQ"),
    typing(0x11, 'w', 'W', "KeyW"),
    typing(0x12, 'e', 'E', "KeyE"),
    typing(0x13, 'r', 'R', "KeyR"),
    typing(0x14, 't', 'T', "KeyT"),
    typing(0x15, 'y', 'Y', "KeyY"),
    typing(0x16, 'u', 'U', "KeyU"),
    typing(0x17, 'i', 'I', "KeyI"),
    typing(0x18, 'o', 'O', "KeyO"),
    typing(0x19, 'p', 'P', "KeyP"),
    typing(0x1A, '[', '{', "BracketLeft"),
    typing(0x1B, ']', '}', "BracketRight"),
    typing(0x2B, '\\', '|', "Backslash"),
    typing(0x1E, 'a', 'A', "KeyA"),
    typing(0x1F, 's', 'S', "KeyS"),
    typing(0x20, 'd', 'D', "KeyD"),
    typing(0x21, 'f', 'F', "KeyF"),
    typing(0x22, 'g', 'G', "KeyG"),
    typing(0x23, 'h', 'H', "KeyH"),
    typing(0x24, 'j', 'J', "KeyJ"),
    typing(0x25, 'k', 'K', "KeyK"),
    typing(0x26, 'l', 'L', "KeyL"),
    typing(0x27, ';', ':', "Semicolon"),
    typing(0x28, '\'', '"', "Quote"),
    typing(0x2C, 'z', 'Z', "KeyZ"),
    typing(0x2D, 'x', 'X', "KeyX"),
    typing(0x2E, 'c', 'C', "KeyC"),
    typing(0x2F, 'v', 'V', "KeyV"),
    typing(0x30, 'b', 'B', "KeyB"),
    typing(0x31, 'n', 'N', "KeyN"),
    typing(0x32, 'm', 'M', "KeyM"),
    typing(0x33, ',', '<', "Comma"),
    typing(0x34, '.', '>', "Period"),
    typing(0x35, '/', '?', "Slash"),
    {.make = 0x56, .dom = "IntlBackslash"},
    // Space types its character; the window takes it as text.
    {.make = scan::kSpace, .plain = ' ', .script = "Space", .dom = "Space", .magazine_reads = true},
    // The keys around the typing keys. Tab moves the page's focus, so the
    // browser keeps it.
    {.make = scan::kEsc,
     .plain = '\x1b',
     .script = "Esc",
     .dom = "Escape",
     .sdl = 41,
     .magazine_reads = true},
    {.make = scan::kBackspace,
     .plain = '\b',
     .script = "Backspace",
     .dom = "Backspace",
     .sdl = 42,
     .magazine_reads = true},
    {.make = scan::kTab, .plain = '\t', .script = "Tab", .dom = "Tab", .sdl = 43},
    // A terminal's keypad Enter in application mode (SS3 M) is read as Enter.
    {.make = scan::kEnter,
     .plain = '\r',
     .script = "Enter",
     .dom = "Enter",
     .sdl = 40,
     .terminal = {"\x1bOM"},
     .magazine_reads = true},
    {.make = 0x3A, .dom = "CapsLock"},
    {.make = scan::kLeftShift, .dom = "ShiftLeft"},
    {.make = 0x36, .dom = "ShiftRight"},
    {.make = scan::kCtrl, .dom = "ControlLeft"},
    {.make = scan::kCtrl, .grey = true, .dom = "ControlRight"},
    {.make = scan::kAlt, .dom = "AltLeft"},
    {.make = scan::kAlt, .grey = true, .dom = "AltRight"},
    // The function keys: SS3 P-S (xterm), CSI n~ (xterm, rxvt, the Linux
    // console), CSI [A-[E (the Linux console).
    {.make = 0x3B,
     .script = "F1",
     .dom = "F1",
     .sdl = 58,
     .terminal = {"\x1bOP", "\x1b[11~", "\x1b[[A"},
     .magazine_reads = true},
    {.make = 0x3C,
     .script = "F2",
     .dom = "F2",
     .sdl = 59,
     .terminal = {"\x1bOQ", "\x1b[12~", "\x1b[[B"}},
    {.make = 0x3D,
     .script = "F3",
     .dom = "F3",
     .sdl = 60,
     .terminal = {"\x1bOR", "\x1b[13~", "\x1b[[C"}},
    {.make = 0x3E,
     .script = "F4",
     .dom = "F4",
     .sdl = 61,
     .terminal = {"\x1bOS", "\x1b[14~", "\x1b[[D"}},
    {.make = 0x3F, .script = "F5", .dom = "F5", .sdl = 62, .terminal = {"\x1b[15~", "\x1b[[E"}},
    {.make = 0x40, .script = "F6", .dom = "F6", .sdl = 63, .terminal = {"\x1b[17~"}},
    {.make = 0x41, .script = "F7", .dom = "F7", .sdl = 64, .terminal = {"\x1b[18~"}},
    {.make = 0x42, .script = "F8", .dom = "F8", .sdl = 65, .terminal = {"\x1b[19~"}},
    {.make = 0x43, .script = "F9", .dom = "F9", .sdl = 66, .terminal = {"\x1b[20~"}},
    {.make = 0x44, .script = "F10", .dom = "F10", .sdl = 67, .terminal = {"\x1b[21~"}},
    {.make = scan::kF11, .script = "F11", .dom = "F11", .sdl = 68, .terminal = {"\x1b[23~"}},
    {.make = scan::kF12, .script = "F12", .dom = "F12", .sdl = 69, .terminal = {"\x1b[24~"}},
    {.make = scan::kScrollLock, .dom = "ScrollLock"},
    // The grey block: CSI and SS3 finals (xterm normal and application
    // mode), CSI n~ (1 4 the Linux console, screen, tmux; 7 8 rxvt).
    {.make = scan::kIns,
     .grey = true,
     .script = "Ins",
     .dom = "Insert",
     .sdl = 73,
     .terminal = {"\x1b[2~", "\x1bOp"}},
    {.make = scan::kHome,
     .grey = true,
     .script = "Home",
     .dom = "Home",
     .sdl = 74,
     .terminal = {"\x1b[H", "\x1bOH", "\x1b[1~", "\x1b[7~", "\x1bOw"},
     .magazine_reads = true},
    {.make = scan::kPgUp,
     .grey = true,
     .script = "PgUp",
     .dom = "PageUp",
     .sdl = 75,
     .terminal = {"\x1b[5~", "\x1bOy"},
     .magazine_reads = true},
    {.make = scan::kDel,
     .grey = true,
     .script = "Del",
     .dom = "Delete",
     .sdl = 76,
     .terminal = {"\x1b[3~", "\x1bOn"}},
    {.make = scan::kEnd,
     .grey = true,
     .script = "End",
     .dom = "End",
     .sdl = 77,
     .terminal = {"\x1b[F", "\x1bOF", "\x1b[4~", "\x1b[8~", "\x1bOq"},
     .magazine_reads = true},
    {.make = scan::kPgDn,
     .grey = true,
     .script = "PgDn",
     .dom = "PageDown",
     .sdl = 78,
     .terminal = {"\x1b[6~", "\x1bOs"},
     .magazine_reads = true},
    {.make = scan::kUp,
     .grey = true,
     .script = "Up",
     .dom = "ArrowUp",
     .sdl = 82,
     .terminal = {"\x1b[A", "\x1bOA", "\x1bOx"},
     .magazine_reads = true},
    {.make = scan::kLeft,
     .grey = true,
     .script = "Left",
     .dom = "ArrowLeft",
     .sdl = 80,
     .terminal = {"\x1b[D", "\x1bOD", "\x1bOt"},
     .magazine_reads = true},
    {.make = scan::kDown,
     .grey = true,
     .script = "Down",
     .dom = "ArrowDown",
     .sdl = 81,
     .terminal = {"\x1b[B", "\x1bOB", "\x1bOr"},
     .magazine_reads = true},
    {.make = scan::kRight,
     .grey = true,
     .script = "Right",
     .dom = "ArrowRight",
     .sdl = 79,
     .terminal = {"\x1b[C", "\x1bOC", "\x1bOv"},
     .magazine_reads = true},
    // The keypad.
    {.make = 0x45, .dom = "NumLock"},
    {.make = scan::kHome, .dom = "Numpad7", .sdl = 95, .magazine_reads = true},
    {.make = scan::kUp, .dom = "Numpad8", .sdl = 96, .magazine_reads = true},
    {.make = scan::kPgUp, .dom = "Numpad9", .sdl = 97, .magazine_reads = true},
    {.make = scan::kLeft, .dom = "Numpad4", .sdl = 92, .magazine_reads = true},
    // Keypad 5, the middle of the cursor keys: CSI/SS3 E (xterm), G (the
    // Linux console), SS3 u (application mode).
    {.make = 0x4C, .terminal = {"\x1b[E", "\x1bOE", "\x1b[G", "\x1bOG", "\x1bOu"}},
    {.make = scan::kRight, .dom = "Numpad6", .sdl = 94, .magazine_reads = true},
    {.make = scan::kEnd, .dom = "Numpad1", .sdl = 89, .magazine_reads = true},
    {.make = scan::kDown, .dom = "Numpad2", .sdl = 90, .magazine_reads = true},
    {.make = scan::kPgDn, .dom = "Numpad3", .sdl = 91, .magazine_reads = true},
    {.make = scan::kIns, .dom = "Numpad0", .sdl = 98},
    {.make = scan::kDel, .dom = "NumpadDecimal", .sdl = 99},
    {.make = scan::kEnter, .grey = true, .dom = "NumpadEnter", .sdl = 88, .magazine_reads = true},
};

// One front end's names of the keys, each to its key. A name given twice
// keeps its first key.
template <class Name, class NamesOf>
std::unordered_map<Name, const PcKey*> lookup(NamesOf names_of) {
  std::unordered_map<Name, const PcKey*> map;
  for (const PcKey& key : kKeys) names_of(key, [&](Name name) { map.emplace(name, &key); });
  return map;
}

template <class Map, class Name>
const PcKey* find(const Map& map, const Name& name) {
  const auto it = map.find(name);
  return it == map.end() ? nullptr : it->second;
}

}  // namespace

std::span<const PcKey> key_table() { return kKeys; }

const PcKey* key_by_script_name(std::string_view name) {
  static const auto map = lookup<std::string_view>([](const PcKey& k, auto add) {
    if (!k.script.empty()) add(k.script);
  });
  return find(map, name);
}

const PcKey* key_by_dom_code(std::string_view code) {
  static const auto map = lookup<std::string_view>([](const PcKey& k, auto add) {
    if (!k.dom.empty()) add(k.dom);
  });
  return find(map, code);
}

const PcKey* key_by_sdl_scancode(int scancode) {
  static const auto map = lookup<int>([](const PcKey& k, auto add) {
    if (k.sdl != 0) add(int(k.sdl));
  });
  return find(map, scancode);
}

const PcKey* key_by_terminal_sequence(std::string_view sequence) {
  static const auto map = lookup<std::string_view>([](const PcKey& k, auto add) {
    for (std::string_view s : k.terminal) {
      if (!s.empty()) add(s);
    }
  });
  return find(map, sequence);
}

const PcKey* key_by_char(char32_t c) {
  static const auto map = lookup<char32_t>([](const PcKey& k, auto add) {
    if (k.plain != 0) add(char32_t(uint8_t(k.plain)));
    if (k.shifted != 0) add(char32_t(uint8_t(k.shifted)));
  });
  return c == 0 ? nullptr : find(map, c);
}

std::vector<uint8_t> make_code(const PcKey& key) {
  if (key.grey) return {scan::kExtendedPrefix, key.make};
  return {key.make};
}

std::vector<uint8_t> break_code(const PcKey& key) {
  const uint8_t brk = uint8_t(key.make | scan::kBreakBit);
  if (key.grey) return {scan::kExtendedPrefix, brk};
  return {brk};
}

}  // namespace host
