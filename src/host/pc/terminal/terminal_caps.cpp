#include "host/pc/terminal/terminal_caps.h"

#include <curses.h>
#include <langinfo.h>
#include <locale.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

// term.h defines its capabilities as macros of short names; none is used
// here by that name.
#undef colors

namespace host {
namespace {

// Code page 437's control-range glyphs (00h-1Fh) and 80h-FFh as ASCII.
constexpr std::string_view kLowAscii = " oo***** oooodd*><|!PS_|^v><L-^v";
constexpr std::string_view kHighAscii =
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"   // 80h-9Fh: letters, currency
    "aiounNao?--24!<>.:#|++++++|+++++"   // A0h-BFh: letters, shades, boxes
    "++++-++++++++=+++++++++++++#_[]~"   // C0h-DFh: boxes, blocks
    "aBGnEoutOOOd8oen=+><()/~o..vn2# ";  // E0h-FFh: Greek, maths

static_assert(kLowAscii.size() == 0x20 && kHighAscii.size() == 0x80);

// Code page 437's boxes and symbols in the VT100 line-drawing set, as
// pairs of code and character.
struct AcsPair {
  uint8_t code;
  char vt100;
};
constexpr AcsPair kAcs[] = {
    // lines: single and double alike
    {0xC4, 'q'},
    {0xCD, 'q'},
    {0xB3, 'x'},
    {0xBA, 'x'},
    // corners
    {0xDA, 'l'},
    {0xC9, 'l'},
    {0xD5, 'l'},
    {0xD6, 'l'},
    {0xBF, 'k'},
    {0xBB, 'k'},
    {0xB8, 'k'},
    {0xB7, 'k'},
    {0xC0, 'm'},
    {0xC8, 'm'},
    {0xD4, 'm'},
    {0xD3, 'm'},
    {0xD9, 'j'},
    {0xBC, 'j'},
    {0xBE, 'j'},
    {0xBD, 'j'},
    // tees and crossings
    {0xC3, 't'},
    {0xCC, 't'},
    {0xC6, 't'},
    {0xC7, 't'},
    {0xB4, 'u'},
    {0xB9, 'u'},
    {0xB5, 'u'},
    {0xB6, 'u'},
    {0xC2, 'w'},
    {0xCB, 'w'},
    {0xD1, 'w'},
    {0xD2, 'w'},
    {0xC1, 'v'},
    {0xCA, 'v'},
    {0xCF, 'v'},
    {0xD0, 'v'},
    {0xC5, 'n'},
    {0xCE, 'n'},
    {0xD7, 'n'},
    {0xD8, 'n'},
    // shades, the solid block, symbols
    {0xB0, 'a'},
    {0xB1, 'a'},
    {0xB2, 'a'},
    {0xDB, '0'},
    {0x04, '`'},
    {0xF8, 'f'},
    {0xF1, 'g'},
    {0xF9, '~'},
    {0xFA, '~'},
    {0xF3, 'y'},
    {0xF2, 'z'},
    {0xE3, '{'},
    {0x9C, '}'},
    {0x18, '-'},
    {0x19, '.'},
    {0x1A, '+'},
    {0x1B, ','},
};

// The locale's codeset without touching the process's own locale (the
// program's output and the C library's formatting stay in "C").
std::string locale_codeset() {
  locale_t loc = newlocale(LC_CTYPE_MASK, "", locale_t(0));
  if (loc == locale_t(0)) return "ANSI_X3.4-1968";
  std::string codeset = nl_langinfo_l(CODESET, loc);
  freelocale(loc);
  return codeset;
}

std::string upper_without_dashes(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c != '-' && c != '_') out += char(std::toupper(uint8_t(c)));
  }
  return out;
}

// A string capability, empty when absent or cancelled, without the delays
// ($<5>) terminfo writes for terminals of old that needed them.
std::string string_cap(const char* name) {
  const char* v = tigetstr(name);
  if (v == nullptr || v == reinterpret_cast<const char*>(-1)) return {};
  std::string s = v;
  for (size_t at = s.find("$<"); at != std::string::npos; at = s.find("$<", at)) {
    const size_t end = s.find('>', at);
    if (end == std::string::npos) break;
    s.erase(at, end + 1 - at);
  }
  return s;
}

}  // namespace

ColourDepth colour_depth_from_env(const char* colorterm) {
  if (colorterm == nullptr) return ColourDepth::k256;
  std::string_view v(colorterm);
  return (v == "truecolor" || v == "24bit") ? ColourDepth::kTrueColour : ColourDepth::k256;
}

ColourDepth colour_depth_from_terminfo(int colors, bool direct, const char* colorterm) {
  if (colors < 8) return ColourDepth::kMono;
  if (direct || colour_depth_from_env(colorterm) == ColourDepth::kTrueColour)
    return ColourDepth::kTrueColour;
  if (colors >= 256) return ColourDepth::k256;
  if (colors >= 16) return ColourDepth::k16;
  return ColourDepth::k8;
}

Charset charset_for_codeset(std::string_view codeset) {
  const std::string c = upper_without_dashes(codeset);
  if (c == "UTF8") return Charset::kUtf8;
  if (c == "IBM437" || c == "CP437") return Charset::kCp437;
  return Charset::kAscii;
}

std::array<char, 128> parse_acsc(std::string_view acsc) {
  std::array<char, 128> map{};
  for (size_t i = 0; i + 1 < acsc.size(); i += 2) {
    const uint8_t from = uint8_t(acsc[i]);
    if (from < 128 && acsc[i + 1] != 0) map[from] = acsc[i + 1];
  }
  return map;
}

TerminalCaps detect_terminal_caps(const char* term, const char* colorterm, Charset asked) {
  TerminalCaps caps;
  caps.charset = asked == Charset::kAuto ? charset_for_codeset(locale_codeset()) : asked;
  int err = 0;
  // setupterm with a descriptor that is no terminal: the entry is read and
  // nothing is asked of (or written to) the terminal itself.
  if (term != nullptr && setupterm(term, -1, &err) == OK) {
    const bool direct = tigetflag("Tc") > 0 || tigetflag("RGB") > 0;
    caps.depth = colour_depth_from_terminfo(tigetnum("colors"), direct, colorterm);
    const std::string acsc = string_cap("acsc");
    const std::string smacs = string_cap("smacs"), rmacs = string_cap("rmacs");
    if (caps.charset == Charset::kAscii && !acsc.empty() && !smacs.empty() && !rmacs.empty()) {
      caps.enable_acs = string_cap("enacs");
      caps.enter_acs = smacs;
      caps.exit_acs = rmacs;
      caps.acs = parse_acsc(acsc);
    }
    del_curterm(cur_term);
  } else {
    caps.depth = colour_depth_from_env(colorterm);
  }
  // BBS terminals show the 8 ANSI colours, bright foregrounds in bold.
  if (caps.charset == Charset::kCp437 && caps.depth != ColourDepth::kMono)
    caps.depth = ColourDepth::k8;
  return caps;
}

char cp437_ascii(uint8_t code) {
  if (code < 0x20) return kLowAscii[code];
  if (code < 0x7F) return char(code);
  if (code == 0x7F) return '^';
  return kHighAscii[code - 0x80];
}

char cp437_acs(uint8_t code) {
  const auto* it = std::find_if(std::begin(kAcs), std::end(kAcs),
                                [&](const AcsPair& p) { return p.code == code; });
  return it == std::end(kAcs) ? 0 : it->vt100;
}

}  // namespace host
