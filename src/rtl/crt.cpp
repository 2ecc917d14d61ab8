#include "rtl/crt.h"

#include <string>

#include "pc/bios_data.h"
#include "pc/clock.h"
#include "pc/machine.h"
#include "pc/vga.h"
#include "rtl/module_state.h"
#include "rtl/system.h"

namespace rtl {

uint8_t TextAttr = 0x07;
uint16_t WindMin = 0;
uint16_t WindMax = 0x184F;
uint16_t LastMode = 3;
bool CheckBreak = true;

namespace {

struct CrtState {
  uint8_t norm_attr = 0x07;  // the attribute found at the cursor at start-up
  uint8_t scan_code = 0;     // the second half of an extended key, for ReadKey
  bool break_pending = false;
};
ModuleState<CrtState> S;

int win_left() { return WindMin & 0xFF; }
int win_top() { return WindMin >> 8; }
int win_right() { return WindMax & 0xFF; }
int win_bottom() { return WindMax >> 8; }

uint32_t screen_base() {
  pc::Machine& m = machine();
  return m.vga.text_base() + m.memory.read16(pc::bda::kPageOffset);
}

void bios_cursor(int& col, int& row) {
  pc::Registers r;
  r.ax = 0x0300;
  Intr(0x10, r);
  col = r.dl();
  row = r.dh();
}

void bios_goto(int col, int row) {
  pc::Registers r;
  r.ax = 0x0200;
  r.dx = uint16_t(row << 8 | col);
  Intr(0x10, r);
}

void fill_row(int row, int from, int to, uint8_t attr) {
  pc::Memory& mem = machine().memory;
  for (int c = from; c <= to; ++c)
    mem.write16(screen_base() + uint32_t(row * 80 + c) * 2, uint16_t(attr << 8 | ' '));
}

void scroll_window_up() {
  pc::Memory& mem = machine().memory;
  const uint32_t width = uint32_t(win_right() - win_left() + 1) * 2;
  for (int row = win_top(); row < win_bottom(); ++row) {
    mem.move(screen_base() + uint32_t(row * 80 + win_left()) * 2,
             screen_base() + uint32_t((row + 1) * 80 + win_left()) * 2, width);
  }
  fill_row(win_bottom(), win_left(), win_right(), TextAttr);
}

// Ctrl-Break seen since the last check: "^C", then interrupt 23h.
void check_break() {
  if (!S->break_pending || !CheckBreak) return;
  S->break_pending = false;
  S->scan_code = 0;
  pc::Memory& mem = machine().memory;
  mem.write16(pc::bda::kKeyHead, mem.read16(pc::bda::kKeyTail));  // drop typed-ahead keys
  Write("^C");
  Writeln();
  pc::Registers r;
  Intr(0x23, r);
}

void put_char(char c, int& col, int& row) {
  switch (c) {
    case '\r':
      col = win_left();
      return;
    case '\n':
      ++row;
      break;
    case '\b':
      if (col > win_left()) --col;
      return;
    case '\a':
      Sound(800);
      Delay(200);
      NoSound();
      return;
    default:
      machine().memory.write16(screen_base() + uint32_t(row * 80 + col) * 2,
                               uint16_t(TextAttr << 8 | uint8_t(c)));
      if (++col > win_right()) col = win_left(), ++row;
  }
  if (row > win_bottom()) {
    scroll_window_up();
    row = win_bottom();
  }
}

}  // namespace

RuntimeHook crt_startup() {
  TextAttr = 0x07;
  CheckBreak = true;
  pc::Registers r;
  r.ax = 0x0F00;
  Intr(0x10, r);
  LastMode = r.al();
  int col, row;
  bios_cursor(col, row);
  S->norm_attr = machine().memory.read8(screen_base() + uint32_t(row * 80 + col) * 2 + 1);
  TextAttr = S->norm_attr;
  WindMin = 0;
  WindMax = uint16_t((machine().memory.read8(pc::bda::kRowsMinusOne)) << 8 | 79);
  return RuntimeHook(0x1B, "console int 1Bh", [](pc::Registers&) { S->break_pending = true; });
}

void Window(int x1, int y1, int x2, int y2) {
  as_platform_call([&] {
    if (x1 < 1 || x1 > x2 || x2 > 80 || y1 < 1 || y1 > y2 || y2 > 25) return;
    WindMin = uint16_t((y1 - 1) << 8 | (x1 - 1));
    WindMax = uint16_t((y2 - 1) << 8 | (x2 - 1));
    GotoXY(1, 1);
  });
}

void ClrScr() {
  as_platform_call([] {
    for (int row = win_top(); row <= win_bottom(); ++row)
      fill_row(row, win_left(), win_right(), TextAttr);
    bios_goto(win_left(), win_top());
  });
}

void ClrEol() {
  as_platform_call([] {
    int col, row;
    bios_cursor(col, row);
    fill_row(row, col, win_right(), TextAttr);
  });
}

void GotoXY(int x, int y) {
  as_platform_call([&] {
    const int col = win_left() + x - 1, row = win_top() + y - 1;
    if (x < 1 || y < 1 || col > win_right() || row > win_bottom()) return;
    bios_goto(col, row);
  });
}

int WhereX() {
  return as_platform_call([] {
    int col, row;
    bios_cursor(col, row);
    return col - win_left() + 1;
  });
}

int WhereY() {
  return as_platform_call([] {
    int col, row;
    bios_cursor(col, row);
    return row - win_top() + 1;
  });
}

void TextColor(uint8_t c) {
  TextAttr = uint8_t((TextAttr & 0x70) | (c & 0x0F) | (c > 15 ? Blink : 0));
}

void TextBackground(uint8_t c) { TextAttr = uint8_t((TextAttr & 0x8F) | ((c & 7) << 4)); }

void TextMode(uint16_t mode) {
  as_platform_call([&] {
    pc::Registers r;
    r.ax = uint16_t(mode & 0xFF);
    Intr(0x10, r);
    LastMode = mode;
    WindMin = 0;
    WindMax = uint16_t((machine().memory.read8(pc::bda::kRowsMinusOne)) << 8 | 79);
    TextAttr = S->norm_attr;
  });
}

void Write(std::string_view s) {
  as_platform_call([&] {
    check_break();
    int col, row;
    bios_cursor(col, row);
    for (char c : s) put_char(c, col, row);
    bios_goto(col, row);
  });
}

void Write(char c) { Write(std::string_view(&c, 1)); }
void Write(int64_t n) { Write(std::string_view(std::to_string(n))); }
void Write(int n) { Write(int64_t(n)); }
void Writeln(std::string_view s) {
  Write(s);
  Write("\r\n");
}
void Writeln(int64_t n) {
  Write(n);
  Writeln();
}

void Delay(uint32_t ms) {
  pc::Machine& m = machine();
  const uint64_t deadline = m.clock.now() + pc::Clock::from_ms(ms);
  while (m.clock.now() < deadline) m.idle(pc::IdleReason::kDelay, deadline);
}

void Sound(uint16_t hz) {
  if (hz < 19) return;  // the PIT cannot divide its clock further
  // The divisor of the PIT's own input clock, so the tone's pitch is the
  // one the timer really counts.
  const uint16_t divisor = uint16_t(pc::Clock::kTicksPerSecond / hz);
  port_out(0x43, 0xB6);
  port_out(0x42, uint8_t(divisor));
  port_out(0x42, uint8_t(divisor >> 8));
  port_out(0x61, uint8_t(port_in(0x61) | 3));
}

void NoSound() { port_out(0x61, uint8_t(port_in(0x61) & 0xFC)); }

bool KeyPressed() {
  check_break();
  if (S->scan_code != 0) return true;
  pc::Registers r;
  r.ax = 0x0100;
  Intr(0x16, r);
  return !r.zero();
}

char ReadKey() {
  check_break();
  if (S->scan_code != 0) {
    const char c = char(S->scan_code);
    S->scan_code = 0;
    return c;
  }
  pc::Registers r;
  r.ax = 0x0000;
  Intr(0x16, r);
  check_break();
  if (r.al() == 0) S->scan_code = r.ah();
  return char(r.al());
}

}  // namespace rtl
