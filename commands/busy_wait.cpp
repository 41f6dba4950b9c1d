#include "commands/busy_wait.h"

#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
const Clock::time_point g_process_start = Clock::now();

}  // namespace

int64_t process_clock_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - g_process_start).count();
}

void busy_wait_ms(int n) {
  const int64_t first = process_clock_ms();
  // Sleep until about 1.5 ms before the end, then read the clock in a tight
  // loop so the wait still ends on the first reading past the mark.
  if (n > 2) {
    const auto wake = g_process_start + std::chrono::milliseconds(first + n) - std::chrono::microseconds(500);
    std::this_thread::sleep_until(wake);
  }
  while (process_clock_ms() - first <= n) {
  }
}
