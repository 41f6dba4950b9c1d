#include "commands/busy_wait.h"

#include <chrono>

#include "driver/stop_request.h"

namespace {

using Clock = std::chrono::steady_clock;
const Clock::time_point g_process_start = Clock::now();

// Time left to the tight loop: a wake-up from sleep comes late by tens of
// microseconds on an idle machine, so a millisecond keeps the end exact.
constexpr auto kSpinMargin = std::chrono::milliseconds(1);

}  // namespace

int64_t process_clock_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - g_process_start).count();
}

void busy_wait_ms(int n) {
  const int64_t first = process_clock_ms();
  if (n > 0) {
    // The clock first reads more than n ms past `first` at this instant.
    const Clock::time_point end = g_process_start + std::chrono::milliseconds(first + n + 1);
    const Clock::time_point wake = end - kSpinMargin;
    if (!brickdrv::sleep_until_unless_stopped(wake)) return;
  }
  while (process_clock_ms() - first <= n) {
    if (brickdrv::stop_requested()) return;
  }
}
