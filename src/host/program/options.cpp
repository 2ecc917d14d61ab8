#include "host/program/options.h"

#include <array>
#include <cstdlib>
#include <sstream>
#include <utility>

#include "host/base/files/input_file.h"
#include "host/pc/process/exit_status.h"
#include "host/program/tune/sound_tags.h"
#include "music/adlibrad_data.h"

namespace host {

namespace {

constexpr double kDefaultVirtualSeconds = 60;
constexpr size_t kHelpIndent = 29;  // where an option's text starts in --help
constexpr size_t kHelpWidth = 79;

bool parse_clock_time(const std::string& s, uint32_t& seconds) {
  unsigned h, m, sec;
  char c1, c2, extra;
  std::istringstream in(s);
  if (!(in >> h >> c1 >> m >> c2 >> sec) || c1 != ':' || c2 != ':' || (in >> extra)) return false;
  if (h > 23 || m > 59 || sec > 59) return false;
  seconds = h * 3600 + m * 60 + sec;
  return true;
}

bool parse_seconds(const std::string& text, double& out) {
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return !text.empty() && end && *end == 0 && out > 0 && out < 1e7;
}

// A key script is typed text; anything near this size is not one.
constexpr size_t kMaxKeyScriptBytes = 16u << 20;

std::string apply_time(Options& o, const std::string& v) {
  if (v == "real")
    o.time = pc::TimeMode::kReal;
  else if (v == "virtual")
    o.time = pc::TimeMode::kVirtual;
  else
    return "--time must be real or virtual";
  return {};
}

std::string apply_audio(Options& o, const std::string& v) {
  if (v == "auto")
    o.audio = AudioOptions::Device::kAuto;
  else if (v == "device")
    o.audio = AudioOptions::Device::kDevice;
  else if (v == "none")
    o.audio = AudioOptions::Device::kNone;
  else
    return "--audio must be auto, device or none";
  return {};
}

std::string apply_display(Options& o, const std::string& v) {
  if (v == "auto")
    o.display = Display::kAuto;
  else if (v == "terminal")
    o.display = Display::kTerminal;
  else if (v == "window")
    o.display = Display::kWindow;
  else if (v == "none")
    o.display = Display::kNone;
  else
    return "--display must be auto, terminal, window or none";
  return {};
}

std::string apply_charset(Options& o, const std::string& v) {
  if (v == "auto")
    o.charset = Charset::kAuto;
  else if (v == "utf8")
    o.charset = Charset::kUtf8;
  else if (v == "ascii")
    o.charset = Charset::kAscii;
  else if (v == "cp437")
    o.charset = Charset::kCp437;
  else
    return "--charset must be auto, utf8, ascii or cp437";
  return {};
}

// A file name that must not be empty, into `field`.
template <std::string Options::*field>
std::string apply_file(Options& o, const std::string& v) {
  if (v.empty()) return "needs a file name";
  o.*field = v;
  return {};
}

template <bool Options::*field>
std::string apply_switch(Options& o, const std::string&) {
  o.*field = true;
  return {};
}

constexpr std::string_view kDisplayAndTime = "Display and time";
constexpr std::string_view kSound = "Sound";
constexpr std::string_view kTuneSection = "The tune on its own";
constexpr std::string_view kArchive = "The issue as an archive";
constexpr std::string_view kScripted = "Scripted runs";
constexpr std::string_view kOther = "Other";

// clang-format off
const std::array kOptions{
  OptionRow{.name = "display", .value = "auto|terminal|window|none", .section = kDisplayAndTime,
    .text = "where to show the PC; none is headless (default auto)", .apply = apply_display},
  OptionRow{.name = "charset", .value = "auto|utf8|ascii|cp437", .section = kDisplayAndTime,
    .text = "the terminal's characters: cp437 sends code page 437 bytes and ANSI colour as BBS "
            "terminals expect, ascii draws boxes from ASCII and the DEC line-drawing set (default "
            "auto: from the locale)", .apply = apply_charset},
  OptionRow{.name = "time", .value = "real|virtual", .commands = kBoth, .section = kDisplayAndTime,
    .text = "virtual time moves only when the program waits (default: virtual with --display=none "
            "or when --play-tune writes files, else real)", .apply = apply_time},
  OptionRow{.name = "start-time", .value = "HH:MM:SS", .section = kDisplayAndTime,
    .text = "time of day at start in virtual time (default 12:00:00)",
    .apply = [](Options& o, const std::string& v) -> std::string {
      return parse_clock_time(v, o.start_time) ? "" : "--start-time must be HH:MM:SS";
    }},
  OptionRow{.name = "audio", .value = "auto|device|none", .commands = kBoth, .section = kSound,
    .text = "the sound device; without one the run goes on silently (default auto)",
    .apply = apply_audio},
  OptionRow{.name = "wav", .value = "FILE", .commands = kBoth, .section = kSound,
    .text = "also write the FM chip's output as a WAV file (- for standard output, as a stream)",
    .apply = apply_file<&Options::wav_path>},
  OptionRow{.name = "vgm", .value = "FILE", .commands = kBoth, .section = kSound,
    .text = "also log the FM chip's writes as a VGM file (- for standard output, written at the end)",
    .apply = apply_file<&Options::vgm_path>},
  OptionRow{.name = "play-tune", .value = "FILE", .value_optional = true, .commands = kTune,
    .section = kTuneSection,
    .text = "play a RAD module (the stored tune without FILE) instead of the magazine, showing the "
            "order position and line",
    .apply = [](Options& o, const std::string& v) -> std::string {
      o.play_tune = true;
      o.tune_file = v;
      return {};
    }},
  OptionRow{.name = "seconds", .value = "N", .commands = kTune, .section = kTuneSection,
    .text = "stop the tune after N seconds of tune time (default 60 in virtual time, else until Enter)",
    .apply = [](Options& o, const std::string& v) -> std::string {
      double s = 0;
      if (!parse_seconds(v, s)) return "--seconds needs a positive number of seconds";
      o.seconds = s;
      return {};
    }},
  OptionRow{.name = "export", .value = "DIR", .commands = kExport, .section = kArchive,
    .text = "write the whole issue into DIR instead of running it: every item as text, ANSI art "
            "and a picture, an HTML edition, the pages, the tune and the font; DIR must be new or "
            "empty (or, with --force, an earlier export)",
    .apply = [](Options& o, const std::string& v) -> std::string {
      if (v.empty()) return "needs a folder";
      o.export_dir = v;
      return {};
    }},
  OptionRow{.name = "force", .commands = kExport, .section = kArchive,
    .text = "with --export: replace DIR when it is an earlier export (every file in it named by "
            "its velmar-export-manifest.txt); anything else is refused",
    .apply = apply_switch<&Options::force>},
  OptionRow{.name = "keys", .value = "SCRIPT", .section = kScripted, .text = "a key script (below)",
    .apply = [](Options& o, const std::string& v) -> std::string {
      o.keys = v;
      return {};
    }},
  OptionRow{.name = "keys-file", .value = "FILE", .section = kScripted, .text = "the key script from a file",
    .apply = [](Options& o, const std::string& v) -> std::string {
      std::vector<uint8_t> bytes;
      const std::string why = read_input_file(v, kMaxKeyScriptBytes, bytes);
      if (!why.empty()) return "--keys-file: cannot read key script file '" + v + "': " + why;
      o.keys = std::string(bytes.begin(), bytes.end());
      return {};
    }},
  OptionRow{.name = "snap-at-exit", .value = "FILE", .section = kScripted,
    .text = "write the text page (4000 bytes) as the program left it",
    .apply = apply_file<&Options::snap_at_exit>},
  OptionRow{.name = "dos-dir", .value = "DIR", .section = kOther,
    .text = "run the DOS drive (where the spool file goes) in DIR, which must exist; one run at a "
            "time: another waits up to 5 seconds for it, then ends with status 2; the program's "
            "normal end deletes the spool file DV-MAG.TMP there, also one that was there before, "
            "and the run removes the other files it made, nothing else (default: a private "
            "directory made for the run and removed at its end)",
    .apply = [](Options& o, const std::string& v) -> std::string {
      if (v.empty()) return "needs a directory";
      o.dos_dir = v;
      return {};
    }},
  OptionRow{.name = "heap-bytes", .value = "N", .section = kOther,
    .text = "a smaller heap for the program, 64 to 524288 bytes (to test running out)",
    .apply = [](Options& o, const std::string& v) -> std::string {
      char* end = nullptr;
      const unsigned long n = std::strtoul(v.c_str(), &end, 10);
      if (v.empty() || *end != '\0' || n < 64 || n > 0x80000) {
        return "--heap-bytes must be a number of bytes from 64 to 524288";
      }
      o.heap_bytes = uint32_t(n);
      return {};
    }},
  OptionRow{.name = "verbose", .commands = kBoth, .section = kOther,
    .text = "report what the host does on standard error", .apply = apply_switch<&Options::verbose>},
  OptionRow{.name = "help", .short_name = 'h', .section = kOther, .text = "list the options and exit",
    .apply = apply_switch<&Options::help>},
  OptionRow{.name = "version", .section = kOther, .text = "show the version and exit",
    .apply = apply_switch<&Options::version>},
};
// clang-format on

constexpr std::string_view kUsageHead =
    R"(Usage: velmar1 [OPTIONS] [--] [PROGRAM ARGUMENTS]
       velmar1 --play-tune[=FILE] [OPTIONS]
       velmar1 --export=DIR [--force]
VELMaR 'ZiNE, August 96, Vol 1, on a virtual PC. Program arguments go to the
magazine itself: /NOSND starts it without music.
)";

// The end of --help. The statuses in braces are the host's own
// (exit_status.h), put in by usage_tail.
constexpr std::string_view kUsageTail =
    R"(
Key script: tokens separated by white space. A character types its key
(<lt> types "<"); named keys: <Esc> <Enter> <Space> <Tab> <Backspace> <Up>
<Down> <Left> <Right> <PgUp> <PgDn> <Home> <End> <Ins> <Del> <F1>..<F12>
<Ctrl-Break>. <wait S> lets S seconds pass; <snap FILE> writes the text page;
<dac FILE> the 256 DAC registers; <info FILE> mode, cursor and font height as
JSON; <mouse DX DY> moves the mouse by cells; <click left|right> clicks.
Exit status: the program's exit code; {usage} for a usage error, a display or
terminal that cannot be used, or a DOS drive that cannot be made or is in use
by another run; {output} when an output (--wav, --vgm, --snap-at-exit, a snapshot of
the script, the help text) could not be written, after the program has run to
its end; {script} when the key script ended while the program waited for input.
With --play-tune: 0 played, {not played} the module was refused or could not be
read, {usage} a usage error, {output} an output lost.
With --export: 0 written, {usage} DIR refused (it holds files and is not an
earlier export, or --force is not given; it is the home or the current folder or
above one, holds $TMPDIR, is or holds a mount point, is not a folder, or is a
symbolic link), {output} the folder could not be written whole (nothing of it is
left), {left over} written, but a folder an earlier export left beside DIR could
not be removed whole (it is named; the next export tries again), 128 + the
signal when stopped.
)";

std::string usage_tail() {
  const std::pair<std::string_view, int> statuses[] = {
      {"{usage}", exit_status::kUsage},        {"{output}", exit_status::kOutputFailed},
      {"{script}", exit_status::kScriptEnded}, {"{not played}", exit_status::kTuneNotPlayed},
      {"{left over}", exit_status::kLeftOver},
  };
  std::string text(kUsageTail);
  for (const auto& [name, status] : statuses) {
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at)) {
      text.replace(at, name.size(), std::to_string(status));
    }
  }
  return text;
}

// "--name=VALUE", "--name[=VALUE]" or "--name", with "-x, " before it when
// the option has a short spelling.
std::string spelling(const OptionRow& row) {
  std::string s;
  if (row.short_name) s += std::string("-") + row.short_name + ", ";
  s += "--" + std::string(row.name);
  if (!row.value.empty()) {
    s += row.value_optional ? "[=" + std::string(row.value) + "]" : "=" + std::string(row.value);
  }
  return s;
}

// One option's entry in --help: its spelling, then its text in lines of at
// most kHelpWidth columns, the text starting at kHelpIndent (after two
// spaces when the spelling reaches past it).
std::string help_entry(const OptionRow& row) {
  std::string line = "  " + spelling(row);
  line += line.size() + 2 <= kHelpIndent ? std::string(kHelpIndent - line.size(), ' ') : "  ";
  std::string out;
  bool line_has_text = false;
  std::istringstream words{std::string(row.text)};
  for (std::string word; words >> word;) {
    if (line_has_text && line.size() + 1 + word.size() > kHelpWidth) {
      out += line + "\n";
      line = std::string(kHelpIndent, ' ');
      line_has_text = false;
    }
    if (line_has_text) line += ' ';
    line += word;
    line_has_text = true;
  }
  return out + line + "\n";
}

const OptionRow* find_row(std::span<const OptionRow> table, std::string_view name) {
  for (const OptionRow& row : table) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

const OptionRow* find_short(std::span<const OptionRow> table, char c, unsigned command) {
  for (const OptionRow& row : table) {
    if (row.short_name == c && (row.commands & command)) return &row;
  }
  return nullptr;
}

// The command the arguments ask for: --play-tune, else --export (before
// any "--"), else the magazine.
unsigned command_of(const std::vector<std::string>& args) {
  unsigned command = kMagazine;
  for (const std::string& a : args) {
    if (a == "--") break;
    if (a == "--play-tune" || a.rfind("--play-tune=", 0) == 0) return kTune;
    if (a == "--export" || a.rfind("--export=", 0) == 0) command = kExport;
  }
  return command;
}

std::string command_name(unsigned command) { return command == kTune ? "--play-tune" : "--export"; }

// One option of `command`: "--name", "--name=value", or "-x" for a row
// with a short spelling. Returns an error, or empty.
std::string apply_one(std::span<const OptionRow> table, unsigned command, const std::string& arg,
                      Options& o) {
  const OptionRow* row = nullptr;
  std::string name, value;
  bool has_value = false;
  if (arg.size() == 2 && arg[0] == '-' && arg[1] != '-') {
    row = find_short(table, arg[1], command);
    name = row ? std::string(row->name) : arg.substr(1);
  } else {
    const size_t eq = arg.find('=');
    name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
    has_value = eq != std::string::npos;
    if (has_value) value = arg.substr(eq + 1);
    row = find_row(table, name);
  }
  if (!row) return "unknown option " + arg;
  if (!(row->commands & command)) {
    if (command != kMagazine) return "--" + name + " does not go with " + command_name(command);
    return "--" + name + " goes with " + command_name(row->commands & kTune ? kTune : kExport) +
           " only";
  }
  if (row->value.empty() && has_value) return "--" + name + " takes no value";
  if (!row->value.empty() && !has_value && !row->value_optional) {
    return "--" + name + " needs a value: --" + name + "=" + std::string(row->value);
  }
  std::string error = row->apply(o, value);
  // A message of its own names the option; a bare one ("needs a file name")
  // gets the option's name in front.
  if (!error.empty() && error.rfind("--", 0) != 0) error = "--" + name + " " + error;
  return error;
}

bool is_option(std::span<const OptionRow> table, unsigned command, const std::string& arg) {
  if (arg.rfind("--", 0) == 0) return true;
  return arg.size() == 2 && arg[0] == '-' && find_short(table, arg[1], command);
}

}  // namespace

std::span<const OptionRow> option_table() { return kOptions; }

pc::TimeMode Options::time_mode() const {
  if (time) return *time;
  const bool virtual_time = play_tune ? renders() : display == Display::kNone;
  return virtual_time ? pc::TimeMode::kVirtual : pc::TimeMode::kReal;
}

std::optional<double> Options::duration() const {
  if (seconds) return seconds;
  if (time_mode() == pc::TimeMode::kVirtual) return kDefaultVirtualSeconds;
  return std::nullopt;
}

AudioOptions Options::audio_options() const {
  AudioOptions a;
  a.device = audio;
  a.wav_path = wav_path;
  a.vgm_path = vgm_path;
  a.real_time = time_mode() == pc::TimeMode::kReal;
  a.verbose = verbose;
  // The stored tune; the tune player tags a module it was given with the
  // module's own name (play_tune.cpp).
  tag_sound_files(a, std::string(music::kStoredTuneName));
  return a;
}

ParsedOptions parse_options(const std::vector<std::string>& args,
                            std::span<const OptionRow> table) {
  ParsedOptions result;
  const unsigned command = command_of(args);
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (command == kMagazine && a == "--") {
      ++i;
      break;
    }
    if (a == "--" || !is_option(table, command, a)) {
      if (command == kMagazine) break;
      result.error = "unexpected argument '" + a + "' with " + command_name(command);
      return result;
    }
    result.error = apply_one(table, command, a, result.options);
    if (!result.error.empty()) return result;
  }
  result.options.program_args.assign(args.begin() + long(i), args.end());
  return result;
}

std::string usage_text() {
  std::string out(kUsageHead);
  std::string_view section;
  for (const OptionRow& row : kOptions) {
    if (row.section != section) {
      section = row.section;
      out += "\n" + std::string(section) + ":\n";
    }
    out += help_entry(row);
  }
  std::string shared;
  for (const OptionRow& row : kOptions) {
    if (row.commands == kBoth) shared += " --" + std::string(row.name);
  }
  out += "\nWith --play-tune these go too:" + shared + ".\n";
  return out + usage_tail();
}

std::string options_markdown() {
  std::string out = "| option | what it does | with `--play-tune` |\n|---|---|---|\n";
  for (const OptionRow& row : kOptions) {
    std::string spelt;
    for (char c : spelling(row)) spelt += c == '|' ? std::string("\\|") : std::string(1, c);
    const char* tune = row.commands == kBoth ? "yes" : row.commands == kTune ? "only" : "";
    out += "| `" + spelt + "` | " + std::string(row.text) + " |" +
           (*tune ? " " + std::string(tune) + " |" : " |") + "\n";
  }
  return out;
}

}  // namespace host
