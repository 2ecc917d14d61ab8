// The stored tune through the sequencer, the timer drive and the chip: a
// minute of it has a healthy level and its loop point is seamless.

#include <cmath>
#include <vector>

#include "host/program/tune/play_tune.h"
#include "music/adlibrad_data.h"
#include "pc/machine.h"

#include <gtest/gtest.h>

namespace {

class Capture : public pc::Opl2Listener {
 public:
  void on_samples(std::span<const int16_t> s) override {
    samples.insert(samples.end(), s.begin(), s.end());
  }
  std::vector<int16_t> samples;
};

double rms_db(const std::vector<int16_t>& s, size_t from, size_t n) {
  double sum = 0;
  for (size_t i = from; i < from + n; ++i) sum += double(s[i]) * s[i];
  return 10 * std::log10(sum / double(n) / (32768.0 * 32768.0));
}

TEST(TuneRender, AMinuteOfTheTuneIsHealthyAndLoopsSeamlessly) {
  pc::Machine m(pc::MachineConfig{pc::TimeMode::kVirtual});
  Capture capture;
  host::Options options;
  options.play_tune = true;
  options.seconds = 60;
  options.time = pc::TimeMode::kVirtual;
  options.audio = host::AudioOptions::Device::kNone;
  const std::vector<uint8_t> module(music::ADLIBRAD.begin(), music::ADLIBRAD.end());
  ASSERT_EQ(host::play_tune(m, module, "ADLIBRAD", options, {&capture, true}, nullptr), 0);
  const auto& s = capture.samples;
  const size_t rate = pc::Opl2::kSampleRate;
  ASSERT_GE(s.size(), 59 * rate);
  int peak = 0;
  size_t clipped = 0;
  for (int16_t v : s) {
    peak = std::max(peak, std::abs(int(v)));
    clipped += v == 32767 || v == -32768;
  }
  EXPECT_EQ(clipped, 0u);
  EXPECT_GT(peak, 3000);  // not near silence
  EXPECT_GT(rms_db(s, 0, s.size()), -35.0);
  // Five patterns of 64 lines at speed 6 and 50 ticks a second: the order
  // list wraps after 38.4 s. The level either side of the wrap is the same,
  // and no sample step at the seam stands out from the music around it.
  const size_t wrap = size_t(38.4 * rate);
  const size_t window = rate / 2;
  EXPECT_NEAR(rms_db(s, wrap - window, window), rms_db(s, wrap, window), 6.0);
  int step_before = 0, seam_step = 0;
  for (size_t i = wrap - window; i < wrap + 50; ++i) {
    const int step = std::abs(int(s[i + 1]) - int(s[i]));
    if (i + 50 > wrap)
      seam_step = std::max(seam_step, step);
    else
      step_before = std::max(step_before, step);
  }
  EXPECT_LE(seam_step, step_before * 3 / 2) << "a click at the loop point";
}

}  // namespace
