// A short soak of the whole program (the long one is bench/soak).

#include "soak.h"

#include <gtest/gtest.h>

namespace {

using testing_support::soak;
using testing_support::SoakRun;

TEST(Soak, RandomReadingSessionsEndCleanly) {
  int events = 0;
  for (uint64_t seed = 1; seed <= 6; ++seed) {
    const SoakRun run{seed, 600, seed % 3 == 0, seed % 2 == 0};
    const auto outcome = soak(run);
    EXPECT_EQ(outcome.failure, "") << "seed " << seed << " (ctrl_break " << run.ctrl_break
                                   << ", sound " << run.sound << ")\nscript: " << outcome.script;
    events += outcome.events;
  }
  EXPECT_GE(events, 3000);
}

TEST(Soak, ARunIsDeterminedByItsSeed) {
  const auto a = soak({42, 300}), b = soak({42, 300}), c = soak({43, 300});
  EXPECT_EQ(a.script, b.script);
  EXPECT_NE(a.script, c.script);
}

}  // namespace
