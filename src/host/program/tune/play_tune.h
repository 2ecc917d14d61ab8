#pragma once
// --play-tune[=FILE]: plays a RAD module (the stored tune ADLIBRAD when FILE
// is omitted) without the magazine, through the music module's own
// sequencer, 50 Hz timer drive and the virtual PC's OPL2, showing the order
// position and line on standard error as it goes.
//
// Its options (--seconds, --wav, --vgm, --time, --audio, --verbose) are
// rows of the host's option table (options.h). In real time playing also
// ends on Enter (any input on standard input) or Ctrl-C. It is one run of a
// program (program_run.h) like the magazine's: SIGTERM and SIGHUP end it
// with 128 + the signal, the sound files finished. Exit status
// (exit_status.h): 0 played; 1 the module was rejected or could not be read
// (the reason on standard error); 2 a usage error; 74 an output lost.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/pc/sound/audio_output.h"
#include "host/program/options.h"
#include "pc/machine.h"
#include "pc/opl2.h"

namespace host {

// Where the chip's output goes while the tune plays.
struct TuneSink {
  pc::Opl2Listener* listener = nullptr;
  bool synthesize = false;  // the listener takes samples, not only writes
  // Takes the tune's loop for its VGM log: the start of each entry of the
  // order list as the tune first plays it, and the one it goes back to.
  AudioOutput* loops = nullptr;
};

// Plays `module` on a machine whose program has not been started yet and
// returns the exit status (0 played, 1 rejected). `progress` receives the
// order position and line as the tune goes (nullptr: nothing shown);
// `name` names the module in messages.
int play_tune(pc::Machine& m, const std::vector<uint8_t>& module, const std::string& name,
              const Options& options, TuneSink sink, std::FILE* progress);
// The same into the sound sinks of `audio`, which are closed at the end
// (74 when one could not be written).
int play_tune(pc::Machine& m, const std::vector<uint8_t>& module, const std::string& name,
              const Options& options, AudioOutput& audio, std::FILE* progress);

// The whole --play-tune command, with the options parsed from the host's
// command line.
int play_tune_main(const Options& options);

}  // namespace host
