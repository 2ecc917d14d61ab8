#include "host/base/picture/vga_renderer.h"

#include <algorithm>
#include <cmath>

#include "hardware/vga_palette.h"

namespace host {
namespace {

// Colours one cell's dots take on the current scan line.
struct CellInk {
  Rgb fg, bg;
  Rgb cursor;              // the cursor is drawn in the cell's foreground colour
  bool underline = false;  // monochrome attribute x1h: the last scan line lit
};

bool blink_hidden(const TextFrame& f, uint8_t attr) {
  return f.blink_enabled && (attr & 0x80) != 0 && !f.blink_phase_on();
}

CellInk colour_cell(const TextFrame& f, uint8_t attr) {
  CellInk ink;
  ink.bg = f.colours[f.blink_enabled ? (attr >> 4) & 7 : attr >> 4];
  ink.cursor = f.colours[attr & 15];
  ink.fg = blink_hidden(f, attr) ? ink.bg : ink.cursor;
  return ink;
}

// The monochrome display's attribute rules: foreground 0 on background 7 is
// reverse video, 0 on 0 shows nothing, anything else is light on black with
// bit 3 intense and foreground 1 underlined. With blink off, bit 7 makes a
// reverse cell's background intense.
CellInk mono_cell(const TextFrame& f, uint8_t attr) {
  CellInk ink;
  const int fg = attr & 7, bg = (attr >> 4) & 7;
  if (fg == 0 && bg == 7) {
    const bool bright = !f.blink_enabled && (attr & 0x80) != 0;
    ink.fg = kMonoBlack;
    ink.bg = bright ? kMonoIntense : kMonoNormal;
    ink.cursor = kMonoBlack;
  } else if (fg == 0) {
    ink.fg = ink.bg = kMonoBlack;
    ink.cursor = kMonoNormal;
  } else {
    ink.fg = ink.cursor = (attr & 8) ? kMonoIntense : kMonoNormal;
    ink.bg = kMonoBlack;
    ink.underline = fg == 1;
  }
  if (blink_hidden(f, attr)) {
    ink.fg = ink.bg;
    ink.underline = false;
  }
  return ink;
}

bool cursor_on(const TextFrame& f, int row, int line) {
  const TextCursor& c = f.cursor;
  return c.visible && f.cursor_phase_on() && c.row == row && c.start <= c.end && line >= c.start &&
         line <= c.end;
}

inline uint8_t* put(uint8_t* p, Rgb c) {
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
  p[3] = 0xFF;
  return p + 4;
}

uint8_t* draw_cell(uint8_t* p, uint8_t bits, bool ninth, const CellInk& ink) {
  for (int i = 0; i < 8; ++i) p = put(p, (bits & (0x80 >> i)) ? ink.fg : ink.bg);
  return put(p, ninth ? ink.fg : ink.bg);
}

}  // namespace

std::array<Rgb, 16> default_text_colours() {
  // The VGA's own table: the hardware facts are written once, below both.
  std::array<Rgb, 16> out{};
  for (int i = 0; i < 16; ++i) {
    const hardware::DacColour c = hardware::default_text_colour(i);
    out[size_t(i)] = Rgb{widen_dac(c.r), widen_dac(c.g), widen_dac(c.b)};
  }
  return out;
}

int cell_height(const TextFrame& frame) { return std::clamp(frame.font_height, 1, 32); }
int picture_width(const TextFrame& frame) { return frame.cols * kCellWidth; }
int picture_height(const TextFrame& frame) { return frame.rows * cell_height(frame); }

void render_scan_line(const TextFrame& f, int y, uint8_t* row) {
  const int h = cell_height(f);
  const int cell_row = y / h, line = y % h;
  const bool mono = f.mode == 7;
  const bool cursor_line = cursor_on(f, cell_row, line);
  for (int col = 0; col < f.cols; ++col) {
    const uint8_t ch = f.ch(col, cell_row), attr = f.attr(col, cell_row);
    const CellInk ink = mono ? mono_cell(f, attr) : colour_cell(f, attr);
    uint8_t bits = f.glyphs[size_t(ch) * TextFrame::kGlyphBytes + size_t(line)];
    if (ink.underline && line == h - 1) bits = 0xFF;
    const bool ninth = (ninth_column_repeats(ch) && (bits & 1)) || (ink.underline && line == h - 1);
    uint8_t* cell = row + size_t(col) * kCellWidth * kBytesPerPixel;
    draw_cell(cell, bits, ninth, ink);
    if (cursor_line && col == f.cursor.col) {
      for (int i = 0; i < kCellWidth; ++i) cell = put(cell, ink.cursor);
    }
  }
}

void render_frame(const TextFrame& frame, RgbaImage& out) {
  out.width = picture_width(frame);
  out.height = picture_height(frame);
  const size_t stride = size_t(out.width) * kBytesPerPixel;
  out.pixels.resize(stride * size_t(out.height));
  for (int y = 0; y < out.height; ++y) render_scan_line(frame, y, &out.pixels[stride * size_t(y)]);
}

RgbaImage render_frame(const TextFrame& frame) {
  RgbaImage out;
  render_frame(frame, out);
  return out;
}

bool cursor_shows(const TextFrame& frame) {
  const TextCursor& c = frame.cursor;
  return c.visible && c.start <= c.end && c.start < cell_height(frame) && c.col >= 0 &&
         c.col < frame.cols && c.row >= 0 && c.row < frame.rows;
}

bool cells_blink(const TextFrame& frame) {
  if (!frame.blink_enabled) return false;
  for (int i = 0; i < frame.cols * frame.rows; ++i) {
    if (frame.cells[size_t(i) * 2 + 1] & 0x80) return true;
  }
  return false;
}

bool frame_blinks(const TextFrame& frame) { return cursor_shows(frame) || cells_blink(frame); }

PictureRect fit_picture(int out_w, int out_h, int pic_w, int pic_h, bool integer_scale) {
  PictureRect r;
  if (out_w <= 0 || out_h <= 0 || pic_w <= 0 || pic_h <= 0) return r;
  // How much taller than square dots the monitor draws each scan line.
  const double stretch = (double(pic_w) * 3.0 / 4.0) / double(pic_h);
  bool placed = false;
  if (integer_scale) {
    for (int n = out_w / pic_w; n >= 1 && !placed; --n) {
      const int m = std::max(1, int(std::lround(n * stretch)));
      if (pic_h * m > out_h) continue;
      r.w = pic_w * n;
      r.h = pic_h * m;
      placed = true;
    }
  }
  if (!placed) {
    r.w = out_w;
    r.h = int(int64_t(out_w) * 3 / 4);
    if (r.h > out_h) {
      r.h = out_h;
      r.w = int(int64_t(out_h) * 4 / 3);
    }
  }
  r.x = (out_w - r.w) / 2;
  r.y = (out_h - r.h) / 2;
  return r;
}

DriverPoint driver_point(const PictureRect& rect, int cols, int rows, int out_x, int out_y) {
  if (rect.w <= 0 || rect.h <= 0) return {};
  const int units_x = cols * kDriverUnitsPerCell, units_y = rows * kDriverUnitsPerCell;
  const int64_t x = int64_t(out_x - rect.x) * units_x / rect.w;
  const int64_t y = int64_t(out_y - rect.y) * units_y / rect.h;
  return DriverPoint{int(std::clamp<int64_t>(x, 0, units_x - 1)),
                     int(std::clamp<int64_t>(y, 0, units_y - 1))};
}

TextFrame still_frame(std::span<const uint8_t> glyphs_8x16, std::span<const uint8_t> cells) {
  TextFrame frame;
  frame.colours = default_text_colours();
  frame.cursor.visible = false;
  frame.font_height = 16;
  for (size_t ch = 0; ch < 256 && (ch + 1) * 16 <= glyphs_8x16.size(); ++ch) {
    std::copy_n(&glyphs_8x16[ch * 16], 16, &frame.glyphs[ch * TextFrame::kGlyphBytes]);
  }
  std::copy_n(cells.begin(), std::min(cells.size(), frame.cells.size()), frame.cells.begin());
  return frame;
}

TextFrame font_sheet(std::span<const uint8_t> glyphs_8x16) {
  TextFrame frame = still_frame(glyphs_8x16);
  frame.cols = frame.rows = 16;
  frame.blink_enabled = false;  // attribute bit 7: the dark grey background
  for (int i = 0; i < 256; ++i) {
    const bool grey = ((i / 16) + (i % 16)) % 2 != 0;
    frame.cells[size_t(i) * 2] = uint8_t(i);
    frame.cells[size_t(i) * 2 + 1] = grey ? 0x8F : 0x0F;
  }
  return frame;
}

}  // namespace host
