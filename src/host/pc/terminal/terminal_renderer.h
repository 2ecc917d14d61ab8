#pragma once
// Turns TextFrames into the bytes an ANSI terminal needs to show them. The
// renderer keeps the picture it last sent and, after a change, sends only the
// cells that differ, each preceded by a cursor move where the terminal's
// cursor is not already there and by only the colour codes that differ from
// the pen in use. Every frame is one byte string wrapped in synchronized-update
// marks (private mode 2026) so a palette fade never shows half drawn.
//
// Colours are the frame's resolved RGB values, sent in the depth the
// terminal has (terminal_caps.h): 24-bit SGR colours; the nearest entry of
// the xterm colour cube or grey ramp at 256 colours (never the 16 theme
// colours, which a terminal's theme may change); the nearest of the 16 or
// 8 ANSI colours (bright foregrounds in bold at 8); or, in monochrome,
// reverse video where the background is the brighter. Blinking cells
// (attribute bit 7 while blink is enabled) are drawn blank in the off phase
// of TextFrame::blink_phase_on(); with blink disabled bit 7 selects one of
// 16 background colours.
//
// With use_palette(true) (a terminal that redefines its 16 colours, OSC 4)
// every cell is drawn in the 16 indexed colours by its attribute and the
// frame's 16 colours go to the terminal's palette instead, one OSC 4
// sequence for each colour that changed: a palette fade then costs a few
// bytes per step instead of the whole page. The terminal's palette is put
// back by OSC 104, which the front end keeps on its undo stack.
//
// Characters go out as the terminal's character set asks: UTF-8, code
// page 437 bytes, or ASCII with the DEC line-drawing set for boxes.
//
// When rows of the page moved up or down (the pager scrolling an article),
// the terminal's own scrolling inside a scroll region (DECSTBM with SU/SD)
// moves them, and only the rows that came in are drawn.
//
// A terminal smaller than the page shows its top-left part and a notice on
// its last line; any change of terminal or page size redraws everything.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/base/picture/text_frame.h"
#include "host/pc/terminal/terminal_caps.h"

namespace host {

// The nearest colour of the xterm 256-colour palette's 6x6x6 cube (16-231)
// or grey ramp (232-255) by squared RGB distance.
uint8_t nearest_xterm256(Rgb c);

class TerminalRenderer {
 public:
  explicit TerminalRenderer(ColourDepth depth = ColourDepth::kTrueColour);
  explicit TerminalRenderer(const TerminalCaps& caps);

  // Draws in the 16 indexed colours and sends the frame's colours as the
  // terminal's palette (OSC 4); the next frame is drawn whole.
  void use_palette(bool on);
  bool palette_in_use() const { return palette_mode_; }

  // The terminal's size in cells; a change redraws everything next time.
  void set_terminal_size(int cols, int rows);
  int terminal_cols() const { return term_cols_; }
  int terminal_rows() const { return term_rows_; }
  // Forget what the terminal shows (after a resize or a foreign write).
  void invalidate();

  // The bytes that bring the terminal from the last frame sent to this one;
  // empty when nothing visible changed.
  std::string render(const TextFrame& frame);

  // The whole page once, in colour, for the normal screen after the program
  // ended: rows up to the last one that is not blank on black, each ending
  // with the colours reset and CR LF. Blinking cells are shown in their
  // visible phase; the width is cut to the terminal's.
  std::string final_page(const TextFrame& frame) const;

 private:
  // A colour as sent: 24-bit RGB tagged with bit 24, an ANSI colour (0-15)
  // tagged with bit 25, a monochrome brightness (0, 1) tagged with bit 26,
  // or a 256-palette index.
  using Colour = uint32_t;
  static constexpr Colour kUnknown = 0xFFFFFFFF;
  struct Cell {
    uint8_t code = 0;  // code page 437, blanks folded to 20h
    Colour fg = kUnknown, bg = kUnknown;
    bool operator==(const Cell&) const = default;
  };
  struct CursorState {
    bool shown = false;
    int col = 0, row = 0;
    bool block = false;
    bool operator==(const CursorState&) const = default;
  };
  struct Layout {
    int frame_cols = 0, frame_rows = 0;  // page size
    int cols = 0, rows = 0;              // part of the page on screen
    bool notice = false;                 // terminal too small: notice on its last line
    bool operator==(const Layout&) const = default;
  };

  using Palette = std::array<Colour, 16>;

  Layout layout_for(const TextFrame& frame) const;
  Colour colour(Rgb rgb) const;
  Palette palette(const TextFrame& frame, bool indexed) const;
  static Cell cell_at(const TextFrame& frame, const Palette& palette, int col, int row,
                      bool blink_on);
  CursorState cursor_for(const TextFrame& frame, const Layout& layout) const;

  void build_wanted(const TextFrame& frame);
  bool rows_equal(int wanted_row, int shown_row) const;
  void scroll_moved_rows(std::string& out);
  void scroll_region(int top, int bottom, int by, std::string& out);
  void start_full_redraw(std::string& out);
  void draw_cells(bool full, std::string& out);
  void draw_notice(std::string& out);
  void update_cursor(const CursorState& want, bool moved, std::string& out);
  void update_palette(const TextFrame& frame, std::string& out);

  void move_to(int col, int row, std::string& out);
  void set_pen(Colour fg, Colour bg, std::string& out);
  void append_colour(bool foreground, Colour c, std::string& out) const;
  void append_glyph(uint8_t code, std::string& out);
  void leave_acs(std::string& out);

  TerminalCaps caps_;
  bool palette_mode_ = false;
  std::array<Colour, 16> sent_palette_{};  // RGB as sent by OSC 4, kUnknown if not
  int term_cols_ = 80, term_rows_ = 25;
  bool full_redraw_ = true;
  Layout layout_;
  std::vector<Cell> shown_;   // layout_.cols x layout_.rows, what the terminal shows
  std::vector<Cell> wanted_;  // the same for the frame being rendered
  CursorState cursor_;
  bool cursor_shape_known_ = false;
  // The terminal's state between writes: cursor cell (-1 when not known)
  // and the colours in use.
  int at_col_ = -1, at_row_ = -1;
  Colour pen_fg_ = kUnknown, pen_bg_ = kUnknown;
  bool acs_on_ = false;  // the line-drawing set is selected (or may be)
};

}  // namespace host
