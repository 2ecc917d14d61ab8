#pragma once
// What the program's sound files say they hold: the tags of a VGM log (GD3)
// and of a WAV file (its INFO list) of the magazine's tune or of a module
// the tune player was given.

#include <cstdint>
#include <span>
#include <string>

#include "host/pc/sound/audio_output.h"

namespace host {

// Tags `sinks` with the tune's name (`track`) and, when given, its author:
// the VGM always, the WAV only when there is an author.
void tag_sound_files(AudioOptions& sinks, const std::string& track, const std::string& author = {});

// The name a RAD module gives itself: the first line of its description
// that holds more than blanks (code page 437 as UTF-8; $01 ends a line,
// $02-$1F stand for that many blanks), trimmed; empty when it has none.
std::string rad_module_name(std::span<const uint8_t> module);

// What the tune player tags a module from `path` with: its own name, else
// the file's name without its folders.
std::string module_track_name(std::span<const uint8_t> module, const std::string& path);

}  // namespace host
