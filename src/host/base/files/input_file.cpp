#include "host/base/files/input_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace host {

namespace {

// Waits for a pipe to have something (data, or its end): false when it
// stays empty for kPipeWaitMs. A FIFO opened with O_NONBLOCK reports no
// end before a writer has come.
bool pipe_ready(int fd) {
  pollfd p{fd, POLLIN, 0};
  int r;
  while ((r = ::poll(&p, 1, kPipeWaitMs)) < 0 && errno == EINTR) {
  }
  return r > 0;
}

}  // namespace

std::string read_input_file(const std::string& path, size_t cap, std::vector<uint8_t>& out) {
  out.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::strerror(errno);
  struct stat st {};
  std::string error;
  if (fstat(fd, &st) != 0) {
    error = std::strerror(errno);
  } else if (S_ISDIR(st.st_mode)) {
    error = "is a directory";
  } else if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) {
    error = "is a device, not a file";
  }
  const bool pipe = S_ISFIFO(st.st_mode);
  char buf[65536];
  while (error.empty()) {
    if (pipe && !pipe_ready(fd)) {
      error = "no program wrote to it for " + std::to_string(kPipeWaitMs / 1000) + " seconds";
      break;
    }
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) {
      error = std::strerror(errno);
    } else if (n == 0) {
      break;
    } else if (out.size() + size_t(n) > cap) {
      error = "larger than " + std::to_string(cap) + " bytes";
    } else {
      out.insert(out.end(), buf, buf + n);
    }
  }
  ::close(fd);
  if (!error.empty()) out.clear();
  return error;
}

std::string escaped(std::string_view text) {
  std::string s;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b == '\\') {
      s += "\\\\";
    } else if (b >= 0x20 && b < 0x7F) {
      s += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      s += hex;
    }
  }
  return s;
}

}  // namespace host
