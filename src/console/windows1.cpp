#include "console/windows1.h"

#include <string>

#include "pc/far_ptr.h"
#include "rtl/crt.h"
#include "rtl/system.h"

namespace console {

rtl::ModuleState<Windows1State> Windows1Vars;

namespace {

constexpr char kHorizontal = '\xCD', kVertical = '\xB3';
constexpr char kTopLeft = '\xD5', kTopRight = '\xB8', kBottomLeft = '\xD4', kBottomRight = '\xBE';
constexpr int kRangeCheckError = 201;

pc::FarPtr screen_address() { return pc::FarPtr{0, Windows1Vars->screenbase}; }

void write_at(int x, int y, std::string_view s) {
  rtl::GotoXY(x, y);
  rtl::Write(s);
}

}  // namespace

void textcolor(uint8_t c) {
  if (Windows1Vars->color) return rtl::TextColor(c);
  if (c == 0 || c == 7) rtl::TextColor(c);
  if (c >= 11 && c <= 15) rtl::TextColor(15);
}

void textbackground(uint8_t c) {
  if (Windows1Vars->color) return rtl::TextBackground(c);
  if (c <= 6) rtl::TextBackground(0);
  if (c == 7) rtl::TextBackground(7);
}

void Drawbox(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, uint8_t fore, uint8_t back) {
  textcolor(fore);
  textbackground(back);
  const std::string line(size_t(x2 > x1 ? x2 - x1 : 0), kHorizontal);
  write_at(x1, y1, line);
  write_at(x1, y2, line);
  for (int y = y1 + 1; y <= y2 - 1; ++y) {
    write_at(x1, y, std::string_view(&kVertical, 1));
    write_at(x2, y, std::string_view(&kVertical, 1));
  }
  write_at(x1, y1, std::string_view(&kTopLeft, 1));
  write_at(x2, y1, std::string_view(&kTopRight, 1));
  write_at(x1, y2, std::string_view(&kBottomLeft, 1));
  write_at(x2, y2, std::string_view(&kBottomRight, 1));
}

void PopNWindow(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, uint8_t fore, uint8_t back) {
  Windows1State& s = *Windows1Vars;
  if (s.numwindows >= kMaxWindows) rtl::RunError(kRangeCheckError);
  windowtype& e = s.ws[s.numwindows++];
  e.x1 = uint8_t((rtl::WindMin & 0xFF) + 1);
  e.x2 = uint8_t((rtl::WindMax & 0xFF) + 1);
  e.y1 = uint8_t((rtl::WindMin >> 8) + 1);
  e.y2 = uint8_t((rtl::WindMax >> 8) + 1);
  rtl::Move(screen_address(), e.scrsave.data(), uint32_t(e.scrsave.size()));
  rtl::Window(1, 1, 80, 25);
  Drawbox(x1, y1, x2, y2, fore, back);
  rtl::Window(x1 + 1, y1 + 1, x2 - 1, y2 - 1);
}

void CloseWindow() {
  Windows1State& s = *Windows1Vars;
  if (s.numwindows == 0) rtl::RunError(kRangeCheckError);
  const windowtype& e = s.ws[s.numwindows - 1];
  rtl::Move(e.scrsave.data(), screen_address(), uint32_t(e.scrsave.size()));
  rtl::Window(e.x1, e.y1, e.x2, e.y2);
  --s.numwindows;
}

}  // namespace console
