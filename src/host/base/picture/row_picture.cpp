#include "host/base/picture/row_picture.h"

#include <algorithm>

namespace host {

namespace {
constexpr int kBandRows = 25;
}

RgbaImage render_rows(const TextRows& rows, const TextFrame& look) {
  TextFrame band = look;
  band.mode = 3;
  band.cols = TextRow::kColumns;
  band.cursor.visible = false;
  band.display_frame = 0;  // blinking cells shown
  RgbaImage out;
  out.width = TextRow::kColumns * kCellWidth;
  out.height = int(rows.size()) * cell_height(look);
  out.pixels.reserve(size_t(out.width) * size_t(out.height) * kBytesPerPixel);
  RgbaImage picture;
  for (size_t first = 0; first < rows.size(); first += kBandRows) {
    band.rows = int(std::min<size_t>(kBandRows, rows.size() - first));
    for (int r = 0; r < band.rows; ++r) {
      const TextRow& row = rows[first + size_t(r)];
      std::copy(row.cells.begin(), row.cells.end(),
                band.cells.begin() + ptrdiff_t(r) * ptrdiff_t(row.cells.size()));
    }
    render_frame(band, picture);
    out.pixels.insert(out.pixels.end(), picture.pixels.begin(), picture.pixels.end());
  }
  return out;
}

RgbaImage shrunk(const RgbaImage& image, int factor) {
  RgbaImage out;
  if (factor < 1) return out;
  out.width = image.width / factor;
  out.height = image.height / factor;
  out.pixels.resize(size_t(out.width) * size_t(out.height) * kBytesPerPixel);
  const int area = factor * factor;
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      for (int channel = 0; channel < kBytesPerPixel; ++channel) {
        int sum = 0;
        for (int dy = 0; dy < factor; ++dy) {
          const size_t at = (size_t(y * factor + dy) * size_t(image.width) + size_t(x * factor)) *
                                kBytesPerPixel +
                            size_t(channel);
          for (int dx = 0; dx < factor; ++dx) sum += image.pixels[at + size_t(dx) * kBytesPerPixel];
        }
        out.pixels[(size_t(y) * size_t(out.width) + size_t(x)) * kBytesPerPixel + size_t(channel)] =
            uint8_t((sum + area / 2) / area);
      }
    }
  }
  return out;
}

}  // namespace host
