/*
 * Turns timed register writes into a VGM command stream. A write first moves the reached time
 * forward, then emits the waits still owed, placing loop marks on the way, then its three command
 * bytes. Commands gather in memory; a seekable file gets them in blocks behind a blank header,
 * while a stream holds them until close. After a block has reached the file, the entry shared with
 * the signal handler is updated, so the log can be ended at that block. Closing settles the
 * remaining waits, the end marker, the tag and the header.
 */
#include "host/pc/sound/vgm_writer.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "host/base/text/utf8.h"

namespace host {
namespace {

constexpr uint32_t kHeaderBytes = 0x80;
constexpr uint32_t kVersion = 0x151;
constexpr uint8_t kCmdYm3812 = 0x5A;
constexpr uint8_t kCmdWait = 0x61;
constexpr uint8_t kCmdWaitShort = 0x70;  // 70h + n-1: wait n samples, 1-16
constexpr uint8_t kCmdEnd = 0x66;
constexpr size_t kFlushBytes = 1 << 16;

// Overwrites four bytes that must already exist, low byte first: 151h becomes 51 01 00 00.
void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void append32(std::vector<uint8_t>& out, uint32_t v) {
  out.resize(out.size() + 4);
  put32(out, out.size() - 4, v);
}

// UTF-8 to UTF-16LE with a closing 0; code points above FFFFh as surrogates,
// malformed bytes as U+FFFD.
void append_utf16(std::vector<uint8_t>& out, const std::string& text) {
  // Emits one 16-bit unit, low byte first.
  auto unit = [&](uint32_t u) {
    out.push_back(static_cast<uint8_t>(u));
    out.push_back(static_cast<uint8_t>(u >> 8));
  };
  for (size_t i = 0; i < text.size();) {
    const Utf8Step step = next_utf8(std::string_view(text).substr(i));
    // A broken byte shows as U+FFFD.
    uint32_t cp = step.kind == Utf8Step::Kind::kChar ? step.cp : 0xFFFD;
    // The loop ends only because a step covers at least one byte, malformed input included.
    i += step.length;
    if (cp >= 0x10000) {
      // U+1F600 leaves F600h here: the top ten bits give D83Dh, the low ten DE00h.
      cp -= 0x10000;
      unit(0xD800 | (cp >> 10));
      unit(0xDC00 | (cp & 0x3FF));
    } else {
      unit(cp);
    }
  }
  unit(0);
}

std::vector<uint8_t> gd3(const VgmTag& tag) {
  std::vector<uint8_t> strings;
  // The first four fields go in twice, filling the English and the Japanese slot with the same
  // text; 4 * 2 + 3 makes the 11 strings. An empty field still takes its closing 0, since readers
  // find strings by order.
  for (const std::string* s :
       {&tag.track, &tag.track, &tag.game, &tag.game, &tag.system, &tag.system, &tag.author,
        &tag.author, &tag.date, &tag.converted_by, &tag.notes}) {
    append_utf16(strings, *s);
  }
  std::vector<uint8_t> out = {'G', 'd', '3', ' '};
  append32(out, 0x100);
  // The length counts the strings alone, not the 12 bytes before them: an empty tag gives 22.
  append32(out, static_cast<uint32_t>(strings.size()));
  out.insert(out.end(), strings.begin(), strings.end());
  return out;
}

void put32(uint8_t* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The header for `data_bytes` of commands (the end marker counted) and a
// tag of `tag_bytes`, covering `samples`.
void fill_header(uint8_t* h, uint64_t data_bytes, size_t tag_bytes, uint64_t samples) {
  const uint64_t gd3_at = kHeaderBytes + data_bytes;
  const uint64_t file_size = gd3_at + tag_bytes;
  for (uint32_t i = 0; i < kHeaderBytes; ++i) h[i] = 0;
  h[0] = 'V';
  h[1] = 'g';
  h[2] = 'm';
  h[3] = ' ';
  put32(h + 0x04, static_cast<uint32_t>(file_size - 0x04));
  put32(h + 0x08, kVersion);
  put32(h + 0x14, static_cast<uint32_t>(gd3_at - 0x14));
  put32(h + 0x18, static_cast<uint32_t>(samples));
  put32(h + 0x34, kHeaderBytes - 0x34);
  put32(h + 0x50, VgmWriter::kYm3812Clock);
}

// From a signal handler: the end marker and the tag after the commands that
// reached the file, nothing after them, and the header.
void finish_from_signal(const unfinished::Entry& e) {
  const uint64_t body = e.body;
  const off_t end_at = off_t(kHeaderBytes + body);
  const uint8_t end = kCmdEnd;
  if (::pwrite(e.fd, &end, 1, end_at) != 1) return;
  if (::pwrite(e.fd, e.tail, e.tail_size, end_at + 1) != ssize_t(e.tail_size)) return;
  if (::ftruncate(e.fd, end_at + 1 + off_t(e.tail_size)) != 0) return;
  uint8_t h[kHeaderBytes];
  // The extra byte is the end marker just written, which the body does not count.
  fill_header(h, body + 1, e.tail_size, e.samples);
  if (::pwrite(e.fd, h, kHeaderBytes, 0) != ssize_t(kHeaderBytes)) return;
}

}  // namespace

std::string VgmWriter::open(const std::string& path, const VgmTag& tag) {
  close();
  if (std::string error = out_.open(path); !error.empty()) return error;
  tag_ = tag;
  data_.clear();
  data_bytes_ = vgm_pos_ = end_pos_ = flushed_pos_ = 0;
  marks_.clear();
  loop_ = kNoLoop;
  // Room for the header, written for real on close.
  if (out_.seekable()) {
    std::array<uint8_t, kHeaderBytes> blank{};
    out_.write(blank);
    out_.flush();
    // The entry keeps a bare pointer into this vector, so it is built first and must not change
    // until the entry is left.
    gd3_ = gd3(tag_);
    if (out_.ok()) {
      unfinished_ = unfinished::Entry{};
      unfinished_.finish = finish_from_signal;
      unfinished_.fd = out_.descriptor();
      unfinished_.tail = gd3_.data();
      unfinished_.tail_size = gd3_.size();
      unfinished::enter(&unfinished_);
    }
  }
  return {};
}

// Long waits are split at 65,535 samples: 70,000 become 61 FF FF and 61 71 11. A target already
// passed adds nothing.
void VgmWriter::wait_until(uint64_t vgm_samples) {
  while (vgm_pos_ < vgm_samples) {
    uint64_t n = std::min<uint64_t>(vgm_samples - vgm_pos_, 0xFFFF);
    if (n <= 16) {
      put(static_cast<uint8_t>(kCmdWaitShort + n - 1));
    } else {
      put(kCmdWait);
      put(static_cast<uint8_t>(n));
      put(static_cast<uint8_t>(n >> 8));
    }
    vgm_pos_ += n;
  }
}

// From position 0, a mark at 100 and a target of 150 give waits of 100 and 50, with the mark at
// offset 3 between them.
void VgmWriter::wait_placing_marks(uint64_t vgm_samples) {
  for (Mark& m : marks_) {
    if (m.placed || m.vgm_samples > vgm_samples) continue;
    wait_until(m.vgm_samples);
    // Bytes already flushed plus those pending, so the offset holds across flushes.
    m.data_offset = data_bytes_ + data_.size();
    m.placed = true;
  }
  wait_until(vgm_samples);
}

void VgmWriter::mark(uint32_t key, uint64_t chip_samples) {
  if (!out_.is_open()) return;
  // A mark cannot fall before waits already emitted, so an earlier time is raised to the current
  // position.
  const uint64_t at = std::max(to_vgm_samples(chip_samples), vgm_pos_);
  if (!marks_.empty() && marks_.back().vgm_samples > at) return;  // marks come in time order
  marks_.push_back({key, at});
}

void VgmWriter::loop_to(uint32_t key) {
  loop_ = kNoLoop;
  for (size_t i = 0; i < marks_.size(); ++i) {
    // No early exit: when a key was marked more than once, the last mark wins.
    if (marks_[i].key == key) loop_ = i;
  }
}

void VgmWriter::write(uint8_t reg, uint8_t value, uint64_t chip_samples) {
  if (!out_.is_open()) return;
  advance_to(chip_samples);
  wait_placing_marks(end_pos_);
  put(kCmdYm3812);
  put(reg);
  put(value);
  if (out_.seekable() && (data_.size() >= kFlushBytes || vgm_pos_ - flushed_pos_ >= kVgmRate / 2))
    flush_data();
}

void VgmWriter::advance_to(uint64_t chip_samples) {
  // Time never runs backwards; no wait is emitted until a write or close needs it.
  end_pos_ = std::max(end_pos_, to_vgm_samples(chip_samples));
}

// The block goes to the system at once, so a signal's finish knows what
// the file holds.
void VgmWriter::flush_data() {
  out_.write(data_);
  data_bytes_ += data_.size();
  data_.clear();
  if (!out_.seekable()) return;
  out_.flush();
  flushed_pos_ = vgm_pos_;
  // After a failed write the entry keeps its last good values, so a signal cuts the file there.
  if (out_.ok()) {
    unfinished_.samples = vgm_pos_;
    unfinished_.body = data_bytes_;
  }
}

std::vector<uint8_t> VgmWriter::header(uint64_t data_bytes, size_t tag_bytes) const {
  std::vector<uint8_t> h(kHeaderBytes, 0);
  fill_header(h.data(), data_bytes, tag_bytes, vgm_pos_);
  if (loop_ != kNoLoop) {
    const Mark& m = marks_[loop_];
    // A mark the waits never reached, or one at the very end, would make an empty loop, so the
    // fields stay 0.
    if (m.placed && m.vgm_samples < vgm_pos_) {
      put32(h.data() + 0x1C, static_cast<uint32_t>(kHeaderBytes + m.data_offset - 0x1C));
      put32(h.data() + 0x20, static_cast<uint32_t>(vgm_pos_ - m.vgm_samples));
    }
  }
  return h;
}

std::string VgmWriter::close() {
  // Leaves the table first, so a signal cannot patch the file while its ending is being written.
  unfinished::leave(&unfinished_);
  if (!out_.is_open()) return {};
  wait_placing_marks(end_pos_);
  put(kCmdEnd);
  const std::vector<uint8_t> tag = gd3(tag_);
  if (out_.seekable()) {
    // Flushing first makes data_bytes_ count every command and the end marker before the header
    // uses it.
    flush_data();
    out_.write(tag);
    out_.seek(0);
    out_.write(header(data_bytes_, tag.size()));
  } else {
    // For a stream data_ still holds the whole log, so its size must be taken before flush_data()
    // empties it.
    out_.write(header(data_.size(), tag.size()));
    flush_data();
    out_.write(tag);
  }
  return out_.close();
}

}  // namespace host
