// velmar-fontdump OUT: the magazine's font as mkwoff2.py reads it, one line
// per code page 437 code: the code, "9" when the VGA repeats the glyph's
// eighth column in the ninth (else "8"), the Unicode code points that stand
// for it (its glyph first, then the look-alikes editors put in), and the 16
// bytes of its 8x16 glyph, each in hex.

#include <cstdio>

#include "content/stored_screens.h"
#include "host/base/picture/vga_renderer.h"
#include "host/base/text/cp437.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: velmar-fontdump OUT\n");
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  for (int code = 0; code < 256; ++code) {
    std::fprintf(out, "%02X %d", code, host::ninth_column_repeats(uint8_t(code)) ? 9 : 8);
    // None for 00h, whose blank glyph is drawn for the space (20h).
    const std::vector<char32_t> forms = host::cp437_unicode_forms(uint8_t(code));
    for (char32_t cp : forms) std::fprintf(out, " U+%04X", unsigned(cp));
    std::fprintf(out, " :");
    for (size_t row = 0; row < 16; ++row) {
      std::fprintf(out, " %02X",
                   content::SCRIBBLE[content::kFontGlyphsOffset + size_t(code) * 16 + row]);
    }
    std::fprintf(out, "\n");
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
