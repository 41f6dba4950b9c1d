#include "commands/busy_wait.h"

#include <cerrno>
#include <chrono>
#include <ctime>
#include <sys/prctl.h>
#include <thread>

#include "commands/wake_margins.h"
#include "driver/stop_flag.h"

namespace {

using Clock = std::chrono::steady_clock;
const Clock::time_point g_process_start = Clock::now();

// Sleeps to an instant of the steady clock, with the thread's timer slack
// cut to the minimum meanwhile so the kernel wakes it on time. The sleep
// itself is the stop request's (each stretch is measured afresh to the
// absolute instant, so nothing drifts): false when a stop cut it short.
// The kernel lets a poll's time-out run late by up to a thousandth of it,
// whatever the slack (a millisecond on a one-second wait), so a long sleep
// first ends short of the instant by twice that, and a second, short one
// covers the rest with a slack of microseconds.
bool sleep_until(Clock::time_point wake, Clock::time_point now, const brickdrv::StopFlag* stop) {
  const int old_slack = ::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
  ::prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
  auto sleep = [stop](Clock::time_point until) {
    if (stop) return stop->sleep_until(until);
    std::this_thread::sleep_until(until);
    return true;
  };
  const Clock::duration early = (wake - now) / 500;
  bool slept = true;
  if (early > std::chrono::microseconds(20)) slept = sleep(wake - early);
  if (slept) slept = sleep(wake);
  if (old_slack > 0) ::prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(old_slack), 0, 0, 0);
  return slept;
}

}  // namespace

int64_t process_clock_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - g_process_start).count();
}

void wait_until_clock_ms(int64_t t, const brickdrv::StopFlag* stop, WakeMargins* margins) {
  const Clock::time_point end = g_process_start + std::chrono::milliseconds(t);
  const Clock::time_point now = Clock::now();
  const Clock::duration length = end - now;
  // Without margins to learn from, a safe millisecond.
  const std::chrono::nanoseconds margin = margins ? margins->margin(length) : std::chrono::milliseconds(1);
  const Clock::time_point wake = end - margin;
  if (now < wake) {
    if (!sleep_until(wake, now, stop)) return;
    if (margins)
      margins->note(length, std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - wake).count());
  }
  // The last stretch by reading the clock, so the end is exact however late
  // the sleep woke.
  while (process_clock_ms() < t) {
    if (stop && stop->requested()) return;
  }
}

void busy_wait_ms(int n, const brickdrv::StopFlag* stop, WakeMargins* margins) {
  // The clock first reads more than n ms past the first reading here.
  wait_until_clock_ms(process_clock_ms() + static_cast<int64_t>(n) + 1, stop, margins);
}
