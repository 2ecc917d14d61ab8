#include "host/pc/terminal/terminal_input.h"

#include <array>
#include <optional>

#include "host/base/text/utf8.h"
#include "host/pc/input/key_table.h"
#include "host/pc/input/pc_keys.h"

namespace host {
namespace {

constexpr uint8_t kEscByte = 0x1B;
constexpr uint8_t kCtrlCByte = 0x03;
// A sequence longer than this without its final byte is garbage, not a key.
constexpr size_t kMaxSequence = 64;

// xterm's modifier parameter: 1 + bit mask (Shift 1, Alt 2, Ctrl 4, Meta 8).
int mods_from_param(const std::vector<int>& params, size_t index) {
  if (params.size() <= index || params[index] < 1) return 0;
  return params[index] - 1;
}

bool is_param_byte(uint8_t b) { return b >= 0x30 && b <= 0x3F; }
bool is_intermediate_byte(uint8_t b) { return b >= 0x20 && b <= 0x2F && b != '$'; }
// Final bytes 40h-7Eh, and rxvt's '$' which ends its Shift sequences.
bool is_final_byte(uint8_t b) { return (b >= 0x40 && b <= 0x7E) || b == '$'; }

std::vector<int> split_params(std::string_view s) {
  std::vector<int> out;
  int v = -1;
  for (char c : s) {
    if (c >= '0' && c <= '9') {
      v = (v < 0 ? 0 : v) * 10 + (c - '0');
      if (v > 100000) v = 100000;
    } else if (c == ';' || c == ':') {
      out.push_back(v);
      v = -1;
    }
  }
  out.push_back(v);
  return out;
}

}  // namespace

void TerminalInput::feed(std::span<const uint8_t> bytes, Clock::time_point now, InputSink& sink) {
  pending_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!holding_) held_since_ = now;
  decode(sink, false);
  holding_ = !pending_.empty();
}

void TerminalInput::expire(Clock::time_point now, InputSink& sink) {
  if (!holding_ || now < held_since_ + kEscTimeout) return;
  decode(sink, true);
  holding_ = !pending_.empty();
  held_since_ = now;
}

TerminalInput::Clock::time_point TerminalInput::next_deadline() const {
  return holding_ ? held_since_ + kEscTimeout : Clock::time_point::max();
}

void TerminalInput::decode(InputSink& sink, bool flush) {
  while (!pending_.empty()) {
    size_t used = decode_one(sink);
    if (used == 0) {
      if (!flush) return;
      // Timed out: the Esc that began it is the key; an unfinished
      // character is dropped.
      if (uint8_t(pending_[0]) == kEscByte) key(scan::kEsc, false, 0, sink);
      used = 1;
      flush = false;
    }
    pending_.erase(0, used);
  }
}

size_t TerminalInput::decode_one(InputSink& sink) {
  uint8_t b = uint8_t(pending_[0]);
  if (b == kEscByte) return decode_escape(sink);
  if (b >= 0x80) {
    // No key of the US layout types a character beyond ASCII: skip it whole.
    return decode_utf8();
  }
  byte_key(b, 0, sink);
  return 1;
}

// One byte as the key that types it: ASCII through the layout, control
// bytes as Ctrl with their letter.
void TerminalInput::byte_key(uint8_t b, int mods, InputSink& sink) {
  if (b == kCtrlCByte && mods == 0) {
    sink.scan_codes(ctrl_break());
    return;
  }
  char32_t c = b;
  if (b < 0x20 && b != '\r' && b != '\n' && b != '\t' && b != '\b' && b != kEscByte) {
    static constexpr std::array<char, 4> kHigh{'\\', ']', '6', '-'};  // 1Ch-1Fh
    c = b == 0 ? U' ' : b < 0x1C ? char32_t('a' + b - 1) : char32_t(kHigh[b - 0x1C]);
    mods |= kCtrl;
  }
  std::optional<KeyOnUs> k = key_for_char(c);
  if (!k) return;
  key(k->scan, false, mods | (k->shift ? kShift : 0), sink);
}

// The key with the modifiers held around it (Meta counts as Alt).
void TerminalInput::key(const PcKey& k, int mods, InputSink& sink) {
  key(k.make, k.grey, mods, sink);
}

// The key whose unmodified sequence is `sequence`, with `mods` held; false
// when no key sends it.
bool TerminalInput::sequence_key(std::string_view sequence, int mods, InputSink& sink) {
  const PcKey* k = key_by_terminal_sequence(sequence);
  if (k == nullptr) return false;
  key(*k, mods, sink);
  return true;
}

void TerminalInput::key(uint8_t make, bool extended, int mods, InputSink& sink) {
  const unsigned held_keys = (mods & kCtrl ? held::kCtrl : 0) |
                             (mods & (kAlt | kMeta) ? held::kAlt : 0) |
                             (mods & kShift ? held::kShift : 0);
  sink.scan_codes(stroke(make, extended, held_keys).both());
}

size_t TerminalInput::decode_utf8() const {
  const Utf8Step step = next_utf8(pending_);
  return step.kind == Utf8Step::Kind::kIncomplete ? 0 : step.length;  // a broken one is skipped too
}

size_t TerminalInput::decode_escape(InputSink& sink) {
  if (pending_.size() < 2) return 0;
  uint8_t next = uint8_t(pending_[1]);
  if (next == '[') return decode_csi(sink);
  if (next == 'O') return decode_ss3(sink);
  if (next == ']') return skip_osc();
  if (next == kEscByte || next >= 0x80) {
    key(scan::kEsc, false, 0, sink);
    return 1;
  }
  // Esc before a key is how terminals send Alt with it.
  byte_key(next, kAlt, sink);
  return 2;
}

// A terminal's report as an operating system command (a colour reply that
// came after start-up stopped waiting for it): ESC ] ... BEL or ST, no key.
size_t TerminalInput::skip_osc() const {
  const size_t end = pending_.find_first_of("\x07\x1b", 2);
  if (end == std::string::npos) return pending_.size() > kMaxSequence ? pending_.size() : 0;
  if (pending_[end] == '\x07') return end + 1;
  if (end + 1 >= pending_.size()) return 0;
  return pending_[end + 1] == '\\' ? end + 2 : end;
}

size_t TerminalInput::decode_csi(InputSink& sink) {
  const std::string& p = pending_;
  if (p.size() < 3) return 0;
  // Linux console F1-F5: CSI [ A to CSI [ E.
  if (p[2] == '[') {
    if (p.size() < 4) return 0;
    sequence_key(std::string_view(p).substr(0, 4), 0, sink);
    return 4;
  }
  // Legacy mouse report: CSI M, then button, column and row, each + 32.
  if (p[2] == 'M') {
    if (p.size() < 6) return 0;
    int b = uint8_t(p[3]) - 32;
    mouse_report(b, uint8_t(p[4]) - 32, uint8_t(p[5]) - 32, (b & 3) != 3, sink);
    return 6;
  }
  size_t i = 2;
  while (i < p.size() && is_param_byte(uint8_t(p[i]))) ++i;
  while (i < p.size() && is_intermediate_byte(uint8_t(p[i]))) ++i;
  if (i >= p.size()) return p.size() > kMaxSequence ? p.size() : 0;
  if (!is_final_byte(uint8_t(p[i]))) return i;  // malformed: drop what came so far
  std::string_view body(p.data() + 2, i - 2);
  char final = p[i];
  if (!body.empty() && body[0] == '<') {
    std::vector<int> v = split_params(body.substr(1));
    if (v.size() == 3 && (final == 'M' || final == 'm')) {
      mouse_report(v[0], v[1], v[2], final == 'M', sink);
    }
    return i + 1;
  }
  if (body.empty() || (body[0] >= '0' && body[0] <= ';')) csi_key(final, split_params(body), sink);
  return i + 1;
}

void TerminalInput::csi_key(char final, const std::vector<int>& params, InputSink& sink) {
  int mods = mods_from_param(params, 1);
  if (final == '~' || final == '$' || final == '^' || final == '@') {
    if (final == '$') mods |= kShift;
    if (final == '^') mods |= kCtrl;
    if (final == '@') mods |= kCtrl | kShift;
    tilde_key(params[0], mods, sink);
    return;
  }
  if (final >= 'P' && final <= 'S') {
    // CSI 1;m P-S are F1-F4 with modifiers (SS3 P-S without). CSI row;col R
    // is also a cursor position report: only 1;m R is F3.
    if (final == 'R' && params.size() >= 2 && params[0] != 1) return;
    sequence_key(std::string("\x1bO") + final, mods, sink);
    return;
  }
  if (final >= 'a' && final <= 'd') {  // rxvt Shift-cursor
    sequence_key(std::string("\x1b[") + char(final - 'a' + 'A'), mods | kShift, sink);
    return;
  }
  if (sequence_key(std::string("\x1b[") + final, mods, sink)) return;
  if (final == 'Z') key(scan::kTab, false, mods | kShift, sink);
}

void TerminalInput::tilde_key(int number, int mods, InputSink& sink) {
  if (sequence_key("\x1b[" + std::to_string(number) + "~", mods, sink)) return;
  // rxvt's Shift-F3 to Shift-F10, each as Shift and the key's own number.
  struct ShiftedFunction {
    int code, unshifted;
  };
  static constexpr std::array<ShiftedFunction, 8> kShiftedFunction{{
      {25, 13},
      {26, 14},
      {28, 15},
      {29, 17},
      {31, 18},
      {32, 19},
      {33, 20},
      {34, 21},
  }};
  for (const ShiftedFunction& f : kShiftedFunction) {
    if (f.code == number) {
      sequence_key("\x1b[" + std::to_string(f.unshifted) + "~", mods | kShift, sink);
      return;
    }
  }
}

size_t TerminalInput::decode_ss3(InputSink& sink) {
  const std::string& p = pending_;
  size_t i = 2;
  // Old xterm put a modifier between SS3 and the final: SS3 2 P, SS3 1;5A.
  while (i < p.size() && ((p[i] >= '0' && p[i] <= '9') || p[i] == ';')) ++i;
  if (i >= p.size()) return p.size() > kMaxSequence ? p.size() : 0;
  if (!is_final_byte(uint8_t(p[i]))) return i;
  std::vector<int> params = split_params(std::string_view(p.data() + 2, i - 2));
  int mods = params.size() >= 2 ? mods_from_param(params, 1) : mods_from_param(params, 0);
  ss3_key(p[i], mods, sink);
  return i + 1;
}

void TerminalInput::ss3_key(char final, int mods, InputSink& sink) {
  // The cursor keys, F1-F4, and the keypad in application mode: p-y are its
  // keys 0-9, whose cursor functions are taken (as with Num Lock off), n its
  // point, M its Enter.
  if (sequence_key(std::string("\x1bO") + final, mods, sink)) return;
  if (final >= 'a' && final <= 'd') {  // rxvt Ctrl-cursor
    sequence_key(std::string("\x1bO") + char(final - 'a' + 'A'), mods | kCtrl, sink);
    return;
  }
  // The keypad's other keys type their characters.
  static constexpr std::string_view kKeypadChars = "j*k+l,m-o/X=";
  for (size_t i = 0; i < kKeypadChars.size(); i += 2) {
    if (kKeypadChars[i] == final) byte_key(uint8_t(kKeypadChars[i + 1]), mods, sink);
  }
}

// b: button and flags of the report (bits 0-1 button 0 left, 1 middle,
// 2 right, 3 none; 32 motion; 64 wheel), col/row: 1-based cell.
void TerminalInput::mouse_report(int b, int col, int row, bool press, InputSink& sink) {
  if (have_pointer_ && (col != pointer_col_ || row != pointer_row_)) {
    constexpr int kUnits = pc::Mouse::kUnitsPerCell;
    sink.mouse_motion((col - pointer_col_) * kUnits, (row - pointer_row_) * kUnits);
  }
  have_pointer_ = true;
  pointer_col_ = col;
  pointer_row_ = row;
  if ((b & 64) != 0 || (b & 32) != 0) return;  // wheel, or motion only
  int button = b & 3;
  if (button == 3) {  // legacy release: which button is not said
    for (int i = 0; i < 2; ++i) {
      if (button_down_[i]) sink.mouse_button(i, false);
      button_down_[i] = false;
    }
    return;
  }
  if (button == 1) return;  // the middle button has no counterpart
  int index = button == 0 ? 0 : 1;
  if (button_down_[index] == press) return;
  button_down_[index] = press;
  sink.mouse_button(index, press);
}

}  // namespace host
