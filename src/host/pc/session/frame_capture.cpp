/*
 * Turns the machine's VGA state into a TextFrame for front ends and into the byte dumps, JSON and
 * pictures that scripted runs ask for. The capture and the text dump find their page through the
 * same helper, and the capture and the JSON share the cursor arithmetic, so live picture and
 * snapshots agree. Repeated captures go through a cache keyed on the VGA's change count.
 */
#include "host/pc/session/frame_capture.h"

#include <cstdio>

#include "host/base/files/output_file.h"
#include "pc/bios_data.h"
#include "pc/vga.h"

namespace host {

namespace {

// The start address counts character cells of two bytes, so a start of 80 puts the page 160 bytes
// past the text base.
uint32_t visible_page(const pc::Machine& m) {
  return m.vga.text_base() + uint32_t(m.vga.start_address()) * 2;
}

TextCursor cursor_of(const pc::Machine& m) {
  TextCursor c;
  // Both registers count cells, so the difference is the place on the visible page: location 245
  // with start 80 gives 165, column 5 of row 2. A cursor before the page gets -1 for both.
  const int cell = int(m.vga.cursor_location()) - int(m.vga.start_address());
  c.col = cell >= 0 ? cell % 80 : -1;
  c.row = cell >= 0 ? cell / 80 : -1;
  c.start = m.vga.cursor_start() & 0x1F;
  c.end = m.vga.cursor_end() & 0x1F;
  c.visible =
      !(m.vga.cursor_start() & 0x20) && c.start <= c.end && cell >= 0 && c.row < m.vga.rows();
  return c;
}

std::string write_bytes(const std::string& path, const void* data, size_t n) {
  return write_output_file(path, std::span(static_cast<const uint8_t*>(data), n));
}

}  // namespace

TextFrame capture_frame(const pc::Machine& m) {
  TextFrame f;
  f.mode = m.vga.mode();
  f.cols = 80;
  // The clamped row count also sizes the copy below, 4000 bytes for 25 rows.
  f.rows = std::min(m.vga.rows(), TextFrame::kMaxRows);
  m.memory.copy_out(visible_page(m), std::span(f.cells.data(), size_t(f.cols * f.rows * 2)));
  for (int i = 0; i < 16; ++i) {
    // Two lookups: the palette maps the attribute colour to a DAC register, which holds the actual
    // red, green and blue.
    const auto rgb = m.vga.dac(m.vga.palette(i));
    f.colours[size_t(i)] = Rgb{widen_dac(rgb[0]), widen_dac(rgb[1]), widen_dac(rgb[2])};
  }
  f.blink_enabled = m.vga.blink_enabled();
  f.font_height = m.vga.font_height();
  f.glyphs = m.vga.glyphs();
  f.cursor = cursor_of(m);
  f.display_frame = m.vga.frame_number();
  return f;
}

const TextFrame& FrameCapturer::capture(const pc::Machine& m) {
  // captured_ forces the first full read even if the change count still equals the initial 0.
  if (!captured_ || m.vga.changes() != changes_) {
    frame_ = capture_frame(m);
    changes_ = m.vga.changes();
    captured_ = true;
  }
  frame_.display_frame = m.vga.frame_number();
  return frame_;
}

std::vector<uint8_t> text_page(const pc::Machine& m) {
  // Fixed at 25 rows whatever the mode, unlike capture_frame, which follows the VGA's row count.
  std::vector<uint8_t> page(4000);
  m.memory.copy_out(visible_page(m), page);
  return page;
}

std::string write_text_snapshot(const pc::Machine& m, const std::string& path) {
  const std::vector<uint8_t> page = text_page(m);
  return write_bytes(path, page.data(), page.size());
}

std::string write_dac_snapshot(const pc::Machine& m, const std::string& path) {
  return write_bytes(path, m.vga.dac_table().data(), m.vga.dac_table().size());
}

std::string info_json(const pc::Machine& m) {
  const TextCursor c = cursor_of(m);
  char buf[200];
  // The mode comes from the BIOS data area here, not from the VGA as in capture_frame. A cursor
  // before the page, -1 inside, prints as 0.
  std::snprintf(buf, sizeof buf,
                "{\"mode\": %d, \"cursor\": {\"col\": %d, \"row\": %d, \"start\": %d, \"end\": %d, "
                "\"visible\": %s}, \"font_height\": %d}\n",
                pc::bda::video_mode(m.memory), c.col + 1, c.row + 1, c.start, c.end,
                c.visible ? "true" : "false", m.vga.font_height());
  return buf;
}

std::string write_info_snapshot(const pc::Machine& m, const std::string& path) {
  const std::string json = info_json(m);
  return write_bytes(path, json.data(), json.size());
}

}  // namespace host
