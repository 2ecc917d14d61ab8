#include "host/pc/terminal/terminal_renderer.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string_view>

#include "host/base/text/cp437.h"
#include "host/pc/terminal/terminal_codes.h"

namespace host {
namespace {

using namespace ansi;  // the control sequences by name

constexpr uint32_t kRgbTag = 0x01000000;
constexpr uint32_t kAnsiTag = 0x02000000;
constexpr uint32_t kMonoTag = 0x04000000;

// The VGA's 16 default colours in ANSI order (black, red, green, yellow,
// blue, magenta, cyan, white, then the bright ones): what the nearest ANSI
// colour is chosen from.
constexpr Rgb kAnsiColours[16] = {
    {0, 0, 0},     {170, 0, 0},     {0, 170, 0},    {170, 85, 0},    {0, 0, 170},   {170, 0, 170},
    {0, 170, 170}, {170, 170, 170}, {85, 85, 85},   {255, 85, 85},   {85, 255, 85}, {255, 255, 85},
    {85, 85, 255}, {255, 85, 255},  {85, 255, 255}, {255, 255, 255},
};
// The ANSI colour that stands for each attribute colour (the VGA's order
// is black, blue, green, cyan, red, magenta, brown, grey), so that a
// terminal that takes no palette still shows each in its own hue.
constexpr uint8_t kVgaToAnsi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// Levels of the xterm colour cube's six steps per channel.
constexpr int kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

void append_int(std::string& out, int v) {
  char buf[12];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  out.append(buf, end);
}

int nearest_cube_step(int v) {
  int best = 0;
  for (int i = 1; i < 6; ++i) {
    if (std::abs(kCubeLevels[i] - v) < std::abs(kCubeLevels[best] - v)) best = i;
  }
  return best;
}

int distance2(Rgb a, int r, int g, int b) {
  int dr = a.r - r, dg = a.g - g, db = a.b - b;
  return dr * dr + dg * dg + db * db;
}

uint32_t nearest_ansi(Rgb c) {
  uint32_t best = 0;
  for (uint32_t i = 1; i < 16; ++i) {
    const Rgb& a = kAnsiColours[i];
    if (distance2(c, a.r, a.g, a.b) <
        distance2(c, kAnsiColours[best].r, kAnsiColours[best].g, kAnsiColours[best].b)) {
      best = i;
    }
  }
  return best;
}

// Bright enough to be the foreground in monochrome (grey 85 and above but
// the dark blue and red: perceived brightness from ITU-R BT.601 weights).
bool bright(Rgb c) { return c.r * 299 + c.g * 587 + c.b * 114 >= 100 * 1000; }

void append_hex2(std::string& out, uint8_t v) {
  constexpr char kHex[] = "0123456789abcdef";
  out += kHex[v >> 4];
  out += kHex[v & 15];
}

bool blank_code(uint8_t code) { return code == 0x00 || code == 0x20 || code == 0xFF; }

std::string notice_text(int term_cols, int term_rows, int frame_cols, int frame_rows) {
  std::string s = "Terminal is ";
  append_int(s, term_cols);
  s += 'x';
  append_int(s, term_rows);
  s += "; the page needs ";
  append_int(s, frame_cols);
  s += 'x';
  append_int(s, frame_rows);
  s += ". Enlarge it to see all.";
  if (int(s.size()) > term_cols) s.resize(size_t(std::max(term_cols, 0)));
  return s;
}

}  // namespace

uint8_t nearest_xterm256(Rgb c) {
  int r = nearest_cube_step(c.r), g = nearest_cube_step(c.g), b = nearest_cube_step(c.b);
  int cube_d = distance2(c, kCubeLevels[r], kCubeLevels[g], kCubeLevels[b]);
  // Grey ramp 232-255: 8, 18, ..., 238.
  int avg = (c.r + c.g + c.b) / 3;
  int grey = std::clamp((avg - 3) / 10, 0, 23);
  int level = 8 + 10 * grey;
  int grey_d = distance2(c, level, level, level);
  if (grey_d < cube_d) return uint8_t(232 + grey);
  return uint8_t(16 + 36 * r + 6 * g + b);
}

namespace {
TerminalCaps utf8_caps(ColourDepth depth) {
  TerminalCaps caps;
  caps.depth = depth;
  return caps;
}
}  // namespace

TerminalRenderer::TerminalRenderer(ColourDepth depth) : TerminalRenderer(utf8_caps(depth)) {}

TerminalRenderer::TerminalRenderer(const TerminalCaps& caps) : caps_(caps) { invalidate(); }

void TerminalRenderer::use_palette(bool on) {
  palette_mode_ = on && caps_.depth != ColourDepth::kMono;
  invalidate();
}

void TerminalRenderer::set_terminal_size(int cols, int rows) {
  if (cols == term_cols_ && rows == term_rows_) return;
  term_cols_ = std::max(cols, 0);
  term_rows_ = std::max(rows, 0);
  invalidate();
}

void TerminalRenderer::invalidate() {
  full_redraw_ = true;
  at_col_ = at_row_ = -1;
  pen_fg_ = pen_bg_ = kUnknown;
  cursor_shape_known_ = false;
  sent_palette_.fill(kUnknown);
  acs_on_ = caps_.charset == Charset::kAscii && !caps_.enter_acs.empty();
}

TerminalRenderer::Layout TerminalRenderer::layout_for(const TextFrame& frame) const {
  Layout l;
  l.frame_cols = std::clamp(frame.cols, 0, TextFrame::kMaxCols);
  l.frame_rows = std::clamp(frame.rows, 0, TextFrame::kMaxRows);
  l.notice = term_cols_ < l.frame_cols || term_rows_ < l.frame_rows;
  l.cols = std::min(l.frame_cols, term_cols_);
  l.rows = std::min(l.frame_rows, l.notice ? term_rows_ - 1 : term_rows_);
  l.rows = std::max(l.rows, 0);
  return l;
}

TerminalRenderer::Colour TerminalRenderer::colour(Rgb rgb) const {
  switch (caps_.depth) {
    case ColourDepth::kTrueColour:
      return kRgbTag | uint32_t(rgb.r) << 16 | uint32_t(rgb.g) << 8 | rgb.b;
    case ColourDepth::k256:
      return nearest_xterm256(rgb);
    case ColourDepth::k16:
    case ColourDepth::k8:
      return kAnsiTag | nearest_ansi(rgb);
    case ColourDepth::kMono:
      break;
  }
  return kMonoTag | (bright(rgb) ? 1u : 0u);
}

// The colour each of the 16 attribute colours is drawn in: the terminal's
// palette entry that stands for it (`indexed`), else the frame's colour.
TerminalRenderer::Palette TerminalRenderer::palette(const TextFrame& frame, bool indexed) const {
  Palette p;
  for (size_t i = 0; i < p.size(); ++i) {
    p[i] = indexed ? kAnsiTag | kVgaToAnsi[i] : colour(frame.colours[i]);
  }
  return p;
}

TerminalRenderer::Cell TerminalRenderer::cell_at(const TextFrame& frame, const Palette& palette,
                                                 int col, int row, bool blink_on) {
  uint8_t code = frame.ch(col, row), attr = frame.attr(col, row);
  bool blinking = frame.blink_enabled && (attr & 0x80) != 0;
  int bg_index = frame.blink_enabled ? (attr >> 4) & 7 : attr >> 4;
  Cell c;
  // A blinking cell in its off phase shows only its background.
  c.code = (blank_code(code) || (blinking && !blink_on)) ? 0x20 : code;
  c.fg = palette[attr & 15];
  c.bg = palette[size_t(bg_index)];
  return c;
}

TerminalRenderer::CursorState TerminalRenderer::cursor_for(const TextFrame& frame,
                                                           const Layout& layout) const {
  const TextCursor& tc = frame.cursor;
  CursorState s;
  // The VGA draws no cursor when its start line lies below its end line or
  // below the cell.
  s.shown = tc.visible && tc.start <= tc.end && tc.start < frame.font_height && tc.col >= 0 &&
            tc.row >= 0 && tc.col < layout.cols && tc.row < layout.rows;
  if (!s.shown) return s;
  s.col = tc.col;
  s.row = tc.row;
  s.block = tc.start <= frame.font_height / 2;
  return s;
}

std::string TerminalRenderer::render(const TextFrame& frame) {
  Layout layout = layout_for(frame);
  bool full = full_redraw_ || !(layout == layout_);
  std::string body;
  if (full) {
    layout_ = layout;
    shown_.assign(size_t(layout.cols) * size_t(layout.rows), Cell{});
    start_full_redraw(body);
    if (layout.notice) draw_notice(body);
  }
  if (palette_mode_) update_palette(frame, body);
  build_wanted(frame);
  if (!full) scroll_moved_rows(body);
  draw_cells(full, body);
  CursorState want = cursor_for(frame, layout);
  update_cursor(want, !body.empty(), body);
  full_redraw_ = false;
  if (body.empty()) return body;
  std::string out;
  out.reserve(body.size() + 2 * kBeginSynchronizedUpdate.size());
  out += kBeginSynchronizedUpdate;
  out += body;
  out += kEndSynchronizedUpdate;
  return out;
}

// One OSC 4 for each of the terminal's 16 colours that is not yet the
// frame's colour for it.
void TerminalRenderer::update_palette(const TextFrame& frame, std::string& out) {
  for (size_t i = 0; i < 16; ++i) {
    const Rgb c = frame.colours[i];
    const Colour rgb = kRgbTag | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
    const uint8_t index = kVgaToAnsi[i];
    if (sent_palette_[index] == rgb) continue;
    sent_palette_[index] = rgb;
    out += kOscSetColour;
    append_int(out, index);
    out += ";rgb:";
    append_hex2(out, c.r);
    out += '/';
    append_hex2(out, c.g);
    out += '/';
    append_hex2(out, c.b);
    out += kOscEnd;
  }
}

void TerminalRenderer::build_wanted(const TextFrame& frame) {
  Palette p = palette(frame, palette_mode_);
  bool blink_on = frame.blink_phase_on();
  wanted_.resize(shown_.size());
  for (int row = 0; row < layout_.rows; ++row) {
    for (int col = 0; col < layout_.cols; ++col) {
      wanted_[size_t(row * layout_.cols + col)] = cell_at(frame, p, col, row, blink_on);
    }
  }
}

bool TerminalRenderer::rows_equal(int wanted_row, int shown_row) const {
  auto w = wanted_.begin() + wanted_row * layout_.cols;
  auto s = shown_.begin() + shown_row * layout_.cols;
  return std::equal(w, w + layout_.cols, s);
}

// Looks for a run of rows that are the shown rows moved by 1 to 3 rows up or
// down and, where that saves drawing at least two rows, lets the terminal
// move them.
void TerminalRenderer::scroll_moved_rows(std::string& out) {
  const int rows = layout_.rows;
  int best_by = 0, best_first = 0, best_last = -1, best_gain = 1;
  for (int by : {1, -1, 2, -2, 3, -3}) {
    int first = 0, gain = 0;
    for (int row = 0; row <= rows; ++row) {
      int from = row + by;
      bool moved = row < rows && from >= 0 && from < rows && rows_equal(row, from);
      if (moved) {
        if (!rows_equal(row, row)) ++gain;
        continue;
      }
      if (gain > best_gain) best_by = by, best_first = first, best_last = row - 1, best_gain = gain;
      first = row + 1;
      gain = 0;
    }
  }
  if (best_by == 0) return;
  // Rows first..last take the shown rows first+by..last+by.
  if (best_by > 0)
    scroll_region(best_first, best_last + best_by, best_by, out);
  else
    scroll_region(best_first + best_by, best_last, best_by, out);
}

// Scrolls rows top..bottom (0-based, inclusive) up by `by` rows (down when
// negative) and moves the copy of what is shown along; rows scrolled in are
// marked unknown so that they are drawn.
void TerminalRenderer::scroll_region(int top, int bottom, int by, std::string& out) {
  // The rows scrolled in are erased in the current background, also beyond
  // the page in a wider terminal: use the default one.
  out += kSgrReset;
  pen_fg_ = pen_bg_ = kUnknown;
  out += kCsi;
  append_int(out, top + 1);
  out += ';';
  append_int(out, bottom + 1);
  out += kSetScrollRegion;
  out += kCsi;
  if (std::abs(by) > 1) append_int(out, std::abs(by));
  out += by > 0 ? kScrollUp : kScrollDown;
  out += kResetScrollRegion;
  at_col_ = at_row_ = -1;  // DECSTBM homes the cursor
  const int cols = layout_.cols;
  auto row_at = [&](int r) { return shown_.begin() + r * cols; };
  if (by > 0) {
    for (int r = top; r + by <= bottom; ++r)
      std::copy(row_at(r + by), row_at(r + by) + cols, row_at(r));
    std::fill(row_at(bottom - by + 1), row_at(bottom + 1), Cell{});
  } else {
    for (int r = bottom; r + by >= top; --r)
      std::copy(row_at(r + by), row_at(r + by) + cols, row_at(r));
    std::fill(row_at(top), row_at(top - by), Cell{});
  }
}

void TerminalRenderer::start_full_redraw(std::string& out) {
  leave_acs(out);
  out += kSgrReset;
  out += kEraseDisplay;
  pen_fg_ = pen_bg_ = kUnknown;
  at_col_ = at_row_ = -1;
  cursor_ = CursorState{};
  cursor_shape_known_ = false;
  // The cursor stays hidden while cells are drawn until update_cursor shows it.
  out += kCursorHide;
}

void TerminalRenderer::draw_cells(bool full, std::string& out) {
  for (int row = 0; row < layout_.rows; ++row) {
    for (int col = 0; col < layout_.cols; ++col) {
      const Cell& want = wanted_[size_t(row * layout_.cols + col)];
      Cell& have = shown_[size_t(row * layout_.cols + col)];
      if (!full && want == have) continue;
      move_to(col, row, out);
      set_pen(want.fg, want.bg, out);
      append_glyph(want.code, out);
      have = want;
      // At the right edge the terminal's cursor waits to wrap: its place is
      // then not known until the next move.
      at_col_ = col + 1 < term_cols_ ? col + 1 : -1;
    }
  }
}

void TerminalRenderer::draw_notice(std::string& out) {
  if (term_rows_ < 1) return;
  move_to(0, term_rows_ - 1, out);
  leave_acs(out);
  out += kSgrReset;
  out += kSgrReverse;
  out += notice_text(term_cols_, term_rows_, layout_.frame_cols, layout_.frame_rows);
  out += kSgrReset;
  out += kEraseLineRight;
  pen_fg_ = pen_bg_ = kUnknown;
  at_col_ = at_row_ = -1;
}

void TerminalRenderer::update_cursor(const CursorState& want, bool moved, std::string& out) {
  if (want == cursor_ && !moved) return;
  if (want.shown) {
    if (!cursor_shape_known_ || want.block != cursor_.block || !cursor_.shown) {
      out += want.block ? kCursorBlinkingBlock : kCursorBlinkingUnderline;
      cursor_shape_known_ = true;
    }
    move_to(want.col, want.row, out);
    if (!cursor_.shown) out += kCursorShow;
  } else if (cursor_.shown) {
    out += kCursorHide;
  }
  cursor_ = want;
}

void TerminalRenderer::move_to(int col, int row, std::string& out) {
  if (row == at_row_ && col == at_col_) return;
  out += kCsi;
  if (row == at_row_ && at_col_ >= 0 && col > at_col_) {
    if (col - at_col_ > 1) append_int(out, col - at_col_);
    out += kCursorForward;
  } else {
    if (row != 0 || col != 0) {
      append_int(out, row + 1);
      out += ';';
      append_int(out, col + 1);
    }
    out += kCursorPosition;
  }
  at_col_ = col;
  at_row_ = row;
}

void TerminalRenderer::set_pen(Colour fg, Colour bg, std::string& out) {
  if (fg == pen_fg_ && bg == pen_bg_) return;
  if (caps_.depth == ColourDepth::kMono && !palette_mode_) {
    // Reverse video where the background is the brighter colour.
    const auto reversed = [](Colour f, Colour b) { return (b & 1) != 0 && (f & 1) == 0; };
    if (pen_fg_ == kUnknown || reversed(fg, bg) != reversed(pen_fg_, pen_bg_)) {
      out += kCsi;
      out += reversed(fg, bg) ? "7" : "27";
      out += kSelectGraphicRendition;
    }
    pen_fg_ = fg;
    pen_bg_ = bg;
    return;
  }
  out += kCsi;
  if (fg != pen_fg_) append_colour(true, fg, out);
  if (bg != pen_bg_) {
    if (fg != pen_fg_) out += ';';
    append_colour(false, bg, out);
  }
  out += kSelectGraphicRendition;
  pen_fg_ = fg;
  pen_bg_ = bg;
}

// SGR 38;2;r;g;b / 48;2;r;g;b (24-bit), 38;5;n / 48;5;n (256 colours), or
// for an ANSI colour 30-37 / 40-47 with 90-97 / 100-107 for the bright
// ones; with only 8 colours bold (1, 22 for normal) makes a foreground
// bright and a bright background is drawn in its dark colour.
void TerminalRenderer::append_colour(bool foreground, Colour c, std::string& out) const {
  if ((c & kAnsiTag) != 0) {
    const int n = int(c & 15);
    const bool eight = caps_.depth == ColourDepth::k8 && !palette_mode_;
    if (eight && foreground) {
      out += n >= 8 ? "1;" : "22;";
      append_int(out, 30 + (n & 7));
    } else if (eight || n < 8) {
      append_int(out, (foreground ? 30 : 40) + (n & 7));
    } else {
      append_int(out, (foreground ? 90 : 100) + (n & 7));
    }
    return;
  }
  out += foreground ? "38;" : "48;";
  if ((c & kRgbTag) != 0) {
    out += "2;";
    append_int(out, int((c >> 16) & 0xFF));
    out += ';';
    append_int(out, int((c >> 8) & 0xFF));
    out += ';';
    append_int(out, int(c & 0xFF));
  } else {
    out += "5;";
    append_int(out, int(c));
  }
}

std::string TerminalRenderer::final_page(const TextFrame& frame) const {
  int cols = std::min(std::clamp(frame.cols, 0, TextFrame::kMaxCols), term_cols_);
  int rows = std::clamp(frame.rows, 0, TextFrame::kMaxRows);
  Colour black = colour(Rgb{});
  // The terminal's own palette is back by now: the final page is in the
  // frame's colours.
  Palette p = palette(frame, false);
  int last = -1;
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < cols; ++col) {
      Cell c = cell_at(frame, p, col, row, true);
      if (c.code != 0x20 || c.bg != black) last = row;
    }
  }
  // A scratch renderer with its own pen so this stays const.
  TerminalRenderer pen(caps_);
  pen.acs_on_ = false;
  std::string out;
  for (int row = 0; row <= last; ++row) {
    for (int col = 0; col < cols; ++col) {
      Cell c = cell_at(frame, p, col, row, true);
      pen.set_pen(c.fg, c.bg, out);
      pen.append_glyph(c.code, out);
    }
    pen.leave_acs(out);
    out += kSgrReset;
    out += "\r\n";
    pen.pen_fg_ = pen.pen_bg_ = kUnknown;
  }
  return out;
}

// A character in the terminal's character set: UTF-8; code page 437 as
// it is (its control range, which a terminal would act on, as ASCII); or
// ASCII, with boxes and shades from the line-drawing set where offered.
void TerminalRenderer::append_glyph(uint8_t code, std::string& out) {
  switch (caps_.charset) {
    case Charset::kAuto:
    case Charset::kUtf8:
      out += cp437_utf8(code);
      return;
    case Charset::kCp437:
      out += code < 0x20 || code == 0x7F ? cp437_ascii(code) : char(code);
      return;
    case Charset::kAscii:
      break;
  }
  if (const char vt100 = cp437_acs(code); vt100 != 0 && caps_.has_acs(vt100)) {
    if (!acs_on_) out += caps_.enter_acs;
    acs_on_ = true;
    out += caps_.acs[uint8_t(vt100)];
    return;
  }
  leave_acs(out);
  out += cp437_ascii(code);
}

void TerminalRenderer::leave_acs(std::string& out) {
  if (!acs_on_) return;
  out += caps_.exit_acs;
  acs_on_ = false;
}

}  // namespace host
