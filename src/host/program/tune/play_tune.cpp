#include "host/program/tune/play_tune.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <string_view>

#include "music/adlib.h"
#include "music/adlibrad_data.h"
#include "music/radplay.h"
#include "music/radtimer.h"
#include "rtl/system.h"

#include "host/base/files/input_file.h"
#include "host/pc/process/exit_status.h"
#include "host/pc/process/signals.h"
#include "host/pc/process/undo_stack.h"
#include "host/pc/session/frontend.h"
#include "host/pc/sound/audio_output.h"
#include "host/pc/terminal/terminal_codes.h"
#include "host/pc/terminal/terminal_frontend.h"
#include "host/program/program_run.h"
#include "host/program/runner.h"
#include "host/program/tune/sound_tags.h"

namespace host {

namespace {

// The one size limit of a module file: the player addresses the module
// within one 64 KiB segment, so nothing longer is read, and a longer file
// is refused as it is read.
constexpr size_t kMaxModuleBytes = 0xFFFF;

bool read_module(const std::string& path, std::vector<uint8_t>& out, std::string& error) {
  const std::string why = read_input_file(path, kMaxModuleBytes, out);
  if (!why.empty()) {
    error = "cannot read the file: " + why;
    return false;
  }
  return true;
}

// --- the host side of the run ------------------------------------------------------

// The tune player's front end: nothing to show. Enter (any input on
// standard input, when it is watched) or Ctrl-C ends the playing; SIGTERM
// and SIGHUP stop the run as they stop the magazine's (signals.h). For the
// archive's round (`break_stops`) Ctrl-C stops the run as they do, so that
// a short round is never taken for a whole one.
class TuneFrontend : public Frontend {
 public:
  TuneFrontend(bool watch_stdin, bool break_stops)
      : watch_stdin_(watch_stdin), break_stops_(break_stops) {}
  // The person asked the tune to end.
  bool ended() const { return ended_; }

  void poll_input(InputSink&) override {
    if (signals::take_break()) (break_stops_ ? broke_ : ended_) = true;
    if (watch_stdin_ && signals::sleep_until({}, STDIN_FILENO)) read_input();
  }
  int stop_status() const override {
    return broke_ ? exit_status::stopped_by(SIGINT) : signals::stop_status();
  }
  void present(const TextFrame&) override {}
  // Sleeps until the deadline, input or a signal.
  void wait(Clock::time_point deadline) override {
    if (signals::sleep_until(deadline, watch_stdin_ ? STDIN_FILENO : -1)) read_input();
  }

 private:
  void read_input() {
    char buffer[256];
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n > 0)
      ended_ = true;
    else
      watch_stdin_ = false;  // end of input: only the clock ends the run
  }

  bool watch_stdin_;
  bool break_stops_;
  bool ended_ = false;
  bool broke_ = false;
};

// Shows each line as it starts: on a terminal one status line rewritten in
// place, otherwise one line of text per order entry. The terminal's line
// goes through a non-blocking descriptor of its own: a terminal that takes
// nothing (a stalled ssh session) gets fewer lines, and the tune plays on.
class Progress {
 public:
  explicit Progress(std::FILE* out) : out_(out), tty_(out && isatty(fileno(out))) {
    if (tty_) tty_fd_ = open_terminal_nonblocking(fileno(out));
  }
  ~Progress() {
    if (tty_fd_ >= 0) ::close(tty_fd_);
  }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Called after every tick. The position before a line tick is the line
  // that tick plays, so a line is shown once the position has moved on.
  void update(const pc::Machine& m, uint64_t start) {
    const music::TunePosition now = music::tune_position();
    if (!out_ || (started_ && now.order == at_.order && now.line == at_.line)) return;
    if (started_) show(m, start);
    started_ = true;
    at_ = now;
  }
  void finish() {
    if (!out_ || !tty_ || !shown_any_) return;
    if (tty_fd_ < 0) {
      std::fputc('\n', out_);
      return;
    }
    unsent_ += '\n';
    undo::write_fully(tty_fd_, unsent_);  // waits a moment at most
  }

 private:
  void show(const pc::Machine& m, uint64_t start) {
    const double t = pc::Clock::to_seconds(m.clock.now() - start);
    const bool new_order = !shown_any_ || at_.order != shown_order_;
    if (tty_ || new_order) {
      char line[160];
      const int n =
          std::snprintf(line, sizeof line, "%sorder %2u/%u  pattern %2u  line %2u  %3d:%04.1f%s",
                        tty_ ? "\r" : "", unsigned(at_.order), unsigned(at_.orders),
                        unsigned(at_.pattern), unsigned(at_.line), int(t) / 60,
                        t - 60 * (int(t) / 60), tty_ ? ansi::kEraseLineRight.data() : "\n");
      if (tty_fd_ >= 0) {
        send(std::string_view(line, size_t(std::max(0, n))));
      } else {
        std::fputs(line, out_);
        std::fflush(out_);
      }
    }
    shown_any_ = true;
    shown_order_ = at_.order;
  }

  // The rest of the last line first; a new line only once that has gone.
  void send(std::string_view line) {
    if (unsent_.empty()) unsent_ = line;
    while (!unsent_.empty()) {
      const ssize_t n = ::write(tty_fd_, unsent_.data(), unsent_.size());
      if (n > 0) {
        unsent_.erase(0, size_t(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        if (n < 0 && errno != EAGAIN) unsent_.clear();  // the terminal is gone
        return;
      }
    }
  }

  std::FILE* out_;
  bool tty_;
  int tty_fd_ = -1;     // the terminal opened again, non-blocking
  std::string unsent_;  // what the terminal has not taken of the last line
  bool started_ = false;
  bool shown_any_ = false;
  music::TunePosition at_;  // the line last started
  uint16_t shown_order_ = 0;
};

// Where one round of the order list ends: when the position moves back to
// an earlier entry, the line then playing (the last of the round) still
// lasts as long as the line before it did; the round ends just before the
// next line starts. The same rule gives the time each entry of the order
// list starts: just before its first line plays. The sink's VGM log marks
// each entry's first start and loops back to the one the round went to.
class RoundEnd {
 public:
  RoundEnd(uint64_t now, AudioOutput* loops)
      : last_(music::tune_position()), line_start_(now), loops_(loops) {
    started(last_.order, now);
  }
  // After every tick: the time the round ends, or Clock::kNever while it
  // has not gone round yet.
  uint64_t update(uint64_t now) {
    const music::TunePosition at = music::tune_position();
    if (at == last_) return end_;
    const uint64_t next_line = now + (now - line_start_) - 1;
    if (end_ == pc::Clock::kNever && at.order < last_.order) {
      end_ = next_line;
      if (loops_) loops_->loop_to(at.order);
    } else if (end_ == pc::Clock::kNever && at.order != last_.order) {
      started(at.order, next_line);
    }
    last_ = at;
    line_start_ = now;
    return end_;
  }

 private:
  void started(uint16_t order, uint64_t time) {
    if (loops_) loops_->mark_loop_point(order, time / pc::Opl2::kPitTicksPerSample);
  }

  music::TunePosition last_;
  uint64_t line_start_;
  AudioOutput* loops_;
  uint64_t end_ = pc::Clock::kNever;
};

void run_until_done(pc::Machine& m, const Options& options, const TuneFrontend& frontend,
                    AudioOutput* loops, std::FILE* progress) {
  const uint64_t start = m.clock.now();
  const std::optional<double> seconds = options.duration();
  uint64_t deadline =
      seconds ? start + uint64_t(*seconds * pc::Clock::kTicksPerSecond) : pc::Clock::kNever;
  Progress shown(progress);
  shown.update(m, start);
  RoundEnd round(start, loops);
  while (m.clock.now() < deadline && !frontend.ended()) {
    m.idle(pc::IdleReason::kDelay, deadline);
    shown.update(m, start);
    if (!music::tune_playing()) break;  // the tune stopped itself
    const uint64_t round_end = round.update(m.clock.now());
    if (options.one_loop) deadline = std::min(deadline, round_end);
  }
  shown.finish();
  if (!music::tune_playing()) {
    std::fprintf(stderr,
                 "velmar1: the tune stopped: a jump entry of its order list leads nowhere\n");
  }
}

// The tune player as a program: the music module's timer drive and
// sequencer on the module, until the time is up or the person ends it. The
// exit chain then gives interrupt 08h and the timer back.
[[noreturn]] void play(pc::Machine& m, const std::vector<uint8_t>& module, const std::string& name,
                       const Options& options, const TuneFrontend& frontend, AudioOutput* loops,
                       std::FILE* progress) {
  rtl::start_program(m, {});
  const pc::FarPtr at = rtl::stored_block(module.data(), module.size());
  music::StartRADTimer();
  if (music::PlayRADPtr(at, uint16_t(module.size()))) {
    std::fprintf(stderr, "velmar1: %s: rejected: %s\n", escaped(name).c_str(),
                 music::rejection_text());
    rtl::Halt(exit_status::kTuneNotPlayed);
  }
  run_until_done(m, options, frontend, loops, progress);
  music::StopRAD();
  rtl::Halt(0);
}

int play_on(pc::Machine& m, const std::vector<uint8_t>& module, const std::string& name,
            const Options& options, AudioOutput* loops, std::FILE* progress,
            const std::function<void(ProgramRun&)>& connect_sound) {
  TuneFrontend frontend(m.clock.mode() == pc::TimeMode::kReal && isatty(STDIN_FILENO),
                        options.one_loop);
  ProgramRun run(m, frontend);
  connect_sound(run);
  // A log of one round loops back where the round went to.
  AudioOutput* loops_of_round = options.one_loop ? loops : nullptr;
  const int status =
      run.run([&] { play(m, module, name, options, frontend, loops_of_round, progress); });
  return run.finish(status, stderr);
}

}  // namespace

int play_tune(pc::Machine& m, const std::vector<uint8_t>& module, const std::string& name,
              const Options& options, TuneSink sink, std::FILE* progress) {
  return play_on(m, module, name, options, sink.loops, progress,
                 [&](ProgramRun& run) { run.send_sound_to(sink.listener, sink.synthesize); });
}

int play_tune(pc::Machine& m, const std::vector<uint8_t>& module, const std::string& name,
              const Options& options, AudioOutput& audio, std::FILE* progress) {
  return play_on(m, module, name, options, &audio, progress,
                 [&](ProgramRun& run) { run.send_sound_to(audio); });
}

int play_tune_main(const Options& options) {
  std::vector<uint8_t> module(music::ADLIBRAD.begin(), music::ADLIBRAD.end());
  std::string name(music::kStoredTuneName);
  if (!options.tune_file.empty()) {
    std::string error;
    name = options.tune_file;
    if (!read_module(options.tune_file, module, error)) {
      std::fprintf(stderr, "velmar1: %s: %s\n", escaped(name).c_str(), error.c_str());
      return exit_status::kTuneNotPlayed;
    }
  }
  signals::install();
  // Ctrl-C ends the playing as a stop ends the run: neither waits for a
  // reader of the sound that takes nothing.
  signals::end_unheeded_stops(signals::kStopGrace, true);
  AudioOptions sinks = options.audio_options();
  if (!options.tune_file.empty())
    tag_sound_files(sinks, module_track_name(module, options.tune_file));
  AudioOutput audio;
  if (const std::string error = open_audio(audio, sinks); !error.empty()) {
    std::fprintf(stderr, "velmar1: %s\n", error.c_str());
    return exit_status::kTuneNotPlayed;
  }
  pc::MachineConfig config;
  config.time = options.time_mode();
  pc::Machine m(config);
  return play_tune(m, module, name, options, audio, stderr);
}

}  // namespace host
