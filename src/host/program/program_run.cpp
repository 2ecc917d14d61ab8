#include "host/program/program_run.h"

#include <unistd.h>

#include "host/pc/dos/spool_failure.h"
#include "host/pc/process/exit_status.h"
#include "host/pc/session/frame_capture.h"
#include "rtl/system.h"

namespace host {

ProgramRun::ProgramRun(pc::Machine& m, Frontend& frontend,
                       std::optional<std::vector<ScriptAction>> script)
    : m_(m),
      frontend_(frontend),
      scripted_(script.has_value()),
      session_(m, frontend, std::move(script)) {}

ProgramRun::~ProgramRun() {
  try {
    tear_down();
  } catch (...) {
  }
}

void ProgramRun::send_sound_to(AudioOutput& audio) {
  send_sound_to(&audio, audio.wants_sound());
  audio_ = &audio;
}

void ProgramRun::send_sound_to(pc::Opl2Listener* listener, bool synthesize) {
  listener_ = listener;
  synthesize_ = synthesize;
  audio_ = nullptr;
}

int ProgramRun::run(const std::function<void()>& program) {
  running_ = true;
  if (listener_) m_.opl2.set_listener(listener_, synthesize_);
  m_.set_host(&session_);
  m_.dos.set_console_echo([this](std::string_view s) { console_text_ += s; });
  int status = 0;
  ended_by_program_ = true;
  try {
    program();
  } catch (const pc::ProgramEnded& end) {
    status = end.exit_code;
  } catch (const SessionStop& stop) {
    status = stop.status;
    ended_by_program_ = false;
  }
  tear_down();
  return status;
}

// The run-time lets go of the machine first, so that nothing of the
// program runs on while the outputs close.
void ProgramRun::tear_down() {
  if (!running_) return;
  running_ = false;
  rtl::end_program();
  m_.set_host(nullptr);
  m_.dos.set_console_echo(nullptr);
  if (!listener_) return;
  m_.opl2.advance_to(m_.clock.now());  // the sound up to the end
  m_.opl2.set_listener(nullptr, false);
  if (!audio_) return;
  audio_->set_end_position(m_.opl2.sample_pos());
  output_errors_ += audio_->close();
}

void ProgramRun::add_output_error(const std::string& message) { output_errors_ += message + "\n"; }

int ProgramRun::finish(int status, std::FILE* messages) {
  frontend_.finish(capture_frame(m_), status);
  if (messages) tell(status, messages);
  if (ended_by_program_ && !scripted_) frontend_.hold_last_frame(status);
  // The program has ended as it would have; a lost output is the host's own failure.
  const bool lost = !output_errors_.empty() || session_.output_failed();
  return lost ? exit_status::kOutputFailed : status;
}

void ProgramRun::tell(int status, std::FILE* messages) const {
  if (console_in_messages_) std::fputs(console_text_.c_str(), messages);
  std::string drive = drive_dir_;
  if (drive.empty()) {
    char here[4096];
    drive = getcwd(here, sizeof here) ? here : ".";
  }
  if (const std::string why = spool_failure_message(status, m_.dos, drive); !why.empty())
    std::fprintf(messages, "velmar1: %s\n", why.c_str());
  for (size_t at = 0; at < output_errors_.size();) {
    const size_t end = output_errors_.find('\n', at);
    std::fprintf(messages, "velmar1: %s\n", output_errors_.substr(at, end - at).c_str());
    at = end + 1;
  }
}

}  // namespace host
