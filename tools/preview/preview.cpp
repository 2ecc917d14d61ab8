// velmar-preview OUTDIR --font GLYPHS [--page PAGE]...
//
// Renders, with the VGA text renderer of the window front end:
//   OUTDIR/font.png     the 256 glyphs as a 16x16 sheet (character 16*row +
//                       column), cells alternately on black and dark grey,
//                       each 9 dots wide so the ninth-column rule shows
//   OUTDIR/NAME.png     each page image (NAME: the page file's name without
//                       its extension) as the 80x25 screen in that font
// GLYPHS: 4096 bytes, 256 glyphs of 16 scan lines, bit 7 leftmost.
// PAGE: 4000 bytes, 25 rows of 80 cells of character and attribute.
// Exit code 0, 1 when a file cannot be read or written, 2 for a bad command.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/base/formats/png_writer.h"
#include "host/base/picture/vga_renderer.h"

namespace {

constexpr size_t kGlyphTableBytes = 256 * 16;
constexpr size_t kPageBytes = 80 * 25 * 2;

struct Command {
  std::filesystem::path out_dir;
  std::string font;
  std::vector<std::string> pages;
};

void usage() {
  std::fputs(
      "usage: velmar-preview OUTDIR --font GLYPHS [--page PAGE]...\n"
      "  GLYPHS  4096-byte 8x16 glyph table; PAGE  4000-byte 80x25 page image\n",
      stderr);
}

std::optional<Command> parse(int argc, char** argv) {
  Command c;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--font" || arg == "--page") && i + 1 < argc) {
      (arg == "--font" ? c.font : c.pages.emplace_back()) = argv[++i];
    } else if (!arg.empty() && arg[0] != '-' && c.out_dir.empty()) {
      c.out_dir = arg;
    } else {
      return std::nullopt;
    }
  }
  if (c.out_dir.empty() || c.font.empty()) return std::nullopt;
  return c;
}

// The whole file, or nothing with a message when it is missing or not
// exactly `size` bytes long.
std::optional<std::vector<uint8_t>> read_exact(const std::string& path, size_t size,
                                               const char* what) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "velmar-preview: %s: cannot be read\n", path.c_str());
    return std::nullopt;
  }
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (data.size() != size) {
    std::fprintf(stderr, "velmar-preview: %s: %s is %zu bytes, this file is %zu\n", path.c_str(),
                 what, size, data.size());
    return std::nullopt;
  }
  return data;
}

bool write(const host::TextFrame& frame, const std::filesystem::path& path) {
  std::string error;
  if (!host::write_png(path.string(), host::render_frame(frame), error)) {
    std::fprintf(stderr, "velmar-preview: %s\n", error.c_str());
    return false;
  }
  std::printf("%s\n", path.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Command> command = parse(argc, argv);
  if (!command) {
    usage();
    return 2;
  }
  const auto glyphs = read_exact(command->font, kGlyphTableBytes, "an 8x16 glyph table");
  if (!glyphs) return 1;
  std::error_code ec;
  std::filesystem::create_directories(command->out_dir, ec);
  if (ec) {
    std::fprintf(stderr, "velmar-preview: %s: %s\n", command->out_dir.c_str(),
                 ec.message().c_str());
    return 1;
  }
  bool ok = write(host::font_sheet(*glyphs), command->out_dir / "font.png");
  for (const std::string& path : command->pages) {
    const auto cells = read_exact(path, kPageBytes, "a page image");
    const std::filesystem::path out =
        command->out_dir / (std::filesystem::path(path).stem().string() + ".png");
    ok = cells && write(host::still_frame(*glyphs, *cells), out) && ok;
  }
  return ok ? 0 : 1;
}
