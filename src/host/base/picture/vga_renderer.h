#pragma once
// Draws a TextFrame the way the VGA's text-mode pipeline does, one scan line
// at a time: character and attribute from the cells, the glyph row from the
// character generator, blink, the ninth dot, the cursor.
//
//   cell        9 dots wide, font_height scan lines high (80x25 at 16 lines:
//               720x400; at 14 lines: 720x350)
//   dots 0-7    glyph byte of the scan line, bit 7 leftmost
//   dot 8       background, except for C0h-DFh (line graphics) where it
//               repeats dot 7 so box and block characters join up
//   attribute   colour modes: bits 0-3 foreground, 4-6 background, bit 7
//               blink (or background bit 3 while blink is off)
//               mode 7: the monochrome display's rules (see mono_cell)
//   blink       cursor 8 frames on, 8 off; bit-7 characters 16 shown, 16 blank
//
// Independent of any window system: the window, the screenshots and the
// preview tool all draw through this.

#include <array>
#include <cstddef>  // text_frame.h uses size_t
#include <cstdint>
#include <span>
#include <vector>

#include "host/base/picture/text_frame.h"

namespace host {

// A picture as 8-bit R, G, B, A bytes per pixel, row-major, no padding.
struct RgbaImage {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;

  Rgb at(int x, int y) const {
    const uint8_t* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
    return Rgb{p[0], p[1], p[2]};
  }
};

constexpr int kCellWidth = 9;  // dots per character cell in both text modes
constexpr int kBytesPerPixel = 4;

// Phosphor colours of the monochrome display (mode 7): a green P39-like tube.
constexpr Rgb kMonoBlack{0x00, 0x00, 0x00};
constexpr Rgb kMonoNormal{0x00, 0xB0, 0x30};
constexpr Rgb kMonoIntense{0x60, 0xFF, 0x80};

// The 16 text colours of the VGA's default DAC and attribute palette after a
// mode set (6-bit DAC values 00h, 2Ah, 15h, 3Fh widened to 8 bits).
std::array<Rgb, 16> default_text_colours();

// Whether the ninth column of a cell repeats its eighth for character `ch`
// (the line-graphics characters C0h-DFh, as the VGA's attribute controller
// does in 9-dot text modes); for every other character it is blank.
constexpr bool ninth_column_repeats(uint8_t ch) { return ch >= 0xC0 && ch <= 0xDF; }

// Scan lines per cell as drawn: font_height limited to 1..32 (the size of a
// glyph slot in the character generator).
int cell_height(const TextFrame& frame);
int picture_width(const TextFrame& frame);
int picture_height(const TextFrame& frame);

// One scan line y (0 .. picture_height-1) into `row`, which holds
// picture_width * 4 bytes.
void render_scan_line(const TextFrame& frame, int y, uint8_t* row);
// The whole picture; `out` is resized as needed and reused otherwise.
void render_frame(const TextFrame& frame, RgbaImage& out);
RgbaImage render_frame(const TextFrame& frame);

// A still 80x25 picture for the tools: the VGA's default colours, the
// cursor hidden, and an 8x16 font given as 256 glyphs of 16 bytes (bit 7
// leftmost); `cells` (character, attribute pairs, row-major) fills the page
// from its start, and the rest stays blank.
TextFrame still_frame(std::span<const uint8_t> glyphs_8x16, std::span<const uint8_t> cells = {});

// The 256 glyphs of an 8x16 font as a 16x16 sheet (character 16 * row +
// column), cells alternately white on black and white on dark grey, each
// 9 dots wide so the ninth-column rule shows: 144 x 256 dots.
TextFrame font_sheet(std::span<const uint8_t> glyphs_8x16);

// Whether anything on the picture changes with a blink phase: the cursor
// shown (visible, on the page, a shape with scan lines in the cell), a cell
// with attribute bit 7 while blink is on; frame_blinks is either.
bool cursor_shows(const TextFrame& frame);
bool cells_blink(const TextFrame& frame);
bool frame_blinks(const TextFrame& frame);

// Where the picture goes in an output area of out_w x out_h pixels: as large
// as fits with the 4:3 aspect of the monitor, centred, black bars around.
// With integer_scale each picture pixel becomes an n x m block (n, m whole,
// m/n as near to the 4:3 stretch as whole numbers allow); when even 1 x 1
// does not fit, the free 4:3 fit is used.
struct PictureRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const PictureRect&) const = default;
};
PictureRect fit_picture(int out_w, int out_h, int pic_w, int pic_h, bool integer_scale);

// The PC mouse driver's units to a text cell (pc::Mouse::kUnitsPerCell, of
// a layer this one does not see; the session checks that the two agree).
inline constexpr int kDriverUnitsPerCell = 8;
// A point of the output area in mouse-driver units, clamped to the picture.
struct DriverPoint {
  int x = 0, y = 0;
  bool operator==(const DriverPoint&) const = default;
};
DriverPoint driver_point(const PictureRect& rect, int cols, int rows, int out_x, int out_y);

}  // namespace host
