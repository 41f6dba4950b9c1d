#include <gtest/gtest.h>

#include "commands/busy_wait.h"
#include "commands/wake_margins.h"
#include "driver/driver_context.h"

// Only the lower bound is certain on a shared machine: every wait lasts until
// the clock reads more than n ms past a reading taken at or after `before`.
// A sleep that woke early and skipped the final clock reads would fail here.
// Both with the safe margin and with one learnt from the waits before.
TEST(BusyWait, EndsOnlyOnAReadingMoreThanNMillisecondsOn) {
  WakeMargins learnt;
  for (WakeMargins* margins : {static_cast<WakeMargins*>(nullptr), &learnt}) {
    for (int n : {0, 1, 2, 3, 40, 250, 3, 40}) {
      const int64_t before = process_clock_ms();
      busy_wait_ms(n, nullptr, margins);
      EXPECT_GT(process_clock_ms() - before, n) << n << (margins ? " learnt" : " safe");
    }
  }
}

// The margins belong to a driver context: its connections share what it
// learnt, another context starts from the safe millisecond.
TEST(BusyWait, MarginsAreLearntPerDriverContext) {
  brickdrv::DriverContext first, second;
  BrickConnection a, b, other;
  a.context = b.context = &first;
  other.context = &second;
  ASSERT_NE(wake_margins(a), nullptr);
  EXPECT_EQ(wake_margins(a), wake_margins(b));
  EXPECT_NE(wake_margins(a), wake_margins(other));
  EXPECT_EQ(wake_margins(BrickConnection{}), nullptr);
  // A wake-up 5 us late: the least margin, for that length class only.
  const auto ten_ms = std::chrono::milliseconds(10);
  wake_margins(a)->note(ten_ms, 5'000);
  EXPECT_EQ(wake_margins(b)->margin(ten_ms), std::chrono::microseconds(20));
  EXPECT_EQ(wake_margins(b)->margin(std::chrono::seconds(1)), std::chrono::milliseconds(1));
  EXPECT_EQ(wake_margins(other)->margin(ten_ms), std::chrono::milliseconds(1));
}

TEST(BusyWait, NegativeWaitReturnsAtOnce) {
  const int64_t before = process_clock_ms();
  for (int i = 0; i < 1000; ++i) busy_wait_ms(-533);
  EXPECT_LT(process_clock_ms() - before, 1000);  // generous: a thousand calls, no waiting
}

// A deadline in the past returns at once; one ahead is never left early.
TEST(BusyWait, WaitUntilEndsOnTheFirstReadingAtOrAfterTheDeadline) {
  for (int64_t ahead : {-5, 0, 1, 7, 30}) {
    const int64_t deadline = process_clock_ms() + ahead;
    wait_until_clock_ms(deadline);
    EXPECT_GE(process_clock_ms(), deadline) << ahead;
  }
}
