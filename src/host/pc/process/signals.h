#pragma once
// The host's signal handling, for every front end.
//
//   SIGTERM, SIGHUP   a host stop: the session ends the run with 128 + the
//                     signal, through the program's normal way out
//   SIGINT            Ctrl-Break to the program (with the terminal in raw
//                     mode only another process sends it)
//   SIGWINCH          the terminal changed size
//   SIGTSTP           the terminal is given back (the undo stack's terminal
//                     entries), then the process stops; on SIGCONT the front
//                     end takes the terminal over again and redraws
//   any other signal whose default action ends the process (SIGQUIT, SIGUSR1,
//   SIGPIPE, SIGALRM, SIGSEGV, ...): the open sound files are finished
//   (unfinished_files.h), the whole undo stack runs, then the signal's
//   previous action, so the process ends with its usual status
//
// Handlers only set flags, run the undo stack and write one byte to a pipe
// that wakes a waiting front end (and one to the thread that ends a run
// whose stop goes unheeded, end_unheeded_stops). A signal the parent left ignored (nohup's
// SIGHUP, say) stays ignored.

#include <chrono>

namespace host::signals {

// Installs the handlers (once per process; later calls do nothing).
void install();

// The stop signal that arrived (SIGTERM or SIGHUP), or 0.
int stop_signal();
// The exit status of a run that stop ends (exit_status::stopped_by), or 0.
int stop_status();
// Each true once per arrival of its signal.
bool take_break();
bool take_resized();
bool take_continued();

// From now on, a stop (and, when `on_break`, SIGINT) that the run has not
// acted on within `grace` ends the process there: a run held in a write to
// a reader that takes nothing (a stalled FIFO or pipe) or in a call to a
// display that no longer answers (a stopped X server) cannot see the
// signal. The undo stack runs, a line on standard error says why, and the
// process exits with 128 + the signal. Once per process; later calls do
// nothing.
void end_unheeded_stops(std::chrono::milliseconds grace, bool on_break);
// The grace the host's runs give a stop.
inline constexpr std::chrono::milliseconds kStopGrace{2000};

// Readable when a flag has been set; drain() empties it.
int wake_fd();
void drain();

// Sleeps until `deadline` (at most a day), a signal, or until `fd` (unless
// -1) is readable; true when `fd` is readable. A deadline already past only
// looks. The wake-ups of signals are taken; their flags stay set.
bool sleep_until(std::chrono::steady_clock::time_point deadline, int fd = -1);

}  // namespace host::signals
