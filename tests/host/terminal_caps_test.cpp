// The terminal's capabilities from terminfo and the locale, and the answers
// to the start-up probe read out of what a terminal sends.

#include "host/pc/terminal/terminal_caps.h"

#include <gtest/gtest.h>

#include <string>

#include "host/pc/terminal/terminal_frontend.h"

namespace host {
namespace {

// The terminfo colour count sets the depth, and COLORTERM can only raise it, and only when the
// entry has colour at all: 8 with truecolor becomes true colour, 256 with yes stays at 256, and -1
// with truecolor stays mono.
TEST(TerminalCaps, ColourDepthFromTerminfo) {
  struct Case {
    int colors;
    bool direct;
    const char* colorterm;
    ColourDepth depth;
  };
  const Case cases[] = {
      {-1, false, nullptr, ColourDepth::kMono},           // vt100, xterm-mono
      {-1, false, "truecolor", ColourDepth::kMono},       // COLORTERM cannot add colour
      {8, false, nullptr, ColourDepth::k8},               // xterm, screen
      {8, false, "truecolor", ColourDepth::kTrueColour},  // screen in a truecolour terminal
      {16, false, nullptr, ColourDepth::k16},
      {256, false, nullptr, ColourDepth::k256},
      {256, false, "24bit", ColourDepth::kTrueColour},
      {256, false, "yes", ColourDepth::k256},
      {0x1000000, true, nullptr, ColourDepth::kTrueColour},  // xterm-direct
  };
  for (const Case& c : cases) {
    // Streaming a null char pointer is not allowed, so an unset variable is printed as a word.
    EXPECT_EQ(colour_depth_from_terminfo(c.colors, c.direct, c.colorterm), c.depth)
        << c.colors << " " << (c.colorterm ? c.colorterm : "(unset)");
  }
}

// Both spellings of UTF-8 must match. ISO-8859-1 counts as plain ASCII, so only UTF-8 and code
// page 437 get more than that.
TEST(TerminalCaps, CharsetFromTheLocalesCodeset) {
  EXPECT_EQ(charset_for_codeset("UTF-8"), Charset::kUtf8);
  EXPECT_EQ(charset_for_codeset("utf8"), Charset::kUtf8);
  EXPECT_EQ(charset_for_codeset("ANSI_X3.4-1968"), Charset::kAscii);
  EXPECT_EQ(charset_for_codeset("ISO-8859-1"), Charset::kAscii);
  EXPECT_EQ(charset_for_codeset("IBM437"), Charset::kCp437);
  EXPECT_EQ(charset_for_codeset(""), Charset::kAscii);
}

// Debian's terminfo entries (ncurses-base) as the program reads them.
TEST(TerminalCaps, RealTerminfoEntries) {
  // The names are looked up in the terminfo database of the machine running the test, so these
  // entries must be installed there. COLORTERM is set here to show that it cannot give a real
  // vt100 entry colour.
  const TerminalCaps vt100 = detect_terminal_caps("vt100", "truecolor", Charset::kAscii);
  EXPECT_EQ(vt100.depth, ColourDepth::kMono);
  // 0x0E and 0x0F are the shift-out and shift-in control bytes, which switch to the line-drawing
  // set and back.
  EXPECT_EQ(vt100.enter_acs, "\x0e");
  EXPECT_EQ(vt100.exit_acs, "\x0f");
  EXPECT_TRUE(vt100.has_acs('q'));
  EXPECT_EQ(vt100.acs['q'], 'q');
  EXPECT_FALSE(vt100.has_acs('0'));  // no solid block on a vt100
  EXPECT_EQ(detect_terminal_caps("xterm-mono", nullptr, Charset::kUtf8).depth, ColourDepth::kMono);
  EXPECT_EQ(detect_terminal_caps("xterm-256color", nullptr, Charset::kUtf8).depth,
            ColourDepth::k256);
  EXPECT_EQ(detect_terminal_caps("xterm-direct", nullptr, Charset::kUtf8).depth,
            ColourDepth::kTrueColour);
  // UTF-8 needs no line-drawing set; code page 437 gets the ANSI colours.
  EXPECT_TRUE(detect_terminal_caps("vt100", nullptr, Charset::kUtf8).enter_acs.empty());
  // The character set wins over both the 256 colours of the entry and COLORTERM, and brings the
  // depth down to 8.
  EXPECT_EQ(detect_terminal_caps("xterm-256color", "truecolor", Charset::kCp437).depth,
            ColourDepth::k8);
  // A terminal terminfo does not know keeps the guess from COLORTERM.
  EXPECT_EQ(detect_terminal_caps("no-such-terminal", nullptr, Charset::kUtf8).depth,
            ColourDepth::k256);
  EXPECT_EQ(detect_terminal_caps("no-such-terminal", "truecolor", Charset::kUtf8).depth,
            ColourDepth::kTrueColour);
}

TEST(TerminalCaps, Cp437AsAsciiAndLineDrawing) {
  for (int code = 0; code < 256; ++code) {
    const char a = cp437_ascii(uint8_t(code));
    // Whatever byte is on the page, the substitute must be printable, 0x20 to 0x7E, because a
    // control byte or DEL would act on the terminal instead of filling a cell.
    EXPECT_TRUE(a >= 0x20 && a < 0x7F) << code;
  }
  EXPECT_EQ(cp437_ascii('A'), 'A');
  EXPECT_EQ(cp437_ascii(0x82), 'e');  // é
  EXPECT_EQ(cp437_ascii(0xC9), '+');  // ╔
  EXPECT_EQ(cp437_ascii(0xCD), '=');  // ═
  EXPECT_EQ(cp437_ascii(0xB3), '|');  // │
  EXPECT_EQ(cp437_ascii(0x10), '>');  // ►
  // The results are VT100 line-drawing letters: l is the upper left corner, j the lower right one,
  // a the checkerboard. 0 means there is no such letter, so the caller needs another substitute.
  EXPECT_EQ(cp437_acs(0xC9), 'l');
  EXPECT_EQ(cp437_acs(0xBC), 'j');
  EXPECT_EQ(cp437_acs(0xB1), 'a');
  EXPECT_EQ(cp437_acs('A'), 0);
  // An acsc string is a list of pairs, the VT100 letter and then the byte to send for it.
  EXPECT_EQ(parse_acsc("``aaqqxx")['x'], 'x');
  EXPECT_EQ(parse_acsc("q")['q'], 0);  // a pair cut short
}

// A cursor report for row 2 is what makes a reply. The colour counts only if it is well formed,
// ended by BEL or ST, about colour 0 and ahead of the report. Accepted answers are cut out and the
// other bytes stay in order, so keys typed meanwhile survive: ab, colour, c, report, d leaves
// abcd.
TEST(ProbeReply, FoundInWhatTheTerminalSent) {
  struct Case {
    const char* name;
    std::string got;
    bool report;
    int column;
    bool told;
    std::string rest;
  };
  const Case cases[] = {
      {"report only", "\x1b[2;2R", true, 2, false, ""},
      {"wide", "\x1b[2;3R", true, 3, false, ""},
      {"colour, BEL", "\x1b]4;0;rgb:0000/0000/0000\x07\x1b[2;2R", true, 2, true, ""},
      {"colour, ST", "\x1b]4;0;rgb:1/2/3\x1b\\\x1b[2;2R", true, 2, true, ""},
      {"keys around",
       "ab\x1b]4;0;rgb:ff/ff/ff\x07"
       "c\x1b[2;2Rd",
       true, 2, true, "abcd"},
      {"colour after the report", "\x1b[2;2R\x1b]4;0;rgb:0/0/0\x07", true, 2, false,
       "\x1b]4;0;rgb:0/0/0\x07"},
      {"colour malformed", "\x1b]4;0;rgb:zz/0/0\x07\x1b[2;2R", true, 2, false,
       "\x1b]4;0;rgb:zz/0/0\x07"},
      {"colour unended", "\x1b]4;0;rgb:0/0/0\x1b[2;2R", true, 2, false, "\x1b]4;0;rgb:0/0/0"},
      {"another colour", "\x1b]4;1;rgb:0/0/0\x07\x1b[2;2R", true, 2, false,
       "\x1b]4;1;rgb:0/0/0\x07"},
      {"another row", "\x1b[1;2R", false, 0, false, ""},
      {"garbage", "\x1b[2;xR\x1b[2;", false, 0, false, ""},
      {"nothing", "", false, 0, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<ProbeReply> r = find_probe_reply(c.got);
    ASSERT_EQ(r.has_value(), c.report);
    // Without a report there is no value to look into, and the remaining columns of that row are
    // unused.
    if (!r) continue;
    EXPECT_EQ(r->column, c.column);
    EXPECT_EQ(r->colour_told, c.told);
    EXPECT_EQ(r->rest, c.rest);
  }
}

}  // namespace
}  // namespace host
