#pragma once
// The console unit: output at the cursor inside a window of the text page,
// colours, the cursor, keyboard input, Delay and the speaker.
//
// Console coordinates are 1-based, column first, relative to the window.
// Output goes straight into video memory in TextAttr; the cursor is the
// BIOS's. Ctrl-Break (noticed through interrupt 1Bh) is acted on at the next
// console call: "^C" is written and interrupt 23h is raised. The calls that
// touch the page or the cursor count as platform calls (rtl/system.h) while
// they run; KeyPressed, ReadKey and Delay do not, their waits being where
// interrupt handlers may safely use the console.

#include <cstdint>
#include <string_view>

namespace rtl {

class RuntimeHook;  // rtl/system.h

enum Colour : uint8_t {
  Black,
  Blue,
  Green,
  Cyan,
  Red,
  Magenta,
  Brown,
  LightGray,
  DarkGray,
  LightBlue,
  LightGreen,
  LightCyan,
  LightRed,
  LightMagenta,
  Yellow,
  White
};
constexpr uint8_t Blink = 128;
constexpr uint8_t BW80 = 2, CO80 = 3, Mono = 7;

extern uint8_t TextAttr;
extern uint16_t WindMin;  // top-left corner, 0-based: low byte column, high byte row
extern uint16_t WindMax;  // bottom-right corner, the same way
extern uint16_t LastMode;
extern bool CheckBreak;

// Run by the run-time before the program's own start-up steps; the console's
// Ctrl-Break hook (1Bh) it returns is kept by the run-time until the end.
RuntimeHook crt_startup();

void Window(int x1, int y1, int x2, int y2);
void ClrScr();
void ClrEol();
void GotoXY(int x, int y);
int WhereX();
int WhereY();
void TextColor(uint8_t c);
void TextBackground(uint8_t c);
void TextMode(uint16_t mode);

void Write(std::string_view s);
void Write(char c);
void Write(int64_t n);
void Write(int n);
void Writeln(std::string_view s = {});
void Writeln(int64_t n);

void Delay(uint32_t ms);
void Sound(uint16_t hz);
void NoSound();
bool KeyPressed();
char ReadKey();

}  // namespace rtl
