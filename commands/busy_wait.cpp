#include "commands/busy_wait.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <sys/prctl.h>
#include <thread>

#include "driver/stop_flag.h"

namespace {

using Clock = std::chrono::steady_clock;
const Clock::time_point g_process_start = Clock::now();

// How late this machine wakes from an absolute sleep, learnt from the waits
// themselves: the spin margin covers the recent wake-ups up to their upper
// quartile plus a little, so a loaded machine spins more and an idle one
// hardly at all. The rare wake-up that comes milliseconds late is the
// scheduler's doing, which no spin would save, so it does not set the
// margin. A long sleep can wake much later than a short one (the processor
// idles deeper meanwhile), so each length class of sleeps learns its own
// margin. Atomics only so that two threads waiting at once stay well defined.
constexpr int kWakeSamples = 32;
constexpr int kCoveredSamples = kWakeSamples * 3 / 4;
constexpr int kTrustedSamples = kWakeSamples / 4;
constexpr int64_t kMinMarginNs = 20'000;
constexpr int64_t kMaxMarginNs = 1'000'000;
constexpr int64_t kMarginPadNs = 15'000;

struct WakeHistory {
  std::atomic<int64_t> late_ns[kWakeSamples] = {};
  std::atomic<unsigned> next_sample{0};
  // Until the first wake-up of the class is measured the margin is a safe millisecond.
  std::atomic<int64_t> margin_ns{1'000'000};
};

// Sleeps under 2 ms, 20 ms, 200 ms, and longer.
constexpr int kLengthClasses = 4;
WakeHistory g_wakes[kLengthClasses];

WakeHistory& wakes_for(Clock::duration sleep) {
  const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(sleep).count();
  return g_wakes[ms < 2 ? 0 : ms < 20 ? 1 : ms < 200 ? 2 : 3];
}

void note_wake_lateness(WakeHistory& wakes, int64_t late_ns) {
  const unsigned at = wakes.next_sample.fetch_add(1, std::memory_order_relaxed);
  wakes.late_ns[at % kWakeSamples].store(std::max<int64_t>(late_ns, 0), std::memory_order_relaxed);
  const int seen = static_cast<int>(std::min<unsigned>(at + 1, kWakeSamples));
  int64_t late[kWakeSamples];
  for (int i = 0; i < seen; ++i) late[i] = wakes.late_ns[i].load(std::memory_order_relaxed);
  // Too few to leave any out: the latest of them, so a class of long sleeps
  // (a few a minute) is on time from its second wait on.
  const int covered = seen < kTrustedSamples ? seen - 1 : seen * kCoveredSamples / kWakeSamples;
  std::nth_element(late, late + covered, late + seen);
  wakes.margin_ns.store(std::clamp(late[covered] + kMarginPadNs, kMinMarginNs, kMaxMarginNs),
                        std::memory_order_relaxed);
}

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

void wait_until_clock_ms(int64_t t, const brickdrv::StopFlag* stop) {
  const Clock::time_point end = g_process_start + std::chrono::milliseconds(t);
  const Clock::time_point now = Clock::now();
  WakeHistory& wakes = wakes_for(end - now);
  const Clock::time_point wake = end - std::chrono::nanoseconds(wakes.margin_ns.load(std::memory_order_relaxed));
  if (now < wake) {
    if (!sleep_until(wake, now, stop)) return;
    note_wake_lateness(wakes, std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - wake).count());
  }
  // The last stretch by reading the clock, so the end is exact however late
  // the sleep woke.
  while (process_clock_ms() < t) {
    if (stop && stop->requested()) return;
  }
}

void busy_wait_ms(int n, const brickdrv::StopFlag* stop) {
  // The clock first reads more than n ms past the first reading here.
  wait_until_clock_ms(process_clock_ms() + static_cast<int64_t>(n) + 1, stop);
}
