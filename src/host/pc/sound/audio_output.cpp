/*
 * Fans the FM chip's output out to a WAV file, a VGM log and a sound device. Opening sets up the
 * files first, where a failure is an error, and then the device, where it is only a note. During
 * the run samples go to the WAV and the device, register writes to the VGM log. Both move a shared
 * sample position, which closing uses to give the log its full length.
 */
#include "host/pc/sound/audio_output.h"

#include <algorithm>
#include <cstdio>

#include "host/base/files/input_file.h"

namespace host {

AudioOutput::AudioOutput() = default;

// close() finishes the VGM file, which can fail for want of memory; what is
// left then closes itself as the members go.
AudioOutput::~AudioOutput() {
  // An exception leaving a destructor would terminate the program.
  try {
    close();
  } catch (...) {
  }
}

std::string AudioOutput::open(const AudioOptions& options, std::unique_ptr<SoundDevice> device) {
  // Finishes any earlier recording before the options and position it relies on are replaced.
  close();
  options_ = options;
  position_ = 0;
  // Two writers on one path would overwrite each other; two empty paths just mean neither file is
  // wanted.
  if (!options.wav_path.empty() && options.wav_path == options.vgm_path) {
    return "--wav and --vgm name the same file, '" + escaped(options.wav_path) + "'";
  }
  if (!options.wav_path.empty()) {
    std::string error = wav_.open(options.wav_path, pc::Opl2::kSampleRate, options.wav_tag);
    if (!error.empty()) return error;
  }
  if (!options.vgm_path.empty()) {
    std::string error = vgm_.open(options.vgm_path, options.vgm_tag);
    if (!error.empty()) {
      // The open fails as a whole, so the WAV file already begun is given up too.
      wav_.abandon();
      return error;
    }
  }
  std::string note = open_device(std::move(device));
  if (options.verbose && !note.empty()) std::fprintf(stderr, "audio: %s\n", note.c_str());
  return {};
}

// Returns a note for --verbose: what became of the sound device.
std::string AudioOutput::open_device(std::unique_ptr<SoundDevice> device) {
  if (options_.device == AudioOptions::Device::kNone) return {};
  if (!options_.real_time) return "virtual time: no sound device";
  if (!device) return "no sound device in this build, running silently";
  // The device is kept only once it has opened, so a non-null device_ means an open one; otherwise
  // it is destroyed with the parameter.
  if (std::string error = device->open(pc::Opl2::kSampleRate); !error.empty())
    return error + "; running silently";
  device_ = std::move(device);
  return "sound device at " + std::to_string(device_->device_rate()) + " Hz";
}

std::string AudioOutput::close() {
  if (device_) {
    if (options_.verbose) {
      std::fprintf(stderr, "audio: %llu underruns\n",
                   static_cast<unsigned long long>(device_->underruns()));
    }
    device_->close();
  }
  device_.reset();
  std::string errors;
  if (std::string e = wav_.close(); !e.empty()) errors += e + "\n";
  if (vgm_.is_open()) {
    // Carries the log on to the end of the run: with the last write at sample 1000 and the
    // position at 50000, the 49000 samples between still count.
    vgm_.advance_to(position_);
    if (std::string e = vgm_.close(); !e.empty()) errors += e + "\n";
  }
  return errors;
}

bool AudioOutput::wants_sound() const { return device_open() || wav_.is_open(); }

void AudioOutput::set_end_position(uint64_t sample_pos) {
  // Taking the larger value means an earlier position cannot shorten the run.
  position_ = std::max(position_, sample_pos);
}

void AudioOutput::on_samples(std::span<const int16_t> samples) {
  position_ += samples.size();
  wav_.write(samples);
  if (device_) device_->push(samples);
}

void AudioOutput::on_write(uint8_t reg, uint8_t value, uint64_t sample_pos) {
  // Without synthesis no samples arrive, so the writes themselves must move the position.
  position_ = std::max(position_, sample_pos);
  vgm_.write(reg, value, sample_pos);
}

}  // namespace host
