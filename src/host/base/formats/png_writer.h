#pragma once
// PNG files of rendered pictures (screenshots, the key script's shots, the
// preview tool), written with libpng: 8 bits per channel, RGB or RGBA,
// non-interlaced.

#include <cstdint>
#include <span>
#include <string>

#include "host/base/picture/vga_renderer.h"

namespace host {

enum class PngLayout { kRgb = 3, kRgba = 4 };  // bytes per pixel

// Writes width x height pixels, rows top to bottom without padding, to
// `path` (created or truncated). False with `error` set when the file cannot
// be written or the buffer is smaller than the picture.
bool write_png(const std::string& path, std::span<const uint8_t> pixels, int width, int height,
               PngLayout layout, std::string& error);
// The same for a rendered picture, stored as RGB (the alpha is always opaque).
bool write_png(const std::string& path, const RgbaImage& image, std::string& error);

// A fresh file name "velmar-NNNN.png" in `dir` ("" for the current
// directory, giving the bare name; NNNN from 0001 up), reserved
// by creating the file with O_EXCL so that no existing file, nor one another
// process creates meanwhile, is ever overwritten. Empty with `error` set when
// the directory cannot take a new file or all 9999 names are taken.
std::string unused_screenshot_name(const std::string& dir, std::string& error);
std::string unused_screenshot_name(const std::string& dir);

// Picks a name as above and writes `image` there: the path written, or empty
// with `error` set (the reserved empty file is then removed).
std::string save_screenshot(const std::string& dir, const RgbaImage& image, std::string& error);

}  // namespace host
