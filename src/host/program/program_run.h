#pragma once
// One run of a program on a virtual PC, the same for every host: the
// magazine in a terminal, a window or headless, the web edition, and the
// tune player. The run owns the session that drives the machine, connects
// the chip's output, catches what the program says on the console, ends on
// either of the two ways a run ends (the program's own end, or the host's
// stop through the session), gives the machine back (rtl::end_program) and
// closes the sound outputs. A host adds only its front end, which shows and
// feeds the PC, and the program it starts.
//
//   ProgramRun run(machine, frontend, script);
//   run.send_sound_to(audio);
//   const int status = run.run([&] { shell::run_velmar1(machine, args); });
//   ... (the host's own end: the DOS drive, a snapshot)
//   return run.finish(status, stderr);

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/pc/input/key_script.h"
#include "host/pc/session/frontend.h"
#include "host/pc/session/session.h"
#include "host/pc/sound/audio_output.h"
#include "pc/machine.h"

namespace host {

class ProgramRun {
 public:
  // `script` absent: input comes only from the front end.
  ProgramRun(pc::Machine& m, Frontend& frontend,
             std::optional<std::vector<ScriptAction>> script = std::nullopt);
  // Tears down a run that was left by something other than its end.
  ~ProgramRun();
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  Session& session() { return session_; }

  // The chip's output goes to `audio` for the whole run, which is closed at
  // its end (what it could not write counts as a lost output)...
  void send_sound_to(AudioOutput& audio);
  // ...or to a listener of the caller's, which the run only disconnects.
  void send_sound_to(pc::Opl2Listener* listener, bool synthesize);

  // Runs `program`, which starts the program on the machine, until the
  // program ends (pc::ProgramEnded) or the host stops it (SessionStop),
  // then tears the run down. Returns the exit status of that end.
  int run(const std::function<void()>& program);
  // The host stopped the run (SessionStop) rather than the program ending.
  bool stopped_by_host() const { return !ended_by_program_; }

  // An output of the host's own (a snapshot at the end) could not be
  // written: the message names the file.
  void add_output_error(const std::string& message);
  // What the program wrote to DOS handles 1 and 2 (its last words: a
  // run-time error).
  const std::string& console_text() const { return console_text_; }
  // The directory the DOS drive is, named when the spool file failed (by
  // default the process's current directory).
  void set_drive_dir(std::string dir) { drive_dir_ = std::move(dir); }
  // The console text is the host's to show (the web page): finish leaves
  // it out of the messages.
  void keep_console_text() { console_in_messages_ = false; }

  // Shows the end of the run on the front end, and on `messages` (nullptr:
  // nowhere) the console text, why the spool file failed, then each lost
  // output on a line of its own. When the program ended on its own and no
  // key script drove it, the front end then holds its last frame. Returns
  // `status`, or exit_status::kOutputFailed when an output was lost.
  int finish(int status, std::FILE* messages);

 private:
  void tear_down();
  void tell(int status, std::FILE* messages) const;

  pc::Machine& m_;
  Frontend& frontend_;
  bool scripted_;  // a key script drives the run
  Session session_;
  pc::Opl2Listener* listener_ = nullptr;
  bool synthesize_ = false;
  AudioOutput* audio_ = nullptr;  // closed at the end, when the listener is one
  std::string console_text_;
  std::string output_errors_;  // one a line
  std::string drive_dir_;
  bool console_in_messages_ = true;
  bool running_ = false;
  bool ended_by_program_ = false;  // not stopped by the host
};

}  // namespace host
