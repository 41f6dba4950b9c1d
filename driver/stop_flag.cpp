#include "driver/stop_flag.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace brickdrv {

StopFlag::StopFlag() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;  // waits then only see the flag, within a slice
  wake_read_ = ends[0];
  wake_write_ = ends[1];
}

StopFlag::~StopFlag() {
  if (wake_read_ >= 0) ::close(wake_read_);
  if (wake_write_ >= 0) ::close(wake_write_);
}

void StopFlag::request(int reason) noexcept {
  if (reason == 0) return;
  const int saved_errno = errno;
  int before = pending_.load(std::memory_order_relaxed);
  while ((before == 0 || reason != SIGINT) &&
         !pending_.compare_exchange_weak(before, reason, std::memory_order_acq_rel)) {
  }
  if (wake_write_ >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(wake_write_, &byte, 1);  // a full pipe is awake already
  }
  errno = saved_errno;
}

int StopFlag::take() noexcept {
  const int reason = pending_.exchange(0, std::memory_order_acq_rel);
  if (wake_read_ >= 0) {
    char drain[64];
    while (::read(wake_read_, drain, sizeof drain) > 0) {
    }
  }
  return reason;
}

bool StopFlag::sleep_until(std::chrono::steady_clock::time_point until) const {
  using Clock = std::chrono::steady_clock;
  for (;;) {
    if (requested()) return false;
    const auto now = Clock::now();
    if (now >= until) return true;
    // ppoll keeps the sleep as exact as a plain sleep; a second at most, so
    // a flag without a pipe is still seen soon.
    const auto left = std::min<Clock::duration>(until - now, std::chrono::seconds(1));
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    const timespec wait{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    pollfd wake{wake_read_, POLLIN, 0};
    ::ppoll(&wake, wake_read_ >= 0 ? 1 : 0, &wait, nullptr);
  }
}

}  // namespace brickdrv
