// The coarse question the device asks before each telegram: "far" must never
// say so when a precise reading up to the lag later could find one due.
#include <gtest/gtest.h>

#include "driver/keep_alive_schedule.h"

namespace {

using std::chrono::milliseconds;
using brickdrv::KeepAliveSchedule;

TEST(KeepAliveSchedule, FarOnlyWhenNoneCanFallDueWithinTheLag) {
  const auto t0 = KeepAliveSchedule::Clock::time_point{} + std::chrono::hours(1);
  const KeepAliveSchedule every_second(t0, 1000);
  struct Case {
    int at_ms, lag_ms;
    bool far;
  } cases[] = {
      {0, 4, true}, {995, 4, true}, {996, 4, false}, {1000, 4, false}, {5000, 4, false}, {0, 1000, false},
  };
  for (const Case& c : cases) {
    const auto at = t0 + milliseconds(c.at_ms);
    EXPECT_EQ(every_second.far(at, milliseconds(c.lag_ms)), c.far) << c.at_ms << " +" << c.lag_ms;
    if (c.far) {
      EXPECT_FALSE(every_second.due(at + milliseconds(c.lag_ms))) << c.at_ms;
    }
  }
  EXPECT_TRUE(KeepAliveSchedule(t0, 0).far(t0 + std::chrono::hours(5), milliseconds(4)));  // off: never due
}

}  // namespace
