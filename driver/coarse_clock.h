// The monotonic clock as of the last scheduler tick: the same timeline as
// std::chrono::steady_clock on Linux (CLOCK_MONOTONIC), at most one tick
// (a few milliseconds) behind it, and read for a fraction of its cost. For
// a question that only a precise reading can settle when the answer is
// within a tick, as whether a keep-alive is due.
#pragma once

#include <chrono>
#include <time.h>

namespace brickdrv {

struct CoarseClock {
  using time_point = std::chrono::steady_clock::time_point;

  static time_point now() {
    timespec at{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &at);
    return time_point(std::chrono::seconds(at.tv_sec) + std::chrono::nanoseconds(at.tv_nsec));
  }

  // How far behind steady_clock a reading may be: a few ticks, room for a
  // tick that came late.
  static std::chrono::nanoseconds lag() {
    timespec step{};
    if (::clock_getres(CLOCK_MONOTONIC_COARSE, &step) != 0) return std::chrono::hours(1);  // never trusted
    return 4 * (std::chrono::seconds(step.tv_sec) + std::chrono::nanoseconds(step.tv_nsec));
  }
};

}  // namespace brickdrv
