#pragma once
// What the terminal the magazine runs in can show, from its terminfo entry
// (ncurses' libtinfo), COLORTERM and the locale's character set: how many
// colours, and which characters.
//
// Colours: terminfo's `colors` below 8 (vt100, xterm-mono) is monochrome,
// shown with reverse video where the background is the brighter colour;
// 8 colours are the ANSI ones, bright foregrounds in bold; 16 add the
// bright ones (SGR 90-97, 100-107); 256 the xterm cube and grey ramp. Direct
// colour comes from COLORTERM "truecolor" or "24bit" or the `Tc` or `RGB`
// capability, for any terminal of at least 8 colours. A TERM that terminfo
// does not know keeps the old guess: 24-bit with COLORTERM, else 256.
//
// Characters: UTF-8 when the locale's codeset (nl_langinfo(CODESET)) is
// UTF-8; code page 437 bytes when it is IBM437 or when asked for (BBS
// terminals, which also get the 8 ANSI colours); otherwise ASCII, with the
// box and shade characters from the DEC line-drawing set where terminfo
// gives `acsc` with `smacs` and `rmacs`, and plain ASCII look-alikes where
// it does not.

#include <array>
#include <string>
#include <string_view>

namespace host {

enum class ColourDepth { kTrueColour, k256, k16, k8, kMono };
enum class Charset { kAuto, kUtf8, kAscii, kCp437 };

struct TerminalCaps {
  ColourDepth depth = ColourDepth::kTrueColour;
  Charset charset = Charset::kUtf8;  // never kAuto once detected
  // The DEC line-drawing set: the sequences that select and leave it, and
  // for each VT100 line-drawing character ('q', 'x', 'l', ...) the byte the
  // terminal takes for it (0: not offered). Used with Charset::kAscii only.
  std::string enable_acs;  // sent once at start (enacs): makes the set reachable
  std::string enter_acs, exit_acs;
  std::array<char, 128> acs{};

  bool has_acs(char vt100) const {
    return !enter_acs.empty() && uint8_t(vt100) < 128 && acs[uint8_t(vt100)] != 0;
  }
};

// COLORTERM "truecolor" or "24bit" means 24-bit colour; anything else
// (including unset: nullptr) gets the 256-colour palette. The guess for a
// terminal terminfo does not know.
ColourDepth colour_depth_from_env(const char* colorterm);

// The depth for terminfo's `colors` (-1 when absent), its direct-colour
// flags (`Tc`, `RGB`) and COLORTERM.
ColourDepth colour_depth_from_terminfo(int colors, bool direct, const char* colorterm);

// The character set for a codeset name as nl_langinfo gives it ("UTF-8",
// "ANSI_X3.4-1968", "IBM437").
Charset charset_for_codeset(std::string_view codeset);

// The pairs of terminfo's `acsc` into a map from VT100 character to the
// terminal's byte.
std::array<char, 128> parse_acsc(std::string_view acsc);

// The capabilities of the terminal `term` (TERM) with COLORTERM
// `colorterm`, the character set `asked` (kAuto: the locale's, from the
// environment's LC_ALL, LC_CTYPE, LANG).
TerminalCaps detect_terminal_caps(const char* term, const char* colorterm, Charset asked);

// The ASCII character that stands for code page 437's `code` where no
// other way to show it exists (accents dropped, boxes of + - |, shades of
// . : #). 20h to 7Eh are themselves.
char cp437_ascii(uint8_t code);

// The VT100 line-drawing character that draws code page 437's box, shade
// or symbol `code` (double lines as single ones), or 0.
char cp437_acs(uint8_t code);

}  // namespace host
