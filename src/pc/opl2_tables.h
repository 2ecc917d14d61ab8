#pragma once
// Tables the OPL2 defines, generated at compile time from the formulas that
// reproduce them (tests/pc/opl2_tables_test.cpp checks every entry against
// the same formulas in the library's floating point).

#include <array>
#include <cstdint>

namespace pc::opl2_tables {

// Log value of a full waveform cycle: 1024 entries a waveform, bits 0-12 the
// attenuation in log units (1/256 octave), bit 15 set for a negative half.
// kSilentLog marks the flat parts of waveforms 1 and 3.
inline constexpr uint16_t kSilentLog = 0x0FFF;
inline constexpr uint16_t kNegative = 0x8000;
using Wave = std::array<uint16_t, 1024>;

struct Tables {
  // The chip's quarter-wave log-sine ROM, 256 entries of 12 bits:
  // round(-log2(sin((i + 0.5) * pi / 512)) * 256), i = 0..255 (2137 .. 0).
  std::array<uint16_t, 256> log_sin{};
  // The chip's exponent ROM, 256 entries of 10 bits:
  // round((2^(i / 256) - 1) * 1024), i = 0..255 (0 .. 1018).
  std::array<uint16_t, 256> exp{};
  // Linear magnitude of every log value 0..8191, from the exponent ROM:
  // ((exp[255 - (x & 255)] + 1024) * 2) >> (x >> 8); 4084 at x = 0.
  std::array<int16_t, 8192> linear{};
  // The four waveforms: sine, half sine, absolute sine, quarter (pulse) sine.
  std::array<Wave, 4> waves{};
};

// Multiplier register value -> multiple x 2 (0 means one half).
inline constexpr std::array<uint8_t, 16> kMultX2 = {1,  2,  4,  6,  8,  10, 12, 14,
                                                    16, 18, 20, 20, 24, 24, 30, 30};

// Key-scale level ROM by F-number bits 6-9, in 0.75 dB units at block 8:
// ceil(32 + 8 * log2(i)) for i >= 1, 0 for i = 0 (6 dB an octave).
inline constexpr std::array<uint8_t, 16> kKslRom = {0,  32, 40, 45, 48, 51, 53, 55,
                                                    56, 58, 59, 60, 61, 62, 63, 64};

// Envelope increments by effective rate (0-63) and step within the group of
// eight. Rates 4-51 step by the pattern of their low two bits every
// 2^(12 - rate/4) samples (4, 5, 6 or 7 steps of 8); from 52 up every sample
// with the pattern doubled each four rates, so each rate doubles the speed.
struct EgRates {
  std::array<std::array<uint8_t, 8>, 64> inc{};
  std::array<uint8_t, 64> shift{};
};

namespace detail {

// Compile-time versions of the few functions the formulas need, by series
// that reach double precision on the arguments used here.
inline constexpr double kPi = 3.141592653589793238462643383279502884;
inline constexpr double kLn2 = 0.693147180559945309417232121458176568;

// sin x for 0 <= x <= pi / 2: Taylor series, 14 terms (error below 1e-17).
constexpr double sin_series(double x) {
  double term = x, sum = x;
  for (int n = 1; n < 14; ++n) {
    term *= -x * x / ((2 * n) * (2 * n + 1));
    sum += term;
  }
  return sum;
}

// log2 y for y > 0: y = m * 2^e with 1 <= m < 2, ln m = 2 atanh((m-1)/(m+1)).
constexpr double log2_series(double y) {
  int e = 0;
  while (y < 1) y *= 2, --e;
  while (y >= 2) y /= 2, ++e;
  double z = (y - 1) / (y + 1), z2 = z * z, term = z, sum = 0;
  for (int n = 0; n < 40; ++n) {
    sum += term / (2 * n + 1);
    term *= z2;
  }
  return e + 2 * sum / kLn2;
}

// 2^x for 0 <= x < 1: Taylor series of e^(x ln 2), 24 terms.
constexpr double exp2_series(double x) {
  double term = 1, sum = 1;
  for (int n = 1; n < 24; ++n) {
    term *= x * kLn2 / n;
    sum += term;
  }
  return sum;
}

constexpr uint16_t round_positive(double v) { return static_cast<uint16_t>(v + 0.5); }

constexpr Tables build_tables() {
  Tables t;
  for (int i = 0; i < 256; ++i) {
    t.log_sin[i] = round_positive(-log2_series(sin_series((i + 0.5) * kPi / 512.0)) * 256.0);
    t.exp[i] = round_positive((exp2_series(i / 256.0) - 1.0) * 1024.0);
  }
  for (int x = 0; x < 8192; ++x) {
    int shift = x >> 8;
    int mantissa = (t.exp[255 - (x & 255)] + 1024) * 2;
    t.linear[x] = static_cast<int16_t>(shift < 16 ? mantissa >> shift : 0);
  }
  // Index i of a cycle: bit 9 the half, bit 8 the quarter, bits 0-7 the
  // position within the quarter (mirrored in the second quarter).
  for (int i = 0; i < 1024; ++i) {
    uint16_t quarter = (i & 0x100) ? t.log_sin[~i & 0xFF] : t.log_sin[i & 0xFF];
    bool second_half = (i & 0x200) != 0;
    t.waves[0][i] = static_cast<uint16_t>(quarter | (second_half ? kNegative : 0));
    t.waves[1][i] = second_half ? kSilentLog : quarter;
    t.waves[2][i] = quarter;
    t.waves[3][i] = (i & 0x100) ? kSilentLog : quarter;
  }
  return t;
}

constexpr EgRates build_eg_rates() {
  // Steps of eight for the low two bits of the rate: 4, 5, 6, 7 increments.
  constexpr uint8_t kPattern[4][8] = {{0, 1, 0, 1, 0, 1, 0, 1},
                                      {0, 1, 0, 1, 1, 1, 0, 1},
                                      {0, 1, 1, 1, 0, 1, 1, 1},
                                      {0, 1, 1, 1, 1, 1, 1, 1}};
  // Rate 52-55: 8, 10, 12, 14 increments in eight samples.
  constexpr uint8_t kFast[4][8] = {{1, 1, 1, 1, 1, 1, 1, 1},
                                   {1, 1, 1, 2, 1, 1, 1, 2},
                                   {1, 2, 1, 2, 1, 2, 1, 2},
                                   {1, 2, 2, 2, 1, 2, 2, 2}};
  EgRates r;
  for (int rate = 4; rate < 64; ++rate) {
    int high = rate >> 2;
    int low = rate & 3;
    for (int i = 0; i < 8; ++i) {
      if (high <= 12) {
        r.inc[rate][i] = kPattern[low][i];
      } else if (high < 15) {
        r.inc[rate][i] = static_cast<uint8_t>(kFast[low][i] << (high - 13));
      } else {
        r.inc[rate][i] = 4;
      }
    }
    r.shift[rate] = static_cast<uint8_t>(high <= 12 ? 12 - high : 0);
  }
  return r;
}

}  // namespace detail

inline constexpr Tables kTables = detail::build_tables();
inline constexpr EgRates kEgRates = detail::build_eg_rates();

// The sizes the synthesis indexes by: a waveform by a 10-bit phase index,
// the linear table by a log value (at most kSilentLog) plus an attenuation
// in log units (at most 511 << 3 = 4088).
static_assert(kTables.log_sin.size() == 256 && kTables.exp.size() == 256);
static_assert(kTables.waves[0].size() == 1024);
static_assert(kTables.linear.size() == 8192 && kSilentLog + (511 << 3) < 8192);
static_assert(kEgRates.inc.size() == 64 && kEgRates.shift.size() == 64);
// The ends of the two ROMs, and the full-scale output they give.
static_assert(kTables.log_sin[0] == 2137 && kTables.log_sin[255] == 0);
static_assert(kTables.exp[0] == 0 && kTables.exp[255] == 1018);
static_assert(kTables.linear[0] == 4084);

inline const Tables& tables() { return kTables; }
inline const EgRates& eg_rates() { return kEgRates; }

}  // namespace pc::opl2_tables
