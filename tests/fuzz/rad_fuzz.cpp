// libFuzzer target for the RAD sequencer: PlayRADPtr on the input, then
// many PlayMusic ticks. Fails (aborts) on a crash, a sanitizer report, a
// hang (libFuzzer's -timeout), a broken invariant of the sequencer, or a
// read outside the module: every input is played twice, with the memory
// around it filled differently, and the two runs must write the chip alike.
//
//   rad_fuzz -max_len=4096 -timeout=5 CORPUS_DIR SEED_DIR
//
// The build puts the stored tune ADLIBRAD into tests/fuzz/rad_seeds/ of the
// build tree as a seed.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "music/adlib.h"
#include "music/music_state.h"
#include "music/radplay.h"
#include "pc/machine.h"
#include "rtl/system.h"

namespace {

constexpr pc::FarPtr kModuleAt{0x0000, 0x9000};  // above the run-time's heap
constexpr int kTicks = 1500;                     // 30 s of music at 50 Hz

struct Harness {
  pc::Machine machine;
  std::vector<uint32_t> writes;  // index << 8 | data of every chip write
  uint8_t index = 0;

  Harness() {
    rtl::start_program(machine, {});
    machine.ports.set_observer([this](uint16_t port, uint8_t v, bool is_write) {
      if (!is_write) return;
      if (port == 0x388) index = v;
      if (port == 0x389) writes.push_back(uint32_t(index) << 8 | v);
    });
  }
};

Harness& harness() {
  static Harness h;
  return h;
}

void check_tune(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "rad_fuzz: %s\n", what);
  std::abort();
}

void check_invariants() {
  const music::MusicState& s = *music::MusicVars;
  check_tune(s.Line < music::kLines, "Line beyond 63");
  if (!s.RADPlaying) return;
  check_tune(s.OrderPos < s.OrderSize, "OrderPos outside the order list");
  check_tune(s.PatternPos < s.RADLength, "PatternPos outside the module");
  // Notes reach F-number 686 of block 7 at most (pitch 2752), slides 2751.
  for (uint8_t c = 0; c < music::kChannels; ++c) {
    const unsigned fnum = s.OldA0[c] | (s.OldB0[c] & 3u) << 8;
    check_tune(fnum <= music::FreqEnd, "F-number above 686");
    check_tune(fnum < music::FreqStart || music::GetFreq(c) <= music::kTopPitch + 1,
               "pitch above the scale");
  }
}

// Plays the module placed in a segment whose other bytes are all `fill`.
std::vector<uint32_t> run_tune(const uint8_t* data, size_t size, uint8_t fill) {
  Harness& h = harness();
  *music::MusicVars = music::MusicState{};
  h.machine.memory.fill(kModuleAt.linear(), 0x10000, fill);
  h.machine.memory.copy_in(kModuleAt.linear(), std::span(data, size));
  h.writes.clear();
  const bool rejected = music::PlayRADPtr(kModuleAt, uint16_t(size));
  check_tune(rejected != music::MusicVars->RADPlaying, "PlayRADPtr result and RADPlaying disagree");
  for (int i = 0; i < kTicks && music::MusicVars->RADPlaying; ++i) {
    music::PlayMusic();
    check_invariants();
  }
  return h.writes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFF) return -1;
  const std::vector<uint32_t> zeros = run_tune(data, size, 0x00);
  const std::vector<uint32_t> ones = run_tune(data, size, 0xFF);
  check_tune(zeros == ones, "the bytes around the module changed what was played");
  return 0;
}
