#pragma once
// A stream of 16-bit samples at one rate as float samples (-1..1) at
// another: the FM chip's 49,716 Hz for a sound output that runs at its own
// rate (a browser's AudioContext: 44,100 or 48,000 Hz). Linear
// interpolation between neighbouring input samples, the fractional position
// carried from one block to the next so that block edges leave no seam.

#include <cstdint>
#include <span>
#include <vector>

namespace host {

class Resampler {
 public:
  Resampler(int in_rate, int out_rate);

  // Appends the output samples that `in` completes to `out`.
  void push(std::span<const int16_t> in, std::vector<float>& out);
  int in_rate() const { return in_rate_; }
  int out_rate() const { return out_rate_; }

 private:
  int in_rate_, out_rate_;
  double step_;     // input samples per output sample
  double pos_ = 0;  // next output's position, from the last sample kept
  float last_ = 0;  // the input sample before this block
};

}  // namespace host
