#pragma once
// The FM chip's output for the page's AudioWorklet: samples at 49,716 Hz
// resampled to the AudioContext's rate and handed to the page, which posts
// them to the worklet's ring buffer, at every wait of the machine (about 50
// times a second with the tune) or when 50 ms have gathered.

#include <cstdint>
#include <span>
#include <vector>

#include "host/resampler.h"
#include "pc/opl2.h"

namespace host {

class WebAudio : public pc::Opl2Listener {
 public:
  explicit WebAudio(int context_rate);
  void on_samples(std::span<const int16_t> samples) override;
  // Hands over whatever is waiting (the end of a run, a wait).
  void flush();

 private:
  Resampler resampler_;
  std::vector<float> pending_;
  size_t block_;  // output samples per hand-over
};

}  // namespace host
