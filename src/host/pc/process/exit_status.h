#pragma once
// The exit statuses the host gives of its own, beside the program's exit
// code (0 a normal end, 10 no spool file, 255 Ctrl-Break, 201 and 203
// run-time errors), which a run passes on unchanged.

namespace host::exit_status {

// --play-tune: the tune was not played (the module was refused or could not
// be read, or a sound file could not be made).
inline constexpr int kTuneNotPlayed = 1;
// A usage error, or a front end, DOS drive or input that cannot be had.
inline constexpr int kUsage = 2;
// A fault of the host or the run-time itself (EX_SOFTWARE), said on
// standard error.
inline constexpr int kInternalError = 70;
// An output (a sound file, a snapshot, standard output) could not be
// written; the program has run to its end.
inline constexpr int kOutputFailed = 74;
// --export: the issue was written, but a folder an earlier export left
// beside DIR (its old DIR, a killed run's folder) could not be removed
// whole; it is named on standard error, and the next export tries again.
inline constexpr int kLeftOver = 75;
// The key script ran out while the program waited for input.
inline constexpr int kScriptEnded = 124;

// A run the host stopped on a signal (SIGTERM, SIGHUP, a hang-up of the
// terminal), as a shell reports a process that signal ended.
constexpr int stopped_by(int signal) { return 128 + signal; }

}  // namespace host::exit_status
