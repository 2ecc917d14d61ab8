#pragma once
// The terminal's control sequences, each under its name in the terminal
// standards (ECMA-48, DEC private modes, xterm), for the terminal front end
// and its renderer alike.

#include <string_view>

namespace host::ansi {

constexpr std::string_view kCsi = "\x1b[";  // Control Sequence Introducer

// --- modes: each set sequence with the reset that undoes it -------------------------
constexpr std::string_view kAlternateScreenOn =
    "\x1b[?1049h";  // xterm alternate screen, cursor saved
constexpr std::string_view kAlternateScreenOff = "\x1b[?1049l";
constexpr std::string_view kAutoWrapOff = "\x1b[?7l";  // DECAWM reset
constexpr std::string_view kAutoWrapOn = "\x1b[?7h";
constexpr std::string_view kMouseOn =  // X10 buttons, button motion, any motion, SGR coordinates
    "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h";
constexpr std::string_view kMouseOff = "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";
constexpr std::string_view kBeginSynchronizedUpdate = "\x1b[?2026h";  // BSU, DEC private mode 2026
constexpr std::string_view kEndSynchronizedUpdate = "\x1b[?2026l";    // ESU

// --- cursor ----------------------------------------------------------------------------
constexpr std::string_view kCursorShow = "\x1b[?25h";                 // DECTCEM set
constexpr std::string_view kCursorHide = "\x1b[?25l";                 // DECTCEM reset
constexpr std::string_view kCursorShowDefault = "\x1b[?25h\x1b[0 q";  // DECTCEM set, DECSCUSR 0
constexpr std::string_view kCursorBlinkingBlock = "\x1b[1 q";         // DECSCUSR 1
constexpr std::string_view kCursorBlinkingUnderline = "\x1b[3 q";     // DECSCUSR 3
constexpr char kCursorPosition = 'H';                                 // CUP: CSI row ; col H
constexpr char kCursorForward = 'C';                                  // CUF: CSI n C
constexpr std::string_view kDeviceStatusReport = "\x1b[6n";  // DSR 6: report cursor position

// --- colours and erasing -----------------------------------------------------------------
constexpr char kSelectGraphicRendition = 'm';           // SGR: CSI params m
constexpr std::string_view kSgrReset = "\x1b[0m";       // SGR 0: default colours
constexpr std::string_view kSgrReverse = "\x1b[7m";     // SGR 7: reverse video
constexpr std::string_view kEraseDisplay = "\x1b[2J";   // ED 2: erase whole screen
constexpr std::string_view kEraseLineRight = "\x1b[K";  // EL 0: erase to end of line
constexpr std::string_view kEraseLine = "\x1b[2K";      // EL 2: erase the whole line

// --- the terminal's palette (xterm's operating system commands) ------------------------
constexpr std::string_view kOscSetColour = "\x1b]4;";  // OSC 4 ; index ; rgb:RR/GG/BB BEL
constexpr char kOscEnd = '\x07';  // BEL, the end of an OSC string that xterm and others take
constexpr std::string_view kOscQueryColour0 = "\x1b]4;0;?\x07";  // answered OSC 4 ; 0 ; rgb:...
constexpr std::string_view kOscResetColours = "\x1b]104\x07";    // OSC 104: every colour back

// --- scrolling ---------------------------------------------------------------------------
constexpr char kSetScrollRegion = 'r';                     // DECSTBM: CSI top ; bottom r
constexpr std::string_view kResetScrollRegion = "\x1b[r";  // DECSTBM: whole screen
constexpr char kScrollUp = 'S';                            // SU: CSI n S
constexpr char kScrollDown = 'T';                          // SD: CSI n T

}  // namespace host::ansi
