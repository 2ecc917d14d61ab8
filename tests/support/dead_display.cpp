#include "dead_display.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>

namespace testing_support {

DeadDisplay::~DeadDisplay() {
  if (fd_ >= 0) ::close(fd_);
  if (!path_.empty()) ::unlink(path_.c_str());
}

std::string DeadDisplay::x11() {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  for (int display = 100; display < 1000 && fd_ >= 0; ++display) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(6000 + display));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
      return "127.0.0.1:" + std::to_string(display);
  }
  return {};
}

std::string DeadDisplay::silent_x11() {
  ::mkdir("/tmp/.X11-unix", 01777);
  for (int display = 500; display < 1000; ++display) {
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(display);
    if (::access(path.c_str(), F_OK) == 0) continue;  // another server's
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::listen(fd, 16) == 0) {
      fd_ = fd;
      path_ = path;
      return ":" + std::to_string(display);
    }
    if (fd >= 0) ::close(fd);
  }
  return {};
}

std::string DeadDisplay::wayland(const std::string& path) {
  fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  if (fd_ < 0 || path.size() >= sizeof a.sun_path) return {};
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
  ::unlink(path.c_str());
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return {};
  path_ = path;
  return path;
}

}  // namespace testing_support
