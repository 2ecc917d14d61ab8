#pragma once
// A sound device: plays the FM chip's samples as they are made (the SDL2
// device of a native build, the web page's AudioWorklet). The audio output
// (audio_output.h) owns one and feeds it beside the sound files.

#include <cstdint>
#include <span>
#include <string>

namespace host {

class SoundDevice {
 public:
  SoundDevice() = default;
  SoundDevice(const SoundDevice&) = delete;
  SoundDevice& operator=(const SoundDevice&) = delete;
  virtual ~SoundDevice() = default;

  // Starts playing 16-bit mono samples that come at `sample_rate`; an error
  // message, or empty when sound plays.
  virtual std::string open(int sample_rate) = 0;
  // Samples in order, on the machine's thread.
  virtual void push(std::span<const int16_t> samples) = 0;
  // Hands on what is waiting and stops (the end of the run).
  virtual void close() = 0;
  // The rate the device plays at, in Hz.
  virtual int device_rate() const = 0;
  // Times the device found too little sound waiting and played silence.
  virtual uint64_t underruns() const { return 0; }
};

}  // namespace host
