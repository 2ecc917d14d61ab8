// Palette fades through the DAC ports.

#include "palette/fadeunit.h"

#include <vector>

#include "pc/vga.h"
#include "program_fixture.h"

namespace {

using namespace palette;
using testing_support::ProgramTest;

class FadeTest : public ProgramTest {
 protected:
  std::array<uint8_t, 768> dac() const { return const_cast<FadeTest*>(this)->m().vga.dac_table(); }
};

TEST_F(FadeTest, LevelsScaleTheSnapshotRoundingDown) {
  const auto original = dac();
  SetBrightness(10);  // before InitCol the snapshot is all zero
  for (uint8_t v : dac()) ASSERT_EQ(v, 0);
  SetCol(0, 63, 63, 63);  // the machine's DAC is put back by hand for the snapshot
  for (int i = 0; i < 256; ++i)
    SetCol(uint8_t(i), original[size_t(i) * 3], original[size_t(i) * 3 + 1],
           original[size_t(i) * 3 + 2]);
  InitCol();
  SetBrightness(63);
  EXPECT_EQ(dac(), original);
  SetBrightness(0);
  for (uint8_t v : dac()) ASSERT_EQ(v, 0);
  SetBrightness(32);
  for (size_t i = 0; i < 768; ++i) ASSERT_EQ(dac()[i], original[i] * 32 / 63) << i;
  // The default palette's 2/3 and 1/3 intensities: 42 -> 21 and 21 -> 10 at level 32.
  EXPECT_EQ(dac()[1 * 3 + 2], 21);  // blue of colour 1 (2Ah)
  EXPECT_EQ(dac()[8 * 3 + 2], 10);  // blue of colour 8 (15h)
}

// The levels written, from the red component of register 7 after each step.
struct StepRecorder {
  std::vector<uint8_t> reds;
  std::vector<uint64_t> times;
};
StepRecorder recorder;

TEST_F(FadeTest, FadesVisitEveryLevelInOrderAndWaitAfterEach) {
  InitCol();
  const uint8_t red7 = FadeUnitVars->col[7].r;  // light grey, 2Ah
  int index_writes = 0;
  recorder = {};
  m().ports.set_observer([&](uint16_t port, uint8_t value, bool write) {
    if (!write) return;
    if (port == PelIdxW && value == 7)
      index_writes = 1;
    else if (port == PelData && index_writes == 1) {
      recorder.reds.push_back(value);
      recorder.times.push_back(m().clock.now());
      index_writes = 0;
    }
  });
  const uint64_t start = m().clock.now();
  FadeIN(18);
  ASSERT_EQ(recorder.reds.size(), 64u);
  for (int level = 0; level < 64; ++level)
    EXPECT_EQ(recorder.reds[size_t(level)], red7 * level / 63);
  for (size_t i = 1; i < 64; ++i) {
    EXPECT_NEAR(double(recorder.times[i] - recorder.times[i - 1]), pc::Clock::from_ms(18), 2000);
  }
  EXPECT_GE(m().clock.now() - start, 64 * pc::Clock::from_ms(18));  // the last wait included
  recorder = {};
  FadeOUT(0);
  ASSERT_EQ(recorder.reds.size(), 64u);
  EXPECT_EQ(recorder.reds.front(), red7);
  EXPECT_EQ(recorder.reds.back(), 0);
  m().ports.set_observer(nullptr);
}

}  // namespace
