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
// margin. Atomics only so that two threads waiting at once stay well defined.
constexpr int kWakeSamples = 32;
constexpr int kCoveredSamples = kWakeSamples * 3 / 4;
constexpr int64_t kMinMarginNs = 20'000;
constexpr int64_t kMaxMarginNs = 1'000'000;
constexpr int64_t kMarginPadNs = 15'000;
std::atomic<int64_t> g_wake_late_ns[kWakeSamples] = {};
std::atomic<unsigned> g_next_sample{0};
// Until the first wake-ups are measured the margin is a safe millisecond.
std::atomic<int64_t> g_margin_ns{1'000'000};

void note_wake_lateness(int64_t late_ns) {
  const unsigned at = g_next_sample.fetch_add(1, std::memory_order_relaxed);
  g_wake_late_ns[at % kWakeSamples].store(std::max<int64_t>(late_ns, 0), std::memory_order_relaxed);
  if (at + 1 < kWakeSamples / 4) return;  // too few wake-ups seen to trust yet
  const int seen = static_cast<int>(std::min<unsigned>(at + 1, kWakeSamples));
  int64_t late[kWakeSamples];
  for (int i = 0; i < seen; ++i) late[i] = g_wake_late_ns[i].load(std::memory_order_relaxed);
  const int covered = seen * kCoveredSamples / kWakeSamples;
  std::nth_element(late, late + covered, late + seen);
  g_margin_ns.store(std::clamp(late[covered] + kMarginPadNs, kMinMarginNs, kMaxMarginNs), std::memory_order_relaxed);
}

// Sleeps to an instant of the steady clock, with the thread's timer slack
// cut to the minimum meanwhile so the kernel wakes it on time. The sleep
// itself is the stop request's (each stretch is measured afresh to the
// absolute instant, so nothing drifts): false when a stop cut it short.
bool sleep_until(Clock::time_point wake, const brickdrv::StopFlag* stop) {
  const int old_slack = ::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
  ::prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
  bool slept = true;
  if (stop) slept = stop->sleep_until(wake);
  else std::this_thread::sleep_until(wake);
  if (old_slack > 0) ::prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(old_slack), 0, 0, 0);
  return slept;
}

}  // namespace

int64_t process_clock_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - g_process_start).count();
}

void wait_until_clock_ms(int64_t t, const brickdrv::StopFlag* stop) {
  const Clock::time_point end = g_process_start + std::chrono::milliseconds(t);
  const Clock::time_point wake = end - std::chrono::nanoseconds(g_margin_ns.load(std::memory_order_relaxed));
  if (Clock::now() < wake) {
    if (!sleep_until(wake, stop)) return;
    note_wake_lateness(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - wake).count());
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
