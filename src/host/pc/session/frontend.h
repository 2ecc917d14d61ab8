#pragma once
// The interface every front end (terminal, window, headless) implements. The
// session calls it from the machine's single thread: poll_input at every
// service point, present when a frame may be shown, wait when the program
// idles in real time, finish once at the end, and hold_last_frame after it
// when the program ended on its own with nothing scripted.

#include <chrono>

#include "host/base/picture/text_frame.h"
#include "host/pc/input/input_sink.h"

namespace host {

class Frontend {
 public:
  using Clock = std::chrono::steady_clock;
  virtual ~Frontend() = default;

  // Reads whatever host input is ready without blocking and feeds it on.
  virtual void poll_input(InputSink& input) = 0;
  // Shows the frame if it differs from what is shown (the front end keeps
  // its own rate limit and change detection).
  virtual void present(const TextFrame& frame) = 0;
  // When the front end next needs to run (a blink phase, a pending escape
  // sequence time-out); Clock::time_point::max() when never.
  virtual Clock::time_point next_deadline() const { return Clock::time_point::max(); }
  // Blocks until host input is ready or the deadline passes. Never spins.
  virtual void wait(Clock::time_point deadline) = 0;
  // The same, when the program only polls for input and the deadline is
  // the machine's next event (a timer tick): a front end whose every wake
  // costs much (a browser page) may sleep past it, and the machine then
  // delivers each event it slept through at its own time.
  virtual void wait_for_input(Clock::time_point deadline) { wait(deadline); }
  // Non-zero when the person asked the run to stop (a signal): the session
  // then ends the run with this exit status.
  virtual int stop_status() const { return 0; }
  // True when what present draws reaches the screen only once wait gives
  // the host its turn (a browser page's event loop): the session then
  // presents only just before a wait, where a picture is seen, and not at
  // the service points between, where it would be replaced unseen. Input
  // is polled at the same points either way.
  virtual bool shown_only_at_waits() const { return false; }
  // False for a front end that shows nothing: the session then captures no
  // frames for it (input is still polled).
  virtual bool shows_frames() const { return true; }
  // The program has ended (or the run was stopped) with this frame on screen.
  virtual void finish(const TextFrame& /*frame*/, int /*exit_code*/) {}
  // After finish, when the program ended on its own and no key script
  // drives the run: a front end whose picture would go with the process
  // keeps showing the last frame until the person is done with it (the
  // window: a key, a click or its close button). The others keep their
  // picture anyway and return at once.
  virtual void hold_last_frame(int /*exit_code*/) {}
};

}  // namespace host
