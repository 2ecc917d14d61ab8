#pragma once
// Yamaha YM3812 (OPL2) FM synthesiser as found on an AdLib-compatible card.
//
//   Port  Dir  Meaning
//   388h  out  register index
//   388h  in   status: bit 7 IRQ (a flag is set), bit 6 timer 1 flag,
//              bit 5 timer 2 flag, bits 2-1 always 1 on the OPL2
//   389h  out  data for the register last indexed
//
//   Register   Bits (7..0)                         Per
//   $01        --W- ----   W: waveform select enable (writes to   chip
//                          $E0-$F5 are ignored while clear)
//   $02        timer 1 preset (80 us steps)                   chip
//   $03        timer 2 preset (320 us steps)                  chip
//   $04        R M1 M2 --- S2 S1: IRQ reset, masks, starts    chip
//   $08        C N -- ----  C: CSM mode, N: note select       chip
//   $20-$35    A V E K MMMM  AM, vibrato, sustained, KSR, mult operator
//   $40-$55    KK TTTTTT   key-scale level, total level       operator
//   $60-$75    AAAA DDDD   attack rate, decay rate            operator
//   $80-$95    SSSS RRRR   sustain level, release rate        operator
//   $A0-$A8    F-number bits 0-7                              channel
//   $B0-$B8    --K BBB FF  key on, block, F-number bits 8-9   channel
//   $BD        A V R B S T C H: AM depth, vibrato depth, rhythm chip
//              mode, bass drum, snare, tom-tom, cymbal, hi-hat
//   $C0-$C8    ---- FFF C  feedback, connection (1 additive)  channel
//   $E0-$F5    ---- --WW   waveform                           operator
//
// Operator registers are addressed by offsets $00-$05, $08-$0D, $10-$15;
// offsets k and k+3 of each group of six are channel (group*3 + k)'s
// modulator and carrier.
//
// The chip runs from 3,579,545 Hz and makes one sample every 72 clocks:
// 49,716 samples per second, 24 PIT input ticks per sample.
//
// Number formats inside:
//   attenuation   9 bits, 0.1875 dB a unit (511 = silent)
//   log value     12 bits, 1/256 of a factor of two (6.02 dB) a unit
//   operator out  13-bit signed linear, full scale +-4084
//   phase         20-bit accumulator, the top 10 bits index one sine cycle

#include <array>
#include <cstdint>
#include <span>

namespace pc {

class Clock;
class PortBus;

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

  // Last value written to a register.
  uint8_t reg(uint8_t index) const { return regs_[index]; }
  // Applies a register write now, without a clock (tests, benchmarks).
  void write_register(uint8_t index, uint8_t value);
  // Makes out.size() samples now and hands them to nobody.
  void render(std::span<int16_t> out);
  // Samples made since power-on (whether synthesised or skipped).
  uint64_t sample_pos() const { return sample_pos_; }
  // Puts every register, envelope and timer back to power-on state.
  void reset();

 private:
  enum class EgPhase : uint8_t { kAttack, kDecay, kSustain, kRelease };

  struct Operator {
    // Hot state, touched every sample.
    uint32_t phase = 0;      // 20-bit accumulator
    uint32_t phase_inc = 0;  // per sample, includes vibrato
    uint32_t eg_mask = 0;    // envelope steps when (counter & mask) == 0
    uint16_t att_log = 511 << 3;  // envelope + level + tremolo, in log units
    uint16_t env = 511;      // envelope attenuation
    uint16_t level = 0;      // total level + key-scale level, attenuation units
    uint16_t am_mask = 0;    // 0xFFFF when tremolo applies
    uint8_t eg_shift = 0;    // counter bits below the step pattern
    uint8_t eg_rate = 0;     // effective rate 0-63 of the current phase
    const uint16_t* wave = nullptr;
    int16_t out = 0;         // last two outputs, for feedback
    int16_t out_prev = 0;
    EgPhase eg_phase = EgPhase::kRelease;
    uint8_t key = 0;         // bit 0: channel key, bit 1: drum key, bit 2: CSM
    // Register fields.
    bool am = false, vib = false, sustained = false, ksr = false;
    uint8_t mult_x2 = 1, ksl = 0, tl = 0, ar = 0, dr = 0, sl = 0, rr = 0, wave_sel = 0;
  };

  struct Channel {
    // Feedback input = ((out + out_prev) >> fb_shift) & fb_mask.
    uint8_t fb_shift = 0;
    int32_t fb_mask = 0;
    uint16_t fnum = 0;
    uint8_t block = 0;
    uint8_t feedback = 0;  // 0-7
    bool additive = false;
    bool key = false;
  };

  // Register groups.
  void write_operator_reg(uint8_t group, int op, uint8_t value);
  void write_channel_reg(uint8_t group, int ch, uint8_t value);
  void write_rhythm(uint8_t value);
  void write_timer_control(uint8_t value);

  // Derived operator state.
  void update_phase_inc(Operator& op, const Channel& ch) const;
  void update_level(Operator& op, const Channel& ch) const;
  void update_eg_rate(Operator& op, const Channel& ch) const;
  void update_channel(int ch);
  void set_key(int op_index, uint8_t source, bool on);
  void set_wave(Operator& op);
  void refresh_att(Operator& op) const;

  // Synthesis.
  void advance_samples(uint64_t count);
  void run_timers(uint64_t from, uint64_t to);
  void synthesize(int16_t* out, uint32_t count);
  void skip_silence(int16_t* out, uint32_t count);
  void release_csm_keys();
  // 23-bit noise register, taps 23 and 18 (maximal length), one step a sample.
  void step_noise() { noise_ = ((noise_ << 1) | (((noise_ >> 22) ^ (noise_ >> 17)) & 1)) & 0x7FFFFF; }
  void step_lfo();
  void step_envelope(Operator& op);
  [[gnu::always_inline]] int32_t render_channel(int ch);
  int32_t render_rhythm();
  [[gnu::always_inline]] int32_t operator_out(const Operator& op, uint32_t phase_index) const;

  std::array<uint8_t, 256> regs_{};
  std::array<Operator, 18> ops_{};  // channel c: 2c modulator, 2c+1 carrier
  std::array<Channel, 9> channels_{};
  uint32_t active_ops_ = 0;  // bit per operator that is not silent
  uint8_t address_ = 0;
  bool wave_enable_ = false;
  bool note_select_ = false;
  bool csm_ = false;
  bool csm_keyed_ = false;  // a CSM key-on is to be released
  bool am_deep_ = false, vib_deep_ = false, rhythm_ = false;

  uint32_t eg_counter_ = 0;
  uint32_t lfo_counter_ = 0;
  uint16_t trem_pos_ = 0;   // 0-209, one step every 64 samples
  uint16_t tremolo_ = 0;    // current tremolo attenuation
  uint8_t vib_pos_ = 0;     // 0-7, one step every 1024 samples
  uint32_t noise_ = 1;      // 23-bit shift register

  struct Timer {
    uint8_t preset = 0;
    uint32_t count = 0;
    bool running = false;
    bool masked = false;
  };
  std::array<Timer, 2> timers_{};
  uint8_t status_ = 0;

  // The linear magnitude table (8192 entries), looked up every operator sample.
  const int16_t* linear_ = nullptr;

  uint64_t sample_pos_ = 0;
  Opl2Listener* listener_ = nullptr;
  bool synthesize_ = false;
};

}  // namespace pc
