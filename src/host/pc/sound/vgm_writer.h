#pragma once
// A VGM log (version 1.51) of every write to a YM3812.
//
//   Offset  Field (32-bit little-endian unless noted)
//   00h     "Vgm "
//   04h     end of file, relative to 04h
//   08h     version, BCD: 00000151h
//   14h     GD3 tag, relative to 14h
//   18h     total samples (44,100 a second)
//   1Ch     loop offset, relative to 1Ch (0: no loop); 20h loop samples
//   34h     VGM data, relative to 34h (4Ch: data at 80h)
//   50h     YM3812 clock: 3,579,545 Hz
//   80h     data: 5Ah reg value (YM3812 write), 61h nnnn (wait n samples),
//           70h-7Fh (wait 1-16 samples), 66h (end)
//   then    "Gd3 ", version 100h, byte length, 11 UTF-16LE strings each
//           ended by a 0: track, track (Japanese), game, game (Japanese),
//           system, system (Japanese), author, author (Japanese), date,
//           converted by, notes
//
// The commands go to the file in blocks as they come (at least every half
// second of the run), and the header is written last, over the room left
// for it; a signal that ends the process writes the end marker, the tag
// and the header after the last block (unfinished_files.h). A file that can only be written
// front to back (a pipe, standard output) is instead kept in memory and
// written whole, header first, on close.
//
// Times come in chip samples (49,716 a second) and are converted to VGM
// samples by floor(pos * 44100 / 49716), so rounding never accumulates.
//
// A loop: while the log is written, points it may loop back to are marked
// (each the start of a part of the tune, possibly still ahead of the
// writes); the wait that spans a mark is split there, so a mark falls
// between two commands. Choosing one of them before closing makes it the
// loop: the loop offset points at its command, and the loop runs from its
// time to the end of the log.

#include <cstdint>
#include <string>
#include <vector>

#include "host/base/files/output_file.h"
#include "host/pc/sound/unfinished_files.h"

namespace host {

struct VgmTag {
  std::string track;
  std::string game;
  std::string system;
  std::string author;
  std::string date;
  std::string converted_by;
  std::string notes;
};

class VgmWriter {
 public:
  static constexpr uint32_t kVgmRate = 44100;
  static constexpr uint32_t kChipRate = 49716;
  static constexpr uint32_t kYm3812Clock = 3579545;

  VgmWriter() = default;
  VgmWriter(const VgmWriter&) = delete;
  VgmWriter& operator=(const VgmWriter&) = delete;
  // Finishing the file builds its tag in memory, which can fail; the file
  // is then closed unfinished rather than the exception leaving here.
  ~VgmWriter() {
    try {
      close();
    } catch (...) {
      unfinished::leave(&unfinished_);
      out_.abandon();
    }
  }

  // Creates the file; returns an error message, or empty on success.
  std::string open(const std::string& path, const VgmTag& tag);
  bool is_open() const { return out_.is_open(); }
  // One register write after chip_samples samples of the run.
  void write(uint8_t reg, uint8_t value, uint64_t chip_samples);
  // Extends the log to this chip sample position (the end of the run).
  void advance_to(uint64_t chip_samples);
  // A point the log may loop back to, at this chip sample position (not
  // before the writes already made), under `key`.
  void mark(uint32_t key, uint64_t chip_samples);
  // The mark the log loops back to; an unknown key leaves the log without
  // a loop.
  void loop_to(uint32_t key);
  // Writes the end marker, the GD3 tag and the header: an error message
  // when any write failed (the file is then removed), or empty. Safe to
  // call twice.
  std::string close();

  static uint64_t to_vgm_samples(uint64_t chip_samples) {
    return chip_samples * kVgmRate / kChipRate;
  }

 private:
  struct Mark {
    uint32_t key;
    uint64_t vgm_samples;
    uint64_t data_offset = 0;  // the command after it, from the data's start
    bool placed = false;       // the waits have reached it
  };
  void wait_until(uint64_t vgm_samples);
  // The waits up to `vgm_samples`, placing the marks on the way.
  void wait_placing_marks(uint64_t vgm_samples);
  void put(uint8_t byte) { data_.push_back(byte); }
  void flush_data();
  std::vector<uint8_t> header(uint64_t data_bytes, size_t tag_bytes) const;

  OutputFile out_;
  VgmTag tag_;
  std::vector<uint8_t> data_;     // commands not yet written
  uint64_t data_bytes_ = 0;       // commands written so far
  uint64_t vgm_pos_ = 0;          // VGM samples covered by waits so far
  uint64_t end_pos_ = 0;          // VGM samples the run has reached
  uint64_t flushed_pos_ = 0;      // VGM samples covered by the commands written
  std::vector<uint8_t> gd3_;      // the tag, made at open for a signal's finish
  unfinished::Entry unfinished_;  // for a signal that ends the process
  std::vector<Mark> marks_;       // in time order
  size_t loop_ = kNoLoop;         // the index of the mark looped to
  static constexpr size_t kNoLoop = ~size_t{0};
};

}  // namespace host
