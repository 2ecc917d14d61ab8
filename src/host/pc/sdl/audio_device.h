#pragma once
// The host's sound device through SDL2. Samples arrive at the chip's rate
// (49,716 Hz, 16-bit mono) on the machine's thread; an SDL_AudioStream
// converts them to the device's rate and format, and SDL's audio thread
// drains it. At most about 60 ms of sound waits between the two: samples
// beyond that are dropped (the machine ran ahead). Playback starts once
// three quarters of that is queued; a callback that then finds too little
// counts one underrun, plays silence for the rest and waits for the cushion
// again.
//
// The sound libraries under SDL report a missing card on stderr themselves;
// a run without sound goes on silently, so unless `verbose` their messages
// are kept off stderr while the device opens.

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <span>
#include <string>

#include "host/pc/sound/sound_device.h"

namespace host {

class SdlAudioDevice : public SoundDevice {
 public:
  static constexpr int kMaxLatencyMs = 60;

  explicit SdlAudioDevice(bool verbose = false) : verbose_(verbose) {}
  ~SdlAudioDevice() override { close(); }

  // Opens the default output device for input at this rate; returns an
  // error message, or empty when sound is playing.
  std::string open(int sample_rate) override;
  bool is_open() const { return device_ != 0; }
  void push(std::span<const int16_t> samples) override;
  void close() override;
  uint64_t underruns() const override { return underruns_.load(); }
  int device_rate() const override { return obtained_.freq; }

 private:
  static void callback(void* self, Uint8* out, int bytes);
  std::string start(int sample_rate);
  void fill(Uint8* out, int bytes);

  bool verbose_;
  SDL_AudioDeviceID device_ = 0;
  SDL_AudioStream* stream_ = nullptr;
  SDL_AudioSpec obtained_{};
  int max_queued_bytes_ = 0;  // converted bytes allowed to wait
  int start_bytes_ = 0;       // converted bytes queued before playing
  bool playing_ = false;      // the cushion was reached (audio thread only)
  bool subsystem_ = false;
  std::atomic<uint64_t> underruns_ = 0;
};

}  // namespace host
