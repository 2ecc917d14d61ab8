#include "console/savedwin.h"

#include <algorithm>
#include <string>

#include "console/fastwrite.h"
#include "pc/registers.h"
#include "rtl/crt.h"
#include "rtl/heap.h"
#include "rtl/system.h"

namespace console {

rtl::ModuleState<SavedWinState> SavedWinVars;

namespace {

constexpr int kFatalExitCode = 11;
constexpr uint32_t kFatalPauseMs = 5000;
constexpr char kShadowBlock = '\xDB';
constexpr int16_t kColumns = 80, kRows = 25;

uint16_t screen_offset(int column, int row) { return uint16_t((row - 1) * 160 + (column - 1) * 2); }

// An empty rectangle (x1 > x2 or y1 > y2) takes no bytes.
uint32_t buffer_bytes(int x1, int y1, int x2, int y2) {
  if (x1 > x2 || y1 > y2) return 0;
  return uint32_t((x2 - x1 + 1) * (y2 - y1 + 1) * 2);
}

uint8_t active_page() {
  pc::Registers r;
  r.ax = 0x0F00;
  rtl::Intr(0x10, r);
  return r.bh();
}

bool shadowed(int16_t x1, int16_t box_type) {
  return box_type >= Shadow && box_type <= Shadow + 4 && x1 > 1;
}

// Saves the rectangle and the cursor into a new window on the stack, or
// reports why it cannot; the stack is unchanged on failure.
void push_window(int x1, int y1, int x2, int y2) {
  SavedWinState& s = *SavedWinVars;
  if (s.WindowCounter == Max_Windows) return Window_Error(kWinTooMany);
  if (rtl::MaxAvail() < sizeof(WindowImage)) return Window_Error(kWinNoMemory);
  WindowImage* w = rtl::New<WindowImage>();
  const uint32_t bytes = buffer_bytes(x1, y1, x2, y2);
  if (rtl::MaxAvail() < bytes) {
    rtl::Dispose(w);
    return Window_Error(kWinNoMemory);
  }
  s.Win[++s.WindowCounter] = w;
  w->ScreenPtr = bytes == 0 ? pc::FarPtr{0, 0} : rtl::Addr(rtl::GetMem(bytes));
  w->Coord = {uint8_t(x1), uint8_t(y1), uint8_t(x2), uint8_t(y2)};
  if (bytes != 0) PartSave(w->Coord[0], w->Coord[1], w->Coord[2], w->Coord[3], w->ScreenPtr);
  FindCursor(w->CursorX, w->CursorY, w->ScanTop, w->ScanBot);
}

// One cell left of each row from y1 + 1 to y2 + 1, then a run under the
// box that ends at column x2 - 2.
void draw_shadow(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  const uint8_t a = Attr(SavedWinVars->Shadcolor, 0);
  for (int16_t y = int16_t(y1 + 1); y <= y2 + 1 && y <= kRows; ++y)
    FastWrite(uint8_t(x1 - 1), uint8_t(y), a, Replicate(1, kShadowBlock));
  if (y2 + 1 <= kRows && x2 - x1 - 1 > 0)
    FastWrite(uint8_t(x1), uint8_t(y2 + 1), a, Replicate(uint8_t(x2 - x1 - 1), kShadowBlock));
}

std::string error_text(int16_t code) {
  switch (code) {
    case kWinTooMany:
      return "Max Windows Exceeded";
    case kWinNoMemory:
      return "Insufficient memory to create screen";
    default:
      return "?) -- Utterly confused";
  }
}

}  // namespace

void Mkwin(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t foreground, uint8_t background,
           int16_t box_type) {
  SavedWinVars->W_error = kWinOk;
  // A window reaching past the screen is clipped to it, so that what is
  // drawn is what is saved and given back. One left with no cells is still
  // pushed (Rmwin pairs with every Mkwin) but saves and draws nothing.
  x1 = std::max<int16_t>(x1, 1);
  y1 = std::max<int16_t>(y1, 1);
  x2 = std::min(x2, kColumns);
  y2 = std::min(y2, kRows);
  const bool shadow = shadowed(x1, box_type);
  if (shadow) {
    push_window(x1 - 1, y1, x2, std::min<int>(y2 + 1, kRows));
  } else {
    push_window(x1, y1, x2, y2);
  }
  if (x1 > x2 || y1 > y2) return;
  // The box is drawn whether or not its rectangle could be saved.
  FBox(x1, y1, x2, y2, foreground, background, shadow ? int16_t(box_type - Shadow) : box_type);
  if (shadow) draw_shadow(x1, y1, x2, y2);
}

void Rmwin() {
  SavedWinState& s = *SavedWinVars;
  s.W_error = kWinOk;
  if (s.WindowCounter == 0) return;
  WindowImage* w = s.Win[s.WindowCounter];
  const auto& c = w->Coord;
  const uint32_t bytes = buffer_bytes(c[0], c[1], c[2], c[3]);
  if (bytes != 0) PartRestore(c[0], c[1], c[2], c[3], w->ScreenPtr);
  PosCursor(w->CursorX, w->CursorY);
  SizeCursor(w->ScanTop, w->ScanBot);
  if (bytes != 0) rtl::FreeMem(rtl::Ptr(w->ScreenPtr.seg, w->ScreenPtr.off), bytes);
  rtl::Dispose(w);
  s.Win[s.WindowCounter--] = nullptr;
}

void PartSave(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, pc::FarPtr destination) {
  const int width = x2 - x1 + 1;
  const pc::FarPtr screen = FastWriteVars->ActiveScreenPtr;
  for (int y = y1; y <= y2; ++y) {
    MoveFromScreen(screen.plus(screen_offset(x1, y)),
                   destination.plus(uint16_t((y - y1) * width * 2)), uint16_t(width));
  }
}

void PartRestore(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, pc::FarPtr source) {
  const int width = x2 - x1 + 1;
  const pc::FarPtr screen = FastWriteVars->ActiveScreenPtr;
  for (int y = y1; y <= y2; ++y) {
    MoveToScreen(source.plus(uint16_t((y - y1) * width * 2)), screen.plus(screen_offset(x1, y)),
                 uint16_t(width));
  }
}

void MoveFromScreen(pc::FarPtr source, pc::FarPtr destination, uint16_t count) {
  if (!FastWriteVars->SnowProne) return rtl::Move(source, destination, uint32_t(count) * 2);
  for (uint16_t i = 0; i < count; ++i) {
    const uint16_t at = uint16_t(i * 2);
    rtl::disable_interrupts();
    await_retrace();
    const uint16_t cell = rtl::MemW(source.seg, uint16_t(source.off + at));
    rtl::enable_interrupts();
    rtl::SetMemW(destination.seg, uint16_t(destination.off + at), cell);
  }
}

void MoveToScreen(pc::FarPtr source, pc::FarPtr destination, uint16_t count) {
  if (!FastWriteVars->SnowProne) return rtl::Move(source, destination, uint32_t(count) * 2);
  // store_cell waits for the retrace itself; it addresses from ActiveScreenPtr.
  const uint16_t base = uint16_t(destination.off - FastWriteVars->ActiveScreenPtr.off);
  for (uint16_t i = 0; i < count; ++i) {
    const uint16_t at = uint16_t(i * 2);
    store_cell(uint16_t(base + at), rtl::MemW(source.seg, uint16_t(source.off + at)));
  }
}

void FindCursor(uint8_t& column, uint8_t& row, uint8_t& top, uint8_t& bottom) {
  pc::Registers r;
  r.ax = 0x0300;
  r.bx = uint16_t(active_page() << 8);
  rtl::Intr(0x10, r);
  column = uint8_t(r.dl() + 1);
  row = uint8_t(r.dh() + 1);
  top = uint8_t(r.ch() & 0x0F);
  bottom = uint8_t(r.cl() & 0x0F);
}

void PosCursor(int16_t column, int16_t row) {
  pc::Registers r;
  r.ax = 0x0200;
  r.bx = uint16_t(active_page() << 8);
  r.dx = uint16_t(uint8_t(row - 1) << 8 | uint8_t(column - 1));
  rtl::Intr(0x10, r);
}

void SizeCursor(uint8_t top, uint8_t bottom) {
  pc::Registers r;
  r.ax = 0x0100;
  r.cx = (top == 0 && bottom == 0) ? uint16_t(0x2000) : uint16_t(top << 8 | bottom);
  rtl::Intr(0x10, r);
}

void OffCursor() { SizeCursor(0, 0); }

void Reset_StartUp_Mode() {
  rtl::TextMode(SavedWinVars->StartMode);
  SizeCursor(SavedWinVars->StartScanTop, SavedWinVars->StartScanBot);
}

void Window_Error(int16_t code) {
  SavedWinVars->W_error = code;
  if (!SavedWinVars->W_fatal) return;
  rtl::Writeln("Fatal Error (WinQVX -- " + error_text(code));
  rtl::Delay(kFatalPauseMs);
  rtl::Halt(kFatalExitCode);
}

void init_savedwin() {
  SavedWinState& s = *SavedWinVars;
  s = SavedWinState{};
  s.StartMode = rtl::LastMode;
  s.DisplayLines = uint8_t((rtl::WindMax >> 8) + 1);
  uint8_t column, row;
  FindCursor(column, row, s.StartScanTop, s.StartScanBot);
}

}  // namespace console
