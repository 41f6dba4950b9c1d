// Motors started by a remote controller run only while it is there: each
// command or heartbeat renews it, and once none came for the limit the
// motors it started are due to stop, with the reason kept for the page.
// Only the bookkeeping: the owner sends the stops (it holds the brick).
#pragma once

#include <array>
#include <chrono>
#include <mutex>
#include <string>

namespace server {

class MotorWatchdog {
 public:
  using Clock = std::chrono::steady_clock;

  explicit MotorWatchdog(std::chrono::milliseconds limit) : limit_(limit) {}

  // The controller spoke (a command or a heartbeat).
  void heard(Clock::time_point now);
  // Motor port (0 to 2) now runs by the controller's command, or stopped.
  void started(int port, Clock::time_point now);
  void stopped(int port);
  // Motors due to stop because the controller went quiet; each once. The
  // reason is kept until the next start.
  std::array<bool, 3> overdue(Clock::time_point now);
  std::string why_stopped() const;

 private:
  mutable std::mutex mutex_;
  const std::chrono::milliseconds limit_;
  Clock::time_point last_heard_{};
  std::array<bool, 3> running_{};
  std::string why_;
};

}  // namespace server
