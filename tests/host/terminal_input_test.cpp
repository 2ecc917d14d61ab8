#include "host/pc/terminal/terminal_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/pc/input/pc_keys.h"

namespace host {
namespace {

using Clock = TerminalInput::Clock;
using Bytes = std::vector<uint8_t>;

// Everything the decoder hands on, as one readable log.
class RecordingSink : public InputSink {
 public:
  void scan_codes(std::span<const uint8_t> bytes) override {
    codes.insert(codes.end(), bytes.begin(), bytes.end());
  }
  void mouse_motion(int dx, int dy) override {
    events.push_back("move " + std::to_string(dx) + "," + std::to_string(dy));
  }
  void mouse_button(int button, bool down) override {
    events.push_back((button == 0 ? "left " : "right ") + std::string(down ? "down" : "up"));
  }
  void request_break() override { events.push_back("break"); }
  Bytes codes;
  std::vector<std::string> events;
};

Bytes key(const char* name) {
  NamedKey k = *named_key(name);
  return tap(k.scan, k.extended);
}
Bytes chr(char c) { return tap_char(*key_for_char(char32_t(c))); }
// Modifier makes, the key, modifier breaks in reverse order.
Bytes with(std::initializer_list<uint8_t> mods, Bytes k) {
  Bytes out(mods);
  out.insert(out.end(), k.begin(), k.end());
  for (auto it = std::rbegin(mods); it != std::rend(mods); ++it) out.push_back(uint8_t(*it | 0x80));
  return out;
}
constexpr uint8_t kCtrl = scan::kCtrl, kAlt = scan::kAlt, kShift = scan::kLeftShift;

struct Case {
  const char* what;  // which terminal sends it
  std::string bytes;
  Bytes codes;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> kCases = {
      {"letter", "a", chr('a')},
      {"capital: Shift held", "A", chr('A')},
      {"digit", "7", chr('7')},
      {"shifted punctuation", "?", chr('?')},
      {"punctuation", ";", chr(';')},
      {"space", " ", key("Space")},
      {"Enter (raw mode: CR)", "\r", key("Enter")},
      {"Tab", "\t", key("Tab")},
      {"Backspace (xterm, Linux console)", "\x7f", key("Backspace")},
      {"Backspace (Ctrl-H)", "\x08", key("Backspace")},
      {"Ctrl-C is Ctrl-Break", "\x03", ctrl_break()},
      {"Ctrl-A", "\x01", with({kCtrl}, chr('a'))},
      {"Alt-x (Esc prefix)", "\x1bx", with({kAlt}, chr('x'))},
      {"xterm Up", "\x1b[A", key("Up")},
      {"xterm Down", "\x1b[B", key("Down")},
      {"xterm Right", "\x1b[C", key("Right")},
      {"xterm Left", "\x1b[D", key("Left")},
      {"application cursor Up (tmux, screen, less)", "\x1bOA", key("Up")},
      {"application cursor Left", "\x1bOD", key("Left")},
      {"xterm Home", "\x1b[H", key("Home")},
      {"xterm End", "\x1b[F", key("End")},
      {"xterm application Home", "\x1bOH", key("Home")},
      {"xterm application End", "\x1bOF", key("End")},
      {"Linux console, screen, tmux Home", "\x1b[1~", key("Home")},
      {"Linux console, screen, tmux End", "\x1b[4~", key("End")},
      {"rxvt Home", "\x1b[7~", key("Home")},
      {"rxvt End", "\x1b[8~", key("End")},
      {"Ins", "\x1b[2~", key("Ins")},
      {"Del", "\x1b[3~", key("Del")},
      {"PgUp", "\x1b[5~", key("PgUp")},
      {"PgDn", "\x1b[6~", key("PgDn")},
      {"xterm F1", "\x1bOP", key("F1")},
      {"xterm F2", "\x1bOQ", key("F2")},
      {"xterm F3", "\x1bOR", key("F3")},
      {"xterm F4", "\x1bOS", key("F4")},
      {"rxvt F1", "\x1b[11~", key("F1")},
      {"rxvt F4", "\x1b[14~", key("F4")},
      {"Linux console F1", "\x1b[[A", key("F1")},
      {"Linux console F5", "\x1b[[E", key("F5")},
      {"F5", "\x1b[15~", key("F5")},
      {"F6", "\x1b[17~", key("F6")},
      {"F7", "\x1b[18~", key("F7")},
      {"F8", "\x1b[19~", key("F8")},
      {"F9", "\x1b[20~", key("F9")},
      {"F10", "\x1b[21~", key("F10")},
      {"F11", "\x1b[23~", key("F11")},
      {"F12", "\x1b[24~", key("F12")},
      {"xterm Ctrl-Up", "\x1b[1;5A", with({kCtrl}, key("Up"))},
      {"xterm Shift-End", "\x1b[1;2F", with({kShift}, key("End"))},
      {"xterm Alt-PgDn", "\x1b[6;3~", with({kAlt}, key("PgDn"))},
      {"xterm Shift-F1", "\x1b[1;2P", with({kShift}, key("F1"))},
      {"xterm Ctrl-Shift-F5", "\x1b[15;6~", with({kCtrl, kShift}, key("F5"))},
      {"old xterm Shift-F1", "\x1bO2P", with({kShift}, key("F1"))},
      {"Shift-Tab", "\x1b[Z", with({kShift}, key("Tab"))},
      {"rxvt Shift-Up", "\x1b[a", with({kShift}, key("Up"))},
      {"rxvt Ctrl-Left", "\x1bOd", with({kCtrl}, key("Left"))},
      {"rxvt Shift-Ins", "\x1b[2$", with({kShift}, key("Ins"))},
      {"rxvt Ctrl-PgUp", "\x1b[5^", with({kCtrl}, key("PgUp"))},
      {"rxvt Ctrl-Shift-Del", "\x1b[3@", with({kCtrl, kShift}, key("Del"))},
      {"rxvt Shift-F3", "\x1b[25~", with({kShift}, key("F3"))},
      {"keypad 8 (application mode)", "\x1bOx", key("Up")},
      {"keypad 2", "\x1bOr", key("Down")},
      {"keypad 4", "\x1bOt", key("Left")},
      {"keypad 6", "\x1bOv", key("Right")},
      {"keypad 7", "\x1bOw", key("Home")},
      {"keypad 1", "\x1bOq", key("End")},
      {"keypad 9", "\x1bOy", key("PgUp")},
      {"keypad 3", "\x1bOs", key("PgDn")},
      {"keypad 0", "\x1bOp", key("Ins")},
      {"keypad .", "\x1bOn", key("Del")},
      {"keypad Enter", "\x1bOM", key("Enter")},
      {"keypad +", "\x1bOk", chr('+')},
      {"keypad 5 (Linux console)", "\x1b[G", tap(0x4C)},
      {"UTF-8 character: no US key", "\xc3\xa9", {}},
      {"cursor position report", "\x1b[12;40R", {}},
      {"device attributes answer", "\x1b[?1;2c", {}},
      {"late colour reply, BEL", "\x1b]4;0;rgb:0000/0000/0000\x07", {}},
      {"late colour reply, ST", "\x1b]4;0;rgb:0000/0000/0000\x1b\\", {}},
      {"focus in", "\x1b[I", {}},
      {"paste mark", "\x1b[200~", {}},
  };
  return kCases;
}

class InputTest : public ::testing::Test {
 protected:
  void feed(std::string_view s) {
    input.feed({reinterpret_cast<const uint8_t*>(s.data()), s.size()}, now, sink);
  }
  Clock::time_point now = Clock::time_point{} + std::chrono::hours(1);
  TerminalInput input;
  RecordingSink sink;
};

TEST_F(InputTest, SequencesRealTerminalsSend) {
  for (const Case& c : cases()) {
    TerminalInput fresh;
    RecordingSink s;
    fresh.feed({reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()}, now, s);
    EXPECT_EQ(s.codes, c.codes) << c.what;
    EXPECT_EQ(fresh.next_deadline(), Clock::time_point::max()) << c.what << ": left held";
  }
}

TEST_F(InputTest, SequencesSplitAcrossReadsAreJoined) {
  for (const Case& c : cases()) {
    TerminalInput fresh;
    RecordingSink s;
    for (char b : c.bytes) fresh.feed({reinterpret_cast<const uint8_t*>(&b), 1}, now, s);
    EXPECT_EQ(s.codes, c.codes) << c.what;
  }
}

TEST_F(InputTest, ManyKeysInOneRead) {
  std::string all;
  Bytes expected;
  for (const Case& c : cases()) {
    all += c.bytes;
    expected.insert(expected.end(), c.codes.begin(), c.codes.end());
  }
  feed(all);
  EXPECT_EQ(sink.codes, expected);
}

TEST_F(InputTest, LoneEscIsTheEscKeyAfterTheTimeOut) {
  feed("\x1b");
  EXPECT_TRUE(sink.codes.empty());
  EXPECT_EQ(input.next_deadline(), now + TerminalInput::kEscTimeout);
  input.expire(now + TerminalInput::kEscTimeout - std::chrono::milliseconds(1), sink);
  EXPECT_TRUE(sink.codes.empty());
  input.expire(now + TerminalInput::kEscTimeout, sink);
  EXPECT_EQ(sink.codes, key("Esc"));
  EXPECT_EQ(input.next_deadline(), Clock::time_point::max());
}

TEST_F(InputTest, EscFollowedInTimeByTheRestIsOneKey) {
  feed("\x1b");
  now += std::chrono::milliseconds(30);
  feed("[");
  now += std::chrono::milliseconds(30);
  feed("B");
  EXPECT_EQ(sink.codes, key("Down"));
}

TEST_F(InputTest, UnfinishedSequenceAtItsTimeOutIsEscAndTheRestAsTyped) {
  feed("\x1b[");
  input.expire(now + TerminalInput::kEscTimeout, sink);
  Bytes expected = key("Esc");
  Bytes bracket = chr('[');
  expected.insert(expected.end(), bracket.begin(), bracket.end());
  EXPECT_EQ(sink.codes, expected);
}

TEST_F(InputTest, TwoEscapesAreTwoKeys) {
  feed("\x1b\x1b");
  EXPECT_EQ(sink.codes, key("Esc"));
  input.expire(now + TerminalInput::kEscTimeout, sink);
  Bytes both = key("Esc");
  both.insert(both.end(), both.begin(), both.end());
  EXPECT_EQ(sink.codes, both);
}

TEST_F(InputTest, SgrMouseMotionInEightUnitsPerCellAndButtons) {
  feed("\x1b[<35;10;5M");  // first report: where the pointer is
  feed("\x1b[<35;12;4M");  // two cells right, one up
  feed("\x1b[<0;12;4M");   // left press
  feed("\x1b[<32;13;4M");  // drag one cell right
  feed("\x1b[<0;13;4m");   // left release
  feed("\x1b[<2;13;4M");   // right press
  feed("\x1b[<2;13;4m");   // right release
  feed("\x1b[<64;13;4M");  // wheel: ignored
  feed("\x1b[<1;13;4M");   // middle: ignored
  const std::vector<std::string> expected = {"move 16,-8", "left down",  "move 8,0",
                                             "left up",    "right down", "right up"};
  EXPECT_EQ(sink.events, expected);
  EXPECT_TRUE(sink.codes.empty());
}

TEST_F(InputTest, LegacyMouseReports) {
  auto report = [](int b, int col, int row) {
    return std::string("\x1b[M") + char(32 + b) + char(32 + col) + char(32 + row);
  };
  feed(report(35, 40, 13) + report(35, 39, 15) + report(2, 39, 15) + report(3, 39, 15));
  const std::vector<std::string> expected = {"move -8,16", "right down", "right up"};
  EXPECT_EQ(sink.events, expected);
}

TEST_F(InputTest, GarbageDoesNotSwallowTheNextKey) {
  feed(std::string("\x1b[") + std::string(100, '1'));
  feed("a");
  EXPECT_EQ(sink.codes, chr('a'));
}

}  // namespace
}  // namespace host
