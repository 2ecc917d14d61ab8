#include "host/pc/terminal/terminal_renderer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/base/text/cp437.h"
#include "host/base/text/utf8.h"

namespace host {
namespace {

// A small model of an ANSI terminal with auto-wrap off: enough of CUP, CUF,
// ED, EL, SGR colours, DECTCEM and DECSCUSR to replay what the renderer sends
// and compare the picture with the frame.
class TerminalModel {
 public:
  static constexpr uint32_t kDefault = 0xFFFFFFFF;
  struct Cell {
    char32_t ch = U' ';
    uint32_t fg = kDefault, bg = kDefault;  // 1000000h|rgb for 24-bit, else 256-palette index
  };

  TerminalModel(int cols, int rows)
      : cols_(cols), rows_(rows), cells_(size_t(cols * rows)), written_(cells_.size()) {}

  void feed(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size();) i = step(bytes, i);
  }
  const Cell& at(int col, int row) const { return cells_[size_t(row * cols_ + col)]; }
  // Whether a glyph was written into the cell since forget_writes().
  bool written(int col, int row) const { return written_[size_t(row * cols_ + col)]; }
  void forget_writes() { written_.assign(written_.size(), false); }
  std::string row_text(int row) const {
    std::string s;
    for (int c = 0; c < cols_; ++c) append_utf8(s, at(c, row).ch);
    return s;
  }
  bool cursor_visible = true;
  int cursor_col = 0, cursor_row = 0;
  int glyphs_written = 0;
  int sync_depth = 0;
  int palette_changes = 0;
  Rgb palette[16]{};  // the terminal's 16 indexed colours
  // A colour as the terminal shows it: an indexed one through the palette.
  uint32_t shown(uint32_t c) const {
    if ((c & 0x02000000u) == 0) return c;
    const Rgb p = palette[c & 15];
    return 0x01000000u | uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b;
  }

 private:
  size_t step(const std::string& b, size_t i) {
    if (b[i] == '\x1b' && i + 1 < b.size() && b[i + 1] == ']') return osc(b, i);
    if (b[i] == '\x1b') return csi(b, i);
    size_t len = 1;
    char32_t cp = uint8_t(b[i]);
    if (cp >= 0xF0)
      len = 4, cp &= 0x07;
    else if (cp >= 0xE0)
      len = 3, cp &= 0x0F;
    else if (cp >= 0xC0)
      len = 2, cp &= 0x1F;
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (uint8_t(b[i + k]) & 0x3F);
    put(cp);
    return i + len;
  }
  void put(char32_t cp) {
    EXPECT_GT(sync_depth, 0) << "text outside a synchronized update";
    if (cursor_row < rows_ && cursor_col < cols_) {
      cells_[size_t(cursor_row * cols_ + cursor_col)] = Cell{cp, fg_, bg_};
      written_[size_t(cursor_row * cols_ + cursor_col)] = true;
    }
    ++glyphs_written;
    if (cursor_col < cols_ - 1) ++cursor_col;
  }
  // OSC 4 ; index ; rgb:RR/GG/BB BEL sets a palette colour.
  size_t osc(const std::string& b, size_t i) {
    const size_t end = b.find('\x07', i);
    EXPECT_NE(end, std::string::npos) << "OSC not ended by BEL";
    unsigned index = 0, r = 0, g = 0, bl = 0;
    const std::string body = b.substr(i + 2, end - i - 2);
    EXPECT_EQ(std::sscanf(body.c_str(), "4;%u;rgb:%2x/%2x/%2x", &index, &r, &g, &bl), 4) << body;
    EXPECT_GT(sync_depth, 0) << "palette change outside a synchronized update";
    if (index < 16) palette[index] = Rgb{uint8_t(r), uint8_t(g), uint8_t(bl)};
    ++palette_changes;
    return end + 1;
  }
  size_t csi(const std::string& b, size_t i) {
    EXPECT_EQ(b[i + 1], '[');
    size_t j = i + 2;
    bool priv = b[j] == '?';
    if (priv) ++j;
    std::vector<int> p{0};
    bool any = false;
    for (; j < b.size() && ((b[j] >= '0' && b[j] <= '9') || b[j] == ';' || b[j] == ' '); ++j) {
      if (b[j] == ';')
        p.push_back(0);
      else if (b[j] != ' ')
        p.back() = p.back() * 10 + (b[j] - '0'), any = true;
    }
    apply(priv, b[j], p, any);
    return j + 1;
  }
  void apply(bool priv, char f, const std::vector<int>& p, bool any) {
    if (priv) {
      if (p[0] == 25) cursor_visible = f == 'h';
      if (p[0] == 2026) sync_depth += f == 'h' ? 1 : -1;
      return;
    }
    switch (f) {
      case 'H':
        cursor_row = any ? p[0] - 1 : 0;
        cursor_col = p.size() > 1 ? p[1] - 1 : 0;
        break;
      case 'C':
        cursor_col += any ? p[0] : 1;
        break;
      case 'J':
        for (Cell& c : cells_) c = Cell{};
        break;
      case 'K':
        for (int c = cursor_col; c < cols_; ++c)
          cells_[size_t(cursor_row * cols_ + c)] = Cell{U' ', fg_, bg_};
        break;
      case 'm':
        sgr(p);
        break;
      case 'r':
        top_ = any ? p[0] - 1 : 0;
        bottom_ = p.size() > 1 ? p[1] - 1 : rows_ - 1;
        cursor_col = cursor_row = 0;
        break;
      case 'S':
        scroll(any ? p[0] : 1);
        break;
      case 'T':
        scroll(-(any ? p[0] : 1));
        break;
      case 'q':
        break;  // cursor shape
      default:
        ADD_FAILURE() << "unexpected final " << f;
    }
  }
  // Rows scrolled in hold a mark no frame has, so a row left undrawn shows.
  void scroll(int by) {
    std::vector<Cell> old = cells_;
    for (int r = top_; r <= bottom_; ++r) {
      int from = r + by;
      for (int c = 0; c < cols_; ++c) {
        cells_[size_t(r * cols_ + c)] = from >= top_ && from <= bottom_
                                            ? old[size_t(from * cols_ + c)]
                                            : Cell{U'\uFFFF', fg_, bg_};
      }
    }
  }
  void sgr(const std::vector<int>& p) {
    for (size_t k = 0; k < p.size(); ++k) {
      if (p[k] == 0) fg_ = bg_ = kDefault;
      if (p[k] == 5 && (k == 0 || (p[k - 1] != 38 && p[k - 1] != 48)))
        ADD_FAILURE() << "SGR blink sent";
      const int v = p[k];
      if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97))
        fg_ = 0x02000000u | uint32_t(v % 10 + (v >= 90 ? 8 : 0));
      if ((v >= 40 && v <= 47) || (v >= 100 && v <= 107))
        bg_ = 0x02000000u | uint32_t(v % 10 + (v >= 100 ? 8 : 0));
      if (p[k] != 38 && p[k] != 48) continue;
      uint32_t& target = p[k] == 38 ? fg_ : bg_;
      if (p[k + 1] == 2) {
        target =
            0x01000000u | uint32_t(p[k + 2]) << 16 | uint32_t(p[k + 3]) << 8 | uint32_t(p[k + 4]);
        k += 4;
      } else {
        target = uint32_t(p[k + 2]);
        k += 2;
      }
    }
  }
  int cols_, rows_;
  int top_ = 0, bottom_ = rows_ - 1;  // scroll region
  std::vector<Cell> cells_;
  std::vector<bool> written_;
  uint32_t fg_ = kDefault, bg_ = kDefault;
};

constexpr Rgb kCga[16] = {
    {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},   {170, 0, 0},   {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},   {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255},
};

uint32_t rgb(Rgb c) { return 0x01000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }

class RendererTest : public ::testing::Test {
 protected:
  RendererTest() {
    for (int i = 0; i < 16; ++i) frame.colours[size_t(i)] = kCga[i];
    // A page of every character in many colours.
    for (int row = 0; row < 25; ++row) {
      for (int col = 0; col < 80; ++col)
        set(col, row, uint8_t(row * 80 + col), uint8_t((row * 7 + col) & 0x7F));
    }
    frame.cursor = TextCursor{5, 3, 14, 15, true};
  }
  void set(int col, int row, uint8_t ch, uint8_t attr) {
    frame.cells[size_t(row * 80 + col) * 2] = ch;
    frame.cells[size_t(row * 80 + col) * 2 + 1] = attr;
  }
  std::string draw() {
    std::string out = renderer.render(frame);
    model.feed(out);
    return out;
  }
  // Every cell of the model shows the frame's glyph in its colours.
  void expect_model_shows_frame(int cols = 80, int rows = 25) {
    for (int row = 0; row < rows; ++row) {
      for (int col = 0; col < cols; ++col) {
        uint8_t a = frame.attr(col, row);
        bool blinking = frame.blink_enabled && (a & 0x80);
        uint8_t ch = blinking && !frame.blink_phase_on() ? 0x20 : frame.ch(col, row);
        int bg = frame.blink_enabled ? (a >> 4) & 7 : a >> 4;
        const TerminalModel::Cell& c = model.at(col, row);
        ASSERT_EQ(c.ch, cp437_to_unicode(ch)) << col << "," << row;
        ASSERT_EQ(model.shown(c.fg), rgb(frame.colours[a & 15])) << col << "," << row;
        ASSERT_EQ(model.shown(c.bg), rgb(frame.colours[size_t(bg)])) << col << "," << row;
      }
    }
  }

  TextFrame frame;
  TerminalRenderer renderer{ColourDepth::kTrueColour};
  TerminalModel model{80, 25};
};

TEST_F(RendererTest, FirstFrameDrawsThePageAndTheCursorInOneSynchronizedUpdate) {
  std::string out = draw();
  EXPECT_EQ(out.rfind("\x1b[?2026h", 0), 0u);
  EXPECT_EQ(out.substr(out.size() - 8), "\x1b[?2026l");
  EXPECT_EQ(model.sync_depth, 0);
  expect_model_shows_frame();
  EXPECT_TRUE(model.cursor_visible);
  EXPECT_EQ(model.cursor_col, 5);
  EXPECT_EQ(model.cursor_row, 3);
}

TEST_F(RendererTest, NothingIsSentWhileNothingChanges) {
  draw();
  EXPECT_EQ(renderer.render(frame), "");
  frame.display_frame += 3;  // time passes, no cell blinks
  EXPECT_EQ(renderer.render(frame), "");
}

TEST_F(RendererTest, OnlyChangedCellsAreSent) {
  draw();
  model.glyphs_written = 0;
  set(10, 7, 'X', frame.attr(10, 7));
  set(11, 7, 'Y', frame.attr(11, 7));
  set(70, 20, 'Z', 0x1F);
  std::string out = draw();
  EXPECT_EQ(model.glyphs_written, 3);
  EXPECT_LT(out.size(), 160u) << out;  // a full redraw is tens of kilobytes
  expect_model_shows_frame();
}

TEST_F(RendererTest, ColourCodesOnlyForTheColourThatDiffers) {
  draw();
  set(0, 10, 'a', 0x1E);
  set(1, 10, 'b', 0x1F);  // same background, new foreground
  set(2, 10, 'c', 0x4F);  // same foreground, new background
  std::string out = draw();
  auto count = [&](const std::string& s) {
    size_t n = 0;
    for (size_t p = out.find(s); p != std::string::npos; p = out.find(s, p + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("38;2;"), 2u) << out;
  EXPECT_EQ(count("48;2;"), 2u) << out;
  expect_model_shows_frame();
}

// A fade step of blue: exactly the cells drawn in colour 1, as foreground
// or as background, are sent again, and nothing else.
TEST_F(RendererTest, PaletteChangeResendsTheCellsInThatColour) {
  draw();
  model.forget_writes();
  model.glyphs_written = 0;
  frame.colours[1] = Rgb{0, 0, 40};
  draw();
  int in_blue = 0;
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      const uint8_t a = frame.attr(col, row);
      const bool blue = (a & 15) == 1 || ((a >> 4) & 7) == 1;
      in_blue += blue;
      EXPECT_EQ(model.written(col, row), blue) << col << "," << row << " attribute " << int(a);
    }
  }
  EXPECT_GT(in_blue, 0);
  EXPECT_EQ(model.glyphs_written, in_blue);
  expect_model_shows_frame();
}

// The pager's step: rows 1-24 move by one line, row 25 (the status line)
// stays; the terminal scrolls and only the new line is drawn.
TEST_F(RendererTest, MovedRowsAreScrolledByTheTerminal) {
  auto show_from = [&](int top) {
    for (int row = 0; row < 24; ++row) {
      int line = top + row;
      for (int col = 0; col < 80; ++col) {
        // Every third line blank, so that a blank line scrolls in where one was.
        if (line % 3 == 0)
          set(col, row, ' ', 0x07);
        else
          set(col, row, uint8_t('A' + line % 26), uint8_t(1 + (line + col / 8) % 15));
      }
    }
  };
  show_from(0);
  size_t full = draw().size();
  for (int top : {1, 2, 1, 0, 3, 13, 12}) {
    show_from(top);
    std::string out = draw();
    expect_model_shows_frame();
    if (top != 13) {
      EXPECT_LT(out.size() * 4, full) << "scroll to " << top << " sent " << out.size();
    }
  }
}

TEST_F(RendererTest, BlinkRedrawsInBothPhasesWithoutTheTerminalsBlink) {
  set(20, 12, 0xDB, 0x8E);  // blinking yellow block on black
  frame.display_frame = 0;
  draw();
  EXPECT_EQ(model.at(20, 12).ch, U'\u2588');
  frame.display_frame = 16;
  draw();
  EXPECT_EQ(model.at(20, 12).ch, U' ');
  EXPECT_EQ(model.at(20, 12).bg, rgb(kCga[0]));
  expect_model_shows_frame();
  frame.display_frame = 32;
  draw();
  EXPECT_EQ(model.at(20, 12).ch, U'\u2588');
}

TEST_F(RendererTest, WithBlinkDisabledBitSevenSelectsBrightBackgrounds) {
  frame.blink_enabled = false;
  set(20, 12, 'A', 0xE1);  // blue on yellow
  frame.display_frame = 16;
  draw();
  EXPECT_EQ(model.at(20, 12).ch, U'A');
  EXPECT_EQ(model.at(20, 12).bg, rgb(kCga[14]));
  expect_model_shows_frame();
}

TEST_F(RendererTest, CursorFollowsPositionAndShape) {
  draw();
  frame.cursor.col = 40;
  frame.cursor.row = 24;
  std::string out = draw();
  EXPECT_EQ(out, "\x1b[?2026h\x1b[25;41H\x1b[?2026l");
  frame.cursor.visible = false;
  draw();
  EXPECT_FALSE(model.cursor_visible);
  frame.cursor.visible = true;
  frame.cursor.start = 15;
  frame.cursor.end = 14;  // start below end: the VGA draws nothing
  EXPECT_EQ(renderer.render(frame), "");
  frame.cursor.start = 0;
  draw();
  EXPECT_TRUE(model.cursor_visible);
  EXPECT_EQ(model.cursor_col, 40);
}

TEST_F(RendererTest, SmallTerminalShowsWhatFitsAndANoticeThenRedrawsWhenItGrows) {
  TerminalModel small(60, 20);
  renderer.set_terminal_size(60, 20);
  small.feed(renderer.render(frame));
  for (int row = 0; row < 19; ++row) {
    for (int col = 0; col < 60; ++col) {
      ASSERT_EQ(small.at(col, row).ch, cp437_to_unicode(frame.ch(col, row)));
    }
  }
  EXPECT_EQ(small.row_text(19).rfind("Terminal is 60x20; the page needs 80x25", 0), 0u)
      << small.row_text(19);
  renderer.set_terminal_size(80, 25);
  draw();
  expect_model_shows_frame();
}

TEST_F(RendererTest, TwoHundredFiftySixColourFallback) {
  TerminalRenderer r256(ColourDepth::k256);
  std::string out = r256.render(frame);
  EXPECT_EQ(out.find("38;2;"), std::string::npos);
  EXPECT_NE(out.find("38;5;"), std::string::npos);

  struct Case {
    Rgb in;
    uint8_t index;
  };
  const Case cases[] = {
      {{0, 0, 0}, 16},        {{255, 255, 255}, 231}, {{255, 0, 0}, 196},     {{0, 0, 170}, 19},
      {{128, 128, 128}, 244}, {{8, 8, 8}, 232},       {{238, 238, 238}, 255}, {{170, 85, 0}, 130},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nearest_xterm256(c.in), c.index)
        << int(c.in.r) << "," << int(c.in.g) << "," << int(c.in.b);
  }
  EXPECT_EQ(colour_depth_from_env("truecolor"), ColourDepth::kTrueColour);
  EXPECT_EQ(colour_depth_from_env("24bit"), ColourDepth::kTrueColour);
  EXPECT_EQ(colour_depth_from_env(""), ColourDepth::k256);
  EXPECT_EQ(colour_depth_from_env(nullptr), ColourDepth::k256);
}

// With the terminal's palette in use, the page is drawn once in the 16
// indexed colours and a fade step is only the palette colours that change.
TEST_F(RendererTest, PaletteFadeSendsOnlyTheColoursThatChange) {
  frame.blink_enabled = false;  // bright backgrounds too (SGR 100-107)
  for (int col = 0; col < 16; ++col) set(col, 24, 'B', uint8_t(col << 4 | (15 - col)));
  renderer.use_palette(true);
  std::string out = draw();
  EXPECT_EQ(out.find("38;2;"), std::string::npos);
  EXPECT_EQ(model.palette_changes, 16);
  expect_model_shows_frame();
  for (int step : {32, 0, 63}) {
    SCOPED_TRACE(step);
    for (int i = 1; i < 16; ++i) {
      const Rgb c = kCga[i];
      frame.colours[size_t(i)] =
          Rgb{uint8_t(c.r * step / 63), uint8_t(c.g * step / 63), uint8_t(c.b * step / 63)};
    }
    model.glyphs_written = model.palette_changes = 0;
    out = draw();
    EXPECT_EQ(model.glyphs_written, 0);
    EXPECT_EQ(model.palette_changes, 15) << "black stays black";
    EXPECT_LT(out.size(), 15u * 24 + 16);
    expect_model_shows_frame();
  }
  EXPECT_EQ(renderer.render(frame), "");
  // The final page goes to the terminal's own palette again: 24-bit colours.
  EXPECT_NE(renderer.final_page(frame).find("38;2;"), std::string::npos);
}

// Without UTF-8 nothing above 7Fh goes out: boxes and shades from the DEC
// line-drawing set (shifted in and out), other characters as ASCII; with
// code page 437 its bytes go as they are, its control range as ASCII.
TEST_F(RendererTest, CharactersInTheTerminalsCharset) {
  TerminalCaps vt100;
  vt100.depth = ColourDepth::k256;
  vt100.charset = Charset::kAscii;
  vt100.enter_acs = "\x0e";
  vt100.exit_acs = "\x0f";
  vt100.acs = parse_acsc("``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~");
  TerminalCaps plain = vt100;
  plain.enter_acs.clear();
  TerminalCaps bbs = vt100;
  bbs.charset = Charset::kCp437;
  bbs.depth = ColourDepth::k8;
  const auto in_ascii = [](const std::string& bytes) {
    for (char c : bytes) {
      const uint8_t b = uint8_t(c);
      if (b >= 0x7F || (b < 0x20 && b != 0x1B && b != 0x0E && b != 0x0F && b != '\r' && b != '\n'))
        return false;
    }
    return true;
  };
  set(0, 5, 0xC9, 0x1E);
  set(1, 5, 0xCD, 0x1E);
  set(2, 5, 0xCD, 0x1E);
  set(3, 5, 0xBB, 0x1E);
  for (int i = 0; i < 2; ++i) {
    TerminalRenderer r(i == 0 ? vt100 : plain);
    const std::string out = r.render(frame);
    const std::string page = r.final_page(frame);
    EXPECT_TRUE(in_ascii(out));
    EXPECT_TRUE(in_ascii(page));
    // The top row holds codes 00h-4Fh: ☺ as 'o', 'A' itself.
    EXPECT_NE(page.find('A'), std::string::npos);
    if (i == 0) {
      EXPECT_NE(out.find("\x0elqqk"), std::string::npos) << "no box in line drawing";
      EXPECT_EQ(page.rfind('\x0e') < page.rfind('\x0f'), true) << "line drawing left on";
    }
  }
  set(2, 5, 0x10, 0x1E);
  TerminalRenderer ascii(plain);
  EXPECT_NE(ascii.render(frame).find("+=>"), std::string::npos);
  TerminalRenderer cp437(bbs);
  const std::string out = cp437.render(frame);
  EXPECT_NE(out.find("\xC9\xCD>"), std::string::npos);
  EXPECT_EQ(out.find("\xE2\x95"), std::string::npos) << "UTF-8 sent";
  EXPECT_EQ(out.find("38;"), std::string::npos) << "more than the ANSI colours";
  EXPECT_NE(out.find("1;33m"), std::string::npos) << "yellow as bold brown";
  for (size_t i = 0; i < out.size(); ++i)
    EXPECT_FALSE(uint8_t(out[i]) < 0x20 && out[i] != '\x1b') << int(uint8_t(out[i])) << " at " << i;
}

// A monochrome terminal gets no colours, and reverse video where the
// background is the brighter: grey on blue reads as normal text, black on
// grey as reversed.
TEST_F(RendererTest, MonochromeUsesReverseVideo) {
  TerminalRenderer mono(ColourDepth::kMono);
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) set(col, row, 'x', 0x17);
  }
  set(3, 3, 'R', 0x70);
  set(4, 3, 'n', 0x17);
  const std::string out = mono.render(frame);
  // Every SGR is a reset, 7 or 27.
  for (size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 1)) {
    const size_t end = out.find_first_of("ABCDHJKSTlhmqr", at + 2);
    if (out[end] == 'm') {
      const std::string sgr = out.substr(at + 2, end - at - 2);
      EXPECT_TRUE(sgr == "0" || sgr == "7" || sgr == "27") << sgr;
    }
  }
  EXPECT_NE(out.find("\x1b[7mR\x1b[27mn"), std::string::npos);
}

TEST_F(RendererTest, FinalPageStopsAfterTheLastNonBlankRow) {
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) set(col, row, ' ', 0x07);
  }
  set(0, 0, 'E', 0x8F);  // blinking: shown in its visible phase
  set(79, 2, 'N', 0x4F);
  frame.display_frame = 16;
  std::string page = renderer.final_page(frame);
  size_t lines = 0;
  for (size_t p = page.find("\x1b[0m\r\n"); p != std::string::npos;
       p = page.find("\x1b[0m\r\n", p + 1))
    ++lines;
  EXPECT_EQ(lines, 3u);
  EXPECT_EQ(page.find("\x1b[?"), std::string::npos);
  EXPECT_NE(page.find('E'), std::string::npos);
  EXPECT_NE(page.find("48;2;170;0;0mN"), std::string::npos);
}

}  // namespace
}  // namespace host
