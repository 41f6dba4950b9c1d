#include "driver/stop_request.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace brickdrv {

namespace {

volatile std::sig_atomic_t pending_signal = 0;
int wake_read = -1;
volatile std::sig_atomic_t wake_write = -1;

}  // namespace

void prepare_stop_requests() {
  if (wake_read >= 0) return;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;  // waits then only see the flag
  wake_read = ends[0];
  wake_write = ends[1];
}

void note_stop_signal(int signal_number) {
  const int saved_errno = errno;
  // A signal that ends the program is not turned into a mere Ctrl-C.
  if (pending_signal == 0 || signal_number != SIGINT) pending_signal = signal_number;
  const int fd = wake_write;
  if (fd >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(fd, &byte, 1);  // a full pipe is awake already
  }
  errno = saved_errno;
}

int pending_stop_signal() { return pending_signal; }

int take_stop_signal() {
  const int signal_number = pending_signal;
  pending_signal = 0;
  if (wake_read >= 0) {
    char drain[64];
    while (::read(wake_read, drain, sizeof drain) > 0) {
    }
  }
  return signal_number;
}

int stop_wake_fd() { return wake_read; }

bool sleep_until_unless_stopped(std::chrono::steady_clock::time_point until) {
  using Clock = std::chrono::steady_clock;
  for (;;) {
    if (stop_requested()) return false;
    const auto now = Clock::now();
    if (now >= until) return true;
    // ppoll keeps the sleep as exact as a plain sleep; a second at most, so
    // a request noted before the pipe existed is still seen soon.
    const auto left = std::min<Clock::duration>(until - now, std::chrono::seconds(1));
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    const timespec wait{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    pollfd wake{wake_read, POLLIN, 0};
    ::ppoll(&wake, wake_read >= 0 ? 1 : 0, &wait, nullptr);
  }
}

}  // namespace brickdrv
