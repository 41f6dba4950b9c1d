#include <gtest/gtest.h>

#include "commands/busy_wait.h"

// Only the lower bound is certain on a shared machine: every wait lasts until
// the clock reads more than n ms past a reading taken at or after `before`.
// A sleep that woke early and skipped the final clock reads would fail here.
TEST(BusyWait, EndsOnlyOnAReadingMoreThanNMillisecondsOn) {
  for (int n : {0, 1, 2, 3, 40, 250}) {
    const int64_t before = process_clock_ms();
    busy_wait_ms(n);
    EXPECT_GT(process_clock_ms() - before, n) << n;
  }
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
