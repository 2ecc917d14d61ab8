#pragma once
// What a front end feeds into the virtual PC: keyboard scan codes, mouse
// motion and buttons, and a request to stop. Implemented by the host's
// session, which passes them to the keyboard controller and the mouse.

#include <cstddef>
#include <cstdint>
#include <span>

namespace host {

class InputSink {
 public:
  virtual ~InputSink() = default;
  // PC scan codes of set 1 in the order a keyboard sends them: make codes,
  // break codes (make | 80h), E0h prefixes for the grey keys. They reach
  // port 60h one at a time through IRQ1.
  virtual void scan_codes(std::span<const uint8_t> bytes) = 0;
  // Relative motion in mouse-driver units; 8 units are one text cell.
  virtual void mouse_motion(int dx, int dy) = 0;
  // button 0 is the left button, 1 the right one.
  virtual void mouse_button(int button, bool down) = 0;
  // The person closed the window or hung up: ends the program as
  // Ctrl-Break would.
  virtual void request_break() = 0;
  // How many scan codes wait to reach the program; a front end stops
  // reading its input while there are many.
  virtual size_t queued_scan_codes() const { return 0; }
};

}  // namespace host
