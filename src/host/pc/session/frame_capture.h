#pragma once
// Reads the virtual PC's display state into a TextFrame, and the snapshot
// files of scripted runs. The writers return an error message naming the
// file (which is then removed), or empty.

#include <cstdint>
#include <string>
#include <vector>

#include "host/base/picture/text_frame.h"
#include "pc/machine.h"

namespace host {

TextFrame capture_frame(const pc::Machine& m);

// Captures frame after frame, reading the display state again only when
// the VGA's change count (pc::Vga::changes) has moved since the last
// capture; otherwise only the display frame count, which the blink phases
// follow, is brought up to date.
class FrameCapturer {
 public:
  const TextFrame& capture(const pc::Machine& m);

 private:
  TextFrame frame_;
  uint64_t changes_ = 0;
  bool captured_ = false;
};

// The visible text page: 4000 bytes (80x25), character then attribute,
// row by row.
std::vector<uint8_t> text_page(const pc::Machine& m);
std::string write_text_snapshot(const pc::Machine& m, const std::string& path);
// The 256 DAC registers: 768 bytes of 6-bit red, green, blue.
std::string write_dac_snapshot(const pc::Machine& m, const std::string& path);
// {"mode": N, "cursor": {"col": C, "row": R, "start": S, "end": E,
//  "visible": B}, "font_height": H}, columns and rows 1-based.
std::string info_json(const pc::Machine& m);
std::string write_info_snapshot(const pc::Machine& m, const std::string& path);

}  // namespace host
