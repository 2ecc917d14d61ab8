#include "saver/scrnsavr.h"

#include "pc/registers.h"
#include "rtl/crt.h"

namespace saver {

rtl::ModuleState<ScrnsavrState> ScrnsavrVars;

namespace {

constexpr uint16_t kPageBytes = 4000;
constexpr uint8_t kHiddenCursorTop = 0x20;   // bit 5 of the top scan line hides the cursor
constexpr uint16_t kMonoEquipment = 0x0010;  // equipment word bit 4: monochrome start-up display

// seconds * 18.2 ticks, to the nearest tick. seconds * 182 is even, so the
// tenths are never exactly one half; the result is kept as a 16-bit integer.
int16_t seconds_to_ticks(int16_t seconds) {
  const int32_t tenths = int32_t(seconds) * 182;
  return int16_t(tenths >= 0 ? (tenths + 5) / 10 : -((-tenths + 5) / 10));
}

void video_service(pc::Registers& r) { rtl::Intr(0x10, r); }

// The message: "VELMaR 'ZiNE" at a random place, the time of day (hour and
// minute, no padding) under it in the same column.
void write_message(int x, int y, uint8_t hour, uint8_t minute) {
  rtl::GotoXY(x, y);
  rtl::TextColor(rtl::LightRed);
  rtl::Write("VELMaR 'ZiNE");
  rtl::TextColor(rtl::DarkGray);
  rtl::GotoXY(x, y + 1);
  rtl::Write("Time : ");
  rtl::Write(int(hour));
  rtl::Write(':');
  rtl::Write(int(minute));
}

// Equipment word bits 4-5 give the start-up display; 11b (bit 4 set among
// the text modes) is the monochrome adapter.
bool ColorAdaptor() {
  pc::Registers r;
  rtl::Intr(0x11, r);
  return (r.ax & kMonoEquipment) == 0;
}

void SetVideoAddress() {
  ScrnsavrVars->VideoMem = ColorAdaptor() ? pc::FarPtr{0, 0xB800} : pc::FarPtr{0, 0xB000};
}

void HideCursor() {
  ScrnsavrState& s = *ScrnsavrVars;
  pc::Registers r;
  r.ax = 0x0300;
  r.bx = 0x0000;  // page 0
  video_service(r);
  s.Position = r.dx;
  s.Cursor = r.cx;
  r.ax = 0x0100;
  r.cx = uint16_t(kHiddenCursorTop << 8 | (s.Cursor & 0xFF));
  video_service(r);
}

void RestoreCursor() {
  const ScrnsavrState& s = *ScrnsavrVars;
  pc::Registers r;
  r.ax = 0x0200;
  r.bx = 0x0000;
  r.dx = s.Position;
  video_service(r);
  r.ax = 0x0100;
  r.cx = s.Cursor;
  video_service(r);
}

void SaveScreen() {
  ScrnsavrState& s = *ScrnsavrVars;
  for (uint16_t i = 0; i < kPageBytes / 2; ++i) {
    s.VideoSave[i] = rtl::MemW(s.VideoMem.seg, uint16_t(s.VideoMem.off + i * 2));
  }
  HideCursor();
}

void RestoreScreen() {
  const ScrnsavrState& s = *ScrnsavrVars;
  for (uint16_t i = 0; i < kPageBytes / 2; ++i) {
    rtl::SetMemW(s.VideoMem.seg, uint16_t(s.VideoMem.off + i * 2), s.VideoSave[i]);
  }
  RestoreCursor();
}

// x is drawn before y; x in 1..62 and y in 1..22 keep both lines inside
// columns 1 to 73 and rows 1 to 23.
void DispMsg() {
  rtl::ClrScr();
  pc::Registers r;
  r.ax = 0x2C00;
  rtl::MsDos(r);  // CH hour, CL minute
  const int x = rtl::Random(62) + 1;
  const int y = rtl::Random(22) + 1;
  write_message(x, y, r.ch(), r.cl());
}

void blank_screen() {
  ScrnsavrState& s = *ScrnsavrVars;
  s.Waiting = true;
  SaveScreen();
  rtl::TextBackground(rtl::Black);
  rtl::TextColor(rtl::White);
  rtl::ClrScr();
  DispMsg();
  s.Timer = 0;
}

// A restore put off by NewInt15 until the console or DOS call it came in
// has returned.
void finish_restore() {
  ScrnsavrState& s = *ScrnsavrVars;
  if (!s.RestorePending) return;
  s.RestorePending = false;
  RestoreScreen();
}

// Wakes the saver, or puts the restore off until the console or DOS call
// under way has returned.
void wake_up() {
  ScrnsavrState& s = *ScrnsavrVars;
  if (rtl::in_platform_call()) {
    s.RestorePending = true;
    rtl::after_platform_call(finish_restore);
  } else {
    RestoreScreen();
  }
  s.Waiting = false;
}

// Blanking and moving are put off while the main line is inside a console or
// DOS call: Timer keeps counting, so the first tick outside one does the
// work. Blanking also waits while the message shows or a restore is still
// to come, since a second SaveScreen would save the message over the page.
void NewInt1C(pc::Registers& regs) {
  ScrnsavrState& s = *ScrnsavrVars;
  ++s.Timer;
  if (!rtl::in_platform_call()) {
    if (!s.Waiting && !s.RestorePending && int32_t(s.Timer) > int32_t(s.TimeOut)) blank_screen();
    if (s.Waiting && int32_t(s.Timer) > int32_t(s.Delay)) {
      s.Timer = 0;
      DispMsg();
    }
  }
  rtl::chain_to(s.OldInt1C, regs);
}

// For function 4Fh (a scan code from the keyboard BIOS) a carry returned
// clear drops the code; the codes after it pass as usual. A grey key's press
// is two codes, E0h and its make code: when E0h is the waking code its make
// code is dropped too, so the waking press never types a character.
void NewInt15(pc::Registers& regs) {
  ScrnsavrState& s = *ScrnsavrVars;
  s.Timer = 0;
  const bool scan_code = regs.ah() == 0x4F;
  if (s.SwallowAfterPrefix && scan_code) {
    s.SwallowAfterPrefix = false;
    regs.set_carry(false);
    return;
  }
  if (!s.Waiting) return rtl::chain_to(s.OldInt15, regs);
  s.SwallowAfterPrefix = scan_code && regs.al() == 0xE0;
  wake_up();
  regs.set_carry(false);
}

void mouse_driver_call(pc::Registers& r) { rtl::chain_to(ScrnsavrVars->OldInt33, r); }

// The mouse driver's event handler: AX the events, BX the buttons, CX and DX
// the position, SI and DI how far it moved.
void new_mouse_event(pc::Registers& regs) {
  ScrnsavrState& s = *ScrnsavrVars;
  s.Timer = 0;
  s.HeldButtons &= regs.bx;  // a waking button released is no longer hidden
  if (!s.Waiting) return;
  wake_up();
  // The waking event is the saver's: the pointer goes back, the presses
  // are taken, and a button still down stays hidden until it is released.
  pc::Registers r;
  r.ax = 4;
  r.cx = uint16_t(regs.cx - regs.si);
  r.dx = uint16_t(regs.dx - regs.di);
  mouse_driver_call(r);
  for (uint16_t button = 0; button < 2; ++button) {
    r = pc::Registers{};
    r.ax = 5;
    r.bx = button;
    mouse_driver_call(r);
  }
  s.HeldButtons = regs.bx & 3;
}

// Function 3 and 5 answers leave out the buttons that woke the saver while
// they are still held.
void new_int33(pc::Registers& regs) {
  const ScrnsavrState& s = *ScrnsavrVars;
  const uint16_t function = regs.ax, button = regs.bx;
  mouse_driver_call(regs);
  if (s.HeldButtons == 0) return;
  if (function == 3) regs.bx &= uint16_t(~s.HeldButtons);
  if (function == 5) {
    regs.ax &= uint16_t(~s.HeldButtons);
    if (s.HeldButtons & (1u << (button & 1))) regs.bx = 0;
  }
}

bool mouse_driver_present() {
  const pc::FarPtr v = rtl::GetIntVec(0x33);
  return !v.is_nil() && rtl::Mem(v.seg, v.off) != 0xCF;
}

void set_mouse_events(uint16_t mask, pc::FarPtr handler) {
  pc::Registers r;
  r.ax = 0x0C;
  r.cx = mask;
  r.es = handler.seg;
  r.dx = handler.off;
  mouse_driver_call(r);
}

void unhook_mouse();

void hook_mouse() {
  ScrnsavrState& s = *ScrnsavrVars;
  unhook_mouse();  // a second start-up must not chain the hook to itself
  if (!mouse_driver_present()) return;
  s.OldInt33 = rtl::GetIntVec(0x33);
  rtl::SetIntVec(0x33, rtl::install_handler("scrnsavr int 33h", new_int33));
  constexpr uint16_t kMovedAndButtons = 0x1F;
  set_mouse_events(kMovedAndButtons,
                   rtl::install_handler("scrnsavr mouse events", new_mouse_event));
}

void unhook_mouse() {
  ScrnsavrState& s = *ScrnsavrVars;
  if (s.OldInt33.is_nil()) return;
  set_mouse_events(0, pc::FarPtr{});
  rtl::SetIntVec(0x33, s.OldInt33);
  s.OldInt33 = pc::FarPtr{};
  s.HeldButtons = 0;
}

void ResetIntVectors() {
  const ScrnsavrState& s = *ScrnsavrVars;
  rtl::SetIntVec(0x15, s.OldInt15);
  rtl::SetIntVec(0x1C, s.OldInt1C);
  rtl::SetIntVec(0x23, s.OldInt23);
  unhook_mouse();
}

void NewInt23(pc::Registers& regs) {
  ResetIntVectors();
  rtl::chain_to(ScrnsavrVars->OldInt23, regs);
}

void MyExit() {
  ResetIntVectors();
  rtl::ExitProc = ScrnsavrVars->ExitSave;
}

}  // namespace

void SetTimeOut(int16_t seconds) { ScrnsavrVars->TimeOut = seconds_to_ticks(seconds); }
void SetDelay(int16_t seconds) { ScrnsavrVars->Delay = seconds_to_ticks(seconds); }

void init_scrnsavr() {
  ScrnsavrState& s = *ScrnsavrVars;
  SetVideoAddress();
  s.Waiting = false;
  s.Timer = 0;
  s.ExitSave = rtl::ExitProc;
  rtl::ExitProc = MyExit;
  s.OldInt15 = rtl::GetIntVec(0x15);
  rtl::SetIntVec(0x15, rtl::install_handler("scrnsavr int 15h", NewInt15));
  s.OldInt1C = rtl::GetIntVec(0x1C);
  rtl::SetIntVec(0x1C, rtl::install_handler("scrnsavr int 1Ch", NewInt1C));
  s.OldInt23 = rtl::GetIntVec(0x23);
  rtl::SetIntVec(0x23, rtl::install_handler("scrnsavr int 23h", NewInt23));
  hook_mouse();
  SetTimeOut(120);
  SetDelay(15);
}

}  // namespace saver
