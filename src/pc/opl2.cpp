#include "pc/opl2.h"

#include <algorithm>

#include "pc/clock.h"
#include "pc/opl2_tables.h"
#include "pc/port_bus.h"

namespace pc {
namespace {

using opl2_tables::eg_rates;
using opl2_tables::tables;

constexpr uint16_t kMaxAtt = 511;
constexpr uint32_t kPhaseMask = (1u << 20) - 1;
// Samples per timer step: 80 us (288 clocks) and 320 us.
constexpr std::array<uint32_t, 2> kTimerSamples = {4, 16};
constexpr uint8_t kStatusAlwaysSet = 0x06;
constexpr uint8_t kStatusIrq = 0x80;
constexpr std::array<uint8_t, 2> kStatusTimer = {0x40, 0x20};
// The envelope counter value at which a rate-0 phase would step: never in
// practice (once in 24 hours, and then by 0).
constexpr uint32_t kNeverMask = 0xFFFFFFFF;
constexpr uint32_t kBlockSamples = 512;

// Operator register offset (0-31) -> operator index (channel * 2 + carrier),
// -1 for the offsets that address nothing.
constexpr std::array<int8_t, 32> kOffsetToOp = {
    0,  2,  4,  1,  3,  5,  -1, -1, 6,  8,  10, 7,  9,  11, -1, -1,
    12, 14, 16, 13, 15, 17, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

// The rhythm-mode operators: channel 6 is the bass drum, channel 7's
// modulator the hi-hat and carrier the snare, channel 8's modulator the
// tom-tom and carrier the top cymbal.
constexpr int kHiHat = 14, kSnare = 15, kTomTom = 16, kCymbal = 17;
constexpr uint32_t kRhythmOps = 0x3F << 12;  // operators 12-17
constexpr uint8_t kKeyChannel = 1, kKeyDrum = 2, kKeyCsm = 4;

// Key-scale level attenuation shift for register bits 7-6: off, 3 dB, 1.5 dB
// and 6 dB an octave.
constexpr std::array<int, 4> kKslShift = {-1, 1, 2, 0};

// The DAC (YM3014B) takes a 10-bit mantissa and a 3-bit exponent: a sample
// keeps its top ten significant bits.
inline int16_t dac(int32_t sum) {
  sum = std::clamp(sum, -32768, 32767);
  int shift = std::max(0, 22 - __builtin_clrsb(sum));
  return static_cast<int16_t>((sum >> shift) * (1 << shift));
}

}  // namespace

Opl2::Opl2() : linear_(tables().linear.data()) {
  for (Operator& op : ops_) {
    set_wave(op);
    op.eg_mask = kNeverMask;
  }
}

void Opl2::reset() {
  Opl2 fresh;
  fresh.listener_ = listener_;
  fresh.synthesize_ = synthesize_;
  *this = fresh;
}

// ---------------------------------------------------------------- ports

void Opl2::write_address(uint8_t value, uint64_t pit_time) {
  advance_to(pit_time);
  address_ = value;
}

void Opl2::write_data(uint8_t value, uint64_t pit_time) {
  advance_to(pit_time);
  write_register(address_, value);
  if (listener_ != nullptr) listener_->on_write(address_, value, sample_pos_);
}

uint8_t Opl2::read_status(uint64_t pit_time) {
  advance_to(pit_time);
  return static_cast<uint8_t>(status_ | kStatusAlwaysSet);
}

void Opl2::advance_to(uint64_t pit_time) {
  uint64_t target = pit_time / kPitTicksPerSample;
  if (target > sample_pos_) advance_samples(target - sample_pos_);
}

void Opl2::set_listener(Opl2Listener* listener, bool synthesize) {
  listener_ = listener;
  synthesize_ = synthesize && listener != nullptr;
}

void Opl2::advance_samples(uint64_t count) {
  if (!synthesize_) {
    run_timers(sample_pos_, sample_pos_ + count);
    sample_pos_ += count;
    return;
  }
  std::array<int16_t, kBlockSamples> block;
  while (count > 0) {
    auto n = static_cast<uint32_t>(std::min<uint64_t>(count, kBlockSamples));
    render(std::span(block.data(), n));
    listener_->on_samples(std::span<const int16_t>(block.data(), n));
    count -= n;
  }
}

void Opl2::render(std::span<int16_t> out) {
  size_t done = 0;
  while (done < out.size()) {
    uint64_t n = out.size() - done;
    const bool release = csm_keyed_;
    bool csm_fires = false;
    if (release) {
      n = 1;
    } else if (csm_ && timers_[0].running) {
      // Stop at timer 1's next overflow: in CSM mode it keys every operator.
      uint64_t step = kTimerSamples[0];
      uint64_t overflow = (sample_pos_ / step + (256 - timers_[0].count)) * step;
      if (overflow - sample_pos_ <= n) {
        n = overflow - sample_pos_;
        csm_fires = true;
      }
    }
    run_timers(sample_pos_, sample_pos_ + n);
    synthesize(out.data() + done, static_cast<uint32_t>(n));
    sample_pos_ += n;
    done += n;
    if (release) release_csm_keys();
    if (csm_fires) {
      for (int i = 0; i < 18; ++i) set_key(i, kKeyCsm, true);
      csm_keyed_ = true;
    }
  }
}

// A CSM key-on lasts one sample; then every operator releases (unless keyed
// by its channel or a drum).
void Opl2::release_csm_keys() {
  for (int i = 0; i < 18; ++i) set_key(i, kKeyCsm, false);
  csm_keyed_ = false;
}

// ---------------------------------------------------------------- timers

// Timer t counts up once every kTimerSamples[t] samples from its preset; the
// step after 255 sets its flag (unless masked) and reloads the preset.
void Opl2::run_timers(uint64_t from, uint64_t to) {
  for (size_t t = 0; t < timers_.size(); ++t) {
    Timer& timer = timers_[t];
    if (!timer.running) continue;
    uint64_t steps = to / kTimerSamples[t] - from / kTimerSamples[t];
    uint32_t to_overflow = 256 - timer.count;
    if (steps < to_overflow) {
      timer.count += static_cast<uint32_t>(steps);
      continue;
    }
    steps -= to_overflow;
    timer.count = timer.preset + static_cast<uint32_t>(steps % (256 - timer.preset));
    if (!timer.masked) status_ |= kStatusTimer[t] | kStatusIrq;
  }
}

void Opl2::write_timer_control(uint8_t value) {
  if (value & 0x80) {
    status_ = 0;
    return;
  }
  for (size_t t = 0; t < timers_.size(); ++t) {
    Timer& timer = timers_[t];
    timer.masked = (value & (0x40 >> t)) != 0;
    bool start = (value & (1 << t)) != 0;
    if (start && !timer.running) timer.count = timer.preset;
    timer.running = start;
  }
}

// ---------------------------------------------------------------- registers

void Opl2::write_register(uint8_t index, uint8_t value) {
  regs_[index] = value;
  uint8_t group = index & 0xE0;
  if (group >= 0x20 && group != 0xA0 && group != 0xC0) {
    int op = kOffsetToOp[index & 0x1F];
    if (op >= 0) write_operator_reg(group, op, value);
    return;
  }
  if (index >= 0xA0 && index <= 0xA8) return write_channel_reg(0xA0, index - 0xA0, value);
  if (index >= 0xB0 && index <= 0xB8) return write_channel_reg(0xB0, index - 0xB0, value);
  if (index >= 0xC0 && index <= 0xC8) return write_channel_reg(0xC0, index - 0xC0, value);
  switch (index) {
    case 0x01: wave_enable_ = (value & 0x20) != 0; break;
    case 0x02: timers_[0].preset = value; break;
    case 0x03: timers_[1].preset = value; break;
    case 0x04: write_timer_control(value); break;
    case 0x08:
      csm_ = (value & 0x80) != 0;
      note_select_ = (value & 0x40) != 0;
      for (int ch = 0; ch < 9; ++ch) update_channel(ch);
      break;
    case 0xBD: write_rhythm(value); break;
    default: break;
  }
}

void Opl2::write_operator_reg(uint8_t group, int index, uint8_t value) {
  Operator& op = ops_[index];
  const Channel& ch = channels_[index >> 1];
  switch (group) {
    case 0x20:
      op.am = (value & 0x80) != 0;
      op.vib = (value & 0x40) != 0;
      op.sustained = (value & 0x20) != 0;
      op.ksr = (value & 0x10) != 0;
      op.mult_x2 = opl2_tables::kMultX2[value & 0x0F];
      op.am_mask = op.am ? 0xFFFF : 0;
      update_phase_inc(op, ch);
      update_eg_rate(op, ch);
      break;
    case 0x40:
      op.ksl = value >> 6;
      op.tl = value & 0x3F;
      update_level(op, ch);
      break;
    case 0x60:
      op.ar = value >> 4;
      op.dr = value & 0x0F;
      update_eg_rate(op, ch);
      break;
    case 0x80:
      op.sl = value >> 4;
      op.rr = value & 0x0F;
      update_eg_rate(op, ch);
      break;
    case 0xE0:
      // The chip ignores waveform writes while the enable bit is clear; the
      // operator keeps the waveform it had.
      if (!wave_enable_) break;
      op.wave_sel = value & 3;
      set_wave(op);
      break;
    default: break;
  }
}

void Opl2::write_channel_reg(uint8_t group, int index, uint8_t value) {
  Channel& ch = channels_[index];
  if (group == 0xA0) {
    ch.fnum = static_cast<uint16_t>((ch.fnum & 0x300) | value);
  } else if (group == 0xB0) {
    ch.fnum = static_cast<uint16_t>((ch.fnum & 0xFF) | ((value & 3) << 8));
    ch.block = (value >> 2) & 7;
    ch.key = (value & 0x20) != 0;
    set_key(index * 2, kKeyChannel, ch.key);
    set_key(index * 2 + 1, kKeyChannel, ch.key);
  } else {
    ch.feedback = (value >> 1) & 7;
    ch.additive = (value & 1) != 0;
    ch.fb_shift = static_cast<uint8_t>(9 - ch.feedback);
    ch.fb_mask = ch.feedback ? -1 : 0;
    return;
  }
  update_channel(index);
}

void Opl2::write_rhythm(uint8_t value) {
  am_deep_ = (value & 0x80) != 0;
  vib_deep_ = (value & 0x40) != 0;
  rhythm_ = (value & 0x20) != 0;
  auto drum = [&](int op, int bit) { set_key(op, kKeyDrum, rhythm_ && (value & (1 << bit))); };
  drum(12, 4);
  drum(13, 4);
  drum(kSnare, 3);
  drum(kTomTom, 2);
  drum(kCymbal, 1);
  drum(kHiHat, 0);
  for (int ch = 0; ch < 9; ++ch) update_channel(ch);
}

// ---------------------------------------------------------------- derived state

void Opl2::update_channel(int index) {
  const Channel& ch = channels_[index];
  for (int i = index * 2; i < index * 2 + 2; ++i) {
    update_phase_inc(ops_[i], ch);
    update_level(ops_[i], ch);
    update_eg_rate(ops_[i], ch);
  }
}

// Phase step a sample: (F-number << block) * multiple / 2 in 20-bit phase,
// so f = F-number * 49716 / 2^(20 - block) * multiple. Vibrato moves the
// F-number by its top three bits times 0, 1/2, 1, 1/2, 0, -1/2, -1, -1/2
// over eight steps (halved at the shallow depth).
void Opl2::update_phase_inc(Operator& op, const Channel& ch) const {
  int fnum = ch.fnum;
  if (op.vib) {
    int range = fnum >> 7;
    if (!vib_deep_) range >>= 1;
    static constexpr std::array<int, 8> kVibShape = {0, 1, 2, 1, 0, -1, -2, -1};
    int step = kVibShape[vib_pos_];
    fnum += step >= 0 ? (range * step) >> 1 : -((range * -step) >> 1);
  }
  op.phase_inc = (static_cast<uint32_t>(fnum << ch.block) * op.mult_x2) >> 1;
}

// Total level (0.75 dB a step) plus key-scale level.
void Opl2::update_level(Operator& op, const Channel& ch) const {
  int ksl = 0;
  if (kKslShift[op.ksl] >= 0) {
    ksl = opl2_tables::kKslRom[ch.fnum >> 6] * 4 - (8 - ch.block) * 32;
    ksl = std::max(0, ksl) >> kKslShift[op.ksl];
  }
  op.level = static_cast<uint16_t>(op.tl * 4 + ksl);
  refresh_att(op);
}

// The attenuation an operator sample adds to the log-sine value: 8 log units
// per attenuation unit (0.1875 dB = 1/32 of 6.02 dB), at most 511 units.
void Opl2::refresh_att(Operator& op) const {
  uint32_t att = std::min<uint32_t>(op.env + op.level + (tremolo_ & op.am_mask), kMaxAtt);
  op.att_log = static_cast<uint16_t>(att << 3);
}

// Effective rate = 4 * rate + key-scale offset (block * 2 + F-number bit 9,
// or bit 8 with note select; divided by four without KSR), at most 63; a
// rate of 0 never steps.
void Opl2::update_eg_rate(Operator& op, const Channel& ch) const {
  int rate = 0;
  switch (op.eg_phase) {
    case EgPhase::kAttack: rate = op.ar; break;
    case EgPhase::kDecay: rate = op.dr; break;
    case EgPhase::kSustain: rate = op.sustained ? 0 : op.rr; break;
    case EgPhase::kRelease: rate = op.rr; break;
  }
  // Silent after a release (or a percussive sustain): nothing left to do.
  if (op.eg_phase >= EgPhase::kSustain && op.env >= kMaxAtt) rate = 0;
  int effective = 0;
  if (rate != 0) {
    int key = ch.block * 2 + ((ch.fnum >> (note_select_ ? 8 : 9)) & 1);
    effective = std::min(63, rate * 4 + (op.ksr ? key : key >> 2));
  }
  op.eg_rate = static_cast<uint8_t>(effective);
  op.eg_shift = eg_rates().shift[effective];
  op.eg_mask = effective == 0 ? kNeverMask : (1u << op.eg_shift) - 1;
}

void Opl2::set_wave(Operator& op) {
  op.wave = tables().waves[op.wave_sel].data();
}

// Key on restarts the phase and the attack (from the present attenuation);
// key off starts the release. The channel's key and a drum key are ORed.
void Opl2::set_key(int index, uint8_t source, bool on) {
  Operator& op = ops_[index];
  uint8_t old_key = op.key;
  op.key = static_cast<uint8_t>(on ? (op.key | source) : (op.key & ~source));
  if ((old_key != 0) == (op.key != 0)) return;
  const Channel& ch = channels_[index >> 1];
  if (op.key != 0) {
    op.phase = 0;
    op.eg_phase = EgPhase::kAttack;
    update_eg_rate(op, ch);
    if (op.eg_rate >= 60) {
      op.env = 0;
      refresh_att(op);
      op.eg_phase = EgPhase::kDecay;
      update_eg_rate(op, ch);
    }
    active_ops_ |= 1u << index;
  } else {
    op.eg_phase = EgPhase::kRelease;
    update_eg_rate(op, ch);
  }
}

// ---------------------------------------------------------------- synthesis

// Tremolo: a triangle over 210 steps of 64 samples (3.7 Hz), 0-26
// attenuation units (4.8 dB) deep or a quarter of that (1 dB).
// Vibrato: eight steps of 1024 samples (6.1 Hz).
void Opl2::step_lfo() {
  ++lfo_counter_;
  if ((lfo_counter_ & 63) == 0) {
    trem_pos_ = static_cast<uint16_t>(trem_pos_ == 209 ? 0 : trem_pos_ + 1);
    int tri = trem_pos_ < 105 ? trem_pos_ : 210 - trem_pos_;
    uint16_t tremolo = static_cast<uint16_t>(tri >> (am_deep_ ? 2 : 4));
    if (tremolo != tremolo_) {
      tremolo_ = tremolo;
      for (Operator& op : ops_) {
        if (op.am) refresh_att(op);
      }
    }
  }
  if ((lfo_counter_ & 1023) == 0) {
    vib_pos_ = (vib_pos_ + 1) & 7;
    for (int i = 0; i < 18; ++i) {
      if (ops_[i].vib) update_phase_inc(ops_[i], channels_[i >> 1]);
    }
  }
}

void Opl2::step_envelope(Operator& op) {
  int inc = eg_rates().inc[op.eg_rate][(eg_counter_ >> op.eg_shift) & 7];
  if (inc == 0) return;
  int env = op.env;
  EgPhase next = op.eg_phase;
  switch (op.eg_phase) {
    case EgPhase::kAttack:
      // Attack is exponential: each step removes about inc/8 of what is left.
      env += (~env * inc) >> 3;
      if (env <= 0) {
        env = 0;
        next = EgPhase::kDecay;
      }
      break;
    case EgPhase::kDecay:
      env += inc;
      if (env >= (op.sl == 15 ? 496 : op.sl * 16)) next = EgPhase::kSustain;
      break;
    case EgPhase::kSustain:
    case EgPhase::kRelease:
      env += inc;
      break;
  }
  op.env = static_cast<uint16_t>(std::min<int>(env, kMaxAtt));
  refresh_att(op);
  int index = static_cast<int>(&op - ops_.data());
  if (op.env == kMaxAtt && next >= EgPhase::kSustain) active_ops_ &= ~(1u << index);
  if (next != op.eg_phase || op.env == kMaxAtt) {
    op.eg_phase = next;
    update_eg_rate(op, channels_[index >> 1]);
  }
}

// One operator's output for a 10-bit phase index: log-sine plus
// attenuation, through the exponent table; negative halves come out as the
// one's complement, as the chip's sign stage does.
inline int32_t Opl2::operator_out(const Operator& op, uint32_t phase_index) const {
  uint32_t log = op.wave[phase_index & 1023];
  int32_t v = linear_[(log & 0x1FFF) + op.att_log];
  int32_t sign = -static_cast<int32_t>(log >> 15);
  return v ^ sign;
}

inline int32_t Opl2::render_channel(int index) {
  Operator& mod = ops_[index * 2];
  Operator& car = ops_[index * 2 + 1];
  const Channel& ch = channels_[index];
  if ((eg_counter_ & mod.eg_mask) == 0) step_envelope(mod);
  if ((eg_counter_ & car.eg_mask) == 0) step_envelope(car);
  // Feedback adds the mean of the modulator's last two outputs, scaled so
  // that 7 is a swing of 4 pi at full level.
  int32_t fb = ((mod.out + mod.out_prev) >> ch.fb_shift) & ch.fb_mask;
  int32_t m = operator_out(mod, (mod.phase >> 10) + fb);
  mod.out_prev = mod.out;
  mod.out = static_cast<int16_t>(m);
  mod.phase = (mod.phase + mod.phase_inc) & kPhaseMask;
  int32_t c = operator_out(car, (car.phase >> 10) + (ch.additive ? 0 : m));
  car.phase = (car.phase + car.phase_inc) & kPhaseMask;
  return ch.additive ? m + c : c;
}

// Channels 6-8 in rhythm mode. The bass drum is channel 6 as usual (the
// carrier alone when additive); the others are single operators whose
// phases mix the hi-hat's and the cymbal's phase bits with the noise.
// Drum outputs are doubled.
int32_t Opl2::render_rhythm() {
  Operator& bd_mod = ops_[12];
  Operator& bd_car = ops_[13];
  const Channel& bd = channels_[6];
  for (int i = 12; i < 18; ++i) {
    if ((eg_counter_ & ops_[i].eg_mask) == 0) step_envelope(ops_[i]);
  }
  int32_t fb = bd.feedback ? (bd_mod.out + bd_mod.out_prev) >> (9 - bd.feedback) : 0;
  int32_t m = operator_out(bd_mod, (bd_mod.phase >> 10) + fb);
  bd_mod.out_prev = bd_mod.out;
  bd_mod.out = static_cast<int16_t>(m);
  int32_t sum = operator_out(bd_car, (bd_car.phase >> 10) + (bd.additive ? 0 : m));

  uint32_t hh = ops_[kHiHat].phase >> 10;
  uint32_t tc = ops_[kCymbal].phase >> 10;
  uint32_t noise = noise_ & 1;
  uint32_t mix = (((hh >> 2) ^ (hh >> 7)) | ((hh >> 3) ^ (tc >> 5)) | ((tc >> 3) ^ (tc >> 5))) & 1;
  uint32_t hh_phase = (mix << 9) | ((mix ^ noise) ? 0xD0 : 0x34);
  uint32_t bit8 = (hh >> 8) & 1;
  uint32_t sd_phase = (bit8 << 9) | ((bit8 ^ noise) << 8);
  uint32_t tc_phase = (mix << 9) | 0x80;
  sum += operator_out(ops_[kHiHat], hh_phase);
  sum += operator_out(ops_[kSnare], sd_phase);
  sum += operator_out(ops_[kTomTom], ops_[kTomTom].phase >> 10);
  sum += operator_out(ops_[kCymbal], tc_phase);
  for (int i = 12; i < 18; ++i) ops_[i].phase = (ops_[i].phase + ops_[i].phase_inc) & kPhaseMask;
  return sum * 2;
}

// Nothing sounds: only the counters move on.
void Opl2::skip_silence(int16_t* out, uint32_t count) {
  std::fill(out, out + count, 0);
  uint32_t end = lfo_counter_ + count;
  trem_pos_ = static_cast<uint16_t>((trem_pos_ + (end >> 6) - (lfo_counter_ >> 6)) % 210);
  vib_pos_ = static_cast<uint8_t>((vib_pos_ + (end >> 10) - (lfo_counter_ >> 10)) & 7);
  lfo_counter_ = end;
  eg_counter_ += count;
  int tri = trem_pos_ < 105 ? trem_pos_ : 210 - trem_pos_;
  tremolo_ = static_cast<uint16_t>(tri >> (am_deep_ ? 2 : 4));
  for (int i = 0; i < 18; ++i) {
    if (ops_[i].am) refresh_att(ops_[i]);
    if (ops_[i].vib) update_phase_inc(ops_[i], channels_[i >> 1]);
  }
  for (uint32_t s = 0; s < count; ++s) step_noise();
}

void Opl2::synthesize(int16_t* out, uint32_t count) {
  if (active_ops_ == 0 && !rhythm_) return skip_silence(out, count);
  const int melodic = rhythm_ ? 6 : 9;
  for (uint32_t s = 0; s < count; ++s) {
    step_lfo();
    ++eg_counter_;
    int32_t sum = 0;
    for (int ch = 0; ch < melodic; ++ch) {
      if (active_ops_ & (3u << (ch * 2))) sum += render_channel(ch);
    }
    if (rhythm_ && (active_ops_ & kRhythmOps)) sum += render_rhythm();
    step_noise();
    out[s] = dac(sum);
  }
}

void Opl2::attach(PortBus& bus, const Clock& clock) {
  bus.map(0x388, [this, &clock] { return read_status(clock.now()); },
          [this, &clock](uint8_t v) { write_address(v, clock.now()); });
  bus.map(0x389, [] { return uint8_t(0xFF); }, [this, &clock](uint8_t v) { write_data(v, clock.now()); });
}

}  // namespace pc
