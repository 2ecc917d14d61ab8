#include "pc/opl2.h"

#include <algorithm>

#include "pc/clock.h"
#include "pc/opl2_tables.h"
#include "pc/port_bus.h"

namespace pc {
namespace {

using opl2_tables::eg_rates;
using opl2_tables::tables;
using namespace opl2;  // register fields, channel and drum numbers

constexpr uint16_t kMaxAtt = 511;
// Samples per timer step: 80 us (288 clocks) and 320 us.
constexpr std::array<uint32_t, 2> kTimerSamples = {4, 16};
constexpr uint8_t kStatusAlwaysSet = 0x06;
constexpr uint8_t kStatusIrq = 0x80;
constexpr std::array<uint8_t, 2> kStatusTimer = {0x40, 0x20};
// The envelope counter value at which a rate-0 phase would step: never in
// practice (once in 24 hours, and then by 0).
constexpr uint32_t kNeverMask = 0xFFFFFFFF;
constexpr uint32_t kBlockSamples = 512;

// Key-scale level attenuation shift for register bits 7-6: off, 3 dB, 1.5 dB
// and 6 dB an octave.
constexpr std::array<int, 4> kKslShift = {-1, 1, 2, 0};

// Tremolo attenuation at a position of its triangle (0-209, a step every 64
// samples: 3.7 Hz): 0-26 attenuation units (4.8 dB) deep, 0-6 (1 dB) not.
constexpr uint16_t tremolo_at(uint16_t pos, bool deep) {
  int tri = pos < 105 ? pos : 210 - pos;
  return static_cast<uint16_t>(tri >> (deep ? 2 : 4));
}

// The DAC (YM3014B) takes a 10-bit mantissa and a 3-bit exponent: a sample
// keeps its top ten significant bits.
inline int16_t dac(int32_t sum) {
  sum = std::clamp(sum, -32768, 32767);
  int shift = std::max(0, 22 - __builtin_clrsb(sum));
  return static_cast<int16_t>((sum >> shift) * (1 << shift));
}

}  // namespace

Opl2::Opl2() {
  for (int ch = 0; ch < kChannels; ++ch) refresh_channel(ch);
}

void Opl2::reset() {
  Opl2 fresh;
  fresh.listener_ = listener_;
  fresh.synthesize_ = synthesize_;
  fresh.port_mappings_ = std::move(port_mappings_);  // still on the bus
  *this = std::move(fresh);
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
    const bool release = csm_key_;
    bool csm_fires = false;
    if (release) {
      n = 1;
    } else if (regs_.csm() && timers_[0].running) {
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
    if (release) set_csm_keys(false);
    if (csm_fires) set_csm_keys(true);
  }
}

// A CSM key-on keys every operator and lasts one sample; then every operator
// releases (unless keyed by its channel or a drum).
void Opl2::set_csm_keys(bool on) {
  csm_key_ = on;
  for (int i = 0; i < kOperators; ++i) update_key(i);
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
    uint32_t preset = regs_.timer_preset(static_cast<int>(t));
    timer.count = preset + static_cast<uint32_t>(steps % (256 - preset));
    if (!timer.masked) status_ |= uint8_t(kStatusTimer[t] | kStatusIrq);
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
    if (start && !timer.running) timer.count = regs_.timer_preset(static_cast<int>(t));
    timer.running = start;
  }
}

// ---------------------------------------------------------------- registers

void Opl2::write_register(uint8_t index, uint8_t value) {
  if (regs_.write(index, value)) refresh(index);
}

// Brings what the synthesis derives up to date with the register just
// written: the operator or channel it addresses, or every channel for the
// chip-wide fields of $08 and $BD.
void Opl2::refresh(uint8_t index) {
  if (int op = Registers::operator_at(index); op >= 0) return refresh_operator(op);
  if (int ch = Registers::channel_at(index); ch >= 0) return refresh_channel(ch);
  switch (index) {
    case 0x04:
      write_timer_control(regs_.byte(index));
      break;
    case 0xBD:
      refresh_tremolo();
      [[fallthrough]];
    case 0x08:
      for (int ch = 0; ch < kChannels; ++ch) refresh_channel(ch);
      break;
    default:
      break;  // $01-$03 are read where they are used
  }
}

void Opl2::refresh_channel(int index) {
  Channel& ch = channels_[index];
  ch.fb_shift = static_cast<uint8_t>(9 - regs_.feedback(index));
  ch.fb_mask = regs_.feedback(index) ? -1 : 0;
  ch.fm_mask = regs_.additive(index) ? 0 : -1;
  refresh_operator(index * 2);
  refresh_operator(index * 2 + 1);
}

void Opl2::refresh_operator(int index) {
  Operator& op = ops_[index];
  op.wave = tables().waves[regs_.waveform(index)].data();
  op.am_mask = regs_.am(index) ? 0xFFFF : 0;
  int sl = regs_.sustain_level(index);
  op.sustain_env = static_cast<uint16_t>(sl == 15 ? 496 : sl * 16);
  update_phase_inc(index);
  update_level(index);
  update_eg_rate(index);
  update_key(index);
}

// ---------------------------------------------------------------- derived state

// Phase step a sample: (F-number << block) * multiple / 2 in 20-bit phase,
// so f = F-number * 49716 / 2^(20 - block) * multiple. Vibrato moves the
// F-number by its top three bits times 0, 1/2, 1, 1/2, 0, -1/2, -1, -1/2
// over eight steps (halved at the shallow depth).
void Opl2::update_phase_inc(int index) {
  const int ch = index >> 1;
  int fnum = regs_.fnum(ch);
  if (regs_.vibrato(index)) {
    int range = fnum >> 7;
    if (!regs_.deep_vibrato()) range >>= 1;
    static constexpr std::array<int, 8> kVibShape = {0, 1, 2, 1, 0, -1, -2, -1};
    int step = kVibShape[vib_pos_];
    fnum += step >= 0 ? (range * step) >> 1 : -((range * -step) >> 1);
  }
  uint32_t mult_x2 = opl2_tables::kMultX2[regs_.multiple(index)];
  ops_[index].phase_inc = (static_cast<uint32_t>(fnum << regs_.block(ch)) * mult_x2) >> 1;
}

// Total level (0.75 dB a step, 4 attenuation units) plus key-scale level.
void Opl2::update_level(int index) {
  const int ch = index >> 1;
  const int shift = kKslShift[regs_.ksl(index)];
  int ksl = 0;
  if (shift >= 0) {
    ksl = opl2_tables::kKslRom[regs_.fnum(ch) >> 6] * 4 - (8 - regs_.block(ch)) * 32;
    ksl = std::max(0, ksl) >> shift;
  }
  Operator& op = ops_[index];
  op.level = static_cast<uint16_t>(regs_.total_level(index) * 4 + ksl);
  refresh_att(op);
}

// The attenuation an operator sample adds to the log-sine value: 8 log units
// per attenuation unit (0.1875 dB = 1/32 of 6.02 dB), at most 511 units.
void Opl2::refresh_att(Operator& op) const {
  uint32_t att = std::min<uint32_t>(op.env + op.level + (tremolo_ & op.am_mask), kMaxAtt);
  op.att_log = static_cast<uint16_t>(att << 3);
}

// The tremolo of the present position and depth, applied to every operator
// that uses it.
void Opl2::refresh_tremolo() {
  uint16_t tremolo = tremolo_at(trem_pos_, regs_.deep_tremolo());
  if (tremolo == tremolo_) return;
  tremolo_ = tremolo;
  for (Operator& op : ops_) {
    if (op.am_mask) refresh_att(op);
  }
}

// Effective rate = 4 * rate + key-scale offset (block * 2 + F-number bit 9,
// or bit 8 with note select; divided by four without KSR), at most 63; a
// rate of 0 never steps.
void Opl2::update_eg_rate(int index) {
  Operator& op = ops_[index];
  int rate = 0;
  switch (op.eg_phase) {
    case EgPhase::kAttack:
      rate = regs_.attack_rate(index);
      break;
    case EgPhase::kDecay:
      rate = regs_.decay_rate(index);
      break;
    case EgPhase::kSustain:
      rate = regs_.sustained(index) ? 0 : regs_.release_rate(index);
      break;
    case EgPhase::kRelease:
      rate = regs_.release_rate(index);
      break;
  }
  // Silent after a release (or a percussive sustain): nothing left to do.
  if (op.eg_phase >= EgPhase::kSustain && op.env >= kMaxAtt) rate = 0;
  int effective = 0;
  if (rate != 0) {
    const int ch = index >> 1;
    int key = regs_.block(ch) * 2 + ((regs_.fnum(ch) >> (regs_.note_select() ? 8 : 9)) & 1);
    effective = std::min(63, rate * 4 + (regs_.ksr(index) ? key : key >> 2));
  }
  op.eg_rate = static_cast<uint8_t>(effective);
  op.eg_shift = eg_rates().shift[effective];
  op.eg_mask = effective == 0 ? kNeverMask : (1u << op.eg_shift) - 1;
}

// An operator is keyed by its channel's key, by its drum key in rhythm mode,
// or by a CSM key-on. Key on restarts the phase and the attack (from the
// present attenuation; rates 60-63 reach full level at once); key off starts
// the release.
void Opl2::update_key(int index) {
  bool drum = index >= kBassDrumMod && regs_.rhythm() &&
              (regs_.drum_keys() & kDrumKeyOf[index - kBassDrumMod]) != 0;
  bool on = regs_.key_on(index >> 1) || drum || csm_key_;
  Operator& op = ops_[index];
  if (on == op.keyed) return;
  op.keyed = on;
  if (on) {
    op.phase = 0;
    op.eg_phase = EgPhase::kAttack;
    update_eg_rate(index);
    if (op.eg_rate >= 60) {
      op.env = 0;
      refresh_att(op);
      op.eg_phase = EgPhase::kDecay;
      update_eg_rate(index);
    }
    active_ops_ |= 1u << index;
  } else {
    op.eg_phase = EgPhase::kRelease;
    update_eg_rate(index);
  }
}

// ---------------------------------------------------------------- synthesis

// Called when the LFO counter reaches a multiple of 64: tremolo steps every
// 64 samples (tremolo_at), vibrato every 1024 samples, eight steps a cycle
// (6.1 Hz).
void Opl2::step_lfo() {
  trem_pos_ = static_cast<uint16_t>(trem_pos_ == 209 ? 0 : trem_pos_ + 1);
  refresh_tremolo();
  if ((lfo_counter_ & 1023) == 0) {
    vib_pos_ = (vib_pos_ + 1) & 7;
    for (int i = 0; i < kOperators; ++i) {
      if (regs_.vibrato(i)) update_phase_inc(i);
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
      if (env >= op.sustain_env) next = EgPhase::kSustain;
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
    update_eg_rate(index);
  }
}

// One operator's output for a 10-bit phase index: log-sine plus
// attenuation, through the exponent table; negative halves come out as the
// one's complement, as the chip's sign stage does.
inline int32_t Opl2::operator_out(const Operator& op, uint32_t phase_index) const {
  uint32_t log = op.wave[phase_index & 1023];
  int32_t v = opl2_tables::kTables.linear[(log & 0x1FFF) + op.att_log];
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
  mod.phase += mod.phase_inc;
  int32_t c = operator_out(car, (car.phase >> 10) + (m & ch.fm_mask));
  car.phase += car.phase_inc;
  return c + (m & ~ch.fm_mask);
}

// Channels 6-8 in rhythm mode. The bass drum is channel 6 as usual (the
// carrier alone when additive); the others are single operators whose
// phases mix the hi-hat's and the cymbal's phase bits with the noise.
// Drum outputs are doubled.
int32_t Opl2::render_rhythm() {
  Operator& bd_mod = ops_[kBassDrumMod];
  Operator& bd_car = ops_[kBassDrumCar];
  const Channel& bd = channels_[kRhythmChannel];
  for (int i = kBassDrumMod; i < kOperators; ++i) {
    if ((eg_counter_ & ops_[i].eg_mask) == 0) step_envelope(ops_[i]);
  }
  int32_t fb = ((bd_mod.out + bd_mod.out_prev) >> bd.fb_shift) & bd.fb_mask;
  int32_t m = operator_out(bd_mod, (bd_mod.phase >> 10) + fb);
  bd_mod.out_prev = bd_mod.out;
  bd_mod.out = static_cast<int16_t>(m);
  int32_t sum = operator_out(bd_car, (bd_car.phase >> 10) + (m & bd.fm_mask));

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
  for (int i = kBassDrumMod; i < kOperators; ++i) {
    ops_[i].phase += ops_[i].phase_inc;
  }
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
  refresh_tremolo();
  for (int i = 0; i < kOperators; ++i) {
    if (regs_.vibrato(i)) update_phase_inc(i);
  }
  for (uint32_t s = 0; s < count; ++s) step_noise();
}

void Opl2::synthesize(int16_t* out, uint32_t count) {
  const bool rhythm = regs_.rhythm();
  if (active_ops_ == 0 && !rhythm) return skip_silence(out, count);
  const int melodic = rhythm ? kRhythmChannel : kChannels;
  for (uint32_t s = 0; s < count; ++s) {
    if ((++lfo_counter_ & 63) == 0) step_lfo();
    ++eg_counter_;
    int32_t sum = 0;
    for (int ch = 0; ch < melodic; ++ch) {
      if (active_ops_ & (3u << (ch * 2))) sum += render_channel(ch);
    }
    if (rhythm && (active_ops_ & kRhythmOps)) sum += render_rhythm();
    step_noise();
    out[s] = dac(sum);
  }
}

void Opl2::attach(PortBus& bus, const Clock& clock) {
  port_mappings_.push_back(bus.map(
      0x388, [this, &clock] { return read_status(clock.now()); },
      [this, &clock](uint8_t v) { write_address(v, clock.now()); }));
  port_mappings_.push_back(bus.map(
      0x389, [] { return uint8_t(0xFF); },
      [this, &clock](uint8_t v) { write_data(v, clock.now()); }));
}

}  // namespace pc
