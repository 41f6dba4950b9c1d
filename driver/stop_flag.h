// A request to stop waiting, one per connection (or per search): every wait
// that could hold a caller (a reply wait, a busy wait, a low-speed poll, the
// timed waits of a run) looks at its connection's flag, so cancelling one
// brick leaves every other brick alone. Setting it is async-signal-safe (an
// atomic store and one byte written to a pipe), so a program may set it from
// a signal handler as well as from another thread.
#pragma once

#include <atomic>
#include <chrono>

namespace brickdrv {

// The reason a library caller gives when it cancels (signals give their number).
inline constexpr int kCancelRequested = -1;

class StopFlag {
 public:
  StopFlag();
  ~StopFlag();
  StopFlag(const StopFlag&) = delete;
  StopFlag& operator=(const StopFlag&) = delete;

  // Async-signal-safe: remembers reason (not 0) and wakes every wait. A
  // pending reason other than SIGINT is kept when SIGINT follows it, so a
  // signal that ends the program is not turned into a mere Ctrl-C.
  void request(int reason) noexcept;

  // The pending reason, or 0 when none is pending.
  int pending() const noexcept { return pending_.load(std::memory_order_acquire); }
  bool requested() const noexcept { return pending() != 0; }

  // Ends the pending request and returns its reason (0 when none was
  // pending), so that the stop telegrams that follow are not cut short.
  int take() noexcept;

  // Readable while a request is pending (-1 when no pipe could be made):
  // waits that block in poll() add it to their descriptors.
  int wake_fd() const noexcept { return wake_read_; }

  // Sleeps until the time comes or a stop is requested; false in the second case.
  bool sleep_until(std::chrono::steady_clock::time_point until) const;

 private:
  std::atomic<int> pending_{0};
  int wake_read_ = -1;
  int wake_write_ = -1;
};

static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only touch a lock-free atomic");

}  // namespace brickdrv
