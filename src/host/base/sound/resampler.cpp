#include "host/base/sound/resampler.h"

#include <algorithm>

namespace host {

Resampler::Resampler(int in_rate, int out_rate)
    : in_rate_(std::max(in_rate, 1)),
      out_rate_(std::max(out_rate, 1)),
      step_(double(in_rate_) / double(out_rate_)) {}

void Resampler::push(std::span<const int16_t> in, std::vector<float>& out) {
  constexpr float kScale = 1.0f / 32768.0f;
  // Position 0 is last_, position i (1..n) is in[i-1].
  const double n = double(in.size());
  while (pos_ < n) {
    const auto i = size_t(pos_);
    const float frac = float(pos_ - double(i));
    const float a = i == 0 ? last_ : float(in[i - 1]) * kScale;
    const float b = float(in[i]) * kScale;
    out.push_back(a + (b - a) * frac);
    pos_ += step_;
  }
  pos_ -= n;
  if (!in.empty()) last_ = float(in.back()) * kScale;
}

}  // namespace host
