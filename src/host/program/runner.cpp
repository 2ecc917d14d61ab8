#include "host/program/runner.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "host/base/files/input_file.h"
#include "host/pc/dos/dos_drive.h"
#include "host/pc/input/key_script.h"
#include "host/pc/process/exit_status.h"
#include "host/pc/process/signals.h"
#include "host/pc/session/frame_capture.h"
#include "host/pc/session/headless_frontend.h"
#include "host/pc/session/session.h"
#include "host/pc/sound/audio_output.h"
#include "host/pc/terminal/terminal_frontend.h"
#include "host/program/build_info.h"
#include "host/program/export/issue_export.h"
#include "host/program/program_run.h"
#include "host/program/tune/play_tune.h"
#ifdef VELMAR_HAVE_SDL
#include "host/pc/sdl/audio_device.h"
#include "host/pc/sdl/window_frontend.h"
#endif
#include "rtl/system.h"
#include "shell/velmar1.h"

namespace host {

std::unique_ptr<Frontend> make_frontend(const Options& options, std::string& error) {
  switch (options.display) {
    case Display::kNone:
      return std::make_unique<HeadlessFrontend>();
    case Display::kTerminal:
      return TerminalFrontend::open(error, options.charset);
    case Display::kWindow:
#ifdef VELMAR_HAVE_SDL
      error = WindowFrontend::missing_display();
      if (!error.empty()) return nullptr;
      return WindowFrontend::open(error);
#else
      error = "this velmar1 was built without SDL2, so it has no window; use --display=terminal";
      break;
#endif
    case Display::kAuto:
#ifdef VELMAR_HAVE_SDL
      if (WindowFrontend::display_reachable()) {
        if (auto window = WindowFrontend::open(error)) return window;
      }
#endif
      if (TerminalFrontend::usable()) return TerminalFrontend::open(error, options.charset);
      error =
          "no window can be opened and standard input and output are not a terminal; "
          "use --display=none for a headless run";
      break;
  }
  return nullptr;
}

pc::MachineConfig machine_config(const Options& options) {
  pc::MachineConfig config;
  config.time = options.time_mode();
  config.virtual_start_seconds = options.start_time;
  return config;
}

std::string open_audio(AudioOutput& audio, const AudioOptions& sinks) {
#ifdef VELMAR_HAVE_SDL
  return audio.open(sinks, std::make_unique<SdlAudioDevice>(sinks.verbose));
#else
  return audio.open(sinks);
#endif
}

std::string open_audio(AudioOutput& audio, const Options& options) {
  return open_audio(audio, options.audio_options());
}

namespace {

// The key script of a run: the one given, or an empty one headless. Its
// actions come from script_source_of as they are needed.
std::optional<std::vector<ScriptAction>> script_of(const Options& options) {
  if (!options.keys && options.display != Display::kNone) return std::nullopt;
  return std::vector<ScriptAction>{};
}

// The actions of the given key script, read a few at a time from its text
// (a script of millions of keys takes the memory of its text, not of its
// actions), then those of `more`.
Session::ScriptSource script_source_of(const Options& options, Session::ScriptSource more) {
  if (!options.keys) return more;
  auto reader = std::make_shared<KeyScriptReader>(*options.keys);
  return [reader, more = std::move(more)](const pc::Machine& m) {
    constexpr size_t kBatch = 256;
    std::vector<ScriptAction> next;
    while (next.size() < kBatch) {
      std::optional<ScriptAction> action = reader->next();
      if (!action) break;
      next.push_back(std::move(*action));
    }
    if (next.empty() && more) return more(m);
    return next;
  };
}

}  // namespace

int run_program(pc::Machine& m, Frontend& frontend, const Options& options, AudioOutput* audio,
                Session::ScriptSource more_script) {
  signals::install();
  std::string drive_error;
  std::unique_ptr<DosDrive> drive = DosDrive::open(options.dos_dir, drive_error);
  if (!drive) {
    frontend.finish(capture_frame(m), exit_status::kUsage);
    std::fprintf(stderr, "velmar1: %s\n", drive_error.c_str());
    // A stop that came while the run waited for a shared drive ends it as a stop.
    return signals::stop_signal() != 0 ? signals::stop_status() : exit_status::kUsage;
  }
  drive->attach(m.dos);
  ProgramRun run(m, frontend, script_of(options));
  if (Session::ScriptSource source = script_source_of(options, std::move(more_script)))
    run.session().set_script_source(std::move(source));
  if (audio) run.send_sound_to(*audio);
  rtl::RuntimeConfig runtime;
  if (options.heap_bytes) runtime.heap_bytes = options.heap_bytes;
  const int status = run.run([&] { shell::run_velmar1(m, options.program_args, runtime); });
  drive->remove();
  if (!options.snap_at_exit.empty()) {
    if (std::string e = write_text_snapshot(m, options.snap_at_exit); !e.empty())
      run.add_output_error(e);
  }
  run.set_drive_dir(drive->path());
  const int result = run.finish(status, stderr);
  if (options.verbose) std::fprintf(stderr, "velmar1: exit status %d\n", result);
  return result;
}

// Standard output checked to the end (a full disk, /dev/full, a closed pipe).
int print_checked(const std::string& text) {
  const bool ok =
      std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
  if (ok) return 0;
  std::fprintf(stderr, "velmar1: cannot write to standard output: %s\n", std::strerror(errno));
  return exit_status::kOutputFailed;
}

int host_main(const std::vector<std::string>& args) {
  ParsedOptions parsed = parse_options(args);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "velmar1: %s\nTry 'velmar1 --help'.\n", escaped(parsed.error).c_str());
    return exit_status::kUsage;
  }
  const Options& options = parsed.options;
  if (options.play_tune) return play_tune_main(options);
  if (!options.export_dir.empty()) return export_main(options);
  if (options.help || options.version) {
    std::string text;
    if (options.help) {
      text = usage_text();
#ifdef VELMAR_HAVE_SDL
      text += "\nWindow hot keys:\n" + WindowFrontend::hot_keys_help();
#endif
    } else {
      text = version_text();
    }
    return print_checked(text);
  }
  if (options.keys) {
    KeyScriptReader script(*options.keys);
    while (script.next()) {
    }
    if (!script.error().empty()) {
      std::fprintf(stderr, "velmar1: key script: %s\n", script.error().c_str());  // quotes escaped
      return exit_status::kUsage;
    }
  }
  // Sound first: a sound library may print its own complaints, which must
  // not land on a terminal the front end has taken over.
  AudioOutput audio;
  std::string error = open_audio(audio, options);
  if (!error.empty()) {
    std::fprintf(stderr, "velmar1: %s\n", error.c_str());
    return exit_status::kUsage;
  }
  std::unique_ptr<Frontend> frontend = make_frontend(options, error);
  if (!frontend) {
    std::fprintf(stderr, "velmar1: %s\n", error.c_str());
    return exit_status::kUsage;
  }
  auto machine = std::make_unique<pc::Machine>(machine_config(options));
  signals::end_unheeded_stops(signals::kStopGrace, false);
  return run_program(*machine, *frontend, options, &audio);
}

}  // namespace host
