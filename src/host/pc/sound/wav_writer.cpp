#include "host/pc/sound/wav_writer.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace host {
namespace {

constexpr uint32_t kHeaderBytes = 44;
// A data chunk larger than this would overflow the 32-bit RIFF size.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - kHeaderBytes;
// Both sizes of a stream: the data runs to the end of the file.
constexpr uint32_t kStreamSize = 0xFFFFFFFF;

void put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void put32(uint8_t* p, uint32_t v) {
  put16(p, v & 0xFFFF);
  put16(p + 2, v >> 16);
}

void append_chunk(std::vector<uint8_t>& out, const char* id, const std::string& text) {
  if (text.empty()) return;
  const size_t size = text.size() + 1;  // the closing 0
  const size_t at = out.size();
  out.resize(at + 8 + size + (size & 1));
  std::memcpy(&out[at], id, 4);
  put32(&out[at + 4], static_cast<uint32_t>(size));
  std::memcpy(&out[at + 8], text.data(), text.size());
}

std::vector<uint8_t> info_chunk(const WavTag& tag) {
  std::vector<uint8_t> items;
  append_chunk(items, "INAM", tag.name);
  append_chunk(items, "IART", tag.artist);
  append_chunk(items, "IPRD", tag.product);
  append_chunk(items, "ICRD", tag.date);
  if (items.empty()) return items;
  std::vector<uint8_t> list(12);
  std::memcpy(&list[0], "LIST", 4);
  put32(&list[4], static_cast<uint32_t>(items.size() + 4));
  std::memcpy(&list[8], "INFO", 4);
  list.insert(list.end(), items.begin(), items.end());
  return list;
}

// From a signal handler: the header's sizes for the samples that reached
// the file at the last patch, and nothing after them.
void finish_from_signal(const unfinished::Entry& e) {
  const uint64_t data = e.body;
  uint8_t size[4];
  put32(size, static_cast<uint32_t>(data + kHeaderBytes - 8));
  if (::pwrite(e.fd, size, 4, 4) != 4) return;
  put32(size, static_cast<uint32_t>(data));
  if (::pwrite(e.fd, size, 4, 40) != 4) return;
  if (::ftruncate(e.fd, off_t(kHeaderBytes + data)) != 0) return;
}

}  // namespace

std::string WavWriter::open(const std::string& path, uint32_t sample_rate, const WavTag& tag) {
  close();
  if (std::string error = out_.open(path); !error.empty()) return error;
  tag_ = info_chunk(tag);
  sample_rate_ = sample_rate;
  samples_ = samples_at_patch_ = 0;
  write_header();
  out_.flush();
  if (out_.seekable() && out_.ok()) {
    unfinished_ = unfinished::Entry{};
    unfinished_.finish = finish_from_signal;
    unfinished_.fd = out_.descriptor();
    unfinished::enter(&unfinished_);
  }
  return {};
}

void WavWriter::write_header(uint64_t chunks_after_data) {
  const uint64_t data = std::min<uint64_t>(samples_ * 2, kMaxDataBytes - chunks_after_data);
  const bool stream = !out_.seekable();
  std::array<uint8_t, kHeaderBytes> h{};
  std::memcpy(&h[0], "RIFF", 4);
  put32(&h[4],
        stream ? kStreamSize : static_cast<uint32_t>(data + kHeaderBytes - 8 + chunks_after_data));
  std::memcpy(&h[8], "WAVEfmt ", 8);
  put32(&h[16], 16);
  put16(&h[20], 1);  // PCM
  put16(&h[22], 1);  // mono
  put32(&h[24], sample_rate_);
  put32(&h[28], sample_rate_ * 2);
  put16(&h[32], 2);
  put16(&h[34], 16);
  std::memcpy(&h[36], "data", 4);
  put32(&h[40], stream ? kStreamSize : static_cast<uint32_t>(data));
  out_.write(h);
}

// The sizes brought up to date, and what is buffered handed on (a stream
// only gets the latter).
void WavWriter::patch_header(uint64_t chunks_after_data) {
  if (out_.seekable()) {
    out_.seek(0);
    write_header(chunks_after_data);
    out_.seek_end();
  }
  out_.flush();
  samples_at_patch_ = samples_;
  if (out_.ok() && chunks_after_data == 0) unfinished_.body = std::min(samples_ * 2, kMaxDataBytes);
}

void WavWriter::write(std::span<const int16_t> samples) {
  if (!out_.is_open() || (out_.seekable() && samples_ * 2 >= kMaxDataBytes)) return;
  bytes_.resize(samples.size() * 2);
  for (size_t i = 0; i < samples.size(); ++i)
    put16(&bytes_[i * 2], static_cast<uint16_t>(samples[i]));
  out_.write(bytes_);
  samples_ += samples.size();
  if (samples_ - samples_at_patch_ >= sample_rate_ / 2) patch_header();
}

std::string WavWriter::close() {
  unfinished::leave(&unfinished_);
  if (!out_.is_open()) return {};
  // A stream's data runs to its end, so only a file carries the tag.
  if (!tag_.empty() && out_.seekable() && samples_ * 2 + tag_.size() <= kMaxDataBytes) {
    out_.seek_end();
    out_.write(tag_);
    patch_header(tag_.size());
  } else {
    patch_header();
  }
  return out_.close();
}

}  // namespace host
