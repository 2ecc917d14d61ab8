#include "host/pc/session/session.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "host/base/formats/png_writer.h"
#include "host/base/picture/vga_renderer.h"
#include "host/pc/input/pc_keys.h"
#include "host/pc/process/exit_status.h"
#include "host/pc/session/frame_capture.h"
#include "pc/bios_data.h"
#include "pc/keyboard_controller.h"
#include "pc/mouse.h"

namespace host {

namespace {
// About 60 frames a second, in the machine's clock ticks.
const uint64_t kFrameInterval = pc::Clock::from_ms(16);
constexpr int kUnitsPerCell = pc::Mouse::kUnitsPerCell;
// The host's pictures know no machine, so they count the driver's units on
// their own.
static_assert(kDriverUnitsPerCell == kUnitsPerCell);

}  // namespace

Session::Session(pc::Machine& m, Frontend& frontend,
                 std::optional<std::vector<ScriptAction>> script)
    : m_(m), frontend_(frontend), script_(std::move(script)) {}

void Session::check_stop() const {
  if (const int status = frontend_.stop_status()) throw SessionStop{status};
}

void Session::refresh_frontend(bool force, uint64_t now) {
  if (!force && now >= last_frame_ && now - last_frame_ < kFrameInterval) return;
  last_frame_ = now;
  frontend_.poll_input(*this);
  check_stop();
  if (!force && frontend_.shown_only_at_waits()) return;
  if (frontend_.shows_frames()) frontend_.present(capturer_.capture(m_));
}

void Session::present_now() { frontend_.present(capturer_.capture(m_)); }

void Session::on_service(pc::Machine& m) {
  // Every port access comes here: the clock is read once (in real time each
  // reading asks the host).
  const uint64_t now = m.clock.now();
  release_due_buttons(now);
  if (m.clock.mode() == pc::TimeMode::kReal) refresh_frontend(false, now);
  hand_over_typed(now);
}

void Session::on_idle(pc::Machine& m, pc::IdleReason reason) {
  const uint64_t now = m.clock.now();
  release_due_buttons(now);
  refresh_frontend(m.clock.mode() == pc::TimeMode::kReal, now);
  hand_over_typed(now);
  if (reason == pc::IdleReason::kInput && script_ && keyboard_empty()) run_script_step();
}

bool Session::keyboard_empty() const {
  return pc::bda::key_buffer_empty(m_.memory) && m_.keyboard.idle() && typed_.empty() &&
         buttons_.empty();
}

// Typed codes into the keyboard controller while each make code (below
// 80h: a key that may give the BIOS an entry) has room in the BIOS buffer;
// the break codes and E0h prefixes between them need none. Only when the
// controller has passed on all it had, so the room counted is real.
void Session::hand_over_typed(uint64_t now) {
  if (typed_.empty() || !m_.keyboard.idle()) return;
  int room = pc::bda::key_buffer_room(m_.memory);
  while (!typed_.empty()) {
    const uint8_t code = typed_.front();
    if (code < 0x80) {
      if (room == 0) return;
      --room;
    }
    m_.keyboard.queue(code, now);
    typed_.pop_front();
  }
}

void Session::run_script_step() {
  const uint64_t now = m_.clock.now();
  if (next_action_ == script_->size() && source_) {
    if (now < next_due_ || now < script_end_) return;
    // The actions done are let go: a long script holds only its next few.
    script_->clear();
    next_action_ = 0;
    for (ScriptAction& a : source_(m_)) script_->push_back(std::move(a));
  }
  if (next_action_ == script_->size()) {
    if (now < script_end_) return;
    std::fputs("key script ended\n", stderr);
    throw SessionStop{exit_status::kScriptEnded};
  }
  if (now < next_due_) return;
  const ScriptAction& action = (*script_)[next_action_++];
  next_due_ = now + pc::Clock::from_ms(kTokenGapMs);
  act(action, now);
}

void Session::act(const ScriptAction& action, uint64_t now) {
  std::visit(
      ActionVisitor{
          [&](const KeyStroke& k) {
            for (uint8_t b : k.press) m_.keyboard.queue(b, now);
            const uint64_t up = now + pc::Clock::from_ms(kKeyHoldMs);
            for (uint8_t b : k.release) m_.keyboard.queue(b, up);
          },
          [&](const WaitAction& w) {
            next_due_ = now + pc::Clock::from_ms(w.seconds * 1000.0);
            script_end_ = next_due_;
          },
          [&](const SnapAction& s) {
            std::string error;
            switch (s.kind) {
              case SnapAction::Kind::kText:
                error = write_text_snapshot(m_, s.path);
                break;
              case SnapAction::Kind::kDac:
                error = write_dac_snapshot(m_, s.path);
                break;
              case SnapAction::Kind::kInfo:
                error = write_info_snapshot(m_, s.path);
                break;
              case SnapAction::Kind::kShot:
                write_png(s.path, render_frame(capture_frame(m_)), error);
                break;
            }
            if (!error.empty()) {
              std::fprintf(stderr, "velmar1: %s\n", error.c_str());
              output_failed_ = true;
            }
          },
          [&](const MouseMove& mv) { m_.mouse.move(mv.dx * kUnitsPerCell, mv.dy * kUnitsPerCell); },
          [&](const MouseClick& c) {
            m_.mouse.set_button(c.button, true);
            buttons_.push_back({now + pc::Clock::from_ms(kKeyHoldMs), c.button});
          },
      },
      action);
}

void Session::release_due_buttons(uint64_t now) {
  for (auto it = buttons_.begin(); it != buttons_.end();) {
    if (it->at <= now) {
      m_.mouse.set_button(it->button, false);
      it = buttons_.erase(it);
    } else {
      ++it;
    }
  }
}

uint64_t Session::next_event(const pc::Machine& m) const {
  uint64_t next = pc::Clock::kNever;
  for (const PendingButton& b : buttons_) next = std::min(next, b.at);
  if (script_) {
    // Only times still ahead count: a due token waits for the program, not the clock.
    const uint64_t due = next_action_ < script_->size() ? next_due_ : script_end_;
    if (due > m.clock.now()) next = std::min(next, due);
  }
  return next;
}

void Session::wait_until(pc::Machine& m, uint64_t t, pc::IdleReason reason) {
  auto deadline = m.clock.host_time_of(t);
  deadline = std::min(deadline, frontend_.next_deadline());
  // A pending button release or key-script step is a deadline of the
  // host's own, which must not be slept past.
  if (reason == pc::IdleReason::kInput && next_event(m) > t)
    frontend_.wait_for_input(deadline);
  else
    frontend_.wait(deadline);
}

void Session::scan_codes(std::span<const uint8_t> bytes) {
  typed_.insert(typed_.end(), bytes.begin(), bytes.end());
  hand_over_typed(m_.clock.now());
}

size_t Session::queued_scan_codes() const { return typed_.size() + m_.keyboard.queued(); }

void Session::mouse_motion(int dx, int dy) { m_.mouse.move(dx, dy); }
void Session::mouse_button(int button, bool down) { m_.mouse.set_button(button, down); }
// A Left Shift press and release first: the saver, when it shows, takes
// that as its waking key, so the break itself always reaches the program;
// without the saver a Shift on its own does nothing.
// Straight to the controller, past keys that wait for room: Ctrl-Break
// empties the BIOS buffer anyway.
void Session::request_break() {
  const uint64_t now = m_.clock.now();
  for (uint8_t b : {scan::kLeftShift, uint8_t(scan::kLeftShift | scan::kBreakBit)})
    m_.keyboard.queue(b, now);
  for (uint8_t b : ctrl_break()) m_.keyboard.queue(b, now);
}

}  // namespace host
