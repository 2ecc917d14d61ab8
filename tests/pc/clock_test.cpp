// The machine's clock in real time: after the host stood still it carries
// on with at most the allowed catch-up instead of the whole stall; between
// host readings port accesses move it, but never far past the host.

#include "pc/clock.h"

#include <gtest/gtest.h>

#include <thread>

namespace pc {
namespace {

TEST(Clock, RealTimeCatchUpIsCappedAfterAStall) {
  Clock capped(TimeMode::kReal), free_running(TimeMode::kReal);
  const uint64_t cap = Clock::from_ms(5);
  capped.set_max_catch_up(cap);
  const uint64_t before = capped.sync();
  free_running.sync();
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  const uint64_t after = capped.sync();
  EXPECT_EQ(after, before + cap);
  EXPECT_GE(free_running.sync(), Clock::from_ms(120));
  // Time goes on normally from the new origin, and the origin moved with it.
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  const uint64_t later = capped.sync();
  EXPECT_GT(later, after);
  EXPECT_LE(later, after + cap);
  EXPECT_GE(capped.host_time_of(later),
            std::chrono::steady_clock::now() - std::chrono::milliseconds(5));
}

TEST(Clock, RealTimePortAccessesFollowTheHostWithABoundedLead) {
  Clock c(TimeMode::kReal);
  const uint64_t start = c.sync();
  // A burst of accesses far faster than the bus: the clock moves by the
  // fixed cost, then stops at the lead allowed past the last host reading.
  for (unsigned i = 0; i < 3 * Clock::kMaxLead; ++i) {
    const uint64_t before = c.now();
    c.charge_port_access();
    EXPECT_GE(c.now(), before);
  }
  EXPECT_EQ(c.now(), start + Clock::kMaxLead);
  // The host's time is taken up at a reading, also through service points.
  std::this_thread::sleep_for(std::chrono::milliseconds(3));
  for (unsigned i = 0; i + 1 < Clock::kSyncEvery; ++i) c.service_point();
  EXPECT_EQ(c.now(), start + Clock::kMaxLead);
  c.service_point();
  EXPECT_GE(c.now(), start + Clock::from_ms(3));
  // A reading that lags the estimate does not turn the clock back.
  const uint64_t ahead = c.now() + Clock::kMaxLead;
  for (unsigned i = 0; i < Clock::kMaxLead; ++i) c.charge_port_access();
  EXPECT_GE(c.sync(), ahead);
}

}  // namespace
}  // namespace pc
