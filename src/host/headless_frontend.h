#pragma once
// The headless front end: nothing is shown and no input comes from the
// host; the key script drives the run.

#include <poll.h>

#include <algorithm>

#include "host/frontend.h"
#include "host/signals.h"

namespace host {

class HeadlessFrontend : public Frontend {
 public:
  void poll_input(InputSink&) override {}
  void present(const TextFrame&) override {}
  // Sleeps until the deadline or a signal (a stop must not wait for it).
  void wait(Clock::time_point deadline) override {
    const auto now = Clock::now();
    if (deadline <= now) return;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    pollfd p{signals::wake_fd(), POLLIN, 0};
    if (::poll(&p, 1, int(std::min<long long>(ms, 24LL * 3600 * 1000))) > 0) signals::drain();
  }
};

}  // namespace host
