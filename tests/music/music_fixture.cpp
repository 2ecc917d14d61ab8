#include "music_fixture.h"

#include <ostream>

#include "music/radplay.h"

namespace music_test {

std::ostream& operator<<(std::ostream& os, const RegWrite& w) {
  return os << "{$" << std::hex << int(w.reg) << " := $" << int(w.value) << std::dec << "}";
}

uint8_t note_byte(int block, int note, int instrument) {
  return uint8_t((instrument & 0x10) << 3 | (block & 7) << 4 | (note & 15));
}

uint8_t inst_effect_byte(int instrument, int effect) {
  return uint8_t((instrument & 15) << 4 | (effect & 15));
}

namespace {

void put_word(std::vector<uint8_t>& out, size_t at, size_t value) {
  out[at] = uint8_t(value);
  out[at + 1] = uint8_t(value >> 8);
}

void put_pattern(std::vector<uint8_t>& out, const std::vector<Line>& lines) {
  for (size_t i = 0; i < lines.size(); ++i) {
    out.push_back(uint8_t(lines[i].number | (i + 1 == lines.size() ? 0x80 : 0)));
    const auto& entries = lines[i].entries;
    for (size_t j = 0; j < entries.size(); ++j) {
      const Entry& e = entries[j];
      out.push_back(uint8_t(e.channel | (j + 1 == entries.size() ? 0x80 : 0)));
      out.push_back(e.note);
      out.push_back(e.inst_effect);
      if (e.inst_effect & 15) out.push_back(e.param);
    }
  }
}

}  // namespace

std::vector<uint8_t> build_module(const ModuleSpec& spec) {
  std::vector<uint8_t> out = {'R', 'A', 'D', ' ', 'b', 'y', ' ', 't',
                              'e', 's', 't', ' ', ' ', ' ', ' ', ' '};
  out.push_back(0x10);
  out.push_back(uint8_t((spec.description_flag ? 0x80 : 0) | (spec.speed & 0x1F)));
  if (spec.description_flag) {
    out.insert(out.end(), spec.description.begin(), spec.description.end());
    out.push_back(0);
  }
  for (const auto& [n, bytes] : spec.instruments) {
    out.push_back(uint8_t(n));
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  out.push_back(0);
  out.push_back(uint8_t(spec.order.size()));
  out.insert(out.end(), spec.order.begin(), spec.order.end());
  const size_t table = out.size();
  out.resize(table + 64, 0);
  for (const auto& [n, lines] : spec.patterns) {
    put_word(out, table + 2 * size_t(n), out.size());
    put_pattern(out, lines);
  }
  return out;
}

MusicTest::MusicTest() {
  m().ports.set_observer([this](uint16_t port, uint8_t value, bool is_write) {
    log_.push_back({port, value, is_write});
  });
}

bool MusicTest::play_ticks(const std::vector<uint8_t>& module) {
  m().memory.copy_in(kModuleAt.linear(), module);
  return music::PlayRADPtr(kModuleAt, uint16_t(module.size()));
}

void MusicTest::tick_once(int n) {
  for (int i = 0; i < n; ++i) music::PlayMusic();
}

std::vector<RegWrite> MusicTest::writes_of() const {
  std::vector<RegWrite> out;
  uint8_t index = 0;
  for (const PortAccess& a : log_) {
    if (!a.is_write) continue;
    if (a.port == 0x388) index = a.value;
    if (a.port == 0x389) out.push_back({index, a.value});
  }
  return out;
}

std::vector<uint8_t> MusicTest::writes_to(uint8_t reg) const {
  std::vector<uint8_t> out;
  for (const RegWrite& w : writes_of()) {
    if (w.reg == reg) out.push_back(w.value);
  }
  return out;
}

}  // namespace music_test
