// velmar-dump-stored OUTDIR: writes the stored font glyphs (scribble.bin,
// rom.bin) and the shown part of the two pages (title.bin, end.bin) as raw
// files, for velmar-preview.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>

#include "content/stored_screens.h"
#include "pc/rom_font.h"

namespace {
bool dump(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: velmar-dump-stored OUTDIR\n", stderr);
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  using namespace content;
  const bool ok =
      dump(dir / "scribble.bin", std::span(SCRIBBLE).subspan(kFontGlyphsOffset, 4096)) &&
      dump(dir / "rom.bin", pc::kRomFont8x16) &&
      dump(dir / "title.bin",
           std::span(VELTTLE_BLOCK).subspan(kPageCellsOffset, kPageShownBytes)) &&
      dump(dir / "end.bin", std::span(ENDIT_BLOCK).subspan(kPageCellsOffset, kPageShownBytes));
  if (!ok) std::fprintf(stderr, "velmar-dump-stored: cannot write into %s\n", argv[1]);
  return ok ? 0 : 1;
}
