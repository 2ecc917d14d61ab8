/*
 * Encodes pixels as PNG in memory with libpng and writes the file only after the encoding has
 * succeeded. The pixel form of write_png checks the buffer, points at its rows and calls encode,
 * whose callbacks gather the bytes and the error text; the RgbaImage form drops the alpha and
 * calls it in turn. save_screenshot first reserves a name by creating an empty file, then lets
 * write_png fill it.
 */
#include "host/base/formats/png_writer.h"

#include "host/base/files/input_file.h"
#include "host/base/files/output_file.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace host {
namespace {

// libpng reports errors by longjmp; the message is kept for the caller.
void on_png_error(png_structp png, png_const_charp message) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  *error = message;
  // libpng requires that an error handler does not return. The jump lands at the setjmp in encode,
  // and the message was copied before it.
  png_longjmp(png, 1);
}
// An empty handler keeps warnings quiet; with a null one libpng would print them to stderr.
void on_png_warning(png_structp, png_const_charp) {}

// libpng hands the encoded bytes here, into the vector.
void append_to(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
// Must be given although there is nothing to flush: for a null pointer libpng uses its own flush,
// which takes the io pointer for a FILE.
void no_flush(png_structp) {}

// Kept apart from write_png so that no object with a destructor lives in the
// frame that setjmp marks.
bool encode(std::vector<uint8_t>& file, const std::vector<png_bytep>& rows, int width, int height,
            PngLayout layout, std::string& error) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, on_png_error, on_png_warning);
  if (png == nullptr) {
    error = "out of memory";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // setjmp returns 0 at first, and any later libpng error comes back here with 1 and takes the
  // cleanup path. png and info are set before it and not changed after, so they are still valid
  // then.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    // Still empty only if no handler ran, as when the info struct could not be made.
    if (error.empty()) error = "out of memory";
    return false;
  }
  png_set_write_fn(png, &file, append_to, no_flush);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
               layout == PngLayout::kRgba ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, const_cast<png_bytepp>(rows.data()));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

std::string system_error(const std::string& what) {
  return "'" + escaped(what) + "': " + std::strerror(errno);
}

}  // namespace

// Encoded in memory, then written by the one output-file helper, which
// checks every write and removes only a file this run made.
bool write_png(const std::string& path, std::span<const uint8_t> pixels, int width, int height,
               PngLayout layout, std::string& error) {
  // The enum's value is the bytes per pixel: 320 pixels of RGB make a stride of 960.
  const size_t stride = size_t(width) * size_t(layout);
  if (width <= 0 || height <= 0 || pixels.size() < stride * size_t(height)) {
    error = "cannot write '" + escaped(path) + "': picture of " + std::to_string(width) + "x" +
            std::to_string(height) + " does not match its buffer";
    return false;
  }
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  // The rows point into the caller's buffer; the cast only satisfies libpng's signature.
  for (size_t y = 0; y < rows.size(); ++y) rows[y] = const_cast<png_bytep>(&pixels[y * stride]);
  std::vector<uint8_t> bytes;
  std::string png_error;
  if (!encode(bytes, rows, width, height, layout, png_error)) {
    error = "cannot write '" + escaped(path) + "': " + png_error;
    return false;
  }
  error = write_output_file(path, bytes);
  return error.empty();
}

bool write_png(const std::string& path, const RgbaImage& image, std::string& error) {
  std::vector<uint8_t> rgb(size_t(image.width) * size_t(image.height) * 3);
  // Copies three of every four bytes: the second pixel moves from bytes 4-6 to 3-5.
  for (size_t i = 0, j = 0; j < rgb.size(); i += 4, j += 3) {
    std::memcpy(&rgb[j], &image.pixels[i], 3);
  }
  return write_png(path, rgb, image.width, image.height, PngLayout::kRgb, error);
}

std::string unused_screenshot_name(const std::string& dir, std::string& error) {
  const std::string prefix = dir.empty() ? std::string() : dir + "/";
  for (int n = 1; n <= 9999; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "velmar-%04d.png", n);
    const std::string path = prefix + name;
    // The first gap is taken: with 0001 and 0003 present, the result is 0002.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      // The empty file stays on disk to hold the name, so the caller must fill or remove it.
      return path;
    }
    // Only a taken name is worth another try; other errors end the search at once.
    if (errno != EEXIST) {
      error = system_error(path);
      return {};
    }
  }
  error = "'" + escaped(dir.empty() ? std::string(".") : dir) +
          "': velmar-0001.png to velmar-9999.png are all taken";
  return {};
}

std::string unused_screenshot_name(const std::string& dir) {
  std::string error;
  return unused_screenshot_name(dir, error);
}

std::string save_screenshot(const std::string& dir, const RgbaImage& image, std::string& error) {
  std::string path = unused_screenshot_name(dir, error);
  if (path.empty()) return {};
  if (!write_png(path, image, error)) {
    ::unlink(path.c_str());
    return {};
  }
  return path;
}

}  // namespace host
