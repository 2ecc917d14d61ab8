#include "host/options.h"

#include <cstdlib>
#include <sstream>

#include "host/input_file.h"

namespace host {

namespace {

bool parse_clock_time(const std::string& s, uint32_t& seconds) {
  unsigned h, m, sec;
  char c1, c2, extra;
  std::istringstream in(s);
  if (!(in >> h >> c1 >> m >> c2 >> sec) || c1 != ':' || c2 != ':' || (in >> extra)) return false;
  if (h > 23 || m > 59 || sec > 59) return false;
  seconds = h * 3600 + m * 60 + sec;
  return true;
}

// A key script is typed text; anything near this size is not one.
constexpr size_t kMaxKeyScriptBytes = 16u << 20;

// Applies one "--name=value" or "--name" option; returns an error or "".
std::string apply(Options& o, const std::string& name, const std::string& value, bool has_value) {
  auto need = [&](const char* what) { return "--" + name + " needs " + what; };
  if (name == "display") {
    if (value == "auto") o.display = Display::kAuto;
    else if (value == "terminal") o.display = Display::kTerminal;
    else if (value == "window") o.display = Display::kWindow;
    else if (value == "none") o.display = Display::kNone;
    else return "--display must be auto, terminal, window or none";
  } else if (name == "time") {
    if (value == "real") o.time = pc::TimeMode::kReal;
    else if (value == "virtual") o.time = pc::TimeMode::kVirtual;
    else return "--time must be real or virtual";
  } else if (name == "keys") {
    if (!has_value) return need("a script");
    o.keys = value;
  } else if (name == "keys-file") {
    if (!has_value) return need("a file name");
    std::vector<uint8_t> bytes;
    const std::string why = read_input_file(value, kMaxKeyScriptBytes, bytes);
    if (!why.empty()) return "cannot read key script file '" + value + "': " + why;
    o.keys = std::string(bytes.begin(), bytes.end());
  } else if (name == "snap-at-exit") {
    if (!has_value || value.empty()) return need("a file name");
    o.snap_at_exit = value;
  } else if (name == "start-time") {
    if (!parse_clock_time(value, o.start_time)) return "--start-time must be HH:MM:SS";
  } else if (name == "audio") {
    if (value == "auto") o.audio = AudioChoice::kAuto;
    else if (value == "device") o.audio = AudioChoice::kDevice;
    else if (value == "none") o.audio = AudioChoice::kNone;
    else return "--audio must be auto, device or none";
  } else if (name == "wav") {
    if (!has_value || value.empty()) return need("a file name");
    o.wav_path = value;
  } else if (name == "vgm") {
    if (!has_value || value.empty()) return need("a file name");
    o.vgm_path = value;
  } else if (name == "dos-dir") {
    if (!has_value || value.empty()) return need("a directory");
    o.dos_dir = value;
  } else if (name == "heap-bytes") {
    char* end = nullptr;
    const unsigned long v = std::strtoul(value.c_str(), &end, 10);
    if (!has_value || value.empty() || *end != '\0' || v < 64 || v > 0x80000) {
      return "--heap-bytes must be a number of bytes from 64 to 524288";
    }
    o.heap_bytes = uint32_t(v);
  } else if (name == "verbose" && !has_value) {
    o.verbose = true;
  } else if (name == "help" && !has_value) {
    o.help = true;
  } else if (name == "version" && !has_value) {
    o.version = true;
  } else {
    return "unknown option --" + name + (has_value ? "=" + value : "");
  }
  return {};
}

}  // namespace

ParsedOptions parse_options(const std::vector<std::string>& args) {
  ParsedOptions result;
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a == "-h") {
      result.options.help = true;
      continue;
    }
    if (a.rfind("--", 0) != 0) break;
    const size_t eq = a.find('=');
    const std::string name = a.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
    const bool has_value = eq != std::string::npos;
    const std::string value = has_value ? a.substr(eq + 1) : std::string();
    result.error = apply(result.options, name, value, has_value);
    if (!result.error.empty()) return result;
  }
  result.options.program_args.assign(args.begin() + long(i), args.end());
  return result;
}

std::string usage_text() {
  return R"(Usage: velmar1 [OPTIONS] [--] [PROGRAM ARGUMENTS]
VELMaR 'ZiNE, August 96, Vol 1, on a virtual PC. Program arguments go to the
magazine itself: /NOSND starts it without music.

Display and time:
  --display=auto|terminal|window|none   where to show the PC (default auto)
  --time=real|virtual        virtual time moves only when the program waits
                             (default: virtual with --display=none, else real)
  --start-time=HH:MM:SS      time of day at start in virtual time (12:00:00)
Sound:
  --audio=auto|device|none   the sound device (default auto)
  --wav=FILE                 also write the FM chip's output as a WAV file
  --vgm=FILE                 also log the FM chip's writes as a VGM file
  --play-tune[=FILE]         play a RAD module (the stored tune without FILE)
                             instead of the magazine; with --seconds=N, --wav, --vgm
Scripted runs:
  --keys=SCRIPT              a key script (see below)
  --keys-file=FILE           the key script from a file
  --snap-at-exit=FILE        write the text page (4000 bytes) at the end
Other:
  --heap-bytes=N             a smaller heap for the program (to test running out)
  --verbose                  report what the host does on standard error
  --help, --version

Key script: tokens separated by white space. A character types its key
(<lt> types "<"); named keys: <Esc> <Enter> <Space> <Tab> <Backspace> <Up>
<Down> <Left> <Right> <PgUp> <PgDn> <Home> <End> <Ins> <Del> <F1>..<F12>
<Ctrl-Break>. <wait S> lets S seconds pass; <snap FILE> writes the text page;
<dac FILE> the 256 DAC registers; <info FILE> mode, cursor and font height as
JSON; <mouse DX DY> moves the mouse by cells; <click left|right> clicks.
Exit status: the program's exit code; 2 for a usage error; 124 when the key
script ended while the program waited for input.
)";
}

}  // namespace host
