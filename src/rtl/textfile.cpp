#include "rtl/textfile.h"

#include <algorithm>

#include "pc/machine.h"
#include "rtl/module_state.h"
#include "rtl/system.h"

namespace rtl {

namespace {

constexpr uint8_t kCr = 0x0D, kLf = 0x0A, kCtrlZ = 0x1A;
constexpr int kDiskWriteError = 101;
ModuleState<int> in_out_result_state;
int& in_out_result = *in_out_result_state;

// Calls DOS with the file's name as ASCIIZ in the transfer area.
pc::Registers call_with_name(uint16_t ax, uint16_t cx, const Text& f) {
  pc::Memory& mem = machine().memory;
  const std::string_view name = f.name.view();
  for (size_t i = 0; i < name.size(); ++i)
    mem.write8(kTransfer.linear() + uint32_t(i), uint8_t(name[i]));
  mem.write8(kTransfer.linear() + uint32_t(name.size()), 0);
  pc::Registers r;
  r.ax = ax;
  r.cx = cx;
  r.ds = kTransfer.seg;
  r.dx = kTransfer.off;
  MsDos(r);
  return r;
}

bool check(const pc::Registers& r) {
  if (r.carry()) in_out_result = r.ax;
  return !r.carry();
}

void open_with(Text& f, uint16_t ax, Text::Mode mode) {
  if (f.mode != Text::Mode::kClosed) Close(f);
  const pc::Registers r = call_with_name(ax, 0, f);
  f.open_failed = !check(r);
  f.handle = f.open_failed ? 0 : r.ax;
  f.mode = mode;
  f.pos = f.end = 0;
}

void flush(Text& f) {
  if (f.open_failed || f.end == 0) return;
  machine().memory.copy_in(kTransfer.linear(), std::span(f.buffer.data(), f.end));
  pc::Registers r;
  r.ax = 0x4000;
  r.bx = f.handle;
  r.cx = f.end;
  r.ds = kTransfer.seg;
  r.dx = kTransfer.off;
  MsDos(r);
  if (check(r) && r.ax != f.end) in_out_result = kDiskWriteError;  // the disk is full
  f.end = 0;
}

// Refills the input buffer; false at the physical end of the file.
bool fill(Text& f) {
  if (f.pos < f.end) return true;
  if (f.open_failed || f.mode != Text::Mode::kInput) return false;
  pc::Registers r;
  r.ax = 0x3F00;
  r.bx = f.handle;
  r.cx = uint16_t(f.buffer.size());
  r.ds = kTransfer.seg;
  r.dx = kTransfer.off;
  MsDos(r);
  if (!check(r) || r.ax == 0) return false;
  machine().memory.copy_out(kTransfer.linear(), std::span(f.buffer.data(), r.ax));
  f.pos = 0;
  f.end = r.ax;
  return true;
}

// The next byte without taking it; -1 at the end of the file.
int peek(Text& f) { return fill(f) ? f.buffer[f.pos] : -1; }

}  // namespace

void Assign(Text& f, std::string_view name) {
  f = Text{};
  f.name = name;
}

void Rewrite(Text& f) { open_with(f, 0x3C00, Text::Mode::kOutput); }
void Reset(Text& f) { open_with(f, 0x3D00, Text::Mode::kInput); }

void Close(Text& f) {
  if (f.mode == Text::Mode::kOutput) flush(f);
  if (f.mode != Text::Mode::kClosed && !f.open_failed) {
    pc::Registers r;
    r.ax = 0x3E00;
    r.bx = f.handle;
    MsDos(r);
    check(r);
  }
  f.mode = Text::Mode::kClosed;
  f.open_failed = false;
  f.pos = f.end = 0;
}

void Erase(Text& f) { check(call_with_name(0x4100, 0, f)); }

void Write(Text& f, std::string_view s) {
  if (f.mode != Text::Mode::kOutput || f.open_failed) return;
  for (char c : s) {
    if (f.end == f.buffer.size()) flush(f);
    f.buffer[f.end++] = uint8_t(c);
  }
}

void Writeln(Text& f, std::string_view s) {
  Write(f, s);
  Write(f, "\r\n");
}

bool Eof(Text& f) {
  const int next = peek(f);
  return next < 0 || next == kCtrlZ;
}

void Readln(Text& f, String& s) {
  std::array<char, 255> kept{};
  size_t n = 0;
  while (true) {
    const int c = peek(f);
    if (c < 0 || c == kCtrlZ) break;
    ++f.pos;
    if (c == kCr) {
      if (peek(f) == kLf) ++f.pos;
      break;
    }
    if (n < kept.size()) kept[n++] = char(c);
  }
  s = std::string_view(kept.data(), n);
}

int IOResult() {
  const int r = in_out_result;
  in_out_result = 0;
  return r;
}

}  // namespace rtl
