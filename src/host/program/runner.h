#pragma once
// Runs the magazine once on a virtual PC with a front end: the whole life
// of the process between option parsing and exit.

#include <memory>
#include <string>
#include <vector>

#include "host/pc/session/frontend.h"
#include "host/pc/session/session.h"
#include "host/pc/sound/audio_output.h"
#include "host/program/options.h"
#include "pc/machine.h"

namespace host {

// The front end the options ask for; nullptr with `error` set when it
// cannot be had (the caller exits with status 2).
std::unique_ptr<Frontend> make_frontend(const Options& options, std::string& error);

pc::MachineConfig machine_config(const Options& options);

// Opens the sound sinks the options ask for, with the host's sound device
// when this build has one; an error message (a file that cannot be made),
// or empty.
std::string open_audio(AudioOutput& audio, const Options& options);
// The same with the sinks given (their tags set by the caller).
std::string open_audio(AudioOutput& audio, const AudioOptions& sinks);

// Runs the program to its end on `m` and returns the exit status: the
// program's exit code, or the host's (exit_status.h: 124 when the key
// script ran out; 74 when an output file could not be written, after the
// program has run to its end; 2 when the DOS drive cannot be made; 128 +
// the signal of a stop). The DOS drive is made
// for the run (options.dos_dir, else a private directory) and removed at
// its end.
// `audio`, when given, receives the FM chip's output for the whole run and
// is closed at its end.
// `more_script`, when given, extends the key script as it runs out.
int run_program(pc::Machine& m, Frontend& frontend, const Options& options,
                AudioOutput* audio = nullptr, Session::ScriptSource more_script = nullptr);

// main(): parses the command line and runs.
int host_main(const std::vector<std::string>& args);

}  // namespace host
