// velmar-mkicon OUTDIR: the program's icon, drawn from the title page's
// "V" (the first letter of the logo) with the VGA renderer in the
// magazine's own font and the VGA's default colours.
//   OUTDIR/256x256/velmar1.png  the letter at twice its screen size, centred
//   OUTDIR/32x32/velmar1.png    the same picture averaged over 8x8 blocks
//   OUTDIR/192x192/velmar1.png, OUTDIR/512x512/velmar1.png  the letter at
//                               once and three times its size, for the web
//                               edition's manifest
// Exit code 0, 1 when a file cannot be written, 2 for a bad command.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>

#include "content/stored_screens.h"
#include "host/base/formats/png_writer.h"
#include "host/base/picture/vga_renderer.h"

namespace {

// The letter's cells on the title page: columns 11-20, rows 0-7 (0-based).
constexpr int kFirstCol = 11, kCols = 10, kRows = 8;
constexpr int kLarge = 256, kSmall = 32;
// The web edition's sizes and the letter's scale in each.
constexpr struct { int size, scale; } kWebIcons[] = {{192, 1}, {512, 3}};

host::TextFrame title_frame() {
  using namespace content;
  return host::still_frame(std::span(SCRIBBLE).subspan(kFontGlyphsOffset, 256 * 16),
                           std::span(VELTTLE_BLOCK).subspan(kPageCellsOffset, kPageShownBytes));
}

// The letter's pixels `scale` times, centred on a black square of `size`.
host::RgbaImage large_icon(const host::RgbaImage& screen, int size, int scale) {
  host::RgbaImage icon;
  icon.width = icon.height = size;
  icon.pixels.assign(size_t(size) * size * 4, 0);
  const int w = kCols * host::kCellWidth * scale, h = kRows * 16 * scale;
  const int left = (size - w) / 2, top = (size - h) / 2;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const host::Rgb c = screen.at(kFirstCol * host::kCellWidth + x / scale, y / scale);
      uint8_t* p = &icon.pixels[(size_t(top + y) * size + size_t(left + x)) * 4];
      p[0] = c.r, p[1] = c.g, p[2] = c.b;
    }
  }
  for (size_t i = 3; i < icon.pixels.size(); i += 4) icon.pixels[i] = 255;
  return icon;
}

// Each pixel the mean of a block of the large icon.
host::RgbaImage shrink(const host::RgbaImage& big, int size) {
  const int block = big.width / size;
  host::RgbaImage small;
  small.width = small.height = size;
  small.pixels.resize(size_t(size) * size * 4);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      for (int channel = 0; channel < 4; ++channel) {
        unsigned sum = 0;
        for (int dy = 0; dy < block; ++dy) {
          for (int dx = 0; dx < block; ++dx) {
            sum +=
                big.pixels[(size_t(y * block + dy) * size_t(big.width) + size_t(x * block + dx)) *
                               4 +
                           size_t(channel)];
          }
        }
        small.pixels[(size_t(y) * size + size_t(x)) * 4 + size_t(channel)] =
            uint8_t(sum / unsigned(block * block));
      }
    }
  }
  return small;
}

bool write(const std::filesystem::path& dir, const host::RgbaImage& image) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  std::string error;
  if (ec || !host::write_png((dir / "velmar1.png").string(), image, error)) {
    std::fprintf(stderr, "velmar-mkicon: %s: %s\n", dir.c_str(),
                 ec ? ec.message().c_str() : error.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: velmar-mkicon OUTDIR\n", stderr);
    return 2;
  }
  const std::filesystem::path out = argv[1];
  const host::RgbaImage screen = host::render_frame(title_frame());
  const host::RgbaImage icon = large_icon(screen, kLarge, 2);
  const auto folder = [&](int size) {
    return out / (std::to_string(size) + "x" + std::to_string(size));
  };
  bool ok = write(folder(kLarge), icon) && write(folder(kSmall), shrink(icon, kSmall));
  for (const auto& web : kWebIcons)
    ok = ok && write(folder(web.size), large_icon(screen, web.size, web.scale));
  return ok ? 0 : 1;
}
