#pragma once
// Reads a PNG back for the tests that check a picture the program wrote.

#include <string>

#include "host/base/picture/vga_renderer.h"

namespace testing_support {

// The picture as 8-bit RGBA; empty (0x0) when it cannot be read.
host::RgbaImage read_png(const std::string& path);

}  // namespace testing_support
