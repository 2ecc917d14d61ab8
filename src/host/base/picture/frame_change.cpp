#include "host/base/picture/frame_change.h"

#include <algorithm>
#include <cstring>

#include "host/base/picture/vga_renderer.h"

namespace host {

bool same_picture(const TextFrame& a, const TextFrame& b) {
  if (a.mode != b.mode || a.cols != b.cols || a.rows != b.rows || a.font_height != b.font_height ||
      a.blink_enabled != b.blink_enabled || !(a.cursor == b.cursor) || a.colours != b.colours)
    return false;
  const size_t cells = size_t(a.cols) * size_t(a.rows) * 2;
  if (std::memcmp(a.cells.data(), b.cells.data(), std::min(cells, a.cells.size())) != 0)
    return false;
  if (a.glyphs != b.glyphs) return false;
  if (a.cursor_phase_on() != b.cursor_phase_on() && cursor_shows(a)) return false;
  return a.blink_phase_on() == b.blink_phase_on() || !cells_blink(a);
}

int frames_to_flip(const TextFrame& frame) {
  const uint64_t n = frame.display_frame;
  int frames = 0;
  if (cells_blink(frame)) frames = int(16 - n % 16);
  if (cursor_shows(frame)) frames = frames ? std::min(frames, int(8 - n % 8)) : int(8 - n % 8);
  return frames;
}

}  // namespace host
