#pragma once
// The host's command line, for its three commands: running the magazine,
// with --play-tune playing a tune on its own, and with --export writing the
// issue out as an archive. Options come first; for
// the magazine the first argument that is not an option (or everything
// after "--") is the program's own command line, so `velmar1 --display=none
// /nosnd` gives the program "/nosnd".
//
// Every option is one row of one table (options.cpp): its spelling, the
// shape of its value, the commands that take it, its text, and how it is
// applied. Parsing, --help and the README's option table all come from it;
// adding an option is adding a row (and its field in Options).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/pc/sound/audio_output.h"
#include "host/pc/terminal/terminal_caps.h"
#include "pc/clock.h"

namespace host {

enum class Display { kAuto, kTerminal, kWindow, kNone };

struct Options {
  // The magazine.
  Display display = Display::kAuto;
  Charset charset = Charset::kAuto;  // the terminal's characters; kAuto: the locale's
  std::optional<pc::TimeMode> time;  // unset: see time_mode()
  std::optional<std::string> keys;   // the key script's text
  std::string snap_at_exit;
  std::string dos_dir;              // empty: a private directory made for the run
  uint32_t start_time = 12 * 3600;  // seconds after midnight, virtual time
  uint32_t heap_bytes = 0;          // 0: the run-time's default; smaller heaps for tests
  bool help = false;
  bool version = false;
  std::vector<std::string> program_args;
  // Sound, for both commands.
  AudioOptions::Device audio = AudioOptions::Device::kAuto;
  std::string wav_path;
  std::string vgm_path;
  bool verbose = false;
  // --play-tune.
  bool play_tune = false;
  std::string tune_file;  // empty: the stored tune
  std::optional<double> seconds;
  bool one_loop = false;  // stop once the order list has played through (the archive's tune)
  // --export.
  std::string export_dir;  // empty: no export
  bool force = false;      // an export replaces a folder that holds something

  // Files are written rather than sound played.
  bool renders() const { return !wav_path.empty() || !vgm_path.empty(); }
  // Unless --time says: the magazine runs in virtual time without a display,
  // the tune when it renders to files; else in real time.
  pc::TimeMode time_mode() const;
  // Tune time to play, in seconds: --seconds, else 60 in virtual time;
  // unset: until a key.
  std::optional<double> duration() const;
  // The sound sinks these options ask for.
  AudioOptions audio_options() const;
};

struct ParsedOptions {
  Options options;
  std::string error;  // non-empty: a usage error (exit status 2)
};

// The commands an option goes with (bits of OptionRow::commands).
enum CommandBits : unsigned { kMagazine = 1, kTune = 2, kBoth = kMagazine | kTune, kExport = 4 };

struct OptionRow {
  std::string_view name{};        // the spelling after "--"
  std::string_view value{};       // the value's shape ("FILE", "real|virtual"); empty: a switch
  bool value_optional = false;    // --name alone is allowed too (--play-tune[=FILE])
  char short_name = 0;            // also spelt -x (0: no short spelling)
  unsigned commands = kMagazine;  // CommandBits
  std::string_view section{};     // its heading in --help
  std::string_view text{};        // what it does, for --help and the README
  // Applies the value (empty for a switch or an omitted optional value);
  // returns an error message, or empty.
  std::string (*apply)(Options& options, const std::string& value) = nullptr;
};

// The host's options, in the order --help lists them.
std::span<const OptionRow> option_table();

// Parses the host's arguments against `table`: the tune player's options
// when --play-tune is among them (before any "--"), the export's when
// --export is, else the magazine's.
ParsedOptions parse_options(const std::vector<std::string>& args,
                            std::span<const OptionRow> table = option_table());
std::string usage_text();
// The README's option table (Markdown), made from the same rows.
std::string options_markdown();

}  // namespace host
