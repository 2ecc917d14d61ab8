#include "console/asmmisc.h"

#include "pc/registers.h"
#include "rtl/crt.h"
#include "rtl/system.h"

namespace console {

rtl::ModuleState<AsmMiscState> AsmMiscVars;

namespace {

constexpr uint16_t kMonoSegment = 0xB000, kColourSegment = 0xB800;

void set_cursor_shape(uint16_t cx) {
  pc::Registers r;
  r.ax = 0x0100;
  r.cx = cx;
  rtl::Intr(0x10, r);
}

}  // namespace

void init_asmmisc() {
  AsmMiscVars->Segment = rtl::LastMode == rtl::Mono ? kMonoSegment : kColourSegment;
}

void PutChars(uint8_t column, uint8_t row, char character, uint16_t count) {
  const uint16_t cell = uint16_t(rtl::TextAttr << 8 | uint8_t(character));
  uint16_t offset = uint16_t(((row - 1) * 80 + (column - 1)) * 2);
  for (uint16_t i = 0; i < count; ++i, offset = uint16_t(offset + 2)) {
    rtl::SetMemW(AsmMiscVars->Segment, offset, cell);
  }
}

void CursorOff() { set_cursor_shape(0xFFFF); }
void CursorOn() { set_cursor_shape(0x0607); }

}  // namespace console
