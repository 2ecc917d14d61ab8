#pragma once
// A WAV file of 16-bit mono PCM, written as the samples come.
//
//   Offset  Size  Field (little-endian)
//   0       4     "RIFF", then file size - 8
//   8       4     "WAVE"
//   12      24    "fmt " chunk: size 16, format 1 (PCM), channels 1, rate,
//                 bytes/s, block align 2, bits 16
//   36      8     "data", then data size in bytes
//   44            the samples
//
// The two sizes are patched every half second of sound and on close, so a
// run that ends abruptly still leaves a file that players accept; a signal
// that ends the process patches them for the samples last patched and cuts
// off what follows (unfinished_files.h). A file
// that can only be written front to back (a pipe, standard output) gets
// both sizes as FFFFFFFFh, the usual mark of a stream whose data runs to
// its end, and no cap on its length.
//
// A tag, when given, follows the samples on close as a "LIST" chunk of type
// "INFO" (the RIFF file's own tags): INAM the name, IART the artist, IPRD
// the product it belongs to, ICRD the date, each text ended by a 0 byte and
// padded to an even length; the RIFF size then counts it. A stream carries
// no tag.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/base/files/output_file.h"
#include "host/pc/sound/unfinished_files.h"

namespace host {

struct WavTag {
  std::string name;
  std::string artist;
  std::string product;
  std::string date;
};

class WavWriter {
 public:
  WavWriter() = default;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
  ~WavWriter() { close(); }

  // Creates the file; returns an error message, or empty on success.
  std::string open(const std::string& path, uint32_t sample_rate, const WavTag& tag = {});
  bool is_open() const { return out_.is_open(); }
  void write(std::span<const int16_t> samples);
  // Patches the header and closes the file: an error message when any
  // write failed (the file is then removed), or empty. Safe to call twice.
  std::string close();
  // Closes unfinished, removing the file if this run made it.
  void abandon() {
    unfinished::leave(&unfinished_);
    out_.abandon();
  }
  uint64_t samples_written() const { return samples_; }

 private:
  void write_header(uint64_t chunks_after_data = 0);
  void patch_header(uint64_t chunks_after_data = 0);

  OutputFile out_;
  uint32_t sample_rate_ = 0;
  uint64_t samples_ = 0;
  uint64_t samples_at_patch_ = 0;
  std::vector<uint8_t> bytes_;    // little-endian staging for write()
  std::vector<uint8_t> tag_;      // the LIST chunk written on close, or empty
  unfinished::Entry unfinished_;  // for a signal that ends the process
};

}  // namespace host
