#pragma once
// The web edition's sound device: the FM chip's samples (49,716 Hz) for the
// page's AudioWorklet, resampled to the AudioContext's rate and handed to
// the page, which posts them to the worklet's ring buffer. Every message
// costs the page's main thread far more than its samples do, so they go in
// batches: at a wait of the machine once 30 ms have gathered (with the
// tune's 50 Hz tick, every second wait: about 40 ms a message), or at once
// when 60 ms have (after a stall).

#include <cstdint>
#include <span>
#include <vector>

#include "host/base/sound/resampler.h"
#include "host/pc/sound/sound_device.h"

namespace host {

class WebAudio : public SoundDevice {
 public:
  explicit WebAudio(int context_rate);
  std::string open(int sample_rate) override;
  void push(std::span<const int16_t> samples) override;
  // Hands over whatever is waiting (the end of a run).
  void close() override { flush(); }
  int device_rate() const override { return resampler_.out_rate(); }
  // The machine is about to wait: hands over a batch if one has gathered.
  void at_wait();

 private:
  void flush();

  Resampler resampler_;
  std::vector<float> pending_;
  size_t batch_;  // output samples that a wait hands over
  size_t most_;   // output samples handed over at once, wait or not
};

}  // namespace host
