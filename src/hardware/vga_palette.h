#pragma once
// The colours the VGA holds after a text mode set, as the hardware defines
// them. Facts only, no device: the virtual PC's VGA loads them, and the
// renderer, which knows no machine, draws a still picture in them.
//
//   DAC           256 entries of 6-bit red, green, blue (00h-3Fh); entries
//                 0-63 hold the 64 EGA colours, repeated above
//   EGA colour    bits 0-2 blue, green, red at 2/3 intensity (2Ah), bits
//                 3-5 blue, green, red at 1/3 intensity (15h)
//   attribute     text colour 0-15 -> DAC entry: 0-5 and 7 the EGA colours
//   palette       of the same number, brown (6) 14h, 8-15 38h-3Fh

#include <array>
#include <cstdint>

namespace hardware {

// One DAC entry, each component 00h-3Fh.
struct DacColour {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const DacColour&) const = default;
};

// EGA colour i (0-63).
constexpr DacColour ega_colour(int i) {
  auto level = [i](int hi, int lo) {
    return uint8_t(((i >> hi) & 1) * 0x2A + ((i >> lo) & 1) * 0x15);
  };
  return {level(2, 5), level(1, 4), level(0, 3)};
}

// The attribute palette of the colour text modes after a mode set.
inline constexpr std::array<uint8_t, 16> kTextAttributePalette{
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

// Text colour n (0-15) as it shows after a mode set: its DAC entry through
// the attribute palette.
constexpr DacColour default_text_colour(int n) {
  return ega_colour(kTextAttributePalette[size_t(n & 15)]);
}

}  // namespace hardware
