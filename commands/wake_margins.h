// How late this machine wakes from an absolute sleep, learnt from the waits
// themselves (commands/busy_wait.h): a wait sleeps to its end less the
// margin of its length class, then reads the clock the rest of the way.
// One per driver context (wake_margins), shared by its connections and
// threads; nothing of it is process-wide.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

struct BrickConnection;

class WakeMargins {
 public:
  using Duration = std::chrono::steady_clock::duration;

  // How long before its end a sleep of this length wakes to spin the rest.
  std::chrono::nanoseconds margin(Duration sleep) const;
  // A sleep of this length woke late_ns after the instant it slept to.
  void note(Duration sleep, int64_t late_ns);

 private:
  static constexpr int kSamples = 32;
  struct History {
    std::atomic<int64_t> late_ns[kSamples] = {};
    std::atomic<unsigned> next{0};
    // Until the first wake-up of the class is measured the margin is a safe millisecond.
    std::atomic<int64_t> margin_ns{1'000'000};
  };
  // Sleeps under 2 ms, 20 ms, 200 ms, and longer.
  static constexpr int kClasses = 4;
  static int class_of(Duration sleep);

  History classes_[kClasses];
};

// The margins of the connection's driver context, made on first use; null
// for a connection without a context.
WakeMargins* wake_margins(const BrickConnection& link);
