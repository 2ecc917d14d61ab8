// The web edition has no libpng: a key script's <shot> says so instead of
// writing a picture.
#include "host/base/formats/png_writer.h"

namespace host {

bool write_png(const std::string& /*path*/, const RgbaImage& /*image*/, std::string& error) {
  error = "this build writes no PNG files";
  return false;
}

}  // namespace host
