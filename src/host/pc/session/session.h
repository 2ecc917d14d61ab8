#pragma once
// The host's side of the machine during a run (a run of a program owns one:
// host/program/program_run.h): it carries out the key script, passes
// front-end input to the keyboard controller and the mouse, shows frames,
// waits in real time, and ends the run when the front end asks to stop.
//
// Keys from the front end reach the keyboard controller only while the
// BIOS keyboard buffer has room for them, as a keyboard holds its keys
// while its controller is not read: a paste larger than the buffer waits
// here (and, past kMaxQueuedScanCodes in a front end, in the terminal)
// instead of being dropped by the BIOS. Ctrl-Break does not wait.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "host/pc/input/input_sink.h"
#include "host/pc/input/key_script.h"
#include "host/pc/session/frame_capture.h"
#include "host/pc/session/frontend.h"
#include "pc/machine.h"

namespace host {

// The host ends the run early (the key script ran out, a signal): unwinds
// like the program's own end, with this exit status.
struct SessionStop {
  int status;
};

class Session : public pc::HostLink, public InputSink {
 public:
  static constexpr double kKeyHoldMs = 30;
  static constexpr double kTokenGapMs = 50;

  // `script` absent: input comes only from the front end.
  Session(pc::Machine& m, Frontend& frontend, std::optional<std::vector<ScriptAction>> script);

  // pc::HostLink
  void on_service(pc::Machine& m) override;
  void on_idle(pc::Machine& m, pc::IdleReason reason) override;
  uint64_t next_event(const pc::Machine& m) const override;
  void wait_until(pc::Machine& m, uint64_t t, pc::IdleReason reason) override;

  // InputSink
  void scan_codes(std::span<const uint8_t> bytes) override;
  void mouse_motion(int dx, int dy) override;
  void mouse_button(int button, bool down) override;
  void request_break() override;
  size_t queued_scan_codes() const override;

  // More script, asked for whenever the script is used up and the program
  // waits for input: the next actions, chosen by looking at the machine, or
  // none to let the script end. (Soak runs drive the program this way.)
  using ScriptSource = std::function<std::vector<ScriptAction>(const pc::Machine&)>;
  void set_script_source(ScriptSource source) { source_ = std::move(source); }

  // Shows the current frame now (the run's end, a test).
  void present_now();
  // A snapshot file of the key script could not be written.
  bool output_failed() const { return output_failed_; }

 private:
  struct PendingButton {
    uint64_t at;
    int button;
  };

  bool keyboard_empty() const;
  void hand_over_typed(uint64_t now);
  void run_script_step();
  void act(const ScriptAction& action, uint64_t now);
  void release_due_buttons(uint64_t now);
  void refresh_frontend(bool force, uint64_t now);
  void check_stop() const;

  pc::Machine& m_;
  Frontend& frontend_;
  std::optional<std::vector<ScriptAction>> script_;
  ScriptSource source_;
  size_t next_action_ = 0;
  uint64_t next_due_ = 0;
  uint64_t script_end_ = 0;
  std::vector<PendingButton> buttons_;
  // Scan codes from the front end that wait for room in the BIOS buffer.
  std::deque<uint8_t> typed_;
  uint64_t last_frame_ = 0;  // machine clock of the last refresh
  FrameCapturer capturer_;
  bool output_failed_ = false;
};

}  // namespace host
