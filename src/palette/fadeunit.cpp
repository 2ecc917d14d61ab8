#include "palette/fadeunit.h"

#include "rtl/crt.h"
#include "rtl/system.h"

namespace palette {

rtl::ModuleState<FadeUnitState> FadeUnitVars;

void GetCol(uint8_t ColNr, uint8_t& r, uint8_t& g, uint8_t& b) {
  rtl::port_out(PelIdxR, ColNr);
  r = rtl::port_in(PelData);
  g = rtl::port_in(PelData);
  b = rtl::port_in(PelData);
}

void SetCol(uint8_t ColNr, uint8_t r, uint8_t g, uint8_t b) {
  rtl::port_out(PelIdxW, ColNr);
  rtl::port_out(PelData, r);
  rtl::port_out(PelData, g);
  rtl::port_out(PelData, b);
}

void InitCol() {
  for (int i = 0; i <= Maxreg; ++i) {
    ColourRegister& c = FadeUnitVars->col[size_t(i)];
    GetCol(uint8_t(i), c.r, c.g, c.b);
  }
}

void SetBrightness(uint8_t Brightness) {
  auto scaled = [Brightness](uint8_t v) { return uint8_t(v * Brightness / MaxInten); };
  for (int i = 0; i <= Maxreg; ++i) {
    const ColourRegister& c = FadeUnitVars->col[size_t(i)];
    SetCol(uint8_t(i), scaled(c.r), scaled(c.g), scaled(c.b));
  }
}

void FadeIN(uint8_t Duration) {
  for (int level = 0; level <= MaxInten; ++level) {
    SetBrightness(uint8_t(level));
    rtl::Delay(Duration);
  }
}

void FadeOUT(uint8_t Duration) {
  for (int level = MaxInten; level >= 0; --level) {
    SetBrightness(uint8_t(level));
    rtl::Delay(Duration);
  }
}

}  // namespace palette
