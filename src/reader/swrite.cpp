#include "reader/swrite.h"

#include "console/asmmisc.h"
#include "rtl/crt.h"

namespace reader {

namespace {

constexpr char kCodeMark = '@';

// The value of a hexadecimal digit "0"-"9" or "A"-"F"; -1 for any other
// character, which leaves its nibble unchanged.
int nibble_of(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A complete code "@" b f: each nibble is applied on its own.
void apply_code(const rtl::PString<3>& code) {
  if (const int b = nibble_of(code[2]); b >= 0)
    rtl::TextAttr = uint8_t((rtl::TextAttr & 0x0F) + b * 16);
  if (const int f = nibble_of(code[3]); f >= 0) rtl::TextAttr = uint8_t((rtl::TextAttr & 0xF0) + f);
}

void append_cell(rtl::PString<3>& s, char c) {
  s.set_length(s.length() + 1);
  s[s.length()] = c;
}

}  // namespace

void SWrite(uint8_t x, uint8_t y, rtl::String S) {
  uint8_t column = x;
  rtl::PString<3> controlseq;
  for (size_t i = 1; i <= S.length(); ++i) {
    const char c = S[i];
    if (controlseq.empty()) {
      if (c == kCodeMark) {
        append_cell(controlseq, c);
      } else {
        console::PutChars(column++, y, c, 1);
      }
      continue;
    }
    append_cell(controlseq, c);
    // The length test comes first: "@0@" is a complete code, not "@" "0@".
    if (controlseq.length() == 3) {
      apply_code(controlseq);
      controlseq.set_length(0);
    } else if (controlseq[2] == kCodeMark) {
      console::PutChars(column++, y, kCodeMark, 1);
      controlseq.set_length(0);
    }
  }
}

}  // namespace reader
