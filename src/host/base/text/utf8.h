#pragma once
// UTF-8, the one encoder and decoder of the host: the terminal's output and
// input, the VGM tag's text, and the tools that read UTF-8 assets.

#include <cstddef>
#include <string>
#include <string_view>

namespace host {

// Appends the UTF-8 encoding of a code point (1 to 4 bytes). Surrogates and
// values above 10FFFFh are written as U+FFFD.
void append_utf8(std::string& out, char32_t cp);

// The sequence at the start of `bytes` (which must not be empty):
//  kChar        a whole character of `length` bytes;
//  kIncomplete  a good start that needs more bytes than there are;
//  kMalformed   not a character: skip `length` bytes (the lead byte, or up
//               to the first byte that does not continue it).
// Leads take 1 to 4 bytes by their top bits; any other lead (80h-BFh,
// F8h-FFh) is malformed. Overlong forms are not looked for.
struct Utf8Step {
  enum class Kind { kChar, kIncomplete, kMalformed };
  Kind kind = Kind::kChar;
  char32_t cp = 0;
  size_t length = 1;
};
Utf8Step next_utf8(std::string_view bytes);

// UTF-8 text as code points; `bad_offset` is the first malformed byte, or
// npos when the whole text decoded.
struct Utf8Result {
  std::u32string text;
  size_t bad_offset = std::string_view::npos;
};
Utf8Result decode_utf8(std::string_view bytes);

}  // namespace host
