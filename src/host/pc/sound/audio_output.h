#pragma once
// Where the FM chip's sound goes: a sound device, a WAV file and a VGM log,
// any of them or none. Connect it with
//   chip.set_listener(&audio, audio.wants_sound());
// so that the chip synthesises only when the device or the WAV file takes
// samples (a VGM log needs only the register writes).

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "host/pc/sound/sound_device.h"
#include "host/pc/sound/vgm_writer.h"
#include "host/pc/sound/wav_writer.h"
#include "pc/opl2.h"

namespace host {

struct AudioOptions {
  enum class Device { kAuto, kDevice, kNone };
  // kAuto and kDevice both play on the host's sound device when the run is in
  // real time and one can be opened; without one the run goes on silently.
  Device device = Device::kAuto;
  std::string wav_path;  // empty: no WAV file
  std::string vgm_path;  // empty: no VGM log
  bool real_time = false;
  bool verbose = false;  // notes on stderr: device opened or missing, underruns
  VgmTag vgm_tag;        // what the VGM log says it holds
  WavTag wav_tag;        // what the WAV file says it holds (empty: no tag)
};

class AudioOutput : public pc::Opl2Listener {
 public:
  AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;
  ~AudioOutput() override;

  // Opens the chosen sinks; returns an error message (a file that cannot be
  // created), or empty. `device` is the host's sound device (nullptr: the
  // build has none), opened when the options ask for sound; one that does
  // not open is let go and is not an error.
  std::string open(const AudioOptions& options, std::unique_ptr<SoundDevice> device = nullptr);
  // Finalises the files (sizes, end marker, tag): the messages of those
  // that could not be written (they are removed), one a line, or empty.
  // Safe to call twice.
  std::string close();

  // True when some sink takes samples (device or WAV).
  bool wants_sound() const;
  // True when some sink takes register writes (VGM).
  bool wants_writes() const { return vgm_.is_open(); }
  // The chip's sample position at the end of the run, so that the VGM
  // covers the whole run even when no samples were made.
  void set_end_position(uint64_t sample_pos);
  // Points the VGM log may loop back to, and the one it does (vgm_writer.h).
  void mark_loop_point(uint32_t key, uint64_t sample_pos) { vgm_.mark(key, sample_pos); }
  void loop_to(uint32_t key) { vgm_.loop_to(key); }
  uint64_t underruns() const { return device_ ? device_->underruns() : 0; }
  bool device_open() const { return device_ != nullptr; }

  void on_samples(std::span<const int16_t> samples) override;
  void on_write(uint8_t reg, uint8_t value, uint64_t sample_pos) override;

 private:
  std::string open_device(std::unique_ptr<SoundDevice> device);

  AudioOptions options_;
  std::unique_ptr<SoundDevice> device_;
  WavWriter wav_;
  VgmWriter vgm_;
  uint64_t position_ = 0;  // chip samples seen so far
};

}  // namespace host
