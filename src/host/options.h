#pragma once
// The host's command line. Options come first; the first argument that is
// not an option (or everything after "--") is the program's own command
// line, so `velmar1 --display=none /nosnd` gives the program "/nosnd".

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pc/clock.h"

namespace host {

enum class Display { kAuto, kTerminal, kWindow, kNone };
enum class AudioChoice { kAuto, kDevice, kNone };

struct Options {
  Display display = Display::kAuto;
  std::optional<pc::TimeMode> time;  // unset: virtual with no display, else real
  std::optional<std::string> keys;   // the key script's text
  std::string snap_at_exit;
  uint32_t start_time = 12 * 3600;   // seconds after midnight, virtual time
  AudioChoice audio = AudioChoice::kAuto;
  std::string wav_path;
  std::string vgm_path;
  std::string dos_dir;      // empty: a private directory made for the run
  uint32_t heap_bytes = 0;  // 0: the run-time's default; smaller heaps for tests
  bool verbose = false;
  bool help = false;
  bool version = false;
  std::vector<std::string> program_args;

  pc::TimeMode time_mode() const {
    if (time) return *time;
    return display == Display::kNone ? pc::TimeMode::kVirtual : pc::TimeMode::kReal;
  }
};

struct ParsedOptions {
  Options options;
  std::string error;  // non-empty: a usage error (exit status 2)
};

ParsedOptions parse_options(const std::vector<std::string>& args);
std::string usage_text();

}  // namespace host
