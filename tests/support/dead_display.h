#pragma once
// Displays nobody answers: a socket bound where an X server or a Wayland
// compositor would listen, that nobody listens on (a dead ssh forwarding, a
// compositor gone). Connecting is refused for as long as it lives; or one
// that takes the connection and says nothing.

#include <string>

namespace testing_support {

class DeadDisplay {
 public:
  DeadDisplay() = default;
  ~DeadDisplay();
  DeadDisplay(const DeadDisplay&) = delete;
  DeadDisplay& operator=(const DeadDisplay&) = delete;

  // X over TCP on 127.0.0.1 (port 6000 + the display number): a DISPLAY
  // value such as "127.0.0.1:100", or empty when no port was free.
  std::string x11();
  // An X server that takes every connection and never answers (a stopped
  // server, a socket nobody serves): a listening socket at
  // /tmp/.X11-unix/XN; a DISPLAY value such as ":500", or empty when no
  // number was free.
  std::string silent_x11();
  // A Wayland socket at `path`: a WAYLAND_DISPLAY value (the path), or
  // empty when it cannot be bound.
  std::string wayland(const std::string& path);

 private:
  int fd_ = -1;
  std::string path_;  // removed at the end
};

}  // namespace testing_support
