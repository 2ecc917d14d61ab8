#pragma once
// The headless front end: nothing is shown and no input comes from the
// host; the key script drives the run.

#include "host/pc/process/signals.h"
#include "host/pc/session/frontend.h"

namespace host {

class HeadlessFrontend : public Frontend {
 public:
  // The host's signals (signals.h) are its only input: SIGINT is Ctrl-Break.
  void poll_input(InputSink& input) override {
    if (signals::take_break()) input.request_break();
  }
  // SIGTERM or SIGHUP: 128 + the signal.
  int stop_status() const override { return signals::stop_status(); }
  void present(const TextFrame&) override {}
  bool shows_frames() const override { return false; }
  // Sleeps until the deadline or a signal (a stop must not wait for it).
  void wait(Clock::time_point deadline) override { signals::sleep_until(deadline); }
};

}  // namespace host
