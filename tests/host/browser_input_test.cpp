// The browser's keys as PC scan codes, and the resampling of the FM chip's
// output to a sound output's own rate.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "host/base/sound/resampler.h"
#include "host/pc/input/dom_keys.h"
#include "host/pc/input/pc_keys.h"
#include "host/program/web/web_fit.h"

namespace host {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(DomKeys, CodesAreUsKeysInTheirPlaceWithE0ForTheGreyKeys) {
  struct Case {
    const char* code;
    uint8_t make;
    bool extended;
    bool used;
  };
  const Case cases[] = {
      {"KeyA", 0x1E, false, true},        {"KeyZ", 0x2C, false, true},
      {"Digit1", 0x02, false, true},      {"Digit0", 0x0B, false, true},
      {"Escape", 0x01, false, true},      {"Enter", 0x1C, false, true},
      {"NumpadEnter", 0x1C, true, true},  {"ArrowUp", 0x48, true, true},
      {"PageDown", 0x51, true, true},     {"Home", 0x47, true, true},
      {"F1", 0x3B, false, true},          {"F5", 0x3F, false, false},
      {"F12", 0x58, false, false},        {"ControlRight", 0x1D, true, false},
      {"ShiftRight", 0x36, false, false}, {"Numpad9", 0x49, false, true},
      {"Slash", 0x35, false, false},      {"Backquote", 0x29, false, false},
  };
  for (const Case& c : cases) {
    const std::optional<DomKey> k = dom_key(c.code);
    ASSERT_TRUE(k) << c.code;
    EXPECT_EQ(k->make, c.make) << c.code;
    EXPECT_EQ(k->extended, c.extended) << c.code;
    EXPECT_EQ(k->magazine_uses, c.used) << c.code;
  }
  for (const char* unknown : {"", "Key", "KeyAA", "Keya", "Digit", "MediaPlayPause", "Fn"})
    EXPECT_FALSE(dom_key(unknown)) << unknown;
}

TEST(DomKeys, MakeRepeatsWhileHeldAndBreakFollowsOnlyASentMake) {
  DomKeyboard kb;
  Bytes out;
  EXPECT_TRUE(kb.key_down("PageDown", {}, out));
  EXPECT_TRUE(kb.key_down("PageDown", {}, out));  // typematic
  kb.key_up("PageDown", out);
  kb.key_up("PageDown", out);  // a second release sends nothing
  kb.key_up("KeyQ", out);      // pressed before the page had focus
  EXPECT_EQ(out, (Bytes{0xE0, 0x51, 0xE0, 0x51, 0xE0, 0xD1}));
}

TEST(DomKeys, FocusLostReleasesEveryHeldKey) {
  DomKeyboard kb;
  Bytes out;
  kb.key_down("ShiftLeft", {}, out);
  kb.key_down("KeyA", {}, out);
  kb.key_down("ArrowLeft", {}, out);
  out.clear();
  kb.release_all(out);
  EXPECT_EQ(out, (Bytes{0xE0, 0xCB, 0x9E, 0xAA}));
  EXPECT_FALSE(kb.any_held());
  out.clear();
  kb.key_up("KeyA", out);  // its keyup after the focus came back
  EXPECT_TRUE(out.empty());
}

TEST(DomKeys, CtrlBreakAndWhichDefaultsThePageKeeps) {
  DomKeyboard kb;
  Bytes out;
  EXPECT_TRUE(kb.key_down("Pause", {.ctrl = true}, out));
  EXPECT_EQ(out, ctrl_break());
  out.clear();
  // Ctrl+C is the key itself (the browser's copy goes on), not a break.
  EXPECT_FALSE(kb.key_down("KeyC", {.ctrl = true}, out));
  EXPECT_EQ(out, (Bytes{0x2E}));
  out.clear();
  // AltGr+C types a character on some layouts: not a break.
  EXPECT_FALSE(kb.key_down("KeyC", {.ctrl = true, .alt = true}, out));
  EXPECT_EQ(out, (Bytes{0x2E}));
  // Browser shortcuts reach the program but keep their browser action.
  EXPECT_FALSE(kb.key_down("KeyR", {.ctrl = true}, out));
  EXPECT_FALSE(kb.key_down("KeyW", {.ctrl = true}, out));
  EXPECT_FALSE(kb.key_down("F5", {}, out));
  EXPECT_FALSE(kb.key_down("KeyL", {.meta = true}, out));
  EXPECT_TRUE(kb.key_down("Space", {}, out));
  EXPECT_FALSE(kb.key_down("AudioVolumeUp", {}, out));
  // Tab reaches the program and moves the page's focus too.
  out.clear();
  EXPECT_FALSE(kb.key_down("Tab", {}, out));
  EXPECT_EQ(out, (Bytes{0x0F}));
}

// The page's fit of the 720x400 picture: even dots (every pixel the same
// whole block, the picture 4:3 within 2 %) when they come to 80 % of the
// free fit, else the free fit.
TEST(WebFit, EvenDotsWhenTheyComeNearTheFreeFit) {
  const struct {
    int out_w, out_h;
    bool whole;
    int dot_w, dot_h, w, h;
  } cases[] = {
      {2160, 1600, true, 3, 4, 2160, 1600},   // exactly 3x4
      {2560, 1700, true, 3, 4, 2160, 1600},   // 3x4 is 94 % of the free 2266 wide
      {5760, 4400, true, 8, 11, 5760, 4400},  // 8x11 (1.8 % narrow) beats 6x8
      {3840, 2160, false, 0, 0, 2880, 2160},  // 3x4 is only 75 % of 2880
      {1280, 800, false, 0, 0, 1066, 800},    // no whole dots fit at all
      {2532, 1170, false, 0, 0, 1560, 1170},  // a phone in landscape at 3x
      {1170, 2532, false, 0, 0, 1170, 877},   // ...and upright
      {0, 800, false, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.out_w) + "x" + std::to_string(c.out_h));
    const WebFit f = fit_web_picture(c.out_w, c.out_h, 720, 400);
    EXPECT_EQ(f.whole_dots, c.whole);
    EXPECT_EQ(f.rect.w, c.w);
    EXPECT_EQ(f.rect.h, c.h);
    EXPECT_EQ(f.rect.x, (c.out_w - c.w) / 2);
    if (c.whole) {
      EXPECT_EQ(f.dot_w, c.dot_w);
      EXPECT_EQ(f.dot_h, c.dot_h);
      EXPECT_NEAR(double(f.rect.w) / f.rect.h, 4.0 / 3.0, 0.02 * 4.0 / 3.0);
    }
  }
}

TEST(Resampler, MakesTheOutputRateAcrossBlocksWithoutASeam) {
  // A slow ramp split into uneven blocks: the output is the same ramp,
  // rate-converted, whatever the block edges.
  Resampler whole(49716, 48000), split(49716, 48000);
  std::vector<int16_t> ramp(49716);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = int16_t(i % 20000);
  std::vector<float> a, b;
  whole.push(ramp, a);
  std::span<const int16_t> rest(ramp);
  for (size_t n : {1u, 7u, 512u, 3u, 1000u}) {
    split.push(rest.first(n), b);
    rest = rest.subspan(n);
  }
  split.push(rest, b);
  EXPECT_NEAR(double(a.size()), 48000.0, 1.0);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) ASSERT_FLOAT_EQ(a[i], b[i]) << i;
  // Between wraps of the ramp each step rises by 49716/48000 input steps.
  const float step = float(49716.0 / 48000.0 / 32768.0);
  for (size_t i = 100; i < 1000; ++i) ASSERT_NEAR(a[i + 1] - a[i], step, 1e-6f) << i;
}

TEST(Resampler, KeepsFullScaleAndSilenceAndEmptyBlocks) {
  Resampler r(49716, 44100);
  std::vector<float> out;
  r.push({}, out);
  EXPECT_TRUE(out.empty());
  const std::vector<int16_t> loud(4000, -32768), quiet(4000, 0);
  r.push(loud, out);
  for (size_t i = 1; i < out.size(); ++i) ASSERT_EQ(out[i], -1.0f);
  out.clear();
  r.push(quiet, out);
  EXPECT_NEAR(double(out.size()), 4000.0 * 44100 / 49716, 1.0);
  for (size_t i = 1; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f);
}

}  // namespace
}  // namespace host
