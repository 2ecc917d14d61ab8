#pragma once
// Yamaha YM3812 (OPL2) FM synthesiser as found on an AdLib-compatible card.
//
//   Port  Dir  Meaning
//   388h  out  register index
//   388h  in   status: bit 7 IRQ (a flag is set), bit 6 timer 1 flag,
//              bit 5 timer 2 flag, bits 2-1 always 1 on the OPL2
//   389h  out  data for the register last indexed
//
// The registers and their fields: opl2_registers.h.
//
// The chip runs from 3,579,545 Hz and makes one sample every 72 clocks:
// 49,716 samples per second, 24 PIT input ticks per sample.
//
// Number formats inside:
//   attenuation   9 bits, 0.1875 dB a unit (511 = silent)
//   log value     12 bits, 1/256 of a factor of two (6.02 dB) a unit; an
//                 attenuation counts 8 log units, and the 13-bit sum of the
//                 two indexes the linear table
//   operator out  13-bit signed linear, full scale +-4084
//   sample        the channels' sum clamped to 16 bits, then cut to ten
//                 significant bits as the DAC's 10-bit mantissa and 3-bit
//                 exponent keep them
//   phase         20-bit accumulator, the top 10 bits index one sine cycle

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "pc/opl2_registers.h"
#include "pc/port_bus.h"

namespace pc {

class Clock;

// Receives what the chip produces. Methods do nothing by default.
class Opl2Listener {
 public:
  virtual ~Opl2Listener() = default;
  // Mono samples at 49,716 Hz, in the order they are made.
  virtual void on_samples(std::span<const int16_t> /*samples*/) {}
  // Every data write, with the number of samples made before it.
  virtual void on_write(uint8_t /*reg*/, uint8_t /*value*/, uint64_t /*sample_pos*/) {}
};

class Opl2 {
 public:
  static constexpr uint32_t kSampleRate = 49716;
  static constexpr uint32_t kClockHz = 3579545;
  static constexpr uint64_t kPitTicksPerSample = 24;

  Opl2();

  // Maps ports 388h and 389h to the three calls below, at the clock's time.
  void attach(PortBus& bus, const Clock& clock);
  // Time is the virtual PC's clock in PIT input ticks (1,193,182 per second).
  void write_address(uint8_t value, uint64_t pit_time);  // port 388h out
  void write_data(uint8_t value, uint64_t pit_time);     // port 389h out
  uint8_t read_status(uint64_t pit_time);                // port 388h in
  // Makes samples and runs the timers up to this time.
  void advance_to(uint64_t pit_time);

  // With synthesize false (or no listener) registers, timers and status still
  // work but no samples are computed.
  void set_listener(Opl2Listener* listener, bool synthesize);

  // A register as the chip holds it: the last value written, except that a
  // waveform write while waveform select is off is ignored.
  uint8_t reg(uint8_t index) const { return regs_.byte(index); }
  // Applies a register write now, without a clock (tests, benchmarks).
  void write_register(uint8_t index, uint8_t value);
  // Makes out.size() samples now and hands them to nobody.
  void render(std::span<int16_t> out);
  // Samples made since power-on (whether synthesised or skipped).
  uint64_t sample_pos() const { return sample_pos_; }

  // The rhythm section's noise: a 23-bit shift register, power-on state 1,
  // stepped once a sample; bit 0 is the noise bit the hi-hat and the snare
  // drum mix into their phases. One step: taps 23 and 18 (maximal length).
  static constexpr uint32_t kNoiseBits = 23;
  static constexpr uint32_t next_noise(uint32_t noise) {
    return ((noise << 1) | (((noise >> 22) ^ (noise >> 17)) & 1)) & 0x7FFFFF;
  }
  // Puts every register, envelope and timer back to power-on state.
  void reset();

 private:
  enum class EgPhase : uint8_t { kAttack, kDecay, kSustain, kRelease };

  // What the synthesis derives from the registers and keeps between samples.
  struct Operator {
    // Hot state, touched every sample.
    // The chip's 20-bit phase accumulator is bits 0-19, bits 10-19 the
    // waveform index; the bits above are never read, so it wraps unmasked.
    uint32_t phase = 0;
    uint32_t phase_inc = 0;          // phase units a sample, vibrato included
    uint32_t eg_mask = 0;            // envelope steps when (eg counter & mask) == 0
    uint16_t att_log = 511 << 3;     // (env + level + tremolo, at most 511) << 3: log units
    uint16_t env = 511;              // envelope attenuation, 9 bits (511 = silent)
    uint16_t level = 0;              // total level + key-scale level, attenuation units
    uint16_t am_mask = 0;            // 0xFFFF when tremolo applies
    uint8_t eg_shift = 0;            // eg counter bits below the step pattern
    uint8_t eg_rate = 0;             // effective rate 0-63 of the current phase
    const uint16_t* wave = nullptr;  // 1024 log values (opl2_tables::Wave)
    int16_t out = 0;                 // last two outputs (13-bit signed), for feedback
    int16_t out_prev = 0;
    EgPhase eg_phase = EgPhase::kRelease;
    bool keyed = false;        // by its channel, a drum or CSM
    uint16_t sustain_env = 0;  // the decay ends at this attenuation (SL * 16, 15: 496)
  };

  struct Channel {
    // Feedback phase offset = ((out + out_prev) >> fb_shift) & fb_mask, in
    // waveform index steps: 9 - FB, and mask 0 for FB = 0.
    uint8_t fb_shift = 0;
    int32_t fb_mask = 0;
    // CNT: -1 for FM (the modulator's output moves the carrier's phase), 0
    // when both operators are heard.
    int32_t fm_mask = -1;
  };

  // The derived state, brought up to date after each register write.
  void refresh(uint8_t index);
  void refresh_channel(int ch);
  void refresh_operator(int op);
  void update_phase_inc(int op);
  void update_level(int op);
  void update_eg_rate(int op);
  void update_key(int op);
  void refresh_att(Operator& op) const;
  void refresh_tremolo();
  void write_timer_control(uint8_t value);

  // Synthesis.
  void advance_samples(uint64_t count);
  void run_timers(uint64_t from, uint64_t to);
  void synthesize(int16_t* out, uint32_t count);
  void skip_silence(int16_t* out, uint32_t count);
  void set_csm_keys(bool on);
  void step_noise() { noise_ = next_noise(noise_); }
  void step_lfo();
  void step_envelope(Operator& op);
  [[gnu::always_inline]] int32_t render_channel(int ch);
  int32_t render_rhythm();
  [[gnu::always_inline]] int32_t operator_out(const Operator& op, uint32_t phase_index) const;

  opl2::Registers regs_;
  std::array<Operator, opl2::kOperators> ops_{};  // channel c: 2c modulator, 2c+1 carrier
  std::array<Channel, opl2::kChannels> channels_{};
  uint32_t active_ops_ = 0;  // bit per operator that is not silent
  uint8_t address_ = 0;
  bool csm_key_ = false;  // a CSM key-on is in effect, released after a sample

  uint32_t eg_counter_ = 0;   // samples, drives every envelope's step pattern
  uint32_t lfo_counter_ = 0;  // samples; tremolo steps every 64, vibrato every 1024
  uint16_t trem_pos_ = 0;     // 0-209, one step every 64 samples
  uint16_t tremolo_ = 0;      // tremolo attenuation now, 0-26 units
  uint8_t vib_pos_ = 0;       // 0-7, one step every 1024 samples
  uint32_t noise_ = 1;        // next_noise()'s register

  struct Timer {
    uint32_t count = 0;  // 0-255, from the preset up
    bool running = false;
    bool masked = false;
  };
  std::array<Timer, 2> timers_{};
  uint8_t status_ = 0;

  uint64_t sample_pos_ = 0;
  Opl2Listener* listener_ = nullptr;
  bool synthesize_ = false;
  std::vector<PortMapping> port_mappings_;  // the ports it decodes, given back when it goes
};

}  // namespace pc
