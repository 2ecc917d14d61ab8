#include "music/radplay.h"

#include <array>

#include "music/adlib.h"
#include "music/adlibrad_data.h"
#include "music/music_state.h"
#include "music/radtimer.h"
#include "rtl/system.h"

namespace music {

namespace {

constexpr uint8_t kLastBit = 0x80;    // last stored line / last entry of a line
constexpr uint8_t kJumpEntry = 0x80;  // order-list entry: jump to position (low 7 bits)
constexpr uint8_t kKeyOn = 0x20;      // $B0 bit 5
constexpr uint8_t kKeyOff = 15;       // note field of a key-off entry
constexpr uint16_t kPatternTableBytes = 2 * (kMaxPattern + 1);

// Reads forward through the module. A read outside it clears `ok` and gives
// 0; once clear, nothing more is read.
struct Cursor {
  uint16_t pos;
  bool ok = true;
  uint8_t next() {
    uint8_t v = 0;
    if (ok && !rad_byte(pos, v)) ok = false;
    pos = uint16_t(pos + 1);
    return v;
  }
};

// Where the parts of a module lie, found by PlayRADPtr before it commits.
struct Layout {
  uint8_t speed = 0;
  std::array<uint16_t, kMaxInstrument + 1> inst{};
  uint16_t order_size = 0;
  uint16_t order_list = 0;
  uint16_t pattern_list = 0;
};

bool is_pitched_note(uint8_t n) { return n >= 1 && n <= 12; }

uint16_t note_pitch(uint8_t note_byte) {
  const unsigned octave = (note_byte >> 4) & 7u;
  return uint16_t(octave * FreqRange + NoteFreq[(note_byte & 15) - 1] - FreqStart);
}

// Slides move on the signed pitch scale and stop at its ends.
uint16_t clamp_pitch(int pitch) {
  if (pitch < 0) return 0;
  return pitch > kTopPitch ? kTopPitch : uint16_t(pitch);
}

// GetFreq as a signed pitch: a channel whose F-number lies below 342 sits
// below pitch 0 rather than near 65535.
int signed_freq(uint8_t channel) { return int16_t(GetFreq(channel)); }

// Follows the order list from `pos` over jump entries to a pattern entry.
// False when a jump leaves the list or only jump entries are met (a loop).
bool resolve_order(uint16_t pos, uint16_t order_list, uint16_t order_size, uint16_t& at,
                   uint8_t& pattern) {
  for (uint16_t jumps = 0;; ++jumps) {
    uint8_t e = 0;
    if (pos >= order_size || !rad_byte(uint16_t(order_list + pos), e)) return false;
    if (!(e & kJumpEntry)) {
      at = pos;
      pattern = e;
      return true;
    }
    if (jumps >= order_size) return false;
    pos = e & 0x7F;
  }
}

uint16_t pattern_start(uint8_t pattern) {
  uint16_t offset = 0;
  if (pattern > kMaxPattern) return 0;
  if (!rad_word(uint16_t(MusicVars->PatternList + 2 * pattern), offset)) return 0;
  return offset < MusicVars->RADLength ? offset : 0;  // data outside the module: no pattern
}

// --- starting a module ---------------------------------------------------------

const char* read_header(Cursor& c, Layout& out) {
  const uint8_t r = c.next(), a = c.next(), d = c.next(), blank = c.next();
  if (!c.ok || r != 'R' || a != 'A' || d != 'D' || blank != ' ') return "no \"RAD \" signature";
  if (MusicVars->RADLength <= 16)
    return "cut off: the module ends before its version byte (byte 16)";
  if (MusicVars->RADLength == 17) return "cut off: the module ends before its flags byte (byte 17)";
  c.pos = 16;
  const uint8_t version = c.next();
  const uint8_t flags = c.next();
  if (!c.ok || version != 0x10) return "not version 1.0 (byte 16 is not $10)";
  out.speed = flags & 0x1F;
  if (flags & 0x80) {
    while (c.ok && c.next() != 0) {
    }
    if (!c.ok) return "the description has no ending 0 byte";
  }
  return "";
}

const char* read_instruments(Cursor& c, Layout& out) {
  while (true) {
    const uint8_t n = c.next();
    if (!c.ok) return "the instrument list runs past the end of the module";
    if (n == 0) return "";
    if (uint32_t(c.pos) + 11 > MusicVars->RADLength)
      return "an instrument runs past the end of the module";
    if (n <= kMaxInstrument) out.inst[n] = c.pos;  // higher numbers are ignored
    c.pos = uint16_t(c.pos + 11);
  }
}

const char* read_order_list(Cursor& c, Layout& out) {
  const uint8_t size = c.next();
  if (!c.ok) return "the module ends before its order list";
  if (size == 0) return "the order list is empty";
  out.order_size = size;
  out.order_list = c.pos;
  out.pattern_list = uint16_t(c.pos + size);
  if (uint32_t(out.pattern_list) + kPatternTableBytes > MusicVars->RADLength) {
    return "the order list or the pattern table runs past the end of the module";
  }
  return "";
}

const char* read_layout(Layout& out) {
  Cursor c{0};
  const char* why = read_header(c, out);
  if (*why == 0) why = read_instruments(c, out);
  if (*why == 0) why = read_order_list(c, out);
  return why;
}

// --- playing ------------------------------------------------------------------

void key_off(uint8_t channel) {
  MusicState& s = *MusicVars;
  s.OldB0[channel] = uint8_t(s.OldB0[channel] & ~kKeyOn);
  Adlib(uint8_t(0xB0 + channel), s.OldB0[channel]);
}

// The order list cannot go on: the tune stops and every channel is keyed off.
void halt_tune() {
  MusicState& s = *MusicVars;
  s.RADPlaying = false;
  s.PatternPos = 0;
  for (uint8_t c = 0; c < kChannels; ++c) key_off(c);
}

void skip_entries(Cursor& c) {
  uint8_t channel_byte = 0;
  do {
    channel_byte = c.next();
    c.next();
    if (c.next() & 15) c.next();
  } while (c.ok && !(channel_byte & kLastBit));
}

// The first line record at `pos` numbered `line` or more; 0 when none.
uint16_t find_line(uint16_t pos, uint8_t line) {
  Cursor c{pos};
  while (true) {
    const uint16_t at = c.pos;
    const uint8_t line_byte = c.next();
    if (!c.ok) return 0;
    if ((line_byte & 0x7F) >= line) return at;
    skip_entries(c);
    if (!c.ok || (line_byte & kLastBit)) return 0;
  }
}

// A jump always leaves the pattern: the next order entry plays from `line`.
// The line holding the jump lasts one tick longer (SpeedCnt := Speed).
void jump_to_line(uint8_t line) {
  MusicState& s = *MusicVars;
  s.SpeedCnt = s.Speed;
  s.Line = line;
  NextPattern();
  if (s.RADPlaying && s.PatternPos != 0) s.PatternPos = find_line(s.PatternPos, line);
}

// Plays the line record at PatternPos if it holds the current line. True
// when an entry jumped (the tick then ends there).
bool play_line() {
  MusicState& s = *MusicVars;
  Cursor c{s.PatternPos};
  const uint8_t line_byte = c.next();
  if (!c.ok) s.PatternPos = 0;
  if (!c.ok || (line_byte & 0x7F) != s.Line) return false;
  while (true) {
    const uint8_t channel_byte = c.next(), note = c.next(), inst_effect = c.next();
    const uint8_t param = (inst_effect & 15) ? c.next() : 0;
    if (!c.ok) {  // the record runs off the module's end: the pattern ends here
      s.PatternPos = 0;
      return false;
    }
    const uint8_t channel = channel_byte & 15;
    if (channel < kChannels) {
      if (auto jump = PlayNote(channel, note, inst_effect, param)) {
        jump_to_line(*jump);
        return true;
      }
    }
    if (channel_byte & kLastBit) break;
  }
  // After the last stored line, or at the module's end, the pattern has no more lines.
  s.PatternPos = (line_byte & kLastBit) || c.pos >= s.RADLength ? 0 : c.pos;
  return false;
}

void set_tone_target(uint8_t channel, uint8_t note, uint8_t param) {
  MusicState& s = *MusicVars;
  if (!is_pitched_note(note & 15)) return;
  const uint16_t target = note_pitch(note);
  s.ToneSlideFreqL[channel] = uint8_t(target);
  s.ToneSlideFreqH[channel] = uint8_t(target >> 8);
  s.ToneSlide[channel] = 1;
  if (param != 0) s.ToneSlideSpeed[channel] = int8_t(param);
}

// Key off, the instrument, and key on with the note's pitch. Note fields
// 0, 13 and 14 have no F-number: the channel stays keyed off.
void start_note(uint8_t channel, uint8_t note, uint8_t inst_effect) {
  MusicState& s = *MusicVars;
  key_off(channel);
  const uint8_t instrument = uint8_t((note & 0x80) >> 3 | inst_effect >> 4);
  if (instrument != 0) LoadInst(channel, instrument);
  const uint8_t n = note & 15;
  if (n == kKeyOff || !is_pitched_note(n)) return;
  const uint16_t f = NoteFreq[n - 1];
  s.OldA0[channel] = uint8_t(f & 0xFF);
  s.OldB0[channel] = uint8_t(((note >> 4) & 7) << 2 | kKeyOn | f >> 8);
  Adlib(uint8_t(0xA0 + channel), s.OldA0[channel]);
  Adlib(uint8_t(0xB0 + channel), s.OldB0[channel]);
}

std::optional<uint8_t> start_effect(uint8_t channel, uint8_t effect, uint8_t param) {
  MusicState& s = *MusicVars;
  switch (effect) {
    case cmPortamentoUp:
      s.PortSlide[channel] = int8_t(param);
      break;
    case cmPortamentoDwn:
      s.PortSlide[channel] = int8_t(uint8_t(-param));
      break;
    case cmToneSlide:
      if (param != 0) s.ToneSlideSpeed[channel] = int8_t(param);
      s.ToneSlide[channel] = 1;
      break;
    case cmVolSlide:
    case cmToneVolSlide:
      // 1..49 softer by that much a tick, 51..99 louder by P - 50, 50 none.
      s.VolSlide[channel] = param >= 50 ? int8_t(uint8_t(-(param - 50))) : int8_t(param);
      if (effect == cmToneVolSlide) s.ToneSlide[channel] = 1;
      break;
    case cmSetVol:
      SetVolume(channel, param);
      break;
    case cmJumpToLine:
      if (param < kLines) return param;
      break;
    case cmSetSpeed:
      s.Speed = param;
      break;
    default:
      break;
  }
  return std::nullopt;
}

void slide_volume(uint8_t channel) {
  MusicState& s = *MusicVars;
  int v = 63 - (s.Old43[channel] & 63);
  v -= s.VolSlide[channel];
  if (v > 63) v = 63;
  if (v < 0) v = 0;
  SetVolume(channel, uint8_t(v));
}

// One tick of a tone slide; a step that reaches or passes the target ends
// exactly on it.
void slide_tone(uint8_t channel) {
  MusicState& s = *MusicVars;
  int f = signed_freq(channel);
  const int step = s.ToneSlideSpeed[channel];
  const int target = s.ToneSlideFreqL[channel] | s.ToneSlideFreqH[channel] << 8;
  bool arrived = f == target;
  if (f > target) {
    f -= step;
    arrived = f <= target;
  } else if (f < target) {
    f += step;
    arrived = f >= target;
  }
  if (!arrived) return SetFreq(channel, clamp_pitch(f));
  s.ToneSlide[channel] = 0;
  SetFreq(channel, uint16_t(target));
}

}  // namespace

bool PlayRADPtr(pc::FarPtr RADPointer, uint16_t length) {
  MusicState& s = *MusicVars;
  StopRAD();
  Adlib(0x01, 0x20);
  Adlib(0x08, 0);
  Adlib(0xBD, 0);
  s.RADSegment = RADPointer.seg;
  s.RADOffset = RADPointer.off;
  s.RADLength = length;
  Layout layout;
  s.RejectReason = read_layout(layout);
  uint16_t first = 0;
  uint8_t pattern = 0;
  // Every position is checked, not only the first: play may reach any of
  // them (a pattern-line jump goes to the next position whatever it is).
  for (uint16_t pos = layout.order_size; *s.RejectReason == 0 && pos-- > 0;) {
    if (!resolve_order(pos, layout.order_list, layout.order_size, first, pattern))
      s.RejectReason = "the order list's jump entries lead outside it or only to each other";
  }
  if (*s.RejectReason != 0) return true;
  s.Speed = layout.speed;
  for (int i = 1; i <= kMaxInstrument; ++i) {
    if (layout.inst[size_t(i)] != 0) s.InstPtrs[size_t(i)] = layout.inst[size_t(i)];
  }
  s.OrderSize = layout.order_size;
  s.OrderList = layout.order_list;
  s.PatternList = layout.pattern_list;
  s.OrderPos = first;
  s.PatternPos = pattern_start(pattern);
  s.SpeedCnt = 0;
  s.Line = 0;
  s.RADPlaying = true;  // last: a tick sees either nothing or the whole start
  return false;
}

const char* rejection_text() { return MusicVars->RejectReason; }

TunePosition tune_position() {
  const MusicState& s = *MusicVars;
  TunePosition p;
  p.order = s.OrderPos;
  p.orders = s.OrderSize;
  p.line = s.Line;
  rad_byte(uint16_t(s.OrderList + s.OrderPos), p.pattern);
  return p;
}

bool tune_playing() { return MusicVars->RADPlaying; }

void PlayMusic() {
  MusicState& s = *MusicVars;
  if (!s.RADPlaying) return;
  if (s.SpeedCnt != 0) {
    --s.SpeedCnt;
    UpdateNotes();
    return;
  }
  s.PortSlide.fill(0);
  s.VolSlide.fill(0);
  s.ToneSlide.fill(0);
  if (s.PatternPos != 0 && play_line()) return;
  s.SpeedCnt = uint8_t(s.Speed - 1);  // Speed 0: 255, lines of 256 ticks
  if (++s.Line >= kLines) {
    s.Line = 0;
    NextPattern();
  }
}

void NextPattern() {
  MusicState& s = *MusicVars;
  uint16_t pos = uint16_t(s.OrderPos + 1);
  if (pos >= s.OrderSize) pos = 0;  // after the last entry the tune wraps
  uint16_t at = 0;
  uint8_t pattern = 0;
  if (!resolve_order(pos, s.OrderList, s.OrderSize, at, pattern)) return halt_tune();
  s.OrderPos = at;
  s.PatternPos = pattern_start(pattern);
}

std::optional<uint8_t> PlayNote(uint8_t channel, uint8_t note, uint8_t inst_effect, uint8_t param) {
  const uint8_t effect = inst_effect & 15;
  if (note != 0) {
    if (effect == cmToneSlide) {  // the note is the slide's target, not a new note
      set_tone_target(channel, note, param);
      return std::nullopt;
    }
    start_note(channel, note, inst_effect);
  }
  return start_effect(channel, effect, param);
}

void UpdateNotes() {
  MusicState& s = *MusicVars;
  for (uint8_t c = 0; c < kChannels; ++c) {
    if (s.PortSlide[c] != 0) SetFreq(c, clamp_pitch(signed_freq(c) + s.PortSlide[c]));
    if (s.VolSlide[c] != 0) slide_volume(c);
    if (s.ToneSlide[c] != 0) slide_tone(c);
  }
}

void start_music() {
  MusicVars->FixTimer = true;
  StartRADTimer();
  PlayRADPtr(rtl::stored_block(ADLIBRAD.data(), ADLIBRAD.size()), uint16_t(ADLIBRAD.size()));
}

}  // namespace music
