// The machine's clock in real time after the host stood still: it carries
// on with at most the allowed catch-up instead of the whole stall.

#include "pc/clock.h"

#include <gtest/gtest.h>

#include <thread>

namespace pc {
namespace {

TEST(Clock, RealTimeCatchUpIsCappedAfterAStall) {
  Clock capped(TimeMode::kReal), free_running(TimeMode::kReal);
  const uint64_t cap = Clock::from_ms(5);
  capped.set_max_catch_up(cap);
  const uint64_t before = capped.now();
  free_running.now();
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  const uint64_t after = capped.now();
  EXPECT_EQ(after, before + cap);
  EXPECT_GE(free_running.now(), Clock::from_ms(120));
  // Time goes on normally from the new origin, and the origin moved with it.
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  const uint64_t later = capped.now();
  EXPECT_GT(later, after);
  EXPECT_LE(later, after + cap);
  EXPECT_GE(capped.host_time_of(later), std::chrono::steady_clock::now() - std::chrono::milliseconds(5));
}

}  // namespace
}  // namespace pc
