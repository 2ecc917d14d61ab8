#include "host/program/tune/sound_tags.h"

#include <filesystem>

#include "host/base/text/cp437.h"

namespace host {

namespace {
constexpr const char* kIssue = "VELMaR 'ZiNE August 96, Vol 1";
constexpr const char* kYear = "1996";

constexpr size_t kFlagsAt = 17, kDescriptionAt = 18;
constexpr uint8_t kHasDescription = 0x80;
constexpr uint8_t kLineEnd = 0x01, kLastBlanks = 0x1F;

std::string trimmed(const std::string& s) {
  const size_t from = s.find_first_not_of(' ');
  if (from == std::string::npos) return {};
  return s.substr(from, s.find_last_not_of(' ') - from + 1);
}
}  // namespace

void tag_sound_files(AudioOptions& sinks, const std::string& track, const std::string& author) {
  VgmTag& vgm = sinks.vgm_tag;
  vgm.track = track;
  vgm.game = kIssue;
  vgm.system = "IBM PC / AdLib (YM3812)";
  vgm.author = author;
  vgm.date = kYear;
  vgm.converted_by = "velmar1";
  vgm.notes = "Background tune of the magazine, logged from its OPL2 writes";
  sinks.wav_tag = author.empty() ? WavTag{} : WavTag{track, author, kIssue, kYear};
}

std::string rad_module_name(std::span<const uint8_t> module) {
  if (module.size() <= kDescriptionAt ||
      std::string(module.begin(), module.begin() + 4) != "RAD " ||
      !(module[kFlagsAt] & kHasDescription)) {
    return {};
  }
  std::string line;
  for (size_t i = kDescriptionAt; i < module.size() && module[i] != 0; ++i) {
    const uint8_t b = module[i];
    if (b == kLineEnd) {
      if (!trimmed(line).empty()) break;
      line.clear();
    } else if (b <= kLastBlanks) {
      line.append(b, ' ');
    } else {
      line += cp437_utf8(b);
    }
  }
  return trimmed(line);
}

std::string module_track_name(std::span<const uint8_t> module, const std::string& path) {
  const std::string own = rad_module_name(module);
  return own.empty() ? std::filesystem::path(path).filename().string() : own;
}

}  // namespace host
